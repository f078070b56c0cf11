/*
 * Records each variable the launcher sets for itself together with the value it was given, or the
 * fact that it was unset, and later replays those records through a callback so a started program
 * gets the given environment back; only setUnlessGiven() writes the list.
 */
#include "ownenvironment.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace {

struct GivenValue
{
    QByteArray name;
    std::optional<QByteArray> value; // none where it was not set
};

// Written before any other thread runs, read only afterwards.
std::vector<GivenValue> &overridden()
{
    static std::vector<GivenValue> variables;
    return variables;
}

} // namespace

void OwnEnvironment::setUnlessGiven(const char *name, const QByteArray &value)
{
    if (!qEnvironmentVariableIsEmpty(name))
        return;
    // An empty given value is still recorded as set, so forProgram() restores it as empty rather
    // than unsetting it.
    std::optional<QByteArray> given;
    if (qEnvironmentVariableIsSet(name))
        given = qgetenv(name);
    overridden().push_back({name, given});
    qputenv(name, value);
}

void OwnEnvironment::forProgram(const char *folder, const Change &change)
{
    for (const GivenValue &variable : overridden())
        change(variable.name.constData(), variable.value ? variable.value->constData() : nullptr);
    // PWD comes last, so it wins over any recorded value for the same name.
    if (folder)
        change("PWD", folder);
}
