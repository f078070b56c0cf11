/*
 * Turns the argument text of the "calc" command into one result row with an action map, and
 * carries that action out when it is chosen. Blank text gives a hint row, an expression that
 * evaluates gives the value with a copy action, and one that fails gives the evaluator's error
 * text. The hint and error rows carry a "none" action.
 */
#include "calcplugin.h"

#include "expressionparser.h"

#include <QClipboard>
#include <QGuiApplication>

CalcPlugin::CalcPlugin(QObject *parent) : IPlugin(parent) {}

QString CalcPlugin::command() const
{
    return QStringLiteral("calc");
}

QString CalcPlugin::description() const
{
    return tr("Calculator");
}

QVariantList CalcPlugin::query(const QString &args)
{
    QVariantMap action;
    // Each of the three outcomes carries this command's name in its action.
    action.insert(QStringLiteral("plugin"), command());

    QVariantMap row;
    row.insert(QStringLiteral("icon"), QString());
    if (args.trimmed().isEmpty()) {
        row.insert(QStringLiteral("title"), tr("Enter an expression to calculate"));
        row.insert(QStringLiteral("subtitle"), tr("e.g. 1+2, sqrt(16), 2^10"));
        action.insert(QStringLiteral("type"), QStringLiteral("none"));
    } else {
        // The evaluator skips white space itself; the text is echoed as typed.
        ExpressionParser parser(args);
        double value = 0.0;
        QString error;
        if (parser.evaluate(&value, &error)) {
            // Up to 15 significant digits in 'g' form: 1024 gives "1024", one third gives
            // "0.333333333333333".
            const QString result = QString::number(value, 'g', 15);
            row.insert(QStringLiteral("title"), result);
            row.insert(QStringLiteral("subtitle"), args + QStringLiteral(" = ") + result);
            action.insert(QStringLiteral("type"), QStringLiteral("copy"));
            action.insert(QStringLiteral("data"), result);
        } else {
            row.insert(QStringLiteral("title"), tr("Expression Error"));
            row.insert(QStringLiteral("subtitle"), error);
            action.insert(QStringLiteral("type"), QStringLiteral("none"));
        }
    }
    row.insert(QStringLiteral("action"), action);
    return {row};
}

bool CalcPlugin::execute(const QVariantMap &action)
{
    // A "none" action, or a copy action without text, does nothing and returns false.
    if (action.value(QStringLiteral("type")).toString() != QLatin1String("copy"))
        return false;
    const QString data = action.value(QStringLiteral("data")).toString();
    if (data.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(data, QClipboard::Clipboard);
    return true;
}
