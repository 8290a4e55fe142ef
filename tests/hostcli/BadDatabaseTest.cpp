// The headless host on a database it cannot use: it ends with status 1, says on standard
// error which connection failed (its password hidden), writes no file, and shuts down
// cleanly: no warning of Qt's about locked mutexes, running threads or connections in
// use at exit.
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

HostRun RunHost(const QStringList& args, const QString& dataHome)
{
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("XDG_CONFIG_HOME", dataHome + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    host.setProcessEnvironment(env);
    host.start(TALLYLEAF_HOST_EXE, args);
    EXPECT_TRUE(host.waitForFinished(240000)) << "the host did not end";
    HostRun run;
    run.status = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    run.err = QString::fromUtf8(host.readAllStandardError());
    run.out = QString::fromUtf8(host.readAllStandardOutput());
    return run;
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
