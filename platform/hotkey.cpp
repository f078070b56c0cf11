#include "hotkey.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcHotkey, "kavrik.hotkey")

namespace {

// Core protocol keysyms used below (the values of X11/keysymdef.h).
constexpr xcb_keysym_t kNumLockSym = 0xff7f;
constexpr xcb_keysym_t kFirstFunctionKeySym = 0xffbe; // F1; F2..F35 follow in order
constexpr xcb_keysym_t kFirstKeypadDigitSym = 0xffb0; // KP_0; KP_1..KP_9 follow in order

constexpr uint16_t kModifierBits = 0x00ff; // Shift, Lock, Control, Mod1..Mod5

struct KeyMapping
{
    int key;
    xcb_keysym_t keysym;
};

// Keys outside Latin-1 whose Qt code differs from their keysym.
constexpr KeyMapping kSpecialKeys[] = {
    {Qt::Key_Escape, 0xff1b},   {Qt::Key_Tab, 0xff09},      {Qt::Key_Backtab, 0xfe20},
    {Qt::Key_Backspace, 0xff08}, {Qt::Key_Return, 0xff0d},  {Qt::Key_Enter, 0xff8d},
    {Qt::Key_Insert, 0xff63},   {Qt::Key_Delete, 0xffff},   {Qt::Key_Pause, 0xff13},
    {Qt::Key_Print, 0xff61},    {Qt::Key_SysReq, 0xff15},   {Qt::Key_Clear, 0xff0b},
    {Qt::Key_Home, 0xff50},     {Qt::Key_End, 0xff57},      {Qt::Key_Left, 0xff51},
    {Qt::Key_Up, 0xff52},       {Qt::Key_Right, 0xff53},    {Qt::Key_Down, 0xff54},
    {Qt::Key_PageUp, 0xff55},   {Qt::Key_PageDown, 0xff56}, {Qt::Key_Menu, 0xff67},
    {Qt::Key_Help, 0xff6a},
};

// The same keys as reported from the numeric keypad (Qt adds the keypad modifier).
constexpr KeyMapping kKeypadKeys[] = {
    {Qt::Key_Asterisk, 0xffaa}, {Qt::Key_Plus, 0xffab},     {Qt::Key_Comma, 0xffac},
    {Qt::Key_Minus, 0xffad},    {Qt::Key_Period, 0xffae},   {Qt::Key_Slash, 0xffaf},
    {Qt::Key_Equal, 0xffbd},    {Qt::Key_Enter, 0xff8d},    {Qt::Key_Home, 0xff95},
    {Qt::Key_Left, 0xff96},     {Qt::Key_Up, 0xff97},       {Qt::Key_Right, 0xff98},
    {Qt::Key_Down, 0xff99},     {Qt::Key_PageUp, 0xff9a},   {Qt::Key_PageDown, 0xff9b},
    {Qt::Key_End, 0xff9c},      {Qt::Key_Clear, 0xff9d},    {Qt::Key_Insert, 0xff9e},
    {Qt::Key_Delete, 0xff9f},
};

xcb_keysym_t lookup(const KeyMapping *begin, const KeyMapping *end, int key)
{
    for (const KeyMapping *mapping = begin; mapping != end; ++mapping) {
        if (mapping->key == key)
            return mapping->keysym;
    }
    return XCB_NO_SYMBOL;
}

// The keysym of a combination's key, or XCB_NO_SYMBOL for a key this layer cannot grab
// (Qt::Key_unknown among them: its keycode would be 0, which X reads as "any key").
xcb_keysym_t keysymFor(QKeyCombination combination)
{
    const int key = combination.key();
    if (combination.keyboardModifiers().testFlag(Qt::KeypadModifier)) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return kFirstKeypadDigitSym + xcb_keysym_t(key - Qt::Key_0);
        return lookup(std::begin(kKeypadKeys), std::end(kKeypadKeys), key);
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t(key - Qt::Key_A + 'a'); // keymaps list letters in lower case first
    // Printable Latin-1 keys share their codes with their keysyms.
    if ((key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        || (key >= Qt::Key_nobreakspace && key <= Qt::Key_ydiaeresis))
        return xcb_keysym_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return kFirstFunctionKeySym + xcb_keysym_t(key - Qt::Key_F1);
    return lookup(std::begin(kSpecialKeys), std::end(kSpecialKeys), key);
}

uint16_t modifiersFor(Qt::KeyboardModifiers modifiers)
{
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

using KeySymbols = std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)>;

// Every keycode that produces the keysym on the current keyboard map.
QList<xcb_keycode_t> keycodesFor(xcb_key_symbols_t *symbols, xcb_keysym_t keysym)
{
    QList<xcb_keycode_t> keycodes;
    xcb_keycode_t *found = xcb_key_symbols_get_keycode(symbols, keysym);
    for (xcb_keycode_t *code = found; code && *code != XCB_NO_SYMBOL; ++code) {
        if (!keycodes.contains(*code))
            keycodes.append(*code);
    }
    std::free(found);
    return keycodes;
}

// The modifier bit that NumLock sets; Mod2 on nearly every keyboard map.
uint16_t numLockMask(xcb_connection_t *connection, xcb_key_symbols_t *symbols)
{
    const QList<xcb_keycode_t> numLockCodes = keycodesFor(symbols, kNumLockSym);
    xcb_get_modifier_mapping_reply_t *reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    uint16_t mask = XCB_MOD_MASK_2;
    if (reply) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                if (numLockCodes.contains(codes[modifier * perModifier + i]))
                    mask = uint16_t(1u << modifier);
            }
        }
        std::free(reply);
    }
    return mask;
}

