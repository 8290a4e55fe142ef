// The connection and query over Qt SQL: connection strings, the client-side cursor,
// per-thread connections, and failures that name the connection.
#include "platform/ADODB.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#include "tests/TestSupport.h"
#include "tests/support/DbTestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// ---------------------------------------------------------------- connection strings

struct ParseCase {
    const char* text;
    const char* driver;
    const char* database;
    const char* host;
    int port;
    const char* user;
    const char* password;
    const char* provider;
};

class ConnectionStringTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConnectionStringTest, PicksDriverAndSettings)
{
    const ParseCase& c = GetParam();
    const TADOConnectionParams p = ParseConnectionString(QString::fromUtf8(c.text));
    EXPECT_EQ(p.Driver, QString::fromUtf8(c.driver));
    EXPECT_EQ(p.DatabaseName, QString::fromUtf8(c.database));
    EXPECT_EQ(p.HostName, QString::fromUtf8(c.host));
    EXPECT_EQ(p.Port, c.port);
    EXPECT_EQ(p.UserName, QString::fromUtf8(c.user));
    EXPECT_EQ(p.Password, QString::fromUtf8(c.password));
    EXPECT_EQ(p.ImpliedProvider, QString::fromUtf8(c.provider));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ConnectionStringTest,
    ::testing::Values(
        ParseCase{"sqlite:/var/lib/budget.db", "QSQLITE", "/var/lib/budget.db", "", -1, "", "", "SQLite"},
        ParseCase{"SQLite:///var/lib/budget.db", "QSQLITE", "/var/lib/budget.db", "", -1, "", "", "SQLite"},
        ParseCase{"sqlite:budget.db", "QSQLITE", "budget.db", "", -1, "", "", "SQLite"},
        ParseCase{"postgresql://fin:pw@db.example:5433/budget", "QPSQL", "budget", "db.example", 5433, "fin", "pw", "PostgreSQL"},
        ParseCase{"postgres://fin@10.0.0.5/budget", "QPSQL", "budget", "10.0.0.5", 5432, "fin", "", "PostgreSQL"},
        ParseCase{"postgresql://fin:p%40ss%3Bx@h/budget", "QPSQL", "budget", "h", 5432, "fin", "p@ss;x", "PostgreSQL"},
        // The user info runs to the last '@': a password typed as it is reaches the right host.
        ParseCase{"postgresql://fin:p@ss/rd:A#x?y@db:5433/budget", "QPSQL", "budget", "db", 5433, "fin", "p@ss/rd:A#x?y", "PostgreSQL"},
        ParseCase{"DRIVER={ODBC Driver 18 for SQL Server};SERVER=fin;UID=sa;PWD=x", "QODBC",
                  "DRIVER={ODBC Driver 18 for SQL Server};SERVER=fin;UID=sa;PWD=x", "", -1, "", "", "ODBC Driver 18 for SQL Server"},
        ParseCase{"Provider=SQLOLEDB.1;Driver=FreeTDS;Server=fin", "QODBC", "Provider=SQLOLEDB.1;Driver=FreeTDS;Server=fin", "", -1, "",
                  "", "SQLOLEDB.1"},
        ParseCase{"BudgetDsn", "QODBC", "BudgetDsn", "", -1, "", "", ""}));

TEST(ConnectionStringTest, PostgresOptionsKeepTheirValuesAndGetATimeout)
{
    const TADOConnectionParams p = ParseConnectionString(u"postgresql://u@h/db?sslmode=disable&application_name=tl"_s);
    EXPECT_EQ(p.ConnectOptions, u"sslmode=disable;application_name=tl;connect_timeout=10"_s);
    const TADOConnectionParams q = ParseConnectionString(u"postgresql://u@h/db?connect_timeout=3"_s);
    EXPECT_EQ(q.ConnectOptions, u"connect_timeout=3"_s);
}

TEST(ConnectionStringTest, EmptyOrIncompleteStringsSayWhy)
{
    for (const QString& text : {u""_s, u"   "_s, u"sqlite:"_s, u"postgresql://"_s}) {
        QString error;
        const TADOConnectionParams p = ParseConnectionString(text, &error);
        EXPECT_TRUE(p.Driver.isEmpty()) << text.toStdString();
        EXPECT_FALSE(error.isEmpty()) << text.toStdString();
    }
}

class HidePasswordTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(HidePasswordTest, ReplacesThePassword)
{
    const auto& [text, expected] = GetParam();
    EXPECT_EQ(HidePassword(QString::fromUtf8(text)), QString::fromUtf8(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, HidePasswordTest,
    ::testing::Values(std::make_pair("postgresql://fin:secret@h:5433/budget", "postgresql://fin:***@h:5433/budget"),
                      std::make_pair("postgresql://fin@h/budget", "postgresql://fin@h/budget"),
                      std::make_pair("postgresql://fin:p@ss/rdA#x?y@h/budget", "postgresql://fin:***@h/budget"),
                      std::make_pair("postgresql://fin:p%40ss@h/budget", "postgresql://fin:***@h/budget"),
                      std::make_pair("postgresql://fin:密码ä@h/budget", "postgresql://fin:***@h/budget"),
                      std::make_pair("postgresql://fin@h/budget?sslmode=disable&PASSWORD=secret", "postgresql://fin@h/budget?sslmode=disable&PASSWORD=***"),
                      std::make_pair("DRIVER={FreeTDS};UID=sa;PWD=secret;SERVER=x", "DRIVER={FreeTDS};UID=sa;PWD=***;SERVER=x"),
                      std::make_pair("Password={se;cret};User ID=a", "Password=***;User ID=a"),
                      std::make_pair("Pwd = {a}}b;c} ;Server=x", "Pwd = *** ;Server=x"),
                      std::make_pair("pwd=secret", "pwd=***"),
                      std::make_pair("sqlite:/tmp/a.db", "sqlite:/tmp/a.db")));

TEST(HidePasswordTest, MessagesLoseEveryFormOfTheSecret)
{
    const QStringList secrets = ConnectionSecrets(u"Driver={x};UID=fin;PWD={p@ss w;rd}"_s);
    const QString text = u"Can't open lib 'x' : p@ss w;rd, p%40ss%20w%3Brd; userinfo = \"fin:p@ss w;rd\""_s;
    const QString masked = MaskPasswords(text, secrets);
    EXPECT_FALSE(masked.contains(u"ss w"_s)) << masked.toStdString();
    EXPECT_FALSE(masked.contains(u"%20w"_s)) << masked.toStdString();
    EXPECT_TRUE(masked.contains(u"Can't open lib 'x'"_s)) << masked.toStdString();
    // Not ASCII: no pattern finds it in free text, but the password's own text does.
    EXPECT_EQ(MaskPasswords(u"口令：pässwörd。"_s, ConnectionSecrets(u"postgresql://fin:pässwörd@h/db"_s)), u"口令：***。"_s);
    // Too short to be looked for everywhere: hidden where it stands as a value only.
    EXPECT_EQ(MaskPasswords(u"row 12, pwd=12"_s, {u"12"_s}), u"row 12, pwd=***"_s);
}

// ---------------------------------------------------------------- live back ends

std::unique_ptr<TADOConnection, void (*)(TADOConnection*)> MakeConnection(const QString& connectionString)
{
    auto* conn = new TADOConnection(nullptr);
    conn->SetConnectionString(connectionString);
    return {conn, [](TADOConnection* c) { c->Free(); }};
}

std::unique_ptr<TADOQuery, void (*)(TADOQuery*)> MakeQuery(TADOConnection* conn, const QString& sql)
{
    auto* q = new TADOQuery(nullptr);
    q->SetConnection(conn);
    q->SetSQLText(sql);
    return {q, [](TADOQuery* x) { x->Free(); }};
}

class AdoLiveTest : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        db = std::make_unique<dbtest::ScratchDatabase>(GetParam());
        DBTEST_REQUIRE_READY(*db);
        conn = new TADOConnection(nullptr);
        conn->SetConnectionString(db->ConnectionString());
        conn->Execute(u"create table item (id integer, name varchar(40), amount numeric(12,2), note varchar(10))"_s);
        conn->Execute(u"insert into item values (1, '市教育局', 1250.50, 'a')"_s);
        conn->Execute(u"insert into item values (2, 'O''Brien', -30.25, null)"_s);
        conn->Execute(u"insert into item values (3, '市第一中学', 0, 'c')"_s);
    }
    void TearDown() override
    {
        TComponent::FreeAndNil(conn);
        db.reset();
    }
    QString Select(const QString& tail = {}) const { return u"select id, name, amount, note from item "_s + tail; }

