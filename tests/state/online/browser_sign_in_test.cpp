/*
 * Runs the browser sign-in against a real loopback listener, with curl in place of the browser.
 * run opens a port, has the caller build a page address from that port and a state, and passes the
 * address to the launcher; the fixture's launcher reads both values back and sends the prepared
 * visits one by one. A BrowserReturn then tells how the run ended: with a code, or with a failure
 * such as refused, timed out, cancelled or unreachable. Tests that need a silent browser install a
 * launcher that sends nothing.
 */
#include "platform/desktop/platform_profile.h"
#include "state/online/desktop_browser_sign_in.h"
#include "support/child_processes.h"
#include "support/wait.h"

#include <QCoroTimer>
#include <QProcess>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tavrin::state {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// curl plays the browser: each visit is (Host header or empty for the real
// one, path and query after the port). The page's state is filled in.
struct Visit {
    // The marks {port} and {state} are filled in when the visit is sent, because neither value is
    // known until run has called the launcher.
    QString host;
    QString pathAndQuery;
};

class BrowserSignInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto profile = desktop::PlatformProfile::linuxProfile();
        // The launcher only starts the first visit and returns. Waiting for curl here would block
        // the event loop that the listener needs for its answer.
        profile.setLauncher([this](const QString& program, const QStringList& args) {
            opened.append(program + u' ' + args.join(u' '));
            const QUrl page(args.value(0));
            const QUrlQuery query(page);
            const QString port = query.queryItemValue(q("port"));
            const QString state = query.queryItemValue(q("state"));
            // Each run starts its own list, so statuses line up with the visits of the latest run.
            statuses.clear();
            visitFrom(0, port, state);
            return true;
        });
        desktop::PlatformProfile::install(std::move(profile));
    }
    void TearDown() override { desktop::PlatformProfile::install(desktop::PlatformProfile::linuxProfile()); }

    // One visit after the other, as a browser's reloads would come; the event
    // loop keeps running so the listener can answer.
    void visitFrom(std::size_t i, QString port, QString state)
    {
        if (i >= visits.size())
            return;
        const Visit& v = visits[i];
        auto* curl = children.make();
        QString path = v.pathAndQuery;
        path.replace(q("{state}"), state);
        // The body is thrown away and only the status is printed; curl prints 000 when it gets no
        // HTTP answer.
        QStringList curlArgs{q("-s"), q("-o"), q("/dev/null"), q("-w"), q("%{http_code}")};
        if (!v.host.isEmpty())
            curlArgs << q("-H") << q("Host: ") + QString(v.host).replace(q("{port}"), port);
        curlArgs << q("http://127.0.0.1:") + port + path;
        // The next visit starts only when this one has finished, which keeps statuses in the order
        // of visits. The process is deleted later because its own signal is still being handled.
        QObject::connect(curl, &QProcess::finished, curl, [this, curl, i, port, state] {
            statuses.append(QString::fromUtf8(curl->readAllStandardOutput()));
            curl->deleteLater();
            visitFrom(i + 1, port, state);
        });
        curl->start(q("curl"), curlArgs);
    }

    BrowserReturn runWith(DesktopBrowserSignIn& signIn, std::vector<Visit> v)
    {
        // The visits must be in place before run, which calls the launcher that sends them.
        visits = std::move(v);
        return test::await(signIn.run([](quint16 port, const QString& state) {
            return QStringLiteral("https://site.test/desktop-login/?port=%1&state=%2").arg(port).arg(state);
        }));
    }

    std::vector<Visit> visits;
    test::ChildProcesses children;
    QStringList opened;
    QStringList statuses;
};

TEST_F(BrowserSignInTest, OnlyAReturnToTheListenerItselfCounts)
{
    DesktopBrowserSignIn signIn(3000);
    // A wrong host, a wrong path, an icon request and a wrong state each get 404 and leave the run
    // waiting. The fifth visit is right in all points, gets 200 and ends it.
    const BrowserReturn back = runWith(signIn, {
        {q("localhost:{port}"), q("/?code=abc&state={state}")},
        {{}, q("/cb?code=abc&state={state}")},
        {{}, q("/favicon.ico")},
        {{}, q("/?code=abc&state=0000")},
        {{}, q("/?code=the-code&state={state}")},
        {{}, q("/?code=later&state={state}")}, // the run is over: nothing listens

    });
    EXPECT_EQ(back, BrowserReturn{q("the-code")});
    // run returns on the fifth visit, while the sixth has still to be made, so the statuses need a
    // wait of their own.
    ASSERT_TRUE(test::waitUntil([&] { return statuses.size() == 6; }));
    EXPECT_EQ(statuses, (QStringList{q("404"), q("404"), q("404"), q("404"), q("200"), q("000")}));
    EXPECT_TRUE(opened.value(0).startsWith(q("xdg-open https://site.test/desktop-login/?port=")));
    EXPECT_EQ(signIn.listeningPort(), 0);
}

