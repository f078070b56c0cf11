// The window's update prompts, driven by the updater's signals: the question, the progress
// dialog and the warning.

#include "messageboxanswers.h"
#include "windowfixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

// Each test builds its own WindowFixture and emits the updater's signals directly.
// MessageBoxAnswers answers the message boxes in the order of its list and records each one shown.
class UpdatePromptsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests.
    void initTestCase() { windowfixture::prepareEnvironment(0); }

    void question_data();
    void question();
    void warning();
    void progress_data();
    void progress();
};

void UpdatePromptsTest::question_data()
{
    QTest::addColumn<QString>("changelog");
    QTest::addColumn<QMessageBox::StandardButton>("answer");

    QTest::newRow("declined") << "Fixes" << QMessageBox::No;
    // Markup, "%1" and "&" must reach the question unchanged, which the check on text and on
    // Qt::PlainText confirms.
    QTest::newRow("markup shown as text")
        << "<b>Bold</b> <a href=\"https://example.invalid\">link</a> 100%1 & more" << QMessageBox::No;
    QTest::newRow("accepted") << "Fixes" << QMessageBox::Yes;
}

void UpdatePromptsTest::question()
{
    QFETCH(QString, changelog);
    QFETCH(QMessageBox::StandardButton, answer);

    WindowFixture fixture;
    // Counts downloadError emissions, so a refused download shows up as one.
    QSignalSpy failures(&fixture.updater, &Updater::downloadError);
    // Without an update service the updater refuses a download at once, so an accepted offer
    // ends in the warning.
    MessageBoxAnswers answers({answer, QMessageBox::Ok});
    Q_EMIT fixture.updater.updateAvailable(QStringLiteral("2.0"), changelog, QStringLiteral("https://example.invalid/k"), true);
    // Gives the event loop time to show and answer the boxes.
    QTest::qWait(50);

    QVERIFY(!answers.shown.isEmpty());
    QCOMPARE(answers.shown.first().title, QStringLiteral("Update available"));
    QCOMPARE(answers.shown.first().text, QStringLiteral("New version 2.0 is available.\n\n") + changelog + QStringLiteral("\n\nUpdate now?"));
    QCOMPARE(answers.shown.first().format, Qt::PlainText);
    // There is no progress dialog even after Yes, because the refused download never reports
    // progress.
    QVERIFY(!fixture.window->findChild<QProgressDialog *>());
    if (answer == QMessageBox::No) {
        QCOMPARE(failures.count(), 0);
        QCOMPARE(answers.shown.size(), 1);
    } else {
        QCOMPARE(failures.count(), 1);
        QCOMPARE(answers.shown.size(), 2);
        QCOMPARE(answers.shown.last().title, QStringLiteral("Update failed"));
        QCOMPARE(answers.shown.last().text, QStringLiteral("No update service is configured"));
    }
}

void UpdatePromptsTest::warning()
{
    WindowFixture fixture;
    // Progress comes first, so a visible dialog exists whose hiding the error can be checked.
    Q_EMIT fixture.updater.downloadProgress(10, 100);
    auto *dialog = fixture.window->findChild<QProgressDialog *>();
    QVERIFY(dialog && dialog->isVisible());

    MessageBoxAnswers answers({QMessageBox::Ok});
    // Markup in the error must appear as plain text.
    const QString message = QStringLiteral("<b>Disk</b> full <img src=\"x\">");
    Q_EMIT fixture.updater.downloadError(message);
    QCOMPARE(answers.shown.size(), 1);
    QCOMPARE(answers.shown.first().title, QStringLiteral("Update failed"));
    QCOMPARE(answers.shown.first().text, message);
    QCOMPARE(answers.shown.first().format, Qt::PlainText);
    QVERIFY(!dialog->isVisible());
}

void UpdatePromptsTest::progress_data()
{
    QTest::addColumn<QList<qlonglong>>("received");
    QTest::addColumn<QList<qlonglong>>("totals");
    QTest::addColumn<int>("expected");

    // These totals are beyond the int range. For example 3 GiB of 5 GiB must show 60, so the
    // percentage has to be computed without narrowing to int.
    const qlonglong gib = 1024LL * 1024 * 1024;
    QTest::newRow("start") << QList<qlonglong>{0} << QList<qlonglong>{4 * gib} << 0;
    QTest::newRow("half") << QList<qlonglong>{50} << QList<qlonglong>{100} << 50;
    // Only the last emission counts: 1 of 3 gives 33, truncated rather than rounded.
    QTest::newRow("truncated") << QList<qlonglong>{50, 1} << QList<qlonglong>{200, 3} << 33;
    QTest::newRow("over 2 GiB") << QList<qlonglong>{3 * gib} << QList<qlonglong>{5 * gib} << 60;
    // (5 GiB - 1) of 5 GiB gives 99, not 100, because of truncation.
    QTest::newRow("over 2 GiB, near the end") << QList<qlonglong>{5 * gib - 1} << QList<qlonglong>{5 * gib} << 99;
    // A total of -1 leaves the earlier value, 1 of 3, which is 33.
    QTest::newRow("total unknown keeps the value") << QList<qlonglong>{1, 10} << QList<qlonglong>{3, -1} << 33;
}

void UpdatePromptsTest::progress()
{
    QFETCH(QList<qlonglong>, received);
    QFETCH(QList<qlonglong>, totals);
    QFETCH(int, expected);

    WindowFixture fixture;
    for (int i = 0; i < received.size(); ++i)
        Q_EMIT fixture.updater.downloadProgress(received.at(i), totals.at(i));
    auto *dialog = fixture.window->findChild<QProgressDialog *>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->labelText(), QStringLiteral("Downloading update..."));
    QCOMPARE(dialog->value(), expected);

    // Finishing hides the dialog that progress showed.
    Q_EMIT fixture.updater.downloadFinished();
    QVERIFY(!dialog->isVisible());
}

QTEST_MAIN(UpdatePromptsTest)
#include "test_update_prompts.moc"