struct Grab
{
    xcb_keycode_t keycode;
    uint16_t modifiers;
    bool operator==(const Grab &) const = default;
};

size_t qHash(const Grab &grab, size_t seed = 0)
{
    return ::qHash((uint(grab.keycode) << 16) | grab.modifiers, seed);
}

struct Binding
{
    xcb_keysym_t keysym;
    QList<xcb_keycode_t> keycodes;
    uint16_t modifiers;
};

// What the X server last reported of a key that a hotkey uses.
struct KeyState
{
    bool down = false;
    xcb_timestamp_t time = 0;
};

// Longer than any keyboard's delay before auto-repeat starts and its pause between repeats.
constexpr xcb_timestamp_t kRepeatGapMs = 2000;

// Owns the key grabs of all hotkeys on the application's X11 connection and turns key
// presses on the root window into Hotkey::activated(). One grab serves every hotkey that
// needs it; it is released when the last of them unregisters.
class HotkeyGrabber : public QObject, public QAbstractNativeEventFilter
{
public:
    // The grabber of the running application, created on first use; null without X11.
    static HotkeyGrabber *instance();
    // The grabber if one exists, without creating it.
    static HotkeyGrabber *existing() { return s_instance; }

    // Binds the hotkey to the combination; returns why it cannot, or an empty text.
    QString add(Hotkey *hotkey, QKeyCombination combination);
    void remove(Hotkey *hotkey);
    // Every keycode that produces the keysym on the current keyboard map.
    QList<xcb_keycode_t> keycodesOf(xcb_keysym_t keysym) const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    HotkeyGrabber(xcb_connection_t *connection, QObject *parent);

    // The grab in each NumLock/CapsLock state, so locks do not stop the hotkey.
    QList<uint16_t> lockVariants(uint16_t modifiers) const;
    // Finds the keys that produce the binding's symbol on the current keyboard map, grabs those
    // that no other binding holds yet and counts the binding among the users of all of them;
    // nothing, and no keys kept in the binding, when no key produces it or one grab fails.
    // Returns why it failed, or an empty text.
    QString grabBinding(Binding &binding);
    QString grabAll(const QList<Grab> &grabs);
    void ungrab(const Grab &grab);
    // A press that only repeats a key held down (X11 auto-repeat).
    bool isRepeat(const xcb_key_press_event_t *press);
    // The keyboard map changed: the hotkeys' keys may sit on other keycodes now.
    void grabAgain();
    void readKeyboardMap();

    static inline QPointer<HotkeyGrabber> s_instance;

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    // The keyboard map, read once and again when it changes.
    KeySymbols m_symbols;
    uint16_t m_numLockMask;
    QHash<Grab, int> m_grabUsers;
    QHash<Hotkey *, Binding> m_bindings;
    QHash<xcb_keycode_t, KeyState> m_keys;
};

HotkeyGrabber *HotkeyGrabber::instance()
{
    if (s_instance)
        return s_instance;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    // A child of the application, so it ends with it; it never uses the connection on its way
    // out, since the server drops a client's grabs when the client goes.
    s_instance = new HotkeyGrabber(connection, app);
    return s_instance;
}

HotkeyGrabber::HotkeyGrabber(xcb_connection_t *connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root)
    , m_symbols(xcb_key_symbols_alloc(connection), &xcb_key_symbols_free)
    , m_numLockMask(numLockMask(connection, m_symbols.get()))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

QList<uint16_t> HotkeyGrabber::lockVariants(uint16_t modifiers) const
{
    return {modifiers, uint16_t(modifiers | XCB_MOD_MASK_LOCK), uint16_t(modifiers | m_numLockMask),
            uint16_t(modifiers | XCB_MOD_MASK_LOCK | m_numLockMask)};
}

