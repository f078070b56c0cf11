#include "globalhotkey.h"

#include "hotkey.h"

#include <QDebug>

#include <utility>

GlobalHotkey::GlobalHotkey(QObject *parent) : QObject(parent), m_hotkey(new Hotkey(this))
{
    connect(m_hotkey, &Hotkey::activated, this, &GlobalHotkey::activated);
}

bool GlobalHotkey::setHotkey(const QString &sequence)
{
    m_hotkey->setRegistered(false);
    m_heldBack.removeAll(m_hotkey);
    const QKeySequence keys = usableSequence(sequence);
    if (keys.isEmpty())
        return false;
    m_hotkey->setShortcut(keys, false);
    return registerUnlessSuspended(m_hotkey);
}

bool GlobalHotkey::registerPluginHotkey(const QString &command, const QString &sequence)
{
    const QKeySequence keys = usableSequence(sequence);
    if (command.isEmpty() || keys.isEmpty())
        return false;

    auto *hotkey = new Hotkey(keys, false, this);
    connect(hotkey, &Hotkey::activated, this, [this, command] { Q_EMIT commandActivated(command); });
    // A word registered twice keeps only its newest hotkey; the older one would otherwise hold
    // its keys and fire without the table reaching it.
    delete m_pluginHotkeys.value(command);
    m_pluginHotkeys.insert(command, hotkey);
    return registerUnlessSuspended(hotkey);
}

void GlobalHotkey::clearPluginHotkeys()
{
    qDeleteAll(m_pluginHotkeys);
    m_pluginHotkeys.clear();
}

void GlobalHotkey::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    if (suspended) {
        QList<Hotkey *> hotkeys = m_pluginHotkeys.values();
        hotkeys.prepend(m_hotkey);
        for (Hotkey *hotkey : std::as_const(hotkeys)) {
            if (hotkey->isRegistered()) {
                hotkey->setRegistered(false);
                m_heldBack.append(hotkey);
            }
        }
        return;
    }
    const QList<QPointer<Hotkey>> heldBack = std::exchange(m_heldBack, {});
    for (const QPointer<Hotkey> &hotkey : heldBack) {
        if (hotkey)
            hotkey->setRegistered(true);
    }
}

bool GlobalHotkey::registerUnlessSuspended(Hotkey *hotkey)
{
    if (!m_suspended)
        return hotkey->setRegistered(true);
    m_heldBack.append(hotkey);
    return false;
}

bool GlobalHotkey::isUsableCombination(QKeyCombination combination)
{
    const Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const int key = combination.key();
    return (combination.keyboardModifiers() & modifiers) || (key >= Qt::Key_F1 && key <= Qt::Key_F35);
}

QKeySequence GlobalHotkey::usableSequence(const QString &text)
{
    const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
    // A key Qt does not know is refused by the grab itself, which says so.
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown || isUsableCombination(keys[0]))
        return keys;
    qWarning().noquote() << QStringLiteral("Hotkey \"%1\" is not registered: without Ctrl, Alt or Super (or a "
                                           "function key) it would take its key from every program")
                                .arg(text);
    return {};
}
