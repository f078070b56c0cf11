/*
 * Checks how the program loads its translations, using Qt Test data-driven slots. languages copies
 * .qm files into an "i18n" folder of a temporary application directory, passes a list of UI
 * languages to loadTranslation and reads the tray "Quit" text back through
 * QCoreApplication::translate. catalogue looks up each context and source pair while the compiled
 * Chinese catalogue of ChineseTranslation is active. qtTexts calls installTranslations with a
 * second translator for Qt's own catalogues, then reads texts that Qt widgets and HotkeyEdit
 * produce. catalogue and qtTexts remove their translators before comparing, so a failing row does
 * not leave a translator behind for later rows.
 */
#include "chinesetranslation.h"
#include "hotkeyedit.h"
#include "translation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

// Each *_data slot fills a table, and Qt Test runs the matching slot once per row, fetching that
// row's columns.
class TestTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void languages_data();
    void languages();
    void catalogue_data();
    void catalogue();
    void qtTexts_data();
    void qtTexts();
};

// Rows cover language order, script tags and the two sources of catalogues. "English first, then
// Chinese" loads Chinese, so an English entry does not end the search. "English alone" returns
// false even with the German file in the folder. An empty language list also returns false.
void TestTranslation::languages_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<QStringList>("folderFiles"); // .qm files put into "i18n" beside the executable
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("quit");             // what "Quit" of the tray menu reads

    // Build-time paths of .qm files that each row copies into the application folder.
    const QString de = QStringLiteral(FIXTURE_DE_QM);
    const QString zhFolder = QStringLiteral(FIXTURE_ZH_FOLDER_QM);
    QTest::newRow("English first, then Chinese")
        << QStringList{QStringLiteral("en-US"), QStringLiteral("zh-CN")} << QStringList() << true
        << QStringLiteral("退出");
    QTest::newRow("script tag") << QStringList{QStringLiteral("zh-Hans-CN")} << QStringList() << true
                                << QStringLiteral("退出");
    // The folder holds a Chinese file as well, yet the expected text is the compiled one.
    QTest::newRow("compiled wins over the folder") << QStringList{QStringLiteral("zh-CN")}
                                                   << QStringList{zhFolder} << true << QStringLiteral("退出");
    QTest::newRow("German from the folder") << QStringList{QStringLiteral("de-DE")} << QStringList{de}
                                            << true << QStringLiteral("Beenden");
    QTest::newRow("English alone") << QStringList{QStringLiteral("en-US")} << QStringList{de} << false
                                   << QStringLiteral("Quit");
    QTest::newRow("no languages") << QStringList() << QStringList() << false << QStringLiteral("Quit");
}

void TestTranslation::languages()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(QStringList, folderFiles);
    QFETCH(bool, loaded);
    QFETCH(QString, quit);

    // A fresh directory per row stands in as the application directory, so files from one row
    // never reach another. It is deleted when the row ends.
    QTemporaryDir applicationDir;
    // The folder is made even when no files are copied, so rows without files still search an
    // existing, empty folder.
    QVERIFY(QDir(applicationDir.path()).mkdir(QStringLiteral("i18n")));
    for (const QString &file : folderFiles)
        QVERIFY(QFile::copy(file, applicationDir.filePath(QStringLiteral("i18n/") + QFileInfo(file).fileName())));

    QTranslator translator;
    // loadTranslation's return value must match the row's loaded column, whatever the translator
    // then holds.
    QCOMPARE(loadTranslation(translator, uiLanguages, applicationDir.path()), loaded);
    // Only a successful load is installed. Rows that load nothing must read the untranslated
    // source "Quit".
    if (loaded)
        QCoreApplication::installTranslator(&translator);
    QCOMPARE(QCoreApplication::translate("Main", "Quit"), quit);
    // Removing the translator keeps its texts out of later rows and tests.
    QCoreApplication::removeTranslator(&translator);
}

