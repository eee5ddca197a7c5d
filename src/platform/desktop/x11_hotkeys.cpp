/*
 * Turns key symbols into X11 key grabs on the root window and calls a handler when a grabbed key
 * goes down. forApplication() borrows Qt's own display connection, so the key events arrive in the
 * stream that Qt passes to nativeEventFilter(). registerHotkey() finds the keycode, grabs it once
 * per lock variant and records the grab; the filter compares presses with those records.
 * unregisterAll(), which the destructor also calls, undoes both the grabs and the filter.
 */
#include "platform/desktop/x11_hotkeys.h"

#include "platform/base/errors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>

namespace tavrin::desktop {

namespace {

// The lock keys an X server reports in the state: CapsLock and (on every
// common layout) NumLock on Mod2.
constexpr std::array<quint16, 4> kLockVariants{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                               XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The modifiers that must match exactly: Shift, Control, Alt (Mod1), Super (Mod4).
constexpr quint16 kCompared = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Gives the modifier bits without lock keys, the form in which grabs are recorded: Control (4) and
// Alt (8) make 12.
quint16 modifiersOf(const Hotkey& key)
{
    quint16 m = 0;
    if (key.control)
        m |= XCB_MOD_MASK_CONTROL;
    if (key.alt)
        m |= XCB_MOD_MASK_1;
    if (key.shift)
        m |= XCB_MOD_MASK_SHIFT;
    return m;
}

} // namespace

X11Hotkeys::X11Hotkeys(xcb_connection_t* connection, quint32 root) : m_connection(connection), m_root(root) {}

X11Hotkeys::~X11Hotkeys()
{
    unregisterAll();
}

// Checks from the outside in, as each step needs the one before: a graphical application, the
// "xcb" platform, a working connection, a screen. On failure it writes the reason through whyNot,
// which must not be null; on success it leaves it alone.
std::unique_ptr<X11Hotkeys> X11Hotkeys::forApplication(QString* whyNot)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        *whyNot = QStringLiteral("no graphical application");
        return nullptr;
    }
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        *whyNot = QStringLiteral("not an X11 session (platform \"") + QGuiApplication::platformName() +
                  QStringLiteral("\")");
        return nullptr;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) {
        *whyNot = QStringLiteral("no X11 display connection");
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem) {
        *whyNot = QStringLiteral("the X11 display has no screen");
        return nullptr;
    }
    // Takes the root window of the first screen only.
    return std::make_unique<X11Hotkeys>(connection, screens.data->root);
}

// Asks the server for the whole keyboard table and returns the first keycode that carries the
// symbol in any column, so a symbol on a shifted level finds its key too. Zero means not found or
// no reply; X11 keycodes start at 8, so it cannot be mistaken for a key.
quint8 X11Hotkeys::keycodeFor(quint32 keysym) const
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const int first = setup->min_keycode;
    // Both ends count: keycodes 8 to 255 make 248 rows.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, quint8(first), quint8(count)), nullptr);
    if (!reply)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    quint8 found = 0;
    for (int i = 0; i < count && !found; ++i)
        for (int j = 0; j < perCode; ++j)
            if (syms[i * perCode + j] == keysym) {
                // The table has one row of perCode symbols per keycode, starting at the lowest:
                // with first 8, a match in row 49 is keycode 57. The break leaves only the inner
                // loop; the outer one stops on found.
                found = quint8(first + i);
                break;
            }
    std::free(reply);
    return found;
}

void X11Hotkeys::registerHotkey(const Hotkey& key, std::function<void()> onKeyDown)
{
    const quint8 keycode = keycodeFor(key.keysym);
    if (!keycode)
        throw BadState(QStringLiteral("no key on this keyboard gives that symbol"));
    const quint16 wanted = modifiersOf(key);
    QList<quint16> taken;
    // A grab matches the modifier state exactly, so each lock combination needs its own. Control
    // and Alt (12) are grabbed as 12, 14, 28 and 30.
    for (const quint16 lock : kLockVariants) {
        xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 1, m_root, wanted | lock, keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's verdict on this one grab, so a refusal can be thrown to the
        // caller here.
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            const int code = error->error_code;
            std::free(error);
            // Gives back the variants already granted, so a refused hotkey does not stay half
            // grabbed.
            for (const quint16 done : taken)
                xcb_ungrab_key(m_connection, keycode, m_root, done);
            xcb_flush(m_connection);
            throw BadState(QStringLiteral("the X server refused the key grab (error %1%2)")
                               .arg(code)
                               .arg(code == XCB_ACCESS ? QStringLiteral(": another program holds the key")
                                                       : QString()));
        }
        taken.append(wanted | lock);
    }
    xcb_flush(m_connection);
    // Recorded only after every variant was granted; a throw above leaves the list as it was.
    m_grabs.append(Grab{keycode, wanted, std::move(onKeyDown)});
    if (!m_filtering) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
    }
}

void X11Hotkeys::unregisterAll()
{
    for (const Grab& grab : std::as_const(m_grabs))
        for (const quint16 lock : kLockVariants)
            xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers | lock);
    // xcb buffers requests, so without the flush the keys could stay grabbed until something else
    // is sent.
    if (!m_grabs.isEmpty() && !xcb_connection_has_error(m_connection))
        xcb_flush(m_connection);
    m_grabs.clear();
    // The application object may already be gone when the destructor runs this.
    if (m_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    m_filtering = false;
}

bool X11Hotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by a client rather than made by the server; masking it leaves
    // the bare event type.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (press->event != m_root)
        return false;
    for (const Grab& grab : std::as_const(m_grabs))
        if (press->detail == grab.keycode && (press->state & kCompared) == grab.modifiers) {
            // After this event is through, so that the toolkit has seen its
            // time stamp and may raise a window for it.
            QTimer::singleShot(0, QCoreApplication::instance(), grab.onKeyDown);
            return false;
        }
    return false;
}

} // namespace tavrin::desktop
