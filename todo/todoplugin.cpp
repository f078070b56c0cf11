#include "todoplugin.h"

#include "taskservice.h"
#include "todoview.h"

TodoPlugin::TodoPlugin(QObject *parent) : IPlugin(parent), m_taskService(new TaskService(this)) {}

QString TodoPlugin::command() const
{
    return QStringLiteral("todo");
}

QString TodoPlugin::description() const
{
    return tr("Task Management");
}

QVariantList TodoPlugin::query(const QString &args)
{
    Q_UNUSED(args);
    // No action: choosing the row opens the page.
    return {QVariantMap{
        {QStringLiteral("title"), tr("Task Management")},
        {QStringLiteral("subtitle"), tr("Manage TODO list and subtasks")},
        {QStringLiteral("icon"), QString()},
    }};
}

bool TodoPlugin::execute(const QVariantMap &action)
{
    Q_UNUSED(action);
    // The row carries no action, so there is nothing to run, and success is reported.
    return true;
}

bool TodoPlugin::hasView() const
{
    return true;
}

QWidget *TodoPlugin::view()
{
    if (!m_view) {
        m_view = new TodoView(m_taskService);
        // The connection is made once per page, when the page is built.
        connect(m_view, &TodoView::closeRequested, this, &IPlugin::viewCloseRequested);
    }
    m_view->activate();
    return m_view;
}
