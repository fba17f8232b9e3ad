#include "shell/Hotkey.h"

#include "screen/X11.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <memory>

Q_LOGGING_CATEGORY(lcHotkey, "vantle.hotkey")

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

struct SymbolsDeleter
{
    void operator()(xcb_key_symbols_t *symbols) const { xcb_key_symbols_free(symbols); }
};

Hotkey::Action &actionSlot()
{
    static Hotkey::Action action;
    return action;
}

struct Modifiers
{
    uint16_t alt = XCB_MOD_MASK_1;
    uint16_t numLock = 0;
};

// Which modifier bits Alt and NumLock sit on: the server's modifier mapping says, not a convention.
Modifiers modifierBits(xcb_connection_t *c, xcb_key_symbols_t *symbols)
{
    Modifiers bits;
    Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!mapping)
        return bits;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    bool altFound = false;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code == 0)
                continue;
            const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols, code, 0);
            if (!altFound && (sym == XK_Alt_L || sym == XK_Alt_R)) {
                bits.alt = uint16_t(1u << modifier);
                altFound = true;
            } else if (sym == XK_Num_Lock) {
                bits.numLock = uint16_t(1u << modifier);
            }
        }
    }
    return bits;
}

} // namespace

Hotkey::Hotkey(Action action, QObject *parent)
    : QObject(parent)
{
    actionSlot() = std::move(action);
    if (!x11::connection()) {
        qCInfo(lcHotkey) << "no global hot key: the window system is not X11";
        return;
    }
    m_registered = grab();
    if (m_registered)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

Hotkey::~Hotkey()
{
    if (m_registered && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    ungrab();
}

bool Hotkey::grab()
{
    xcb_connection_t *c = x11::connection();
    m_root = x11::rootWindow();
    std::unique_ptr<xcb_key_symbols_t, SymbolsDeleter> symbols(xcb_key_symbols_alloc(c));
    if (!symbols || !m_root)
        return false;
    if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols.get(), XK_space)) {
        for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code)
            m_keycodes.append(*code);
        std::free(codes);
    }
    if (m_keycodes.isEmpty()) {
        qCWarning(lcHotkey) << "no global hot key: the keyboard has no Space key";
        return false;
    }
    const Modifiers bits = modifierBits(c, symbols.get());
    const uint16_t base = XCB_MOD_MASK_CONTROL | bits.alt;
    QList<uint16_t> variants { base, uint16_t(base | XCB_MOD_MASK_LOCK) };
    if (bits.numLock)
        variants << uint16_t(base | bits.numLock) << uint16_t(base | XCB_MOD_MASK_LOCK | bits.numLock);

    // Not owner_events: the presses come to the root even while one of the app's own windows has
    // the focus, so the filter sees every one of them.
    QList<std::pair<Grab, xcb_void_cookie_t>> requests;
    for (uint8_t keycode : m_keycodes) {
        for (uint16_t modifiers : variants) {
            requests.append({ { keycode, modifiers },
                xcb_grab_key_checked(
                    c, 0, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC) });
        }
    }
    bool refused = false;
    for (const auto &[grab, cookie] : requests) {
        if (Reply<xcb_generic_error_t> error { xcb_request_check(c, cookie) }) {
            refused = true;
            continue;
        }
        m_grabs.append(grab);
    }
    if (refused) {
        ungrab();
        qCWarning(lcHotkey) << "Ctrl+Alt+Space is taken by another program; the global hot key is off";
        return false;
    }
    return true;
}

void Hotkey::ungrab()
{
    xcb_connection_t *c = x11::connection();
    if (c) {
        for (const Grab &grab : m_grabs)
            xcb_ungrab_key(c, grab.keycode, m_root, grab.modifiers);
        xcb_flush(c);
    }
    m_grabs.clear();
}

bool Hotkey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release events share one layout.
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (key->event != m_root || !m_keycodes.contains(key->detail))
        return false;
    if (type == XCB_KEY_RELEASE) {
        m_repeat.release(key->time);
        return true;
    }
    // Never inside the event handling: the action runs from the event loop, reading the slot then.
    if (m_repeat.press(key->time))
        QMetaObject::invokeMethod(QCoreApplication::instance(), &Hotkey::runAction, Qt::QueuedConnection);
    return true;
}

void Hotkey::runAction()
{
    // A copy: the action may replace the slot's content while it runs.
    const Action action = actionSlot();
    if (action)
        action();
}
