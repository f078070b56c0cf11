/*
 * Keeps the main hotkey and one hotkey per plugin word on distinct key combinations. Each change
 * to a binding runs assignPluginKeys, which gives out keys in turn: the main hotkey first, then
 * plugins in word order. It creates a Hotkey object for each plugin that wins its keys and deletes
 * the one of each plugin that loses them. All registration passes through registerUnlessSuspended,
 * which parks hotkeys in m_heldBack while suspended; setSuspended moves registered ones there and
 * registers them again on resume.
 */
#include "globalhotkey.h"

#include "hotkey.h"

#include <QDebug>

#include <algorithm>
#include <utility>

GlobalHotkey::GlobalHotkey(QObject *parent) : QObject(parent), m_hotkey(new Hotkey(this))
{
    connect(m_hotkey, &Hotkey::activated, this, &GlobalHotkey::activated);
}

bool GlobalHotkey::setHotkey(const QString &sequence)
{
    // Taken out of m_heldBack too, so resuming a suspension neither registers the old keys nor
    // registers this hotkey twice.
    m_hotkey->setRegistered(false);
    m_heldBack.removeAll(m_hotkey);
    m_text = sequence;
    // Empty for an unusable text, so the main hotkey then claims no keys in assignPluginKeys and a
    // plugin on the old keys gets them back.
    m_keys = usableSequence(sequence, mainOwner(sequence));
    // A plugin on the new keys lets go of them before the main hotkey takes them.
    assignPluginKeys();
    if (m_keys.isEmpty())
        return false;
    m_hotkey->setShortcut(m_keys, false);
    return registerUnlessSuspended(m_hotkey);
}

bool GlobalHotkey::registerPluginHotkey(const QString &command, const QString &sequence)
{
    if (command.isEmpty())
        return false;
    const QKeySequence keys = usableSequence(sequence, pluginOwner(command, sequence));
    if (keys.isEmpty())
        return false;

    // A word registered twice keeps only its newest hotkey; the older one would otherwise hold
    // its keys and fire without the table reaching it.
    delete m_pluginHotkeys.value(command).hotkey;
    // The hotkey starts null, so assignPluginKeys binds it afresh if its keys are free. Only the
    // first combination of the text counts, as for the main hotkey.
    m_pluginHotkeys.insert(command, {sequence, keys[0], nullptr, QString()});
    assignPluginKeys();
    // Null when another holder kept the keys; false is returned then without any registration
    // attempt.
    const Hotkey *hotkey = m_pluginHotkeys.value(command).hotkey;
    return hotkey && hotkey->isRegistered();
}

void GlobalHotkey::clearPluginHotkeys()
{
    for (const PluginHotkey &plugin : std::as_const(m_pluginHotkeys))
        delete plugin.hotkey;
    m_pluginHotkeys.clear();
}

void GlobalHotkey::assignPluginKeys()
{
    // The keys given out so far, with who has them.
    QList<std::pair<QKeyCombination, QString>> taken;
    if (!m_keys.isEmpty())
        taken.append({m_keys[0], QStringLiteral("the main hotkey")});
    for (auto it = m_pluginHotkeys.begin(); it != m_pluginHotkeys.end(); ++it) {
        PluginHotkey &plugin = it.value();
        // The first match wins, and the main hotkey is always listed first. For example, with main
        // Ctrl+Space and plugins "calc" and "files" both on Ctrl+K, "calc" gets Ctrl+K and "files"
        // is refused.
        const auto holder = std::find_if(taken.cbegin(), taken.cend(),
                                         [&plugin](const auto &keys) { return Hotkey::sameKeys(keys.first, plugin.keys); });
        if (holder == taken.cend()) {
            taken.append({plugin.keys, QStringLiteral("plugin \"%1\"").arg(it.key())});
            if (!plugin.hotkey)
                bindPluginHotkey(it.key(), plugin);
            continue;
        }
        delete plugin.hotkey;
        plugin.hotkey = nullptr;
        // heldBy makes the warning appear once per holder rather than on every reassignment;
        // bindPluginHotkey clears it, so losing the keys again later warns again.
        if (plugin.heldBy != holder->second) {
            plugin.heldBy = holder->second;
            qWarning().noquote() << QStringLiteral("%1 is not registered: %2 has these keys")
                                        .arg(pluginOwner(it.key(), plugin.text), plugin.heldBy);
        }
    }
}

