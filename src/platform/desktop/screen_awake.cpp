/*
 * Takes and releases a screen saver hold over the session bus. The cookie that Inhibit returns is
 * the whole state: zero means no hold, and UnInhibit needs the same number to end it. The
 * destructor lets go of a hold still in place.
 */
#include "platform/desktop/screen_awake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace tavrin::desktop {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

bool serviceThere()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(kService).value();
}

} // namespace

ScreenAwake::ScreenAwake(QString reason) : m_reason(std::move(reason)) {}

ScreenAwake::~ScreenAwake() { hold(false); }

void ScreenAwake::hold(bool on)
{
    if (on == holding())
        return;
    if (!on) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
        call << m_cookie;
        // Nothing in the answer is needed, so this does not wait, not even in the destructor.
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
        m_cookie = 0;
        return;
    }
    if (!serviceThere())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
    call << QStringLiteral("Tavrin") << m_reason;
    // Blocks for at most 500 ms, because the cookie comes in the reply. On failure it stays zero,
    // and a later hold(true) tries again.
    const QDBusReply<quint32> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
    if (reply.isValid())
        m_cookie = reply.value();
}

} // namespace tavrin::desktop
