#pragma once

// Alerts on the desktop's notification area while the app's window is not
// in front, with one action that snoozes the alert. The notification server
// is a port: the freedesktop one on the session bus, or none (no bus, no
// server), in which case toasts are skipped without a word.

#include "platform/base/async.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tavrin::desktop {

// A desktop notification server as the toasts use it.
class ToastChannel {
public:
    virtual ~ToastChannel();
    // True when notifications can be shown under this application name.
    virtual Task<bool> setUp(QString appName) = 0;
    // Shows one notification with one action; onClick runs for a click on
    // the notification itself, onAction for its action. Throws on failure.
    virtual Task<void> notify(QString title, QString body, QString actionText, std::function<void()> onClick,
                              std::function<void()> onAction) = 0;
};

// The freedesktop notification service (org.freedesktop.Notifications) on
// the session bus.
std::shared_ptr<ToastChannel> freedesktopToastChannel();

class DesktopToast {
public:
    // A null channel: no toasts.
    explicit DesktopToast(std::shared_ptr<ToastChannel> channel);

    // Sets the channel up unless it is ready; a failure leaves it unready
    // for a later call to try again. Never fails.
    Task<void> init();
    // A toast unless the window is in front; never fails.
    Task<void> show(QString title, QString body, std::function<void()> snooze);
    bool ready() const { return m_ready; }

    // The window whose state decides, and which a click on a toast brings forward.
    void setWindow(QWidget* window) { m_window = window; }
    bool windowInFront() const;

private:
    static void bringForward(QWidget* window);

    std::shared_ptr<ToastChannel> m_channel;
    QPointer<QWidget> m_window;
    bool m_ready = false;
};

} // namespace tavrin::desktop
