// The headless host on a database it cannot use: it ends with status 1 (2 when the
// command line already names a database file that is not there), says on standard error
// which connection failed with every password hidden, writes no file, and shuts down
// cleanly: no warning of Qt's about locked mutexes, running threads or connections in use
// at exit. And the embedded demo database: built whole on a first run, also when two
// hosts start at once or an earlier run left it broken.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/HostRun.h"

namespace {

using testsupport::Finish;
using testsupport::HostRun;
using testsupport::RunHost;
using testsupport::StartHost;

struct BadDatabase {
    const char* name;
    QString connection;       // --db
    int status;
    QString named;            // how the message names the connection
    QStringList hidden;       // what the message must not show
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

TEST_P(HostOnABadDatabase, EndsNamingTheConnectionWithoutItsPasswordAndShutsDownCleanly)
{
    const BadDatabase& c = GetParam();
    // An empty SQLite file: it opens, but holds no unit table.
    QFile empty(dir.filePath("empty.db"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const QString output = Expand(c.output, dir);
    const QString option = output.endsWith(".pdf") ? "--pdf" : "--export";
    const HostRun run = RunHost({"--db", Expand(c.connection, dir), option, output}, dir.filePath("data"));

    EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("tallyleaf-host: ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(Expand(c.named, dir))) << run.err.toStdString();
    for (const QString& secret : c.hidden)
        EXPECT_FALSE(run.err.contains(secret)) << secret.toStdString() << " in " << run.err.toStdString();
    for (const QString& line : run.err.split('\n'))
        EXPECT_FALSE(line.contains(testsupport::TeardownTrouble())) << line.toStdString();
    EXPECT_FALSE(QFileInfo::exists(output)) << "no file from a failed run";
    EXPECT_TRUE(QDir(dir.path()).entryList({".tallyleaf-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Connections, HostOnABadDatabase,
    ::testing::Values(
        BadDatabase{"MissingFolder", "sqlite:/nonexistent/dir/x.db", 2, "数据库文件/nonexistent/dir/x.db不存在", {},
                    "$DIR/x.xls"},
        BadDatabase{"MissingFolderPdf", "sqlite:/nonexistent/dir/x.db", 2, "数据库文件/nonexistent/dir/x.db不存在", {},
                    "$DIR/x.pdf"},
        BadDatabase{"AFolderNotAFile", "sqlite:$DIR", 1, "无法打开数据库连接sqlite:$DIR", {}, "$DIR/x.xls"},
        BadDatabase{"NoUnitTable", "sqlite:$DIR/empty.db", 1, "数据库连接sqlite:$DIR/empty.db执行失败", {}, "$DIR/x.xls"},
        BadDatabase{"ServerNotListening", "postgresql://budget:s3cret@127.0.0.1:1/budget", 1,
                    "无法打开数据库连接postgresql://budget:***@127.0.0.1:1/budget", {"s3cret"}, "$DIR/x.xls"},
        BadDatabase{"PasswordWithAtColonSlash", "postgresql://budget:s3@c/r:et@127.0.0.1:1/budget", 1,
                    "无法打开数据库连接postgresql://budget:***@127.0.0.1:1/budget", {"s3@c", "c/r", "r:et"}, "$DIR/x.xls"},
        BadDatabase{"MissingOdbcDriver", "Driver={NoSuchDriver};Uid=fin;PWD=s3cret;", 1,
                    "无法打开数据库连接Driver={NoSuchDriver};Uid=fin;PWD=***;", {"s3cret"}, "$DIR/x.xls"}),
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
