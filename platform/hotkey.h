#pragma once

#include <QKeySequence>
#include <QObject>

// A system-wide hotkey: one key combination grabbed on the X11 root window, so that it is
// reported wherever the keyboard focus is.
//
// Only the first key combination of a sequence is bound. A combination is grabbed for every
// keycode that produces its key and in the four NumLock/CapsLock states, so it fires whatever
// the lock keys say; either all of these grabs succeed or none is kept. Hotkeys with the same
// combination share the grabs and all fire. A combination held down fires once, whatever the
// keyboard's auto-repeat sends, and when the keyboard map changes the grabs move with the
// keys. Without an X11 connection (offscreen, Wayland), or for a key that cannot be mapped,
// registration fails, errorString() says why, and nothing is grabbed.
// Only the GUI thread may use a Hotkey; activated() is emitted there.
class Hotkey : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool registered READ isRegistered WRITE setRegistered NOTIFY registeredChanged)
    Q_PROPERTY(QKeySequence shortcut READ shortcut)

public:
    // A hotkey without a shortcut, not registered.
    explicit Hotkey(QObject *parent = nullptr);
    // Binds the sequence's first key combination and, when autoRegister is set, registers it.
    Hotkey(const QKeySequence &shortcut, bool autoRegister, QObject *parent = nullptr);
    // Unregisters the shortcut.
    ~Hotkey() override;

    QKeySequence shortcut() const { return m_shortcut; }
    bool isRegistered() const { return m_registered; }

    // Unregisters the current shortcut, binds the sequence's first key combination and, when
    // autoRegister is set, registers it. Returns whether the hotkey is registered afterwards
    // when autoRegister is set, and true otherwise.
    bool setShortcut(const QKeySequence &shortcut, bool autoRegister);
    // Registers or unregisters the shortcut; returns whether the hotkey is now in that state.
    bool setRegistered(bool registered);
    // Why the last registration failed, such as "another program holds these keys"; empty
    // once one has succeeded. The owner of the hotkey says it, naming whose it is.
    QString errorString() const { return m_errorString; }

    // Whether a press of one combination is a press of the other to the X server: the same
    // modifiers and a key that one key of the keyboard produces for both. A key that cannot
    // be grabbed is the same as nothing.
    static bool sameKeys(QKeyCombination first, QKeyCombination second);

Q_SIGNALS:
    // The registered combination was pressed.
    void activated();
    void registeredChanged(bool registered);

private:
    // Grabs the shortcut; returns why it cannot, or an empty text.
    QString registrationFailure();

    QKeySequence m_shortcut;
    bool m_registered = false;
    QString m_errorString;
};
