#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class Hotkey;

// The program's system-wide hotkeys: one main hotkey that shows or hides the launcher window
// and one hotkey per plugin command word. It takes key-sequence texts in Qt's portable format
// and reports presses through its two signals; it knows nothing of settings or windows.
class GlobalHotkey : public QObject
{
    Q_OBJECT

public:
    explicit GlobalHotkey(QObject *parent = nullptr);

    // Binds the main hotkey to the first key combination of the text. The previous binding is
    // always dropped first, so an empty or unusable text leaves no main hotkey; a combination
    // that may not be taken (isUsableCombination) is refused with a warning. Returns whether
    // the new one is registered.
    bool setHotkey(const QString &sequence);
    // Creates and registers the hotkey of one command word; returns whether it is registered.
    // An empty word or text creates nothing, nor does a combination that may not be taken
    // (refused with a warning). A hotkey that fails to register stays until the next
    // clearPluginHotkeys() and never fires.
    bool registerPluginHotkey(const QString &command, const QString &sequence);
    // Drops every plugin hotkey; the main hotkey is not touched.
    void clearPluginHotkeys();
    // While suspended no hotkey holds its keys, so that they reach the window that has the
    // focus (a hotkey editor recording them); bindings made meanwhile report false and are
    // registered, like the ones let go, when the suspension ends.
    void setSuspended(bool suspended);

    // Whether a key combination may be taken for the whole desktop: it holds Ctrl, Alt or
    // Super, or its key is a function key (F1 to F35). Any other combination is ordinary
    // typing, and its grab would keep that key from every program.
    static bool isUsableCombination(QKeyCombination combination);

Q_SIGNALS:
    // The main hotkey was pressed.
    void activated();
    // A plugin hotkey was pressed; command is the word it was registered under.
    void commandActivated(QString command);

private:
    // The key sequence of a hotkey text; empty when the text is, or when its combination may
    // not be taken.
    static QKeySequence usableSequence(const QString &text);
    // Registers the hotkey now, or when the suspension ends; returns whether it is registered.
    bool registerUnlessSuspended(Hotkey *hotkey);

    Hotkey *m_hotkey;
    QHash<QString, Hotkey *> m_pluginHotkeys;
    bool m_suspended = false;
    // The hotkeys to register when the suspension ends.
    QList<QPointer<Hotkey>> m_heldBack;
};
