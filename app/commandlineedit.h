#pragma once

#include <QFrame>
#include <QSet>
#include <QString>

class ManagementIcon;
class QLabel;
class QLineEdit;

// The launcher's command line. A registered command word typed at the start of the line turns
// into a badge in front of the edit, which then holds only the arguments; Backspace at the
// start of the arguments turns the badge back into text. The management icon sits at the
// right end.
//
// The style sheet selects the frame ("commandInput"), the badge ("commandBadge") and the edit
// ("commandArgumentEdit") by object name. Qt has no :focus-within state, so the frame carries
// the dynamic property "focusWithin" (true while its edit has the focus) for the focus border.
class CommandLineEdit : public QFrame
{
    Q_OBJECT

public:
    explicit CommandLineEdit(QWidget *parent = nullptr);
    ~CommandLineEdit() override;

    // The registered command words (exact, case-sensitive). The current line is not looked at
    // again.
    void setKnownCommands(const QSet<QString> &words);

    // The argument edit: the part of the line the user types into.
    QLineEdit *lineEdit() const;

    // The whole line: the edit's text, or in command mode the word, one blank and the
    // arguments (so "todo " when the arguments are empty).
    QString text() const;

    // Puts a whole line in: a registered first word becomes the badge, anything else a plain
    // line, leaving command mode if it was on.
    void setCommandLine(const QString &line);

Q_SIGNALS:
    void managementRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void detectCommand(const QString &text);
    void enterCommandMode(const QString &command, const QString &args);
    void exitCommandMode(const QString &text);
    void setFocusWithin(bool focused);

    QLabel *m_badge;
    QLineEdit *m_argumentEdit;
    ManagementIcon *m_managementIcon;
    QSet<QString> m_knownCommands;
    QString m_command;
    bool m_updating = false;
};
