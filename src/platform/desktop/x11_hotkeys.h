#pragma once

#include "platform/desktop/global_hotkey.h"

#include <QAbstractNativeEventFilter>
#include <QList>

#include <memory>

struct xcb_connection_t;

namespace tavrin::desktop {

class X11Hotkeys final : public GlobalHotkeys, private QAbstractNativeEventFilter {
public:
    // The display connection and its root window; both must be live.
    X11Hotkeys(xcb_connection_t* connection, quint32 root);
    ~X11Hotkeys() override;

    void registerHotkey(const Hotkey& key, std::function<void()> onKeyDown) override;
    void unregisterAll() override;

    // The app's X11 connection and root window, when it runs on one.
    static std::unique_ptr<X11Hotkeys> forApplication(QString* whyNot);

private:
    struct Grab {
        quint8 keycode = 0;
        quint16 modifiers = 0;
        std::function<void()> onKeyDown;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    quint8 keycodeFor(quint32 keysym) const;

    xcb_connection_t* m_connection;
    quint32 m_root;
    QList<Grab> m_grabs;
    bool m_filtering = false;
};

} // namespace tavrin::desktop