void TestTranslation::catalogue_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");

    // Expected texts of the compiled Chinese catalogue, one row per message, grouped by context.
    // The same source can appear in several contexts.
    const struct {
        const char *context;
        const char *source;
        const char *translation;
    } messages[] = {
        {"Main", "Quit", "退出"},
        {"Main", "Restart", "重启"},
        {"Main", "Settings", "设置"},
        {"Main", "Show", "显示"},
        {"MainWindow", "%1 | %2", "%1 | %2"},
        {"MainWindow", "%1 | Unknown command", "%1 | 未知的命令"},
        {"MainWindow", "Downloading update...", "下载更新中..."},
        {"MainWindow", "New version %1 is available.\n\n%2\n\nUpdate now?", "新版本 %1 可用，%2 现在更新？"},
        {"MainWindow", "Pin to Start", "固定到开始界面"},
        {"MainWindow", "Pinned", "已固定"},
        {"MainWindow", "Search \"%1\"", "搜索 “%1”"},
        {"MainWindow", "Search apps or type cmd space args...", "搜索应用 或 输入 命令 空格 参数..."},
        {"MainWindow", "Search with %1", "用 %1 搜索"},
        {"MainWindow", "Unpin from Start", "从开始界面取消固定"},
        {"MainWindow", "Update available", "更新可用"},
        {"MainWindow", "Update failed", "更新失败"},
        {"CommandLineEdit", "Open user management", "打开用户管理"},
        {"CommandLineEdit", "Search apps or type cmd space args...", "搜索应用 或 输入 命令 空格 参数..."},
        {"CommandLineEdit", "Type arguments...", "输入参数..."},
        {"FloatIcon", "Hide float icon", "隐藏浮动图标"},
        {"FloatIcon", "Hide main window", "隐藏主界面"},
        {"FloatIcon", "Show main window", "显示主界面"},
        {"PluginManager", " plugin has been disabled in settings", " 插件已在设置中关闭"},
        {"PluginManager", "Plugin disabled", "插件已禁用"},
        {"AppLauncher", "Browser", "浏览器"},
        {"AppLauncher", "CMD Command Line", "CMD 命令行"},
        {"AppLauncher", "Calculator", "计算器"},
        {"AppLauncher", "Command Prompt", "命令提示符"},
        {"AppLauncher", "File Explorer", "文件资源管理器"},
        {"AppLauncher", "Notepad", "记事本"},
        {"AppLauncher", "Open Bing Search", "打开必应搜索"},
        {"AppLauncher", "Paint", "画图"},
        {"AppLauncher", "Settings", "设置"},
        {"AppLauncher", "Start Menu", "开始菜单"},
        {"AppLauncher", "Task Manager", "任务管理器"},
        {"AppLauncher", "Windows Calculator", "Windows 计算器"},
        {"AppLauncher", "Windows Notepad", "Windows 记事本"},
        {"AppLauncher", "Windows Paint", "Windows 画图"},
        {"AppLauncher", "Windows Settings", "Windows 设置"},
        {"AppLauncher", "Windows Task Manager", "Windows 任务管理器"},
        {"CalcPlugin", "Calculator", "计算器"},
        {"CalcPlugin", "Enter an expression to calculate", "输入表达式进行计算"},
        {"CalcPlugin", "Expression Error", "表达式错误"},
        {"CalcPlugin", "e.g. 1+2, sqrt(16), 2^10", "例如: 1+2, sqrt(16), 2^10"},
        {"DirectoryPlugin", "Directory does not exist", "目录不存在"},
        {"DirectoryPlugin", "Folder", "文件夹"},
        {"DirectoryPlugin", "Open ", "打开 "},
        {"FilePlugin", "Enter a filename to search", "输入文件名进行搜索"},
        {"FilePlugin", "Error code: ", "错误码: "},
        {"FilePlugin", "Everything SDK only supports Windows", "Everything SDK 仅支持 Windows 平台"},
        {"FilePlugin", "File index is not available", "文件索引不可用"},
        {"FilePlugin", "File search is only available on Windows", "文件搜索仅在 Windows 上可用"},
        {"FilePlugin", "No files found", "未找到文件"},
        {"FilePlugin", "Please install plocate and build its database with updatedb before using file search",
         "请先安装 plocate 并用 updatedb 建立其数据库再使用文件搜索"},
        {"FilePlugin", "Powered by plocate for fast search", "由 plocate 提供极速搜索支持"},
        {"FilePlugin", "Search failed", "搜索失败"},
        {"SettingsPlugin", "Modify global hotkey, window style and other settings", "修改全局热键、窗口样式等配置"},
        {"SettingsPlugin", "Settings", "设置"},
        {"SettingsView", "Application Behavior", "软件信息"},
        {"SettingsView", "Auto enter on empty args", "自动进入不需要参数的命令"},
        {"SettingsView", "Auto hide on focus loss", "失去焦点时隐藏"},
        {"SettingsView", "Dark", "深色"},
        {"SettingsView", "Disable all", "全部关闭"},
        {"SettingsView", "Enable all", "全部启用"},
        {"SettingsView", "Enabled", "启用"},
        {"SettingsView", "Global Hotkey", "全局唤醒快捷键"},
        {"SettingsView", "Global plugin hotkey", "全局插件快捷键"},
        {"SettingsView", "Hotkey", "快捷键"},
        {"SettingsView", "Light", "浅色"},
        {"SettingsView", "Plugins", "插件"},
        {"SettingsView", "Require double-click to launch apps", "进入应用需双击"},
        {"SettingsView", "Search Engine", "搜索引擎"},
        {"SettingsView", "Settings", "设置"},
        {"SettingsView", "Settings not saved: %1", "设置未保存：%1"},
        {"SettingsView", "Show all apps when search is empty", "默认显示所有的应用"},
        {"SettingsView", "Show float icon", "显示浮动图标"},
        {"SettingsView", "Start on boot", "跟随系统启动"},
        {"SettingsView", "System", "跟随系统"},
        {"SettingsView", "Theme", "主题"},
        {"SettingsView", "User", "用户"},
        {"TodoPlugin", "Manage TODO list and subtasks", "管理 TODO 列表与子任务"},
        {"TodoPlugin", "Task Management", "任务管理"},
        {"TodoView", "%1 active · %2 total", "%1 活动 %2 全部"},
        {"TodoView", "Active", "活动"},
        {"TodoView", "Add", "添加"},
        {"TodoView", "Add Subtask", "增加子任务"},
        {"TodoView", "Add a task and press Enter", "输入后回车新增任务"},
        {"TodoView", "All", "全部"},
        {"TodoView", "Back", "返回"},
        {"TodoView", "Completed", "完成"},
        {"TodoView", "Delete", "删除"},
        {"TodoView", "New Subtask", "新子任务"},
        {"TodoView", "Todo", "任务"},
        // Texts without a message read the same in Chinese.
        {"SettingsPlugin", "Open Settings", "Open Settings"},
        {"AppPlugin", "Search and launch applications", "Search and launch applications"},
    };
    // Rows are named "context: source", so sources repeated under different contexts, such as
    // "Settings", still get distinct row names.
    for (const auto &message : messages) {
        QTest::addRow("%s: %s", message.context, message.source)
            << QString::fromUtf8(message.context) << QString::fromUtf8(message.source)
            << QString::fromUtf8(message.translation);
    }
}

