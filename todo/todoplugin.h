#pragma once

#include "iplugin.h"

#include <QPointer>

class TaskService;
class TodoView;

// The "todo" command: one row that names the task list, and the task page. The plugin owns the
// task service, which reads "todo.json" when the plugin is made. The page is made on its first
// opening and then belongs to the window that shows it; the plugin only keeps track of it.
class TodoPlugin : public IPlugin
{
    Q_OBJECT

public:
    explicit TodoPlugin(QObject *parent = nullptr);

    QString command() const override;
    QString description() const override;
    QVariantList query(const QString &args) override;
    bool execute(const QVariantMap &action) override;
    bool hasView() const override;
    // The one page, rebuilt from the stored tasks and focused on every call.
    QWidget *view() override;

private:
    TaskService *m_taskService;
    QPointer<TodoView> m_view;
};
