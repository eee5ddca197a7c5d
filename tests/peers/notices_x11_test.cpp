// Desktop toasts through a real session bus: a stand-in notification server
// that records Notify and sends the server's signals, then dunst itself,
// with the window minimised by the window manager. Run by the
// peers_x11_notice_checks script under dbus-run-session, Xvfb and openbox;
// skipped in the offscreen suite.
#include "support/wait.h"

#include "platform/base/random.h"
#include "platform/desktop/desktop_toast.h"
#include "platform/time/clock.h"
#include "platform/time/one_shot_timers.h"
#include "state/companion/companion_sfx.h"
#include "state/workspace/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace tavrin;

// Decodes as UTF-8, which the dashes and middle dots in the texts below need.
QString q(const char* s) { return QString::fromUtf8(s); }

// The bus name and the interface name are the same string, so emitAction uses this for the
// interface too.
const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";

// Its public slots are exported on the bus under the interface name given in the class info. Their
// names and argument types form the D-Bus signature, so the unnamed parameters of Notify have to
// stay even though nothing reads them.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString app, summary, body;
        QStringList actions;
    };

    explicit FakeNotificationServer(QDBusConnection bus) : m_bus(bus) {}

    // Sends the signal a real server sends when a button is pressed. The id is the one Notify
    // returned, and it must stay a uint because D-Bus treats signed and unsigned integers as
    // different types.
    void emitAction(uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(q(kPath), q(kService), q("ActionInvoked"));
        signal << id << action;
        m_bus.send(signal);
    }

    QList<Call> calls;

public slots:
    QStringList GetCapabilities() { return {q("body"), q("body-markup"), q("actions")}; }
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int)
    {
        calls.append({app, summary, body, actions});
        // Ids count up from 1, so the first toast is 1, the id the test passes to emitAction. The
        // protocol does not use 0 as an id.
        return uint(calls.size());
    }
    void CloseNotification(uint) {}

private:
    QDBusConnection m_bus;
};

// Blocks for up to ten seconds. A program that cannot start gives an empty string, which the
// callers see as a mismatch.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class NoticesX11 : public ::testing::Test {
protected:
    // The environment check comes first, so a run without the flag skips before it touches the bus
    // or shows a window. The window must really become active, because the first test starts from
    // that state.
    void SetUp() override
    {
        if (qEnvironmentVariable("TAVRIN_X11_NOTICES") != q("1"))
            GTEST_SKIP() << "runs under dbus-run-session, Xvfb and openbox as peers_x11_notice_checks";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus";
        ASSERT_FALSE(QStandardPaths::findExecutable(q("xdotool")).isEmpty()) << "xdotool is missing (scripts/setup)";
        window.setWindowTitle(q("Tavrin notices"));
        window.setGeometry(100, 100, 640, 480);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }, 10000)) << "the window never became active";
        toast->setWindow(&window);
    }

    // Waits until Qt has seen both changes. An announcement made while the window still counts as
    // active would bring no toast.
    void minimise()
    {
        run(q("xdotool"), {q("windowminimize"), QString::number(window.winId())});
        ASSERT_TRUE(test::waitUntil([&] { return window.isMinimized() && !window.isActiveWindow(); }, 10000));
    }
    // Asks the X server, as a check independent of what Qt believes; the answer is a decimal
    // window id.
    QString activeWindow() { return run(q("xdotool"), {q("getactivewindow")}); }

    QWidget window;
    // Declared before the service, which is constructed from the toast and the timers; members are
    // built in this order.
    std::shared_ptr<desktop::DesktopToast> toast =
        std::make_shared<desktop::DesktopToast>(desktop::freedesktopToastChannel());
    // Time passes only when a test calls fire, so the ten-minute snooze needs no waiting.
    std::shared_ptr<ManualOneShotTimers> timers = std::make_shared<ManualOneShotTimers>();
    std::shared_ptr<state::DesktopNotificationService> service =
        std::make_shared<state::DesktopNotificationService>(toast, timers, UuidSource::system());
};