    std::unique_ptr<dbtest::ScratchDatabase> db;
    TADOConnection* conn = nullptr;
};

TEST_P(AdoLiveTest, OpenReadsEveryRowWithExactCount)
{
    auto q = MakeQuery(conn, Select(u"order by id"_s));
    q->Open();
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_EQ(q->FieldCount(), 4);
    QStringList names;
    for (; !q->Eof(); q->Next())
        names << q->FieldByName(u"name"_s)->AsString();
    EXPECT_EQ(names, (QStringList{u"市教育局"_s, u"O'Brien"_s, u"市第一中学"_s}));
    EXPECT_EQ(q->RecNo(), 0);
    q->First();
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_EQ(q->Fields()->Field(0)->AsInteger(), 1);
    EXPECT_EQ((*q->Fields())[1]->AsString(), u"市教育局"_s);
}

TEST_P(AdoLiveTest, FieldValuesByNameIgnoreCaseAndNullIsEmpty)
{
    auto q = MakeQuery(conn, Select(u"where id = 2"_s));
    q->Open();
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName(u"NAME"_s)->AsString(), u"O'Brien"_s);
    EXPECT_DOUBLE_EQ(q->FieldByName(u"Amount"_s)->AsFloat(), -30.25);
    TField* note = q->FieldByName(u"note"_s);
    EXPECT_TRUE(note->IsNull());
    EXPECT_EQ(note->AsString(), QString());
    EXPECT_DOUBLE_EQ(note->AsFloat(), 0.0);
    EXPECT_EQ(note->AsInteger(), 0);
    EXPECT_EQ(q->FindField(u"missing"_s), nullptr);
    EXPECT_THROW(q->FieldByName(u"missing"_s), EDatabaseError);
}

TEST_P(AdoLiveTest, NamesFindTheFirstFieldOfThatNameAndRowsAreReachedByNumber)
{
    // "NAME" folds onto "name" (PostgreSQL folds it itself): the first of the two answers.
    auto q = MakeQuery(conn, u"select id, name, note as NAME from item order by id"_s);
    q->Open();
    for (const QString& name : {u"name"_s, u"NAME"_s, u"Name"_s})
        EXPECT_EQ(q->FieldByName(name)->Index(), 1) << name.toStdString();
    // A name in a buffer is read afresh each time, whatever it held before.
    char buffer[] = "name";
    EXPECT_EQ(q->FieldByName(buffer)->AsString(), u"市教育局"_s);
    std::strcpy(buffer, "id");
    EXPECT_EQ(q->FieldByName(buffer)->AsString(), u"1"_s);
    std::strcpy(buffer, "idx");
    EXPECT_THROW(q->FieldByName(buffer), EDatabaseError);

    struct Case {
        int recNo;
        int id;   // 0: at the end, no row
    };
    for (const Case& c : {Case{3, 3}, Case{1, 1}, Case{2, 2}, Case{0, 0}, Case{4, 0}}) {
        q->SetRecNo(c.recNo);
        EXPECT_EQ(q->Eof(), c.id == 0) << c.recNo;
        EXPECT_EQ(q->RecNo(), c.id) << c.recNo;
        EXPECT_EQ(q->FieldByName("id")->AsInteger(), c.id) << c.recNo;
    }
}

TEST_P(AdoLiveTest, EmptyResultIsOpenAtEof)
{
    auto q = MakeQuery(conn, Select(u"where id < 0"_s));
    q->Open();
    EXPECT_TRUE(q->Active());
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(q->RecordCount(), 0);
    EXPECT_EQ(q->FieldByName(u"name"_s)->AsString(), QString());
}

