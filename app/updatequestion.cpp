#include "updatequestion.h"

#include <QScreen>

namespace {

// More than a screen can show; cut first, so a huge changelog is never laid out at all.
constexpr qsizetype kMostChangelogShown = 3000;
// A version number is short; a longer one is no reason for a box wider than the screen.
constexpr qsizetype kMostVersionShown = 32;
// A word longer than this gets invisible break opportunities: the box lays out a word wider
// than itself on one line, though it paints it broken over several, which pushes the rest of
// the question out of sight.
constexpr int kLongestWord = 40;

// The start of the text, at most `length` characters, with an ellipsis when shortened.
QString shortened(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    // Never half of a character that takes two UTF-16 units.
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length) + QChar(0x2026);
}

QString breakable(const QString &text)
{
    QString result;
    result.reserve(text.size() + text.size() / kLongestWord);
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestWord && !c.isLowSurrogate()) {
            result.append(QChar(0x200B)); // zero width space
            run = 1;
        }
        result.append(c);
    }
    return result;
}

// Room left beside the box for the frame the window manager puts around it; above and below,
// a quarter of the screen stays free, which holds the frame too.
constexpr int kFrameWidth = 40;

} // namespace

UpdateQuestion::UpdateQuestion(const QString &title, const QString &question, const QString &version,
                               const QString &changelog, QWidget *parent)
    : QMessageBox(QMessageBox::Question, title, QString(), QMessageBox::Yes | QMessageBox::No, parent)
    , m_question(question)
    , m_version(breakable(shortened(version, kMostVersionShown)))
    , m_changelog(shortened(changelog, kMostChangelogShown))
{
    // The service's texts are shown as plain text: markup in them must not style the question
    // or put links into it.
    setTextFormat(Qt::PlainText);
    showChangelog(m_changelog.size());
}

void UpdateQuestion::showEvent(QShowEvent *event)
{
    fitToScreen();
    QMessageBox::showEvent(event);
}

void UpdateQuestion::fitToScreen()
{
    const QRect available = screen()->availableGeometry();
    const QSize room(available.width() - kFrameWidth, available.height() * 3 / 4);
    const auto fits = [this, room](qsizetype length) {
        showChangelog(length);
        return width() <= room.width() && height() <= room.height();
    };
    if (fits(m_changelog.size()))
        return;
    // The longest start of the changelog that fits; none at all always does.
    qsizetype shown = 0;
    qsizetype tooLong = m_changelog.size();
    while (tooLong - shown > 1) {
        const qsizetype middle = shown + (tooLong - shown) / 2;
        (fits(middle) ? shown : tooLong) = middle;
    }
    showChangelog(shown);
}

void UpdateQuestion::showChangelog(qsizetype length)
{
    // One substitution, so that a "%1" in the changelog stays as it is.
    setText(m_question.arg(m_version, breakable(shortened(m_changelog, length))));
}
