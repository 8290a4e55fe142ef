#pragma once
// What a connection string means to Qt SQL.
//
//   sqlite:PATH                                   QSQLITE, the database file PATH
//   postgresql://USER[:PASS]@HOST[:PORT]/DB[?k=v&...]   QPSQL ("postgres://" too); the
//                                                 query items become libpq options. The
//                                                 user info runs to the URL's last '@', so
//                                                 a password may hold '@', ':' and '/'
//   anything else                                 QODBC, handed over as the ODBC
//                                                 connection string (or a DSN name)
#include <QString>
#include <QStringList>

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
// *error (when given) says why, with the password masked.
TADOConnectionParams ParseConnectionString(const QString& connectionString, QString* error = nullptr);

// The passwords a connection string carries: a URL's user info password, password= and
// pwd= values (any case, braces and quotes removed), each as written and percent-decoded.
QStringList ConnectionSecrets(const QString& connectionString);

// `text` with every form of a password replaced by "***", for messages: the password of a
// URL's user info (up to the URL's last '@'), password= and pwd= values in any case (bare,
// quoted or braced, as URL queries, libpq and ODBC strings write them), and each of
// `secrets` wherever it stands, as given, percent-decoded or percent-encoded. Secrets of
// fewer than three characters are masked only by the first two rules: hiding every "1" of
// a message would leave nothing to read, and such a password hides nothing anyway.
QString MaskPasswords(const QString& text, const QStringList& secrets = {});

// The connection string with its passwords masked: how messages name a connection.
QString HidePassword(const QString& connectionString);
