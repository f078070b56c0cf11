#pragma once

#include <QMessageBox>

// The question whether to install an offered update. The offer's texts come from the update
// service and may be of any length, so the box shows a short version and the start of the
// changelog only: at most a few thousand characters, and fewer where the box would not fit
// the screen with its frame. A shortened text ends in an ellipsis.
class UpdateQuestion : public QMessageBox
{
public:
    // `question` holds %1 for the version and %2 for the changelog.
    UpdateQuestion(const QString &title, const QString &question, const QString &version, const QString &changelog,
                   QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Shows as much of the changelog as lets the box fit its screen. The box takes its size
    // from its text only while it is shown, and its place right after, so this runs in between.
    void fitToScreen();
    void showChangelog(qsizetype length);

    QString m_question;
    QString m_version;
    QString m_changelog;
};