QString HotkeyGrabber::add(Hotkey *hotkey, QKeyCombination combination)
{
    const xcb_keysym_t keysym = keysymFor(combination);
    if (keysym == XCB_NO_SYMBOL) {
        return combination.key() == Qt::Key_unknown ? QStringLiteral("its key is unknown")
                                                    : QStringLiteral("its key is not supported");
    }
    Binding binding{keysym, {}, modifiersFor(combination.keyboardModifiers())};
    const QString failure = grabBinding(binding);
    if (failure.isEmpty())
        m_bindings.insert(hotkey, binding);
    return failure;
}

QList<xcb_keycode_t> HotkeyGrabber::keycodesOf(xcb_keysym_t keysym) const
{
    return keycodesFor(m_symbols.get(), keysym);
}

QString HotkeyGrabber::grabBinding(Binding &binding)
{
    binding.keycodes = keycodesOf(binding.keysym);
    if (binding.keycodes.isEmpty())
        return QStringLiteral("no key of the keyboard produces it");
    QList<Grab> missing;
    for (xcb_keycode_t keycode : binding.keycodes) {
        const Grab grab{keycode, binding.modifiers};
        if (!m_grabUsers.contains(grab))
            missing.append(grab);
    }
    const QString failure = grabAll(missing);
    if (!failure.isEmpty()) {
        binding.keycodes.clear();
        return failure;
    }
    for (xcb_keycode_t keycode : binding.keycodes)
        ++m_grabUsers[Grab{keycode, binding.modifiers}];
    return {};
}

QString HotkeyGrabber::grabAll(const QList<Grab> &grabs)
{
    struct Request
    {
        xcb_keycode_t keycode;
        uint16_t modifiers;
        xcb_void_cookie_t cookie;
    };
    QList<Request> requests;
    for (const Grab &grab : grabs) {
        for (uint16_t modifiers : lockVariants(grab.modifiers)) {
            requests.append({grab.keycode, modifiers,
                             xcb_grab_key_checked(m_connection, 0, m_root, modifiers, grab.keycode,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
        }
    }

    QList<const Request *> granted;
    bool taken = false;
    bool failed = false;
    for (const Request &request : requests) {
        xcb_generic_error_t *error = xcb_request_check(m_connection, request.cookie);
        if (!error) {
            granted.append(&request);
            continue;
        }
        failed = true;
        taken = taken || error->error_code == XCB_ACCESS;
        std::free(error);
    }
    if (!failed)
        return {};

    // All or nothing: a hotkey that fires only in some lock states would puzzle the user.
    for (const Request *request : granted)
        xcb_ungrab_key(m_connection, request->keycode, m_root, request->modifiers);
    xcb_flush(m_connection);
    return taken ? QStringLiteral("another program holds these keys") : QStringLiteral("the X server refused it");
}

void HotkeyGrabber::remove(Hotkey *hotkey)
{
    const auto binding = m_bindings.constFind(hotkey);
    if (binding == m_bindings.constEnd())
        return;
    for (xcb_keycode_t keycode : binding->keycodes) {
        const Grab grab{keycode, binding->modifiers};
        auto users = m_grabUsers.find(grab);
        if (users != m_grabUsers.end() && --users.value() == 0) {
            m_grabUsers.erase(users);
            ungrab(grab);
        }
    }
    m_bindings.erase(binding);
    xcb_flush(m_connection);
}

void HotkeyGrabber::ungrab(const Grab &grab)
{
    for (uint16_t modifiers : lockVariants(grab.modifiers))
        xcb_ungrab_key(m_connection, grab.keycode, m_root, modifiers);
}

void HotkeyGrabber::grabAgain()
{
    for (auto it = m_grabUsers.cbegin(); it != m_grabUsers.cend(); ++it)
        ungrab(it.key());
    m_grabUsers.clear();
    m_keys.clear();
    readKeyboardMap();

    for (auto it = m_bindings.begin(); it != m_bindings.end(); ++it) {
        const QString failure = grabBinding(*it);
        if (failure.isEmpty())
            continue;
        // The hotkey stays registered but idle until the map changes again.
        qCWarning(lcHotkey).noquote() << QStringLiteral("Hotkey \"%1\" is lost with the new keyboard map: %2")
                                             .arg(it.key()->shortcut().toString(QKeySequence::PortableText), failure);
    }
    xcb_flush(m_connection);
}

void HotkeyGrabber::readKeyboardMap()
{
    m_symbols.reset(xcb_key_symbols_alloc(m_connection));
    m_numLockMask = numLockMask(m_connection, m_symbols.get());
}

bool HotkeyGrabber::isRepeat(const xcb_key_press_event_t *press)
{
    // Auto-repeat comes as further presses without a release in between, or (where clients
    // do not ask for detectable auto-repeat) as a release and a press with the same time. A
    // press long after the last report of the key is a new one even without a release seen,
    // so a release lost to another program's grab cannot silence the hotkey for good.
    KeyState &key = m_keys[press->detail];
    const bool repeat = key.down ? xcb_timestamp_t(press->time - key.time) < kRepeatGapMs
                                 : key.time == press->time;
    key = {true, press->time};
    return repeat;
}

bool HotkeyGrabber::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto *mapping = reinterpret_cast<const xcb_mapping_notify_event_t *>(event);
        if (mapping->request == XCB_MAPPING_POINTER)
            return false;
        if (m_bindings.isEmpty())
            readKeyboardMap();
        else
            grabAgain();
        return false; // Qt follows the new map as well
    }
    if (type == XCB_KEY_RELEASE) {
        const auto *release = reinterpret_cast<const xcb_key_release_event_t *>(event);
        if (release->event == m_root && m_keys.contains(release->detail))
            m_keys[release->detail] = {false, release->time};
        return false;
    }
    if (type != XCB_KEY_PRESS)
        return false;
    const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (press->event != m_root)
        return false;

    const uint16_t modifiers =
        press->state & kModifierBits & ~(XCB_MOD_MASK_LOCK | m_numLockMask);
    // Collected first: a receiver may delete or register hotkeys while we emit.
    QList<QPointer<Hotkey>> pressed;
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
        if (it->modifiers == modifiers && it->keycodes.contains(press->detail))
            pressed.append(it.key());
    }
    if (pressed.isEmpty())
        return false;
    // One press toggles once, however long the key is held.
    if (isRepeat(press))
        return true;
    for (const QPointer<Hotkey> &hotkey : pressed) {
        if (hotkey && hotkey->isRegistered())
            Q_EMIT hotkey->activated();
    }
    return true;
}

} // namespace