TEST_P(AdoLiveTest, ASecondQueryRunsWhileTheFirstIsRead)
{
    auto first = MakeQuery(conn, Select(u"order by id"_s));
    first->Open();
    QStringList pairs;
    for (; !first->Eof(); first->Next()) {
        auto second = MakeQuery(conn, u"select count(*) as n from item where id <= "_s + first->FieldByName(u"id"_s)->AsString());
        second->Open();
        pairs << first->FieldByName(u"id"_s)->AsString() + u":"_s + second->FieldByName(u"n"_s)->AsString();
    }
    EXPECT_EQ(pairs, (QStringList{u"1:1"_s, u"2:2"_s, u"3:3"_s}));
}

TEST_P(AdoLiveTest, QuotedValuesMatchExactly)
{
    auto q = MakeQuery(conn, Select(u"where name = "_s + QuotedStr(u"O'Brien"_s)));
    q->Open();
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName(u"id"_s)->AsInteger(), 2);
}

TEST_P(AdoLiveTest, ExecSqlCountsRowsAndTextRoundTrips)
{
    auto q = MakeQuery(conn, u"update item set note = 'x' where id >= 2"_s);
    EXPECT_EQ(q->ExecSQL(), 2);
    const QString text = u"line one\r\nline two\n"_s;
    q->SetSQLText(text);
    EXPECT_EQ(q->SQLText(), text);
    EXPECT_EQ(q->SQL().size(), 3);
}

TEST_P(AdoLiveTest, EachThreadUsesItsOwnConnectionAndRowsCrossBack)
{
    conn->Open();
    const QString prefix = u"tallyleaf-ado-%1-"_s.arg(quintptr(conn), 0, 16);
    auto handles = [&] { return QSqlDatabase::connectionNames().filter(prefix).size(); };
    ASSERT_EQ(handles(), 1);

    std::unique_ptr<TADOQuery, void (*)(TADOQuery*)> fromWorker{nullptr, [](TADOQuery* x) { x->Free(); }};
    int handlesWhileRunning = 0;
    QString workerError;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            auto q = MakeQuery(conn, Select(u"order by id desc"_s));
            q->Open();
            handlesWhileRunning = handles();
            fromWorker = std::move(q);
        } catch (const std::exception& e) {
            workerError = ExceptionMessage(e);
        }
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(60000));
    ASSERT_TRUE(workerError.isEmpty()) << workerError.toStdString();
    EXPECT_EQ(handlesWhileRunning, 2) << "the worker opened a clone of its own";
    EXPECT_EQ(handles(), 1) << "the worker's connection went with the thread";
    ASSERT_TRUE(fromWorker);
    EXPECT_EQ(fromWorker->RecordCount(), 3);
    EXPECT_EQ(fromWorker->FieldByName(u"name"_s)->AsString(), u"市第一中学"_s);
    // The user-interface thread's own connection still works.
    auto q = MakeQuery(conn, Select());
    q->Open();
    EXPECT_EQ(q->RecordCount(), 3);
}

TEST_P(AdoLiveTest, AClosedConnectionOpensAgainOnUse)
{
    conn->Open();
    EXPECT_TRUE(conn->Connected());
    conn->Close();
    EXPECT_FALSE(conn->Connected());
    auto q = MakeQuery(conn, Select());
    q->Open();
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_TRUE(conn->Connected());
}

TEST_P(AdoLiveTest, RejectedStatementsNameTheConnection)
{
    for (const QString& sql : {u"select nonsense from"_s, u"select * from pubdept"_s}) {
        auto q = MakeQuery(conn, sql);
        try {
            q->Open();
            FAIL() << "accepted: " << sql.toStdString();
        } catch (const EADOError& e) {
            EXPECT_TRUE(e.Message().contains(conn->DisplayName())) << e.Message().toStdString();
            EXPECT_FALSE(e.Message().contains(u":tallyleaf@"_s)) << "the password shows";
        }
        EXPECT_FALSE(q->Active());
        EXPECT_TRUE(q->Eof());
        EXPECT_EQ(q->RecordCount(), 0);
        EXPECT_FALSE(conn->LastError().isEmpty());
    }
}