void GlobalHotkey::bindPluginHotkey(const QString &command, PluginHotkey &plugin)
{
    plugin.heldBy.clear();
    plugin.hotkey = new Hotkey(QKeySequence(plugin.keys), false, this);
    connect(plugin.hotkey, &Hotkey::activated, this, [this, command] { Q_EMIT commandActivated(command); });
    registerUnlessSuspended(plugin.hotkey);
}

void GlobalHotkey::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    if (suspended) {
        // The main hotkey is listed even when unbound, and plugin entries may be null; the loop
        // skips both.
        QList<Hotkey *> hotkeys{m_hotkey};
        for (const PluginHotkey &plugin : std::as_const(m_pluginHotkeys))
            hotkeys.append(plugin.hotkey);
        for (Hotkey *hotkey : std::as_const(hotkeys)) {
            if (hotkey && hotkey->isRegistered()) {
                hotkey->setRegistered(false);
                m_heldBack.append(hotkey);
            }
        }
        return;
    }
    // Emptied before registering, so a hotkey that fails now is not retried on a later resume.
    // QPointer skips hotkeys deleted during the suspension, such as a plugin hotkey that lost its
    // keys or was cleared.
    const QList<QPointer<Hotkey>> heldBack = std::exchange(m_heldBack, {});
    for (const QPointer<Hotkey> &hotkey : heldBack) {
        if (hotkey)
            registerNow(hotkey);
    }
}

bool GlobalHotkey::registerUnlessSuspended(Hotkey *hotkey)
{
    if (!m_suspended)
        return registerNow(hotkey);
    m_heldBack.append(hotkey);
    return false;
}

bool GlobalHotkey::registerNow(Hotkey *hotkey)
{
    if (hotkey->setRegistered(true))
        return true;
    qWarning().noquote() << QStringLiteral("%1 is not registered: %2").arg(ownerOf(hotkey), hotkey->errorString());
    return false;
}

QString GlobalHotkey::ownerOf(const Hotkey *hotkey) const
{
    for (auto it = m_pluginHotkeys.cbegin(); it != m_pluginHotkeys.cend(); ++it) {
        if (it->hotkey == hotkey)
            return pluginOwner(it.key(), it->text);
    }
    // A hotkey that no plugin entry points to is taken to be the main one.
    return mainOwner(m_text);
}

QString GlobalHotkey::mainOwner(const QString &text)
{
    return QStringLiteral("The main hotkey \"%1\"").arg(text);
}

QString GlobalHotkey::pluginOwner(const QString &command, const QString &text)
{
    return QStringLiteral("The hotkey \"%1\" of plugin \"%2\"").arg(text, command);
}

bool GlobalHotkey::isUsableCombination(QKeyCombination combination)
{
    const Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const int key = combination.key();
    // Shift alone does not count, so "Shift+A" is refused while "Ctrl+A", "Meta+A" and a bare "F5"
    // are accepted.
    return (combination.keyboardModifiers() & modifiers) || (key >= Qt::Key_F1 && key <= Qt::Key_F35);
}

QKeySequence GlobalHotkey::usableSequence(const QString &text, const QString &owner)
{
    const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
    // A key Qt does not know is refused by the grab itself, which says so.
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown || isUsableCombination(keys[0]))
        return keys;
    qWarning().noquote() << QStringLiteral("%1 is not registered: without Ctrl, Alt or Super (or a function key) it "
                                           "would take its key from every program")
                                .arg(owner);
    return {};
}
