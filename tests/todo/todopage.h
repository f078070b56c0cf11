#pragma once

// The task page around a service of its own, with its parts at hand, for tests that drive it
// as a user would.

#include "hangguard.h"
#include "menuanswer.h"
#include "shell.h"
#include "task.h"
#include "taskservice.h"
#include "todoview.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

inline QString taskFile()
{
    return Shell::dataFolder() + QStringLiteral("/todo.json");
}

inline QTreeWidgetItem *itemTitled(QTreeWidget *tree, const QString &title)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// 1 for a top-level item.
inline int levelOf(const QTreeWidgetItem *item)
{
    int level = 1;
    for (const QTreeWidgetItem *up = item->parent(); up; up = up->parent())
        ++level;
    return level;
}

// A task to store as it stands, titled by its id.
inline Task loose(const QString &id, const QString &parentId, bool completed)
{
    Task task;
    task.id = id;
    task.parentId = parentId;
    task.title = id;
    task.completed = completed;
    return task;
}

// The page around its own service, shown, with its parts at hand.
struct Page
{
    Page() : view(&service)
    {
        input = view.findChild<QLineEdit *>(QStringLiteral("todoInput"));
        filter = view.findChild<QComboBox *>();
        counter = view.findChild<QLabel *>(QStringLiteral("muted"));
        tree = view.findChild<QTreeWidget *>(QStringLiteral("todoTree"));
        add = view.findChild<QPushButton *>(QStringLiteral("primary"));
        back = view.findChild<QPushButton *>(QStringLiteral("todoBackButton"));
        view.resize(480, 420);
    }

    // Makes a task, then lets the clock move on: siblings made within one millisecond would be
    // ordered by their random ids rather than in the order the test made them.
    QString task(const QString &title, const QString &parent = QString())
    {
        const QString id = parent.isEmpty() ? service.createTask(title) : service.createSubTask(parent, title);
        const qint64 made = QDateTime::currentMSecsSinceEpoch();
        while (QDateTime::currentMSecsSinceEpoch() == made)
            QThread::yieldCurrentThread();
        return id;
    }

    bool show()
    {
        view.show();
        view.activateWindow();
        return QTest::qWaitForWindowActive(&view, kHangGuardMs);
    }

    void contextMenuAt(QTreeWidgetItem *item, const QString &choice)
    {
        const QPoint pos = item ? tree->visualItemRect(item).center() : QPoint(10, tree->viewport()->height() - 5);
        MenuAnswer answer(choice);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, tree->viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(tree->viewport(), &event);
        menuEntries = answer.entries;
    }

    TaskService service;
    TodoView view;
    QLineEdit *input = nullptr;
    QComboBox *filter = nullptr;
    QLabel *counter = nullptr;
    QTreeWidget *tree = nullptr;
    QPushButton *add = nullptr;
    QPushButton *back = nullptr;
    QStringList menuEntries;
};
