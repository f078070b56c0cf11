#pragma once

#include <QByteArray>

#include <functional>

// The launcher's environment is the one it was given plus what it sets for itself, such as the
// platform it runs on. A program the launcher starts gets the one it was given, so every
// variable the launcher sets for itself is set through here.
class OwnEnvironment
{
public:
    // Sets the variable for the launcher alone where it was given none or an empty one. Only
    // while no other thread runs, as at the start of main().
    static void setUnlessGiven(const char *name, const QByteArray &value);

    // Hands `change` each change that turns the launcher's environment into the one it was
    // given, for a program that begins in the folder: every variable the launcher set for
    // itself back to its given value (a null value: unset), and PWD naming the folder. Without
    // a folder the program begins in the launcher's own working folder, which PWD as given
    // names as well as it did for the launcher.
    using Change = std::function<void(const char *name, const char *value)>;
    static void forProgram(const char *folder, const Change &change);
};
