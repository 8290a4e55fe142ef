#include "host/HostCommandLine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <cstdio>

#include "common/AppDataStorage.h"
#include "host/HeadlessRun.h"
#include "host/HostInstallLayout.h"
#include "host/MainWindow.h"

namespace {

// The window options; the database and headless options are HeadlessRun's (HeadlessHelpText).
struct WindowOption {
    const char* names;      // "open" or "h,help"
    const char* valueName;  // empty for a switch
    const char* help;
};

const WindowOption WindowOptions[] = {
    {"open", "CLASS", "启动后打开的插件窗口（类名）；指标打印窗口是 TbfrmTallyleaf；可给多次"},
    {"login-unit", "CODE", "同 --login（登录单位编码）"},
    {"login-unit-name", "NAME", "状态栏显示的登录单位名称（缺省：市财政局）"},
    {"screenshot", "FILE", "保存主窗口截图（PNG）后退出；期间的错误写到标准错误，退出状态为 1"},
    {"paths", "", "显示插件、报表模板目录、设置文件和演示数据库的位置后退出"},
    {"version", "", "显示版本后退出"},
    {"h,help", "", "显示本帮助后退出"},
};

const char* const HelpTail = R"(环境变量：
  TALLYLEAF_SCREENSHOT=FILE
      无界面运行时，选好指标类型、单位和资金性质后把窗口截图保存为 FILE（PNG），再导出或打印
  TALLYLEAF_PREVIEW_SCREENSHOT=FILE
      无界面运行时，选好后打开打印预览，把预览窗口截图保存为 FILE（PNG）并关闭，再导出或打印
  QT_QPA_PLATFORM
      Qt 的窗口系统；给出导出、打印选项或 --help、--version、--paths 时缺省为 offscreen，不需要显示器
  XDG_DATA_HOME
      演示数据库在 $XDG_DATA_HOME/tallyleaf/demo-budget.db（缺省 ~/.local/share），第一次使用时创建
  XDG_CONFIG_HOME
      安装版的设置文件 $XDG_CONFIG_HOME/tallyleaf/tallyleaf-host.INI（缺省 ~/.config）；
      注册表方式的设置在 $XDG_CONFIG_HOME/tallyleaf/registry/

文件（安装在 /usr 时）：
  /usr/lib/tallyleaf/libbTallyleaf.so       插件，相对于本程序查找（../lib/tallyleaf）
  /usr/share/tallyleaf/templates/           报表模板，--templates 的缺省值
  /usr/share/tallyleaf/sql/                 预算库的建表脚本（SQLite、PostgreSQL）
  /usr/share/doc/tallyleaf/                 用户手册 user-guide.md、管理员手册 admin-guide.md

退出状态：
  0  成功
  1  导出、打印、截图或插件装入失败，选项未知，数据库打不开，或语句等待超过 --timeout（错误写到标准错误）
  2  选项的值缺少、为空或无效：应为整数的值不是整数，指标类型不是 0、1、2，导出文件不以 .xls 或 .xlsx
     结尾、PDF 文件不以 .pdf 结尾，同时给出两种导出或打印，--db 的 SQLite 文件不存在，或 --login 的
     单位和它的上级单位都不在单位表中；这时不打开窗口（--login 要先查数据库）

示例：
  tallyleaf-host
      在演示数据库上打开主窗口，菜单“系统 → 指标打印”打开指标打印窗口
  tallyleaf-host --open TbfrmTallyleaf
      直接打开指标打印窗口
  tallyleaf-host --db postgresql://fin:secret@db.finance.local/budget --year 2024 --login 105001
      连接 PostgreSQL 上的预算库
  tallyleaf-host --unit 105001 --fund 一般预算资金 --export 指标表.xls
      不开窗口，导出一个单位一种资金性质的报表
  tallyleaf-host --unit top --export-dir 导出
      连续导出“预算单位列表”下每种资金性质的报表到已有的目录“导出”
  tallyleaf-host --pdf 指标表.pdf
      把第一个末级单位、第一种资金性质的报表打印成 PDF
)";

