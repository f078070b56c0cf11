#pragma once

#include <functional>

class GlobalHotkey;
class PluginManager;
class Settings;
class SingleApplication;
class QWidget;

// Ends the event loop with status 0, whatever windows are shown.
void quitApplication();

// What main() returns once the launcher's objects are gone. Work that was still under way off
// the GUI thread then (the installed applications read, an icon made) was abandoned, not waited
// for; where some still runs, the process ends here at once: between two saves, with the
// single-instance guard let go, and without the static destructors that the work may still
// rely on. The application object stays until then.
int endProcess(SingleApplication &app, int exitCode);

// Drops every plugin hotkey and registers one per enabled plugin other than the settings
// plugin, under its primary command word and with the hotkey text stored for that word.
void registerPluginHotkeys(GlobalHotkey &hotkeys, PluginManager &plugins, Settings &settings);

// Lets go of every hotkey while a key-sequence editor has the keyboard focus, so that it records
// any combination, the program's own included; they are taken again as soon as the focus
// leaves it, also when its page or window closes or it goes away.
void suspendHotkeysWhileRecording(GlobalHotkey &hotkeys);

// Starts a new copy of the program without arguments and quits this one. The copy must be
// able to take over: the single-instance guard and the global hotkeys are let go first. When
// the copy cannot start, both are taken back (bindHotkeys binds the hotkeys again), a warning
// is logged and the program keeps running. Returns whether the copy started.
bool restartApplication(SingleApplication &app, GlobalHotkey &hotkeys, const std::function<void()> &bindHotkeys);

// Runs work once, as soon as the window is on screen (its first expose), so that the work does
// not hold back the window's first appearance. Without an expose within a second, it runs then.
void whenFirstShown(QWidget *window, std::function<void()> work);
