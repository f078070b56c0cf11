#include "globalhotkey.h"

#include "hotkey.h"

#include <QKeySequence>

GlobalHotkey::GlobalHotkey(QObject *parent) : QObject(parent), m_hotkey(new Hotkey(this))
{
    connect(m_hotkey, &Hotkey::activated, this, &GlobalHotkey::activated);
}

bool GlobalHotkey::setHotkey(const QString &sequence)
{
    m_hotkey->setRegistered(false);
    const QKeySequence keys = QKeySequence::fromString(sequence, QKeySequence::PortableText);
    if (keys.isEmpty())
        return false;
    return m_hotkey->setShortcut(keys, true);
}

bool GlobalHotkey::registerPluginHotkey(const QString &command, const QString &sequence)
{
    const QKeySequence keys = QKeySequence::fromString(sequence, QKeySequence::PortableText);
    if (command.isEmpty() || keys.isEmpty())
        return false;

    auto *hotkey = new Hotkey(keys, true, this);
    connect(hotkey, &Hotkey::activated, this, [this, command] { Q_EMIT commandActivated(command); });
    // A word registered twice keeps only its newest hotkey; the older one would otherwise hold
    // its keys and fire without the table reaching it.
    delete m_pluginHotkeys.value(command);
    m_pluginHotkeys.insert(command, hotkey);
    return hotkey->isRegistered();
}

void GlobalHotkey::clearPluginHotkeys()
{
    qDeleteAll(m_pluginHotkeys);
    m_pluginHotkeys.clear();
}