TEST_P(AdoLiveTest, OpeningAStatementWithoutRowsFails)
{
    auto q = MakeQuery(conn, u"delete from item where id = 99"_s);
    EXPECT_THROW(q->Open(), EADOError);
    EXPECT_FALSE(q->Active());
}

TEST_P(AdoLiveTest, RowsStayReadableAfterTheConnectionIsFreed)
{
    auto q = MakeQuery(conn, Select(u"order by id"_s));
    q->Open();
    TComponent::FreeAndNil(conn);
    EXPECT_EQ(q->Connection(), nullptr);
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_EQ(q->FieldByName(u"id"_s)->AsInteger(), 1);
    q->Close();
    EXPECT_THROW(q->Open(), EADOError) << "no connection any more";
}

// The data set holds what the driver hands out, value for value and type for type, however
// its rows were read (on SQLite, all but the first straight from the statement).
TEST_P(AdoLiveTest, ValuesAreTheDriversOwn)
{
    const QString sql = u"select 1 as i, 'a' as t, 1.5 as r, null as n union all "
                        "select 9007199254740993, '市教育局', -0.25, 'x' union all "
                        "select -7, '市教育局', 1e300, null union all "
                        "select 0, '', 0.0, 'x' union all "
                        "select 2, '市教育局', 3.0, 'é 中'"_s;
    auto q = MakeQuery(conn, sql);
    q->Open();
    QSqlQuery driver(conn->Database());
    driver.setForwardOnly(true);
    ASSERT_TRUE(driver.exec(sql)) << driver.lastError().text().toStdString();
    int rows = 0;
    for (q->First(); !q->Eof(); q->Next(), ++rows) {
        ASSERT_TRUE(driver.next());
        for (int c = 0; c < q->FieldCount(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << rows << ", column " << c);
            const QVariant ours = q->Fields()->Field(c)->Value();
            EXPECT_EQ(ours.metaType(), driver.value(c).metaType());
            EXPECT_EQ(ours, driver.value(c));
        }
    }
    EXPECT_FALSE(driver.next());
    EXPECT_EQ(rows, 5);
}

