#include "todoview.h"

#include "taskrepository.h"
#include "taskservice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int IdRole = Qt::UserRole;
// Whether the task was completed when the item was built: a check state that differs from it
// is the user's tick, an equal one means the title was edited.
constexpr int CompletedRole = Qt::UserRole + 1;

enum FilterMode { Active = 0, All = 1, Completed = 2 };

// Tasks nested deeper are shown at this level, each after the task above it. Qt walks the
// levels of a tree by recursion (laying it out, expanding, deleting items), and a hand-edited
// file can nest tasks thousands deep; each level indents 22 pixels, and deeper ones would stand
// beyond the page's width. The page itself makes five levels.
constexpr int DeepestShownLevel = 16;

bool matches(int mode, bool completed)
{
    switch (mode) {
    case Active:
        return !completed;
    case All:
        return true;
    case Completed:
        return completed;
    }
    return false;
}

} // namespace

TodoView::TodoView(TaskService *service, QWidget *parent)
    : QWidget(parent),
      m_service(service),
      m_input(new QLineEdit(this)),
      m_filter(new QComboBox(this)),
      m_countLabel(new QLabel(this)),
      m_tree(new QTreeWidget(this)),
      m_addButton(new QPushButton(tr("Add"), this))
{
    setObjectName(QStringLiteral("todoView"));

    auto *title = new QLabel(tr("Todo"), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    auto *backButton = new QPushButton(tr("Back"), this);
    backButton->setObjectName(QStringLiteral("todoBackButton"));
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(title);
    titleRow->addStretch(0);
    titleRow->addWidget(backButton);

    m_input->setObjectName(QStringLiteral("todoInput"));
    m_input->setPlaceholderText(tr("Add a task and press Enter"));
    m_addButton->setObjectName(QStringLiteral("primary"));
    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    inputRow->addWidget(m_input, 1);
    inputRow->addWidget(m_addButton, 0);

    m_filter->addItem(QIcon(), tr("Active"), int(Active));
    m_filter->addItem(QIcon(), tr("All"), int(All));
    m_filter->addItem(QIcon(), tr("Completed"), int(Completed));

    m_countLabel->setObjectName(QStringLiteral("muted"));
    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(m_filter);
    filterRow->addStretch(0);
    filterRow->addWidget(m_countLabel);

    m_tree->setObjectName(QStringLiteral("todoTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setIndentation(22);
    m_tree->setAnimated(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->header()->setStretchLastSection(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(10);
    layout->addLayout(titleRow, 0);
    layout->addLayout(inputRow, 0);
    layout->addLayout(filterRow, 0);
    layout->addWidget(m_tree, 1);

    connect(backButton, &QPushButton::clicked, this, &TodoView::closeRequested);
    connect(m_addButton, &QPushButton::clicked, this, &TodoView::addTaskFromInput);
    connect(m_input, &QLineEdit::returnPressed, this, &TodoView::addTaskFromInput);
    connect(m_filter, &QComboBox::currentIndexChanged, this, &TodoView::refresh);
    connect(m_tree, &QTreeWidget::itemChanged, this, &TodoView::onItemChanged);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &TodoView::showContextMenu);

    refresh();
    m_input->setFocus(Qt::OtherFocusReason);
}

void TodoView::activate()
{
    refresh();
    m_input->setFocus(Qt::OtherFocusReason);
    // The window asks for its page before it puts the page on screen, and a hidden line takes
    // no focus: give it again once the window is done, or the user's typing would go elsewhere.
    if (!m_input->isVisible())
        QMetaObject::invokeMethod(m_input, [this] { m_input->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

QString TodoView::currentTaskId() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    return item ? item->data(0, IdRole).toString() : QString();
}

void TodoView::addTaskFromInput()
{
    const QString title = m_input->text().trimmed();
    if (title.isEmpty())
        return;
    m_service->createTask(title);
    m_input->clear();
    refresh();
}

void TodoView::refresh()
{
    const TaskRepository *repository = m_service->repository();

    m_updating = true;
    m_tree->clear();
    // One pass over the store for the whole tree; the items are put together before they join
    // the tree, which then takes the top level in one step.
    const QBrush completedBrush = palette().brush(QPalette::Current, QPalette::PlaceholderText);
    m_tree->addTopLevelItems(buildItems(repository->childrenIndex(), completedBrush));
    const int mode = m_filter->currentData().toInt();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        applyFilter(m_tree->topLevelItem(i), mode);
    m_tree->expandAll();
    m_updating = false;

    const QList<Task> tasks = repository->allTasks();
    const auto active = std::count_if(tasks.cbegin(), tasks.cend(), [](const Task &task) { return !task.completed; });
    m_countLabel->setText(tr("%1 active · %2 total").arg(active).arg(tasks.size()));
}

QList<QTreeWidgetItem *> TodoView::buildItems(const QHash<QString, QList<Task>> &children,
                                              const QBrush &completedBrush) const
{
    // Depth first with a stack of its own, so that no chain of tasks, however long, reaches
    // the call stack. A task is reached only from its parent, so a loop of parent links, which
    // never meets the top level, is never entered.
    struct Pending
    {
        const Task *task;
        QTreeWidgetItem *parent; // none at the top level
        int level;
    };
    QList<Pending> stack;
    const auto pushChildren = [&](const QString &parentId, QTreeWidgetItem *parent, int level) {
        const auto siblings = children.constFind(parentId);
        if (siblings != children.cend())
            for (auto task = siblings->crbegin(); task != siblings->crend(); ++task)
                stack.append({&*task, parent, level});
    };

    QList<QTreeWidgetItem *> topLevel;
    pushChildren(QString(), nullptr, 1);
    while (!stack.isEmpty()) {
        const Pending next = stack.takeLast();
        const Task &task = *next.task;
        auto *item = new QTreeWidgetItem;
        item->setText(0, task.title);
        item->setData(0, IdRole, task.id);
        item->setData(0, CompletedRole, task.completed);
        item->setCheckState(0, task.completed ? Qt::Checked : Qt::Unchecked);
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        if (task.completed)
            item->setForeground(0, completedBrush);
        if (next.parent)
            next.parent->addChild(item);
        else
            topLevel.append(item);
        if (next.level < DeepestShownLevel)
            pushChildren(task.id, item, next.level + 1);
        else
            pushChildren(task.id, next.parent, next.level);
    }
    return topLevel;
}

bool TodoView::applyFilter(QTreeWidgetItem *item, int mode)
{
    // Items nest no deeper than DeepestShownLevel, which bounds this recursion.
    bool childShown = false;
    for (int i = 0; i < item->childCount(); ++i)
        childShown = applyFilter(item->child(i), mode) || childShown;
    const bool shown = childShown || matches(mode, item->data(0, CompletedRole).toBool());
    item->setHidden(!shown);
    return shown;
}

void TodoView::onItemChanged(QTreeWidgetItem *item)
{
    if (m_updating || !item)
        return;
    const QString id = item->data(0, IdRole).toString();
    const bool checked = item->checkState(0) == Qt::Checked;
    if (checked != item->data(0, CompletedRole).toBool())
        m_service->setCompleted(id, checked);
    else
        m_service->updateTitle(id, item->text(0));
    // The tree is still telling about this item, and a rebuild deletes it: rebuild afterwards.
    QMetaObject::invokeMethod(this, &TodoView::refresh, Qt::QueuedConnection);
}

void TodoView::showContextMenu(const QPoint &pos)
{
    QTreeWidgetItem *item = m_tree->itemAt(pos);
    if (!item)
        return;
    m_tree->setCurrentItem(item);

    // The choice applies to the task clicked, known from here on by its id only: while the
    // menu waits, a rebuild can replace every item and the current one with them (the press
    // that opened the menu ends an edit in place, whose rebuild runs in the menu's own loop).
    const QString id = currentTaskId();
    QMenu menu(this);
    QAction *addSubtask = menu.addAction(tr("Add Subtask"));
    QAction *remove = menu.addAction(tr("Delete"));
    QAction *chosen = menu.exec(m_tree->viewport()->mapToGlobal(pos));
    if (!chosen || id.isEmpty())
        return;
    if (chosen == addSubtask) {
        if (!m_service->createSubTask(id, tr("New Subtask")).isEmpty())
            refresh();
    } else if (chosen == remove) {
        m_service->deleteTask(id);
        refresh();
    }
}
