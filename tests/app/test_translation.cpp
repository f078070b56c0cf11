#include "translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

class TestTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void languages_data();
    void languages();
};

void TestTranslation::languages_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<QStringList>("folderFiles"); // .qm files put into "i18n" beside the executable
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("quit");             // what "Quit" of the tray menu reads

    const QString de = QStringLiteral(FIXTURE_DE_QM);
    const QString zhFolder = QStringLiteral(FIXTURE_ZH_FOLDER_QM);
    QTest::newRow("English first, then Chinese")
        << QStringList{QStringLiteral("en-US"), QStringLiteral("zh-CN")} << QStringList() << true
        << QStringLiteral("退出");
    QTest::newRow("script tag") << QStringList{QStringLiteral("zh-Hans-CN")} << QStringList() << true
                                << QStringLiteral("退出");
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

    QTemporaryDir applicationDir;
    QVERIFY(QDir(applicationDir.path()).mkdir(QStringLiteral("i18n")));
    for (const QString &file : folderFiles)
        QVERIFY(QFile::copy(file, applicationDir.filePath(QStringLiteral("i18n/") + QFileInfo(file).fileName())));

    QTranslator translator;
    QCOMPARE(loadTranslation(translator, uiLanguages, applicationDir.path()), loaded);
    if (loaded)
        QCoreApplication::installTranslator(&translator);
    QCOMPARE(QCoreApplication::translate("Main", "Quit"), quit);
    QCoreApplication::removeTranslator(&translator);
}

QTEST_GUILESS_MAIN(TestTranslation)
#include "test_translation.moc"