// Read in parts of any size, the rows are those of one Open, in order, with the same values
// (texts repeated down a column across a part's edge included); only the final part is the
// last; a taker that stops after the first part gets no other, and the query opens again.
TEST_P(AdoLiveTest, PartsHoldTheRowsOfOneOpenInTurn)
{
    const QString sql = u"select 1 as i, '市教育局' as t, 1.5 as r, null as n union all "
                        "select 2, '市教育局', -0.25, 'x' union all select 3, '市教育局', 1e300, null union all "
                        "select 4, '', 0.0, 'x' union all select 5, '市教育局', 3.0, 'é 中' order by 1"_s;
    auto whole = MakeQuery(conn, sql);
    whole->Open();
    for (const qsizetype partRows : {1, 2, 3, 5, 6}) {
        for (const bool stopAfterFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << partRows << " rows a part, stop " << stopAfterFirst);
            auto q = MakeQuery(conn, sql);
            std::unique_ptr<TPartDataSet> rows;
            QList<bool> lasts;
            whole->First();
            q->OpenInParts(partRows, [&](TRowPart&& part) {
                if (!rows)
                    rows = std::make_unique<TPartDataSet>(q->Fields()->FieldNames(), QList<QMetaType>());
                lasts << part.Last;
                rows->ShowPart(std::move(part));
                for (; !rows->Eof(); rows->Next(), whole->Next())
                    for (int c = 0; c < whole->FieldCount(); ++c)
                        EXPECT_EQ(rows->Fields()->Field(c)->Value(), whole->Fields()->Field(c)->Value())
                            << "row " << whole->RecNo() << ", column " << c;
                return !stopAfterFirst;
            });
            const qsizetype parts = stopAfterFirst ? 1 : (5 + partRows - 1) / partRows;
            ASSERT_EQ(lasts.size(), parts);
            EXPECT_EQ(lasts.back(), !stopAfterFirst || partRows >= 5);
            EXPECT_EQ(lasts.count(true), lasts.back() ? 1 : 0);
            EXPECT_EQ(whole->Eof(), !stopAfterFirst || partRows >= 5);
            EXPECT_TRUE(q->Active());
            EXPECT_EQ(q->RecordCount(), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, AdoLiveTest,
                         ::testing::Values(u"sqlite"_s, u"postgresql"_s, u"odbc-sqlite"_s),
                         dbtest::BackendName);

// ---------------------------------------------------------------- failures to connect

TEST(AdoFailureTest, UnreachableServerNamesTheConnectionWithoutPassword)
{
    auto conn = MakeConnection(u"postgresql://fin:topsecret@127.0.0.1:1/budget"_s);
    try {
        conn->Open();
        FAIL() << "opened a server that does not exist";
    } catch (const EADOError& e) {
        EXPECT_TRUE(e.Message().contains(u"postgresql://fin:***@127.0.0.1:1/budget"_s)) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(u"topsecret"_s));
    }
    EXPECT_FALSE(conn->Connected());
    EXPECT_FALSE(conn->LastError().isEmpty());
}

TEST(AdoFailureTest, UnknownDatabaseOnTheServerFails)
{
    const QString server = testsupport::PostgresUrl();
    if (server.isEmpty()) {
        if (qEnvironmentVariable("TALLYLEAF_ALLOW_NO_PG") == u"1"_s)
            GTEST_SKIP() << "no PostgreSQL server";
        FAIL() << "TALLYLEAF_TEST_PG is not set";
    }
    auto conn = MakeConnection(dbtest::PostgresUrlForDatabase(server, u"no_such_budget_db"_s));
    try {
        conn->Open();
        FAIL() << "opened a database that does not exist";
    } catch (const EADOError& e) {
        EXPECT_TRUE(e.Message().contains(u"no_such_budget_db"_s)) << e.Message().toStdString();
    }
}

// A real server refusing the database, and the ODBC driver manager not finding the
// driver, with the password written every way a connection string can carry it: no
// message, ours or the driver's, shows it.
TEST(AdoFailureTest, NoFailureMessageShowsThePassword)
{
    const QString server = testsupport::PostgresUrl();
    if (server.isEmpty()) {
        if (qEnvironmentVariable("TALLYLEAF_ALLOW_NO_PG") == u"1"_s)
            GTEST_SKIP() << "no PostgreSQL server";
        FAIL() << "TALLYLEAF_TEST_PG is not set";
    }
    const QUrl url(server);
    const QString at = u"@%1:%2/no_such_budget_db"_s.arg(url.host()).arg(url.port());
    struct Case {
        QString connection;
        QStringList secrets;   // none of these may show
        QString named;         // what the message must still show of the connection
    };
    const Case cases[] = {
        {u"postgresql://tallyleaf:Secret99"_s + at, {u"Secret99"_s}, u"postgresql://tallyleaf:***"_s + at},
        {u"postgresql://tallyleaf:p%40ss%2Frd%3AA%23x%3Fy"_s + at, {u"p@ss/rd:A#x?y"_s, u"p%40ss"_s, u"rd%3AA"_s},
         u"postgresql://tallyleaf:***"_s + at},
        {u"postgresql://tallyleaf:p@ss/rd:A#x?y"_s + at, {u"p@ss"_s, u"ss/rd"_s, u"rd:A"_s, u"x?y"_s},
         u"postgresql://tallyleaf:***"_s + at},
        {u"postgresql://tallyleaf"_s + at + u"?password=Secret99"_s, {u"Secret99"_s}, u"no_such_budget_db?password=***"_s},
        {u"Driver={NoSuchDriver};Server=db;Uid=fin;Pwd=Secret99;"_s, {u"Secret99"_s}, u"Pwd=***;"_s},
        {u"DRIVER=NoSuchDriver;UID=fin;password={Se;cr}}et99}"_s, {u"Se;cr"_s, u"cr}et99"_s, u"cr}}et99"_s},
         u"UID=fin;password=***"_s},
        {u"driver=/nonexistent/libmissingodbc.so;PASSWORD=Secret99"_s, {u"Secret99"_s}, u"libmissingodbc.so;PASSWORD=***"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connection.toStdString());
        auto conn = MakeConnection(c.connection);
        QString message;
        try {
            conn->Open();
            ADD_FAILURE() << "opened";
        } catch (const EADOError& e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.contains(c.named)) << message.toStdString();
        // The driver's reason is passed on whole, not taken for part of a password.
        const QString reason = c.connection.startsWith(u"postgresql"_s) ? u"：connection to server at"_s : u"：[unixODBC]"_s;
        EXPECT_TRUE(message.contains(reason)) << message.toStdString();
        for (const QString& text : {message, conn->LastError(), conn->DisplayName()})
            for (const QString& secret : c.secrets)
                EXPECT_FALSE(text.contains(secret)) << secret.toStdString() << " in " << text.toStdString();
    }
}

// Only a connection allowed to create its database makes a new SQLite file.
TEST(AdoFailureTest, ASqliteFileIsMadeOnlyWhenCreatingIsAllowed)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"新 #?.db"_s);
    auto conn = MakeConnection(u"sqlite:"_s + file);
    conn->SetCreateMissingFile(false);
    EXPECT_THROW(conn->Open(), EADOError);
    EXPECT_FALSE(QFileInfo::exists(file));
    conn->SetCreateMissingFile(true);
    conn->Execute(u"create table t (x integer)"_s);
    EXPECT_TRUE(QFileInfo::exists(file));
    // The file being there, the connection that may not create one opens it.
    conn->SetCreateMissingFile(false);
    auto q = MakeQuery(conn.get(), u"select count(*) as n from t"_s);
    q->Open();
    EXPECT_EQ(q->FieldByName(u"n"_s)->AsInteger(), 0);
}

