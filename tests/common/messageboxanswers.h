#pragma once

#include "hangguard.h"
#include "userinput.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

// Answers the message boxes that come up, in turn, from a timer, as a user would, and records
// what each one showed. A box runs its own event loop until it is answered, so the answers
// cannot come from the test's own steps. Gives up when no box comes (tests/common/hangguard.h).
//
// Input::Click clicks the button. Input::Keys waits until the box has the keyboard focus and
// presses the button's key through the X server (Yes "y", No "n", any other button Return),
// for tests on an X server with a window manager.
class MessageBoxAnswers : public QObject
{
public:
    enum class Input { Click, Keys };

    struct Shown
    {
        QString title;
        QString text;
        Qt::TextFormat format;
        QRect frame;     // where the box stood with its frame, when answered
        QRect available; // its screen's available area
        bool textFits;   // its text, broken into lines as painted, fits the space it has
    };

    explicit MessageBoxAnswers(QList<QMessageBox::StandardButton> answers, Input input = Input::Click)
        : m_answers(std::move(answers)), m_input(input)
    {
        QTimer::singleShot(0, this, &MessageBoxAnswers::answer);
    }

    bool done() const { return m_answers.isEmpty(); }

    QList<Shown> shown;

private:
    static constexpr int kPollMs = 10;

    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box != m_last && !m_answers.isEmpty() && ready(box)) {
            m_last = box;
            shown.append({box->windowTitle(), box->text(), box->textFormat(), box->frameGeometry(),
                          box->screen()->availableGeometry(), textFits(box)});
            press(box, m_answers.takeFirst());
            m_patience.setRemainingTime(kHangGuardMs);
        }
        if (!m_answers.isEmpty() && !m_patience.hasExpired())
            QTimer::singleShot(kPollMs, this, &MessageBoxAnswers::answer);
    }

    // A key reaches the box only once the window manager has given it the focus, and its
    // frame is known only once the window manager has put it up.
    bool ready(QMessageBox *box)
    {
        if (m_input == Input::Click)
            return true;
        m_activeFor = box->isActiveWindow() ? m_activeFor + kPollMs : 0;
        return m_activeFor >= 100;
    }

    static bool textFits(QMessageBox *box)
    {
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!label)
            return false;
        const QRect space = label->contentsRect();
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, space.width(), INT_MAX),
                                                               Qt::TextWordWrap | Qt::TextWrapAnywhere, label->text());
        return needed.height() <= space.height();
    }

    void press(QMessageBox *box, QMessageBox::StandardButton button)
    {
        if (m_input == Input::Click) {
            box->button(button)->click();
            return;
        }
        xdotool({QStringLiteral("key"), button == QMessageBox::Yes ? QStringLiteral("y")
                                        : button == QMessageBox::No ? QStringLiteral("n")
                                                                    : QStringLiteral("Return")});
    }

    QList<QMessageBox::StandardButton> m_answers;
    Input m_input;
    QDeadlineTimer m_patience{kHangGuardMs};
    QPointer<QMessageBox> m_last;
    int m_activeFor = 0;
};
