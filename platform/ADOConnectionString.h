#pragma once
// What a connection string means to Qt SQL.
//
//   sqlite:PATH                                   QSQLITE, the database file PATH
//   postgresql://USER[:PASS]@HOST[:PORT]/DB[?k=v&...]   QPSQL ("postgres://" too); the
//                                                 query items become libpq options
//   anything else                                 QODBC, handed over as the ODBC
//                                                 connection string (or a DSN name)
#include <QString>

struct TADOConnectionParams {
    QString Driver;          // "QSQLITE", "QPSQL" or "QODBC"
    QString DatabaseName;    // file, database, or the whole ODBC string
    QString HostName;
    int Port = -1;
    QString UserName;
    QString Password;
    QString ConnectOptions;  // "key=value;key=value" as Qt's drivers take them
    QString ImpliedProvider; // the provider the string implies: "SQLite", "PostgreSQL",
                             // or the ODBC string's Provider= or Driver= value
};

// Parses a connection string. An empty or malformed string gives an empty Driver, and
// *error (when given) says why.
TADOConnectionParams ParseConnectionString(const QString& connectionString, QString* error = nullptr);

// The connection string with its password replaced by "***", for messages.
QString HidePassword(const QString& connectionString);
