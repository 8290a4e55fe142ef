// The headless host on a database it cannot use: it ends with status 1 (2 when the
// command line already names a database file that is not there), says on standard error
// which connection failed with every password hidden, writes no file, and shuts down
// cleanly: no warning of Qt's about locked mutexes, running threads or connections in use
// at exit.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/HostRun.h"

namespace {

using testsupport::HostRun;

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
    const HostRun run = testsupport::RunHost({"--db", Expand(c.connection, dir), option, output}, dir.filePath("data"));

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
