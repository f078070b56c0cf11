#pragma once

#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class Hotkey;

// The program's system-wide hotkeys: one main hotkey that shows or hides the launcher window
// and one hotkey per plugin command word. It takes key-sequence texts in Qt's portable format
// and reports presses through its two signals; it knows nothing of settings or windows.
//
// One key combination does one thing: the main hotkey's keys are never a plugin's, and of two
// plugins on the same keys the one whose word sorts first has them. A plugin hotkey kept from
// its keys so gets them back as soon as they are free. Every hotkey that is not registered is
// named in the log with its text, whose it is and why.
class GlobalHotkey : public QObject
{
    Q_OBJECT

public:
    explicit GlobalHotkey(QObject *parent = nullptr);

    // Binds the main hotkey to the first key combination of the text. The previous binding is
    // always dropped first, so an empty or unusable text leaves no main hotkey; a combination
    // that may not be taken (isUsableCombination) is refused. A plugin hotkey on the new keys
    // goes, and one on the old keys comes back. Returns whether the new one is registered.
    bool setHotkey(const QString &sequence);
    // Binds the hotkey of one command word, in place of the word's earlier one; returns whether
    // it is registered. An empty word or text binds nothing, nor does a combination that may
    // not be taken. A hotkey whose keys another has, or that fails to register, never fires.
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
    struct PluginHotkey
    {
        QString text;
        QKeyCombination keys;
        // Null while another hotkey has its keys.
        Hotkey *hotkey = nullptr;
        // Who has its keys then, once the log has said so.
        QString heldBy;
    };

    // The key sequence of a hotkey text; empty when the text is, or (said in the log) when its
    // combination may not be taken.
    static QKeySequence usableSequence(const QString &text, const QString &owner);
    // Gives each plugin hotkey its keys, or takes them away where the main hotkey or a plugin
    // whose word sorts first has them.
    void assignPluginKeys();
    void bindPluginHotkey(const QString &command, PluginHotkey &plugin);
    // Registers the hotkey now, or when the suspension ends; returns whether it is registered.
    bool registerUnlessSuspended(Hotkey *hotkey);
    bool registerNow(Hotkey *hotkey);
    // "The main hotkey "<text>"" or "The hotkey "<text>" of plugin "<word>"", for the log.
    QString ownerOf(const Hotkey *hotkey) const;
    static QString mainOwner(const QString &text);
    static QString pluginOwner(const QString &command, const QString &text);

    Hotkey *m_hotkey;
    QString m_text;
    QKeySequence m_keys;
    // By word: where two have the same keys, the first word's gets them.
    QMap<QString, PluginHotkey> m_pluginHotkeys;
    bool m_suspended = false;
    // The hotkeys to register when the suspension ends.
    QList<QPointer<Hotkey>> m_heldBack;
};