TEST_F(BrowserSignInTest, ErrorsAndOverlongCodesAreRefused)
{
    DesktopBrowserSignIn signIn(3000);
    // An error that carries the right state ends the run at once, and the listener does not go on
    // waiting for a code.
    EXPECT_EQ(runWith(signIn, {{{}, q("/?error=nope&state={state}")}}), BrowserReturn{BrowserSignInFailure::refused});
    // The limit is inclusive: 512 characters are accepted, and the one more added below is
    // refused.
    const QString longest(512, u'c');
    EXPECT_EQ(runWith(signIn, {{{}, q("/?code=") + longest + q("&state={state}")}}), BrowserReturn{longest});
    EXPECT_EQ(runWith(signIn, {{{}, q("/?code=") + longest + q("c&state={state}")}}),
              BrowserReturn{BrowserSignInFailure::refused});
    EXPECT_TRUE(DesktopBrowserSignIn::closingPage(false).contains("That did not finish."));
    EXPECT_TRUE(DesktopBrowserSignIn::closingPage(true).contains("<title>Tavrin</title>"));
}

TEST_F(BrowserSignInTest, TheTimeOutEndsTheRunAndClosesThePort)
{
    DesktopBrowserSignIn signIn(300);
    quint16 port = 0;
    visits.clear();
    auto profile = desktop::PlatformProfile::linuxProfile();
    // The launcher reports success but visits nothing, so only the time limit can end the run. It
    // keeps the port for the check afterwards.
    profile.setLauncher([&](const QString&, const QStringList& args) {
        port = quint16(QUrlQuery(QUrl(args.value(0))).queryItemValue(q("port")).toInt());
        return true;
    });
    desktop::PlatformProfile::install(std::move(profile));
    const BrowserReturn back = test::await(signIn.run([](quint16 p, const QString&) { return QStringLiteral("https://site.test/?port=%1").arg(p); }));
    EXPECT_EQ(back, BrowserReturn{BrowserSignInFailure::timedOut});
    ASSERT_NE(port, 0);
    QProcess curl;
    curl.start(q("curl"), {q("-s"), q("-o"), q("/dev/null"), q("-w"), q("%{http_code}"),
                           QStringLiteral("http://127.0.0.1:%1/").arg(port)});
    // This blocks the event loop, which does no harm because nothing in this process is expected
    // to answer.
    curl.waitForFinished(5000);
    EXPECT_EQ(curl.readAllStandardOutput(), "000");
}

TEST_F(BrowserSignInTest, ANewRunCancelsTheWaitingOne)
{
    DesktopBrowserSignIn signIn(5000);
    std::optional<BrowserReturn> first;
    auto profile = desktop::PlatformProfile::linuxProfile();
    profile.setLauncher([](const QString&, const QStringList&) { return true; });
    desktop::PlatformProfile::install(std::move(profile));
    auto waiting = [&]() -> Task<void> { first = co_await signIn.run([](quint16, const QString&) { return q("x"); }); };
    auto task = waiting();
    // The second run may start only once the first is listening, or there would be no waiting run
    // to cancel.
    ASSERT_TRUE(test::waitUntil([&] { return signIn.listeningPort() != 0; }));
    auto second = [&]() -> Task<void> { co_await signIn.run([](quint16, const QString&) { return q("x"); }); };
    auto task2 = second();
    ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, BrowserReturn{BrowserSignInFailure::cancelled});
    // The second run is still waiting and refers to locals of this test, so it is cancelled and
    // given time to finish before they go.
    signIn.cancel();
    test::drainEvents(50);
}

TEST_F(BrowserSignInTest, AServiceThatDoesNotAnswerEndsTheRunBeforeTheBrowserOpens)
{
    DesktopBrowserSignIn signIn(60'000);
    auto page = [](quint16, const QString&) { return q("https://site.test/desktop-login/"); };
    // Refused at once: no browser, no wait.
    const BrowserReturn refused = test::await(
        signIn.run(page, []() -> Task<bool> { co_return false; }), 5000);
    EXPECT_EQ(refused, BrowserReturn{BrowserSignInFailure::unreachable});
    EXPECT_TRUE(opened.isEmpty()) << opened.join(u',').toStdString();
    EXPECT_EQ(signIn.listeningPort(), 0);

    // A check that has not answered yet: Cancel ends the run at once, and
    // its late answer opens nothing.
    bool answered = false;
    auto slowly = [&answered]() -> Task<bool> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(600));
        answered = true;
        co_return true;
    };
    std::optional<BrowserReturn> back;
    auto waiting = [&]() -> Task<void> { back = co_await signIn.run(page, slowly); };
    auto task = waiting();
    // The port is open before the check has answered, so this moment lies inside the wait for the
    // service.
    ASSERT_TRUE(test::waitUntil([&] { return signIn.listeningPort() != 0; }));
    signIn.cancel();
    // The limit of 200 is well below the 600 that the check sleeps, so a cancel that waited for
    // the answer would fail here.
    ASSERT_TRUE(test::waitUntil([&] { return back.has_value(); }, 200));
    EXPECT_EQ(*back, BrowserReturn{BrowserSignInFailure::cancelled});
    // The late answer has to arrive, and the events after it have to run, before an empty list
    // proves that no browser was opened.
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    test::drainEvents(50);
    EXPECT_TRUE(opened.isEmpty());

    // An answer opens the browser and the wait begins.
    visits = {{{}, q("/?code=ok&state={state}")}};
    auto real = [](quint16 port, const QString& state) {
        return QStringLiteral("https://site.test/desktop-login/?port=%1&state=%2").arg(port).arg(state);
    };
    EXPECT_EQ(test::await(signIn.run(real, []() -> Task<bool> { co_return true; })), BrowserReturn{q("ok")});
    // The list covers the whole test, so one entry also confirms that the two earlier runs opened
    // nothing.
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
} // namespace tavrin::state
