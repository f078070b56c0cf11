#pragma once

#include "task.h"

#include <QBrush>
#include <QHash>
#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TaskService;

// The task page: a title row with Back, an input line for new tasks, a state filter with a
// counter, and the tree of tasks. The tree holds nothing of its own: it is built anew from the
// stored tasks after every change, and every change goes through the service.
class TodoView : public QWidget
{
    Q_OBJECT

public:
    explicit TodoView(TaskService *service, QWidget *parent = nullptr);

    // Rebuilds the tree and puts the focus into the input line; the input's text and the
    // filter stay as they were.
    void activate();
    // Builds the whole tree from the stored tasks, filters it, opens every level and writes
    // the counter. Every item is new afterwards.
    void refresh();
    // The id of the tree's current task, empty when there is none.
    QString currentTaskId() const;

Q_SIGNALS:
    void closeRequested();

private:
    void addTaskFromInput();
    // The top-level items, each with its subtree, from the children of every parent.
    QList<QTreeWidgetItem *> buildItems(const QHash<QString, QList<Task>> &children,
                                        const QBrush &completedBrush) const;
    bool applyFilter(QTreeWidgetItem *item, int mode);
    void onItemChanged(QTreeWidgetItem *item);
    void showContextMenu(const QPoint &pos);

    TaskService *m_service;
    QLineEdit *m_input;
    QComboBox *m_filter;
    QLabel *m_countLabel;
    QTreeWidget *m_tree;
    QPushButton *m_addButton;
    bool m_updating = false;
};
