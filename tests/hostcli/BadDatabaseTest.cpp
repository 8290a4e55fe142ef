// The headless host on a database it cannot use: it ends with status 1, says on standard
// error which connection failed (its password hidden), writes no file, and shuts down
// cleanly: no warning of Qt's about locked mutexes, running threads or connections in
// use at exit. And the embedded demo database: built whole on a first run, also when two
// hosts start at once or an earlier run left it broken.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct HostRun {
    int status = -1;
    QString err;
    QString out;
};

void StartHost(QProcess& host, const QStringList& args, const QString& dataHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("XDG_CONFIG_HOME", dataHome + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    host.setProcessEnvironment(env);
    host.start(TALLYLEAF_HOST_EXE, args);
}

HostRun Finish(QProcess& host)
{
    EXPECT_TRUE(host.waitForFinished(240000)) << "the host did not end";
    HostRun run;
    run.status = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    run.err = QString::fromUtf8(host.readAllStandardError());
    run.out = QString::fromUtf8(host.readAllStandardOutput());
    return run;
}

HostRun RunHost(const QStringList& args, const QString& dataHome)
{
    QProcess host;
    StartHost(host, args, dataHome);
    return Finish(host);
}

// Lines that only an unclean shutdown prints (Qt's teardown warnings, sanitizer reports).
const QRegularExpression TeardownTrouble(
    QStringLiteral("QMutex|QThread|still in use|QObject::|QBasicTimer|runtime error|Sanitizer|"
                   "destroyed while|Destroyed while"));

struct BadDatabase {
    const char* name;
    QString connection;       // --db
    QString named;            // how the message names the connection
    QString hidden;           // what the message must not show ("" for none)
    QString output;           // --export or --pdf
};

class HostOnABadDatabase : public ::testing::TestWithParam<BadDatabase> {
protected:
    QTemporaryDir dir;
};

QString Expand(QString text, const QTemporaryDir& dir)
{
    return text.replace("$DIR", dir.path());
}

} // namespace

TEST_P(HostOnABadDatabase, EndsWithStatusOneNamingTheConnectionAndShutsDownCleanly)
{
    const BadDatabase& c = GetParam();
    // An empty SQLite file: it opens, but holds no unit table.
    QFile empty(dir.filePath("empty.db"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const QString output = Expand(c.output, dir);
    const QString option = output.endsWith(".pdf") ? "--pdf" : "--export";
    const HostRun run = RunHost({"--db", Expand(c.connection, dir), option, output}, dir.filePath("data"));

    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("tallyleaf-host: ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(Expand(c.named, dir))) << run.err.toStdString();
    if (!c.hidden.isEmpty()) {
        EXPECT_FALSE(run.err.contains(c.hidden)) << run.err.toStdString();
    }
    for (const QString& line : run.err.split('\n'))
        EXPECT_FALSE(line.contains(TeardownTrouble)) << line.toStdString();
    EXPECT_FALSE(QFileInfo::exists(output)) << "no file from a failed run";
    EXPECT_TRUE(QDir(dir.path()).entryList({".tallyleaf-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Connections, HostOnABadDatabase,
    ::testing::Values(
        BadDatabase{"MissingFolder", "sqlite:/nonexistent/dir/x.db", "无法打开数据库连接sqlite:/nonexistent/dir/x.db", "",
                    "$DIR/x.xls"},
        BadDatabase{"MissingFolderPdf", "sqlite:/nonexistent/dir/x.db", "无法打开数据库连接sqlite:/nonexistent/dir/x.db",
                    "", "$DIR/x.pdf"},
        BadDatabase{"AFolderNotAFile", "sqlite:$DIR", "无法打开数据库连接sqlite:$DIR", "", "$DIR/x.xls"},
        BadDatabase{"NoUnitTable", "sqlite:$DIR/empty.db", "数据库连接sqlite:$DIR/empty.db执行失败", "", "$DIR/x.xls"},
        BadDatabase{"ServerNotListening", "postgresql://budget:s3cret@127.0.0.1:1/budget",
                    "无法打开数据库连接postgresql://budget:***@127.0.0.1:1/budget", "s3cret", "$DIR/x.xls"}),
    [](const ::testing::TestParamInfo<BadDatabase>& param) { return std::string(param.param.name); });

// The embedded demo database of a host run without --db. Two hosts started together on a
// fresh data folder used to fail ("disk I/O error", "不能改名") and leave an empty file that
// failed every later run; now the first run builds it under a lock and the other waits.
TEST(DemoDatabaseFirstRun, TwoHostsStartedTogetherOnAFreshDataFolderBothExport)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        QProcess first, second;
        StartHost(first, {"--export", dir.filePath("first.xls")}, dir.filePath("data"));
        StartHost(second, {"--export", dir.filePath("second.xls")}, dir.filePath("data"));
        for (QProcess* host : {&first, &second}) {
            const HostRun run = Finish(*host);
            EXPECT_EQ(run.status, 0) << run.err.toStdString();
            EXPECT_TRUE(run.out.contains("数据导出成功。")) << run.out.toStdString();
        }
        EXPECT_TRUE(QFileInfo(dir.filePath("first.xls")).size() > 0 && QFileInfo(dir.filePath("second.xls")).size() > 0);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("data/tallyleaf/demo-budget.db.partial")));
    }
}

// A demo file that an earlier failure left empty, without its tables or as other bytes
// is built again instead of failing every later run with "no such table".
TEST(DemoDatabaseFirstRun, ADemoFileLeftEmptyOrIncompleteIsBuiltAgain)
{
    const struct {
        const char* name;
        QByteArray bytes;   // written as the demo file; "" for an empty file
        QString sql;        // or run on it through SQLite
    } cases[] = {
        {"empty", "", ""},
        {"without_the_budget_tables", "", "create table pubdept (eid text)"},
        {"not_a_database", "half a demo database", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString demo = dir.filePath("data/tallyleaf/demo-budget.db");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(demo).absolutePath()));
        QFile file(demo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        if (!c.sql.isEmpty()) {
            QProcess sqlite;
            sqlite.start("python3", {"-c", "import sqlite3,sys; sqlite3.connect(sys.argv[1]).execute(sys.argv[2])", demo, c.sql});
            ASSERT_TRUE(sqlite.waitForFinished() && sqlite.exitCode() == 0) << sqlite.readAllStandardError().toStdString();
        }
        const HostRun run = RunHost({"--export", dir.filePath("out.xls")}, dir.filePath("data"));
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("数据导出成功。")) << run.out.toStdString();
    }
}
