/*
 * Turns the launcher's application search into command rows: each row gets a launch action
 * carrying its path, and execute() hands that path back to the launcher. Without a launcher both
 * give nothing.
 */
#include "appplugin.h"

#include "applauncher.h"

AppPlugin::AppPlugin(AppLauncher *launcher, QObject *parent)
    : IPlugin(parent)
    , m_launcher(launcher)
{
}

QString AppPlugin::command() const
{
    return QStringLiteral("app");
}

QString AppPlugin::description() const
{
    return tr("Search and launch applications");
}

QVariantList AppPlugin::query(const QString &args)
{
    if (!m_launcher)
        return {};
    QVariantList rows = m_launcher->search(args);
    for (QVariant &row : rows) {
        QVariantMap item = row.toMap();
        // The action's data copies the row's "path", so a row without one gets empty data, which
        // execute() refuses.
        item.insert(QStringLiteral("action"), QVariantMap{
            {QStringLiteral("type"), QStringLiteral("launch")},
            {QStringLiteral("data"), item.value(QStringLiteral("path")).toString()},
            {QStringLiteral("plugin"), command()},
        });
        row = item;
    }
    return rows;
}

bool AppPlugin::execute(const QVariantMap &action)
{
    if (!m_launcher)
        return false;
    const QString path = action.value(QStringLiteral("data")).toString();
    return !path.isEmpty() && m_launcher->launch(path);
}
