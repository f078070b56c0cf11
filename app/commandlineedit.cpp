/*
 * Turns a one-line edit into a command line with a badge. Outside command mode each text change is
 * split at its first blank, and a registered first word moves into the badge label while the edit
 * keeps the rest. Both mode switches rewrite the edit with m_updating set, so the textChanged they
 * cause does not restart detection. text() joins badge and edit back into one line, and an event
 * filter on the edit tracks its focus and Backspace.
 */
#include "commandlineedit.h"

#include "managementicon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace {

const char kFocusWithinProperty[] = "focusWithin";

// The first word of a line and everything after its first blank, untrimmed; the rest is empty
// when the line has no blank.
struct SplitLine {
    QString word;
    QString rest;
};

SplitLine splitLine(const QString &line)
{
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    if (space < 0)
        return {line, QString()};
    return {line.left(space), line.mid(space + 1)};
}

} // namespace

CommandLineEdit::CommandLineEdit(QWidget *parent)
    : QFrame(parent)
    , m_badge(new QLabel(this))
    , m_argumentEdit(new QLineEdit(this))
    , m_managementIcon(new ManagementIcon(this))
{
    setObjectName(QStringLiteral("commandInput"));
    // Gives the property a value from the start, so style sheet selectors on focusWithin have one
    // to match before the edit is first focused.
    setProperty(kFocusWithinProperty, false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 5, 4);
    layout->setSpacing(6);

    m_badge->setObjectName(QStringLiteral("commandBadge"));
    m_badge->hide();
    m_argumentEdit->setObjectName(QStringLiteral("commandArgumentEdit"));
    m_managementIcon->setToolTip(tr("Open user management"));

    layout->addWidget(m_badge, 0);
    layout->addWidget(m_argumentEdit, 1);
    layout->addWidget(m_managementIcon, 0);

    setFocusProxy(m_argumentEdit);
    m_argumentEdit->installEventFilter(this);

    // Made before anyone else connects to the edit, so detection sees every change first.
    connect(m_managementIcon, &ManagementIcon::clicked, this, &CommandLineEdit::managementRequested);
    connect(m_argumentEdit, &QLineEdit::textChanged, this, &CommandLineEdit::detectCommand);
}

CommandLineEdit::~CommandLineEdit() = default;

void CommandLineEdit::setKnownCommands(const QSet<QString> &words)
{
    m_knownCommands = words;
}

QLineEdit *CommandLineEdit::lineEdit() const
{
    return m_argumentEdit;
}

QString CommandLineEdit::text() const
{
    if (m_command.isEmpty())
        return m_argumentEdit->text();
    return m_command + QLatin1Char(' ') + m_argumentEdit->text();
}

void CommandLineEdit::setCommandLine(const QString &line)
{
    const SplitLine split = splitLine(line);
    if (m_knownCommands.contains(split.word))
        enterCommandMode(split.word, split.rest);
    else
        exitCommandMode(line);
}

void CommandLineEdit::detectCommand(const QString &text)
{
    // Ignore the edit's own rewrites, and never swap the badge while typing arguments.
    if (m_updating || !m_command.isEmpty())
        return;
    const SplitLine split = splitLine(text);
    if (m_knownCommands.contains(split.word))
        enterCommandMode(split.word, split.rest);
}

void CommandLineEdit::enterCommandMode(const QString &command, const QString &args)
{
    m_updating = true;
    m_command = command;
    m_badge->setText(command);
    m_badge->show();
    m_argumentEdit->setText(args);
    m_argumentEdit->setPlaceholderText(tr("Type arguments..."));
    m_argumentEdit->setCursorPosition(int(args.size()));
    m_updating = false;
}

void CommandLineEdit::exitCommandMode(const QString &text)
{
    // Without the flag, setText would reach detectCommand with m_command already cleared, and a
    // word given back by Backspace would turn straight into the badge again.
    m_updating = true;
    m_command.clear();
    m_badge->hide();
    m_argumentEdit->setText(text);
    m_argumentEdit->setPlaceholderText(tr("Search apps or type cmd space args..."));
    m_argumentEdit->setCursorPosition(int(text.size()));
    m_updating = false;
}

bool CommandLineEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_argumentEdit)
        return QFrame::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::FocusIn:
        setFocusWithin(true);
        break;
    case QEvent::FocusOut:
        setFocusWithin(false);
        break;
    case QEvent::KeyPress:
        // Backspace at the start of the arguments gives the command word back as text.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace && !m_command.isEmpty()
            && m_argumentEdit->cursorPosition() == 0 && !m_argumentEdit->hasSelectedText()) {
            const QString word = m_command; // exitCommandMode clears m_command
            exitCommandMode(word);
            // Consumed, so the edit never sees this Backspace; passed on, it would delete the last
            // letter of the word just put back.
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void CommandLineEdit::setFocusWithin(bool focused)
{
    if (property(kFocusWithinProperty).toBool() == focused)
        return;
    setProperty(kFocusWithinProperty, focused);
    // Style sheets read dynamic properties only when the widget is polished again.
    style()->unpolish(this);
    style()->polish(this);
    update();
}
