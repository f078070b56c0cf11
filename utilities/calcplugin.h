#pragma once

#include "iplugin.h"

// The "calc" command: evaluates the arguments as an arithmetic expression and answers with one
// row, a hint for blank arguments, the value (chosen, it is copied to the clipboard) or the
// evaluator's positioned error message.
class CalcPlugin : public IPlugin
{
    Q_OBJECT

public:
    explicit CalcPlugin(QObject *parent = nullptr);

    QString command() const override;
    QString description() const override;
    QVariantList query(const QString &args) override;
    bool execute(const QVariantMap &action) override;
};