TEST(AdoFailureTest, MissingOrUnusableSettingsFailClearly)
{
    struct Case {
        QString connectionString;
        QString named;
    };
    const Case cases[] = {
        {u""_s, u"未设置连接字符串"_s},
        {u"sqlite:/nonexistent-folder/sub/budget.db"_s, u"sqlite:/nonexistent-folder/sub/budget.db"_s},
        {u"DRIVER={No Such ODBC Driver};Database=x"_s, u"No Such ODBC Driver"_s},
    };
    for (const Case& c : cases) {
        auto conn = MakeConnection(c.connectionString);
        try {
            conn->Open();
            FAIL() << "opened " << c.connectionString.toStdString();
        } catch (const EADOError& e) {
            EXPECT_TRUE(e.Message().contains(c.named)) << e.Message().toStdString();
        }
        EXPECT_FALSE(conn->Connected());
    }
}

TEST(AdoFailureTest, QueryWithoutConnectionSaysSo)
{
    auto q = MakeQuery(nullptr, u"select 1"_s);
    try {
        q->Open();
        FAIL();
    } catch (const EADOError& e) {
        EXPECT_EQ(e.Message(), u"没有指定Connection属性值！"_s);
    }
}

TEST(AdoFailureTest, ChangingTheConnectionStringClosesTheConnection)
{
    dbtest::ScratchDatabase first(u"sqlite"_s);
    dbtest::ScratchDatabase second(u"sqlite"_s);
    auto conn = MakeConnection(first.ConnectionString());
    conn->Execute(u"create table marker (side varchar(10))"_s);
    conn->Execute(u"insert into marker values ('first')"_s);
    conn->SetConnectionString(second.ConnectionString());
    EXPECT_FALSE(conn->Connected());
    auto q = MakeQuery(conn.get(), u"select side from marker"_s);
    EXPECT_THROW(q->Open(), EADOError) << "the second database has no table";
}

TEST(AdoProviderTest, ImpliedByTheConnectionStringUnlessSet)
{
    auto conn = MakeConnection(u"sqlite:/tmp/x.db"_s);
    EXPECT_EQ(conn->Provider(), u"SQLite"_s);
    conn->SetConnectionString(u"DRIVER={PostgreSQL Unicode};Server=h"_s);
    EXPECT_EQ(conn->Provider(), u"PostgreSQL Unicode"_s);
    conn->SetProvider(u"SQLOLEDB.1"_s);
    EXPECT_EQ(conn->Provider(), u"SQLOLEDB.1"_s);
}

} // namespace