TEST_F(NoticesX11, AToastOnlyWhileTheWindowIsAwayAndItsActionsWork)
{
    // A connection of its own makes the server a separate peer on the bus, apart from the shared
    // sessionBus().
    QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, q("fake-notifications"));
    FakeNotificationServer server(serverBus);
    // The object is registered before the name, so whoever sees the name appear finds an object
    // that answers. Claiming the name fails if another notification server already holds it.
    ASSERT_TRUE(serverBus.registerObject(q(kPath), &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService(q(kService)));

    test::await(toast->init());
    ASSERT_TRUE(toast->ready());
    test::await(service->announce(q("Seen in the app"), true, q("body")));
    // Gives a wrongly sent toast time to arrive; checking at once would prove nothing.
    test::drainEvents(300);
    EXPECT_TRUE(server.calls.isEmpty()) << "a toast while the window is active";

    minimise();
    test::await(service->announce(q("In 5 minutes \u2014 R&D <1>"), true, q("R&D <1> · 14:00 to 14:20")));
    ASSERT_TRUE(test::waitUntil([&] { return server.calls.size() == 1; }));
    // The wait above ends at the first call, so this leaves time for a duplicate to show up.
    test::drainEvents(200);
    ASSERT_EQ(server.calls.size(), 1);
    const auto call = server.calls.first();
    EXPECT_EQ(call.app, q("Tavrin"));
    EXPECT_EQ(call.summary, q("In 5 minutes \u2014 R&D <1>"));
    EXPECT_EQ(call.body, q("R&amp;D &lt;1&gt; · 14:00 to 14:20")); // the server reads markup
    // Actions travel as a flat list of key and label pairs: "default" with "Open", then "snooze"
    // with "Snooze 10 min". The protocol uses "default" for a click on the toast itself.
    EXPECT_EQ(call.actions, (QStringList{q("default"), q("Open"), q("snooze"), q("Snooze 10 min")}));

    // A click on the toast brings the window forward and keeps the card.
    server.emitAction(1, q("default"));
    ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow() && !window.isMinimized(); }, 10000));
    EXPECT_EQ(activeWindow(), QString::number(window.winId()));
    // The two cards are the one announced while the window was active and the one behind this
    // toast.
    EXPECT_EQ(service->alertList().size(), 2);

    // Its snooze action takes the card away for ten minutes.
    const models::AppAlert snoozed = service->alertList().last();
    // The alert was copied above because its card now leaves the list.
    server.emitAction(1, q("snooze"));
    ASSERT_TRUE(test::waitUntil([&] { return service->alertList().size() == 1; }));
    ASSERT_EQ(timers->pending().size(), 1);
    EXPECT_EQ(timers->pending()[0].delay, Duration::fromSeconds(600));
    ASSERT_TRUE(timers->fire(Duration::fromSeconds(600)));
    EXPECT_EQ(service->alertList().last().title, snoozed.title);
    // The card returns with the same title under a new key, so it is a new alert and the old key
    // no longer finds it.
    EXPECT_NE(service->alertList().last().key, snoozed.key);

    // Frees the name, which only one owner can hold at a time and which dunst needs in the next
    // test. The object is withdrawn before the local server is destroyed.
    serverBus.unregisterService(q(kService));
    serverBus.unregisterObject(q(kPath));
    QDBusConnection::disconnectFromBus(q("fake-notifications"));
}

TEST_F(NoticesX11, DunstShowsTheToast)
{
    if (QStandardPaths::findExecutable(q("dunst")).isEmpty() || QStandardPaths::findExecutable(q("dunstctl")).isEmpty())
        GTEST_SKIP() << "dunst is not installed (scripts/setup installs it)";
    QProcess dunst;
    dunst.start(q("dunst"), {});
    ASSERT_TRUE(dunst.waitForStarted());
    auto* bus = QDBusConnection::sessionBus().interface();
    // A started process may not own the name yet, so toast->init() waits until dunst has claimed
    // it.
    ASSERT_TRUE(test::waitUntil([&] { return bus->isServiceRegistered(q(kService)).value(); }, 10000));
    test::await(toast->init());
    ASSERT_TRUE(toast->ready());
    minimise();
    test::await(service->announce(q("Starting now \u2014 Dentist"), true, q("14:00 to 14:20")));
    ASSERT_TRUE(test::waitUntil([&] { return run(q("dunstctl"), {q("count"), q("displayed")}) == q("1"); }, 10000));
    dunst.terminate();
    dunst.waitForFinished(5000);
}

// Without a session bus the card still comes, and nothing is printed.
TEST(NoticesNoBus, CardsOnlyAndNothingPrinted)
{
    // A plain TEST, because the fixture above insists on a session bus and a window.
    if (qEnvironmentVariable("TAVRIN_X11_NOBUS") != q("1"))
        GTEST_SKIP() << "runs without a session bus as part of peers_x11_notice_checks";
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    // The alert's blip would say once that this machine has no audio output:
    // what is checked here is the toast channel alone.
    state::CompanionSfx quiet;
    quiet.setNotifyOn(false);
    state::CompanionSfx::setInstanceForTests(&quiet);
    // Capturing starts before the channel is created, so anything printed while it looks for the
    // bus counts too. The drain below catches late messages before the capture ends.
    testing::internal::CaptureStderr();
    auto toast = std::make_shared<desktop::DesktopToast>(desktop::freedesktopToastChannel());
    auto service = std::make_shared<state::DesktopNotificationService>(toast, std::make_shared<ManualOneShotTimers>());
    service->init();
    test::await(service->announce(q("Break time"), true, q("Nice work")));
    test::drainEvents(200);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(toast->ready());
    EXPECT_EQ(service->alertList().size(), 1);
    EXPECT_EQ(printed, "");
    // The instance is a local object, so the pointer to it must be cleared before it goes out of
    // scope.
    state::CompanionSfx::setInstanceForTests(nullptr);
}

} // namespace

#include "notices_x11_test.moc"