Hotkey::Hotkey(QObject *parent) : QObject(parent) {}

Hotkey::Hotkey(const QKeySequence &shortcut, bool autoRegister, QObject *parent) : QObject(parent)
{
    setShortcut(shortcut, autoRegister);
}

Hotkey::~Hotkey()
{
    if (HotkeyGrabber *grabber = HotkeyGrabber::existing())
        grabber->remove(this);
}

bool Hotkey::setShortcut(const QKeySequence &shortcut, bool autoRegister)
{
    setRegistered(false);
    if (shortcut.count() > 1) {
        qCWarning(lcHotkey) << "Only the first key combination of"
                            << shortcut.toString(QKeySequence::PortableText) << "is bound";
    }
    m_shortcut = shortcut.isEmpty() ? QKeySequence() : QKeySequence(shortcut[0]);
    return autoRegister ? setRegistered(true) : true;
}

bool Hotkey::setRegistered(bool registered)
{
    if (registered == m_registered)
        return true;
    if (registered) {
        m_errorString = registrationFailure();
        if (!m_errorString.isEmpty())
            return false;
    } else if (HotkeyGrabber *grabber = HotkeyGrabber::existing()) {
        grabber->remove(this);
    }
    m_registered = registered;
    Q_EMIT registeredChanged(m_registered);
    return true;
}

QString Hotkey::registrationFailure()
{
    if (m_shortcut.isEmpty())
        return QStringLiteral("it has no keys");
    HotkeyGrabber *grabber = HotkeyGrabber::instance();
    if (!grabber)
        return QStringLiteral("global hotkeys need an X11 display");
    return grabber->add(this, m_shortcut[0]);
}

bool Hotkey::sameKeys(QKeyCombination first, QKeyCombination second)
{
    const xcb_keysym_t firstKey = keysymFor(first);
    const xcb_keysym_t secondKey = keysymFor(second);
    if (firstKey == XCB_NO_SYMBOL || secondKey == XCB_NO_SYMBOL
        || modifiersFor(first.keyboardModifiers()) != modifiersFor(second.keyboardModifiers()))
        return false;
    if (firstKey == secondKey)
        return true;
    // Two symbols of one key, such as a digit and the sign above it, are one press to X.
    const HotkeyGrabber *grabber = HotkeyGrabber::instance();
    if (!grabber)
        return false;
    const QList<xcb_keycode_t> firstCodes = grabber->keycodesOf(firstKey);
    const QList<xcb_keycode_t> secondCodes = grabber->keycodesOf(secondKey);
    return std::any_of(firstCodes.cbegin(), firstCodes.cend(),
                       [&secondCodes](xcb_keycode_t code) { return secondCodes.contains(code); });
}
