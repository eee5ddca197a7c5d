/*
 * Shows alerts through the notification service on the session bus and routes clicks on them back
 * to callbacks. DesktopToast decides whether a toast is due and swallows failures; the channel
 * behind it makes the D-Bus calls. init has to succeed before show does anything. Notify's reply
 * brings the server's id, under which the channel keeps both callbacks; ActionInvoked looks them
 * up by that id, and NotificationClosed drops them.
 */
#include "platform/desktop/desktop_toast.h"

#include <QCoroDBus>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <stdexcept>

namespace tavrin::desktop {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";

// Keeps the handlers of the notifications shown, by the server's id, and
// hears the server's signals about them.
class FreedesktopChannel final : public QObject, public ToastChannel {
    Q_OBJECT

public:
    Task<bool> setUp(QString appName) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            co_return false;
        // Doubles as a probe: an error reply means no usable server, and the caller may try again
        // later.
        QDBusMessage ask = QDBusMessage::createMethodCall(s(kService), s(kPath), s(kService), s("GetCapabilities"));
        QDBusPendingReply<QStringList> reply = co_await bus.asyncCall(ask);
        if (reply.isError())
            co_return false;
        m_markup = reply.value().contains(s("body-markup"));
        m_appName = appName;
        // Connected once, as a second setUp would otherwise connect the slots again and run
        // handlers twice per click.
        if (!m_listening) {
            // The slots are found by the text of their signatures, so their parameter types must
            // change together with these strings.
            m_listening = bus.connect(s(kService), s(kPath), s(kService), s("ActionInvoked"), this,
                                      SLOT(onActionInvoked(uint, QString)));
            bus.connect(s(kService), s(kPath), s(kService), s("NotificationClosed"), this,
                        SLOT(onClosed(uint, uint)));
        }
        co_return m_listening;
    }

    Task<void> notify(QString title, QString body, QString actionText, std::function<void()> onClick,
                      std::function<void()> onAction) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusMessage call = QDBusMessage::createMethodCall(s(kService), s(kPath), s(kService), s("Notify"));
        // A server that reads markup would take "<" and "&" in a title typed
        // by the user as tags.
        const QString text = m_markup ? body.toHtmlEscaped() : body;
        // Actions are pairs of key and label. "default" is the click on the notification itself,
        // "snooze" the button; onActionInvoked compares the same keys.
        const QStringList actions{s("default"), s("Open"), s("snooze"), actionText};
        // The explicit uint and int matter, since D-Bus checks argument types. Id 0 asks for a new
        // notification instead of replacing one, and -1 leaves the time on screen to the server.
        call << m_appName << uint(0) << QString() << title << text << actions << QVariantMap() << int(-1);
        // The channel may be destroyed while the reply is awaited; the pointer is then null and
        // the handlers are dropped.
        QPointer<FreedesktopChannel> self(this);
        QDBusPendingReply<uint> reply = co_await bus.asyncCall(call);
        if (reply.isError())
            throw std::runtime_error(reply.error().message().toStdString());
        if (self)
            self->m_shown.insert(reply.value(), Handlers{std::move(onClick), std::move(onAction)});
    }

private slots:
    void onActionInvoked(uint id, const QString& action)
    {
        // The signal can also arrive for another program's notification, whose id is not in the
        // table.
        const auto it = m_shown.constFind(id);
        if (it == m_shown.constEnd())
            return;
        // Copied, because a handler may let other events run, and onClosed could then remove the
        // entry in use.
        const Handlers h = *it;
        if (action == s("snooze")) {
            if (h.onAction)
                h.onAction();
        } else if (action == s("default")) {
            if (h.onClick)
                h.onClick();
        }
    }

    // The reason for closing makes no difference: the entry goes, and with it whatever the
    // callbacks captured.
    void onClosed(uint id, uint) { m_shown.remove(id); }

private:
    struct Handlers {
        std::function<void()> onClick;
        std::function<void()> onAction;
    };

    QString m_appName;
    bool m_markup = false;
    bool m_listening = false;
    QHash<uint, Handlers> m_shown;
};

} // namespace

ToastChannel::~ToastChannel() = default;

std::shared_ptr<ToastChannel> freedesktopToastChannel()
{
    return std::make_shared<FreedesktopChannel>();
}

DesktopToast::DesktopToast(std::shared_ptr<ToastChannel> channel) : m_channel(std::move(channel)) {}

Task<void> DesktopToast::init()
{
    // With a null channel m_ready stays false, so show returns early too.
    if (m_ready || !m_channel)
        co_return;
    const auto channel = m_channel;
    try {
        const bool ok = co_await channel->setUp(s("Tavrin"));
        m_ready = ok;
    } catch (...) {
        m_ready = false;
    }
}

bool DesktopToast::windowInFront() const
{
    const QWidget* w = m_window.data();
    // False also when no window was set or it has been deleted, in which case toasts are shown.
    return w && w->isActiveWindow() && !w->isMinimized() && w->isVisible();
}

void DesktopToast::bringForward(QWidget* w)
{
    if (!w)
        return;
    // show alone would leave a minimised window minimised.
    if (w->isMinimized())
        w->showNormal();
    else
        w->show();
    w->raise();
    w->activateWindow();
}

Task<void> DesktopToast::show(QString title, QString body, std::function<void()> snooze)
{
    if (!m_ready || windowInFront())
        co_return;
    // The local copy keeps the channel alive during the await, and no member is used from there
    // on, so this object may go in the meantime.
    const auto channel = m_channel;
    QPointer<QWidget> window = m_window;
    try {
        // The toast may outlive this object: the click finds the window itself.
        co_await channel->notify(std::move(title), std::move(body), s("Snooze 10 min"),
                                 [window] { bringForward(window.data()); },
                                 std::move(snooze));
    } catch (...) {
        // No toast; the in-app card is there all the same.
    }
}

} // namespace tavrin::desktop

#include "desktop_toast.moc"