// The compiled catalogue, message by message.
void TestTranslation::catalogue()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, translation);

    // isLoaded must be true. Otherwise the row fails before any lookup.
    ChineseTranslation chinese;
    QVERIFY(chinese.isLoaded());
    // translate takes C strings, so the QString columns go back to UTF-8.
    const QString translated = QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData());
    // Removal comes before the comparison, so a mismatch still leaves the application without the
    // Chinese translator.
    chinese.remove();
    QCOMPARE(translated, translation);
}

void TestTranslation::qtTexts_data()
{
    // The first row points at the Qt installation's translations folder. The second leaves the
    // column empty, and qtTexts swaps in an empty directory, so Qt's catalogue cannot be found.
    QTest::addColumn<QString>("qtTranslations"); // the folder of Qt's own catalogues
    QTest::addColumn<QStringList>("texts");      // Yes in a message box, Save and Cancel in a
                                                 // button box, the hotkey editor's prompt
    QTest::newRow("Qt's catalogue installed")
        << QLibraryInfo::path(QLibraryInfo::TranslationsPath)
        << QStringList{QStringLiteral("是(&Y)"), QStringLiteral("保存"), QStringLiteral("取消"), QStringLiteral("按快捷方式")};
    QTest::newRow("Qt's catalogue absent")
        << QString() << QStringList{QStringLiteral("&Yes"), QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Press shortcut")};
}

// In a Chinese session the texts that Qt supplies follow the program's language, as long as
// Qt's catalogue is there; without it they stay English and nothing else fails.
void TestTranslation::qtTexts()
{
    QFETCH(QString, qtTranslations);
    QFETCH(QStringList, texts);

    QTemporaryDir empty;
    QTranslator translator;
    QTranslator qtTranslator;
    // The program's own folder is always empty here. installTranslations must still return true
    // when Qt's catalogue is missing, because the compiled Chinese catalogue still supplies
    // "Quit".
    QVERIFY(installTranslations(translator, qtTranslator, {QStringLiteral("zh-CN")}, empty.path(),
                                qtTranslations.isEmpty() ? empty.path() : qtTranslations));
    // The widgets are built after installation, so their buttons and placeholder take their texts
    // from the installed translators.
    QMessageBox question(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    HotkeyEdit editor;
    // The editor's placeholder comes from its QLineEdit child. findChild returns the first one
    // found.
    const QStringList shown{question.button(QMessageBox::Yes)->text(), buttons.button(QDialogButtonBox::Save)->text(),
                            buttons.button(QDialogButtonBox::Cancel)->text(),
                            editor.findChild<QLineEdit *>()->placeholderText()};
    // "Quit" is read while both translators are installed. It must be Chinese in both rows,
    // whether or not Qt's catalogue was present.
    const QString quit = QCoreApplication::translate("Main", "Quit");
    // Both translators are removed before any comparison can fail.
    QCoreApplication::removeTranslator(&qtTranslator);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(shown, texts);
    QCOMPARE(quit, QStringLiteral("退出"));
}

QTEST_MAIN(TestTranslation)
#include "test_translation.moc"
