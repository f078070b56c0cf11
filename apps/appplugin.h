#pragma once

#include "iplugin.h"

class AppLauncher;

// The "app" command: the application search with a launch action on every row.
class AppPlugin : public IPlugin
{
    Q_OBJECT

public:
    // The launcher is not owned and may be null, which leaves the command empty.
    AppPlugin(AppLauncher *launcher, QObject *parent);

    QString command() const override;
    QString description() const override;
    QVariantList query(const QString &args) override;
    // Launches the action's "data" whatever its type.
    bool execute(const QVariantMap &action) override;

private:
    AppLauncher *m_launcher;
};
