#pragma once

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

// Answers the next popup menu from a timer, as a user would: records its entries and triggers
// the one with the given text, or closes the menu when no entry has that text (an empty text
// only dismisses it). Gives up after about a second without a menu.
class MenuAnswer : public QObject
{
public:
    explicit MenuAnswer(const QString &choice) : m_choice(choice)
    {
        QTimer::singleShot(0, this, &MenuAnswer::answer);
    }

    QStringList entries; // a separator shows as "-"

private:
    void answer()
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            if (++m_tries < 100)
                QTimer::singleShot(10, this, &MenuAnswer::answer);
            return;
        }
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
            if (!action->isSeparator() && !m_choice.isEmpty() && action->text() == m_choice)
                chosen = action;
        }
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    }

    QString m_choice;
    int m_tries = 0;
};