QCommandLineOption MakeOption(const WindowOption& o)
{
    const QStringList names = QString::fromLatin1(o.names).split(',');
    if (*o.valueName)
        return QCommandLineOption(names, QString::fromUtf8(o.help), QString::fromLatin1(o.valueName));
    return QCommandLineOption(names, QString::fromUtf8(o.help));
}

QString OptionNamesText(const char* names)
{
    QStringList shown;
    for (const QString& n : QString::fromLatin1(names).split(','))
        shown << (n.size() == 1 ? "-" : "--") + n;
    return shown.join(QStringLiteral(", "));
}

} // namespace

HostCommandLine ParseHostCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("预算管理系统（指标打印插件的宿主）"));
    QList<QCommandLineOption> options;
    for (const WindowOption& o : WindowOptions)
        options << MakeOption(o);
    parser.addOptions(options);
    parser.process(arguments);   // unknown options: message and status 1; --version: status 0
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    HostCommandLine result;
    const QString unit = QStringLiteral("login-unit");
    const QString unitName = QStringLiteral("login-unit-name");
    result.loginGiven = parser.isSet(unit);
    result.settings.loginUnitCode = result.loginGiven ? parser.value(unit) : QStringLiteral("001001");
    result.settings.loginUnitName = parser.isSet(unitName) ? parser.value(unitName) : QStringLiteral("市财政局");
    result.settings.templateFolder = HostInstallLayout::DefaultTemplateFolder();
    result.settings.iniFileName = HostInstallLayout::DefaultSettingsFile();
    result.openWindows = parser.values(QStringLiteral("open"));
    result.screenshotFile = parser.value(QStringLiteral("screenshot"));
    result.showPaths = parser.isSet(QStringLiteral("paths"));
    return result;
}

QString HostHelpText()
{
    QString text = QStringLiteral("用法：tallyleaf-host [选项]\n"
                                  "预算管理系统（指标打印插件 libbTallyleaf.so 的宿主）。不给导出或打印选项时打开主窗口。\n\n"
                                  "窗口选项：\n");
    for (const WindowOption& o : WindowOptions) {
        QString line = "  " + OptionNamesText(o.names);
        if (*o.valueName)
            line += ' ' + QString::fromLatin1(o.valueName);
        text += line + "\n      " + QString::fromUtf8(o.help) + '\n';
    }
    return text + '\n' + HeadlessHelpText() + QString::fromUtf8(HelpTail);
}

QString HostPathsText(const HostSettingsValues& settings, const QString& demoConnectionString)
{
    QString plugIn = QStringLiteral("（未找到）");
    for (const QString& folder : HostInstallLayout::PlugInFolders()) {
        const QString file = QDir(folder).absoluteFilePath(QStringLiteral("libbTallyleaf.so"));
        if (QFileInfo::exists(file)) {
            plugIn = QDir::cleanPath(file);
            break;
        }
    }
    const QString iniFile = settings.iniFileName.isEmpty() ? DefaultIniFileName() : settings.iniFileName;
    return QStringLiteral("插件：%1\n报表模板目录：%2\n设置文件：%3\n演示数据库：%4\n")
        .arg(plugIn, settings.templateFolder, iniFile, demoConnectionString);
}

int RunHostActions(const HostCommandLine& options, MainWindow& mainWindow)
{
    // Nobody answers a message box in a screenshot run: messages go to stderr, and any of
    // them makes the run fail.
    bool failed = false;
    if (options.screenshotOnly())
        Application->OnException = [&failed](TObject*, const QString& message) {
            fprintf(stderr, "tallyleaf-host: %s\n", message.toUtf8().constData());
            failed = true;
        };
    for (const QString& name : options.openWindows)
        mainWindow.showPlugInWindow(name);
    if (!options.screenshotOnly())
        return 0;
    // Let the window system lay everything out and paint once.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 800)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QImage image = mainWindow.Widget()->grab().toImage();
    if (!image.save(options.screenshotFile))
        Application->HandleException(&mainWindow, Exception(QStringLiteral("不能保存截图%1").arg(options.screenshotFile)));
    Application->OnException = nullptr;
    return failed ? 1 : 0;
}
