#pragma once

#include "hangguard.h"
#include "userinput.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

// Answers the next popup menu from a timer, as a user would: records its entries and triggers
// the one with the given text, or closes the menu when no entry has that text (an empty text
// only dismisses it). Gives up when no menu comes (tests/common/hangguard.h).
//
// Through::X answers once the menu is on screen, with a click on the entry (or Escape) sent
// through the X server, which reaches the menu the way a user's does; Through::Qt sends the key
// straight to the menu.
class MenuAnswer : public QObject
{
public:
    enum class Through { Qt, X };

    explicit MenuAnswer(const QString &choice, Through through = Through::Qt) : m_choice(choice), m_through(through)
    {
        QTimer::singleShot(0, this, &MenuAnswer::answer);
    }

    QStringList entries; // a separator shows as "-"
    bool answered = false;

private:
    void answer()
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        const bool onScreen = menu && menu->windowHandle() && menu->windowHandle()->isExposed();
        if (!menu || (m_through == Through::X && !onScreen)) {
            if (!m_patience.hasExpired())
                QTimer::singleShot(10, this, &MenuAnswer::answer);
            return;
        }
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
            if (!action->isSeparator() && !m_choice.isEmpty() && action->text() == m_choice)
                chosen = action;
        }
        answered = true;
        if (m_through == Through::X) {
            if (chosen)
                pointerTo(menu->mapToGlobal(menu->actionGeometry(chosen).center()))
                    && xdotool({QStringLiteral("click"), QStringLiteral("1")});
            else
                xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        } else if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    }

    QString m_choice;
    Through m_through;
    QDeadlineTimer m_patience{kHangGuardMs};
};
