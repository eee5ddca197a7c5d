// The join form on the real shared-account gateway against the fake account
// service on loopback: codes sent and checked, the resend wait, the browser
// step, and a whole sign-in through the gate into the settings row.
#include "models/companion/companion_secrets.h"
#include "platform/desktop/platform_profile.h"
#include "platform/net/http_client.h"
#include "state/online/account_providers.h"
#include "state/online/shared_account_gateway.h"
#include "support/fake_http_server.h"
#include "support/mirror_protector.h"
#include "widgets/account/join_form.h"
#include "widgets/account/sign_in_gate.h"
#include "widgets/app_scope_fixture.h"
#include "widgets/settings/account_card.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets::account {
namespace {

using test::FakeAccountService;

QString q(const char* s) { return QString::fromUtf8(s); }

// Puts the form on a real gateway that talks to a fake service. Several settings used here belong
// to the whole process (the local folder, the secret protector and the platform profile), so
// whatever is installed for a test has to be put back in TearDown.
class JoinFormTest : public test::AppScopeTest {
protected:
    // Does more than list overrides: it also creates the gateway, so it must have run before
    // makeForm() hands that gateway to a form.
    std::vector<Override> moreOverrides() override
    {
        // Local files go to a temporary folder, so a test neither reads nor changes those of the
        // user running it.
        desktop::LocalFiles::setFolder(files.path());
        // install() returns the protector that was in place, which TearDown needs in order to
        // restore it.
        previousProtector = models::CompanionSecrets::install(std::make_shared<test::MirrorProtector>());
        gateway = std::make_shared<state::SharedAccountGateway>(
            std::make_shared<net::QtHttpClient>(),
            state::SharedAccountGateway::Settings{service.base(), service.project(), q("https://site.test")}, 2000);
        // The provider is given the gateway by its base type, while the fixture keeps the concrete
        // pointer for calls such as browser() and noteReturnFailure().
        return {state::authGatewayProvider.overrideWithValue(std::shared_ptr<state::AuthGateway>(gateway))};
    }
    void SetUp() override
    {
        AppScopeTest::SetUp();
        // The recording launcher is in place before a test body runs, so no real browser is
        // started.
        browserWorks(true);
        host->show();
    }
    void TearDown() override
    {
        // The app scope goes first, while the folder and the protector it may still use are in
        // place. Only then are the process-wide settings put back.
        AppScopeTest::TearDown();
        desktop::PlatformProfile::install(desktop::PlatformProfile::linuxProfile());
        models::CompanionSecrets::install(previousProtector);
        desktop::LocalFiles::setFolder(std::nullopt);
    }
    void browserWorks(bool works)
    {
        auto profile = desktop::PlatformProfile::linuxProfile();
        // The launcher captures the fixture, so the profile must be replaced before the fixture is
        // destroyed; TearDown does that.
        profile.setLauncher([this, works](const QString&, const QStringList& args) {
            // Recorded before the outcome is returned, so a failed start counts as well. The
            // value() call gives an empty string when there are no arguments.
            opened.append(args.value(0));
            return works;
        });
        desktop::PlatformProfile::install(std::move(profile));
    }
    JoinForm* makeForm()
    {
        auto* form = new JoinForm(
            gateway, [] { return FormHeader{q("Join Tavrin"), true, {}}; },
            [this]() -> Task<void> {
                // Admission is only counted. Nothing closes the form afterwards, so a test can
                // look at the state it is left in.
                ++admitted;
                co_return;
            },
            host);
        form->setGeometry(0, 0, 360, 600);
        form->show();
        form->rebuildNow();
        return form;
    }
    // The address typed and "Join" pressed, answered by the service.
    void join(JoinForm* form, const char* email = "ann@example.org")
    {
        form->emailField()->setText(q(email));
        // A fatal check in a helper leaves only the helper; the test that called join() goes on.
        ASSERT_TRUE(form->tap(q("Join")));
        // The form stops being busy after a refusal too, so callers still have to check the step
        // and the error.
        ASSERT_TRUE(test::waitUntil([&] { return !form->busy(); }));
    }
    static bool enabled(JoinForm* form, const QString& key) { return form->enabled(key); }

    QTemporaryDir files;
    std::shared_ptr<const models::SecretProtector> previousProtector;
    FakeAccountService service;
    std::shared_ptr<state::SharedAccountGateway> gateway;
    QStringList opened;
    int admitted = 0;
};

TEST_F(JoinFormTest, ASentCodeOpensTheCodeStepAndTheResendWaitsSixtySeconds)
{
    service.on("POST", "/auth/email/start", {{200, "{}"}});
    JoinForm* form = makeForm();
    EXPECT_EQ(form->step(), JoinForm::Step::first);
    EXPECT_EQ(form->texts().mid(0, 3), (QStringList{q("Join Tavrin"), q("Continue with Google"), q("or")}));
    // The form must not take the keyboard into the email field when it opens.
    EXPECT_NE(form->window()->focusWidget(), form->emailField());

    form->emailField()->setText(q("ann@"));
    ASSERT_TRUE(form->tap(q("Join")));
    EXPECT_EQ(form->error(), q("That doesn't look like an email address."));
    // An address without a domain is caught in the form itself, so the service isn't asked at all.
    EXPECT_EQ(service.calls("/auth/email/start"), 0);

    // The spaces are trimmed for sending and for the message below, but the field keeps them, as
    // the last part of this test shows.
    join(form, " ann@example.org ");
    EXPECT_EQ(service.calls("/auth/email/start"), 1);
    EXPECT_EQ(form->step(), JoinForm::Step::code);
    EXPECT_FALSE(form->error());
    EXPECT_TRUE(form->showsText(q("Enter the six-digit code we sent to ann@example.org. Not there? Check your spam folder.")));
    EXPECT_EQ(form->window()->focusWidget(), form->codeField());
    EXPECT_TRUE(form->showsText(q("Send again in 60")));
    EXPECT_FALSE(enabled(form, q("Send again in 60")));
    EXPECT_FALSE(enabled(form, q("Continue")));
    EXPECT_TRUE(form->waitTimer().isActive());
    // One tick a second, so 60 ticks make up the wait.
    EXPECT_EQ(form->waitTimer().interval(), 1000);
    // Ticks are called by hand to avoid waiting a minute. No events are handled in this loop, so
    // the real timer can't add one of its own: 60 - 59 leaves 1.
    for (int i = 0; i < 59; ++i)
        form->waitTick();
    EXPECT_TRUE(form->showsText(q("Send again in 1")));
    EXPECT_FALSE(enabled(form, q("Send again in 1")));
    form->waitTick();
    EXPECT_TRUE(enabled(form, q("Send again")));
    // The timer stops at zero instead of running on behind a button that is already enabled.
    EXPECT_FALSE(form->waitTimer().isActive());

    // A failed resend keeps the step and the button.
    service.on("POST", "/auth/email/start", {{503, FakeAccountService::error("email_busy")}});
    ASSERT_TRUE(form->tap(q("Send again")));
    ASSERT_TRUE(test::waitUntil([&] { return !form->busy(); }));
    EXPECT_EQ(form->step(), JoinForm::Step::code);
    EXPECT_EQ(form->error(), q("We can't email you a code right now. Use Google, or try again later."));
    // A failed resend starts no new wait, so the user can try again right away.
    EXPECT_TRUE(enabled(form, q("Send again")));

    // Another address: the first step with the old one still typed.
    ASSERT_TRUE(form->tap(q("Use another email")));
    EXPECT_EQ(form->step(), JoinForm::Step::first);
    EXPECT_EQ(form->emailField()->text(), q(" ann@example.org "));
    EXPECT_FALSE(form->error());
}

// The service refuses because a code is already on its way, so the form goes on to the code step
// and starts the full wait, as after a success, but also shows the reason.
TEST_F(JoinFormTest, ACodeJustSentStillOpensTheCodeStepWithItsLine)
{
    service.on("POST", "/auth/email/start", {{429, FakeAccountService::error("just_sent")}});
    JoinForm* form = makeForm();
    join(form);
    EXPECT_EQ(form->step(), JoinForm::Step::code);
    EXPECT_EQ(form->waitSeconds(), 60);
    EXPECT_EQ(form->error(), q("A code was just sent. Check your inbox and spam, or wait a minute."));
    EXPECT_TRUE(form->showsText(q("A code was just sent. Check your inbox and spam, or wait a minute.")));
}

TEST_F(JoinFormTest, TheCodeFieldTakesSixDigitsAndSubmitsOnce)
{
    service.on("POST", "/auth/email/start", {{200, "{}"}});
    // The reply is held for 100 milliseconds, so the check is still running when the digit after
    // the sixth is typed.
    service.on("POST", "/auth/email/verify", {{400, FakeAccountService::error("bad_code"), 100}});
    JoinForm* form = makeForm();
    join(form);
    form->codeField()->setFocus();
    // The letters are dropped and the seventh digit is ignored, leaving 123456. The sixth digit
    // submits by itself; no button is pressed.
    QTest::keyClicks(form->codeField(), q("12a34b567"));
    EXPECT_EQ(form->codeField()->text(), q("123456"));
    // Waiting for the call as well as for the idle state matters: the form could be seen as idle
    // before the request has gone out.
    ASSERT_TRUE(test::waitUntil([&] { return service.calls("/auth/email/verify") >= 1 && !form->busy(); }));
    EXPECT_EQ(service.calls("/auth/email/verify"), 1);
    const QByteArray body = service.requests().last().body;
    EXPECT_TRUE(body.contains("\"123456\"")) << body.constData();
    EXPECT_EQ(form->error(), q("That code isn't right. Check it and try again."));
    // A wrong code is cleared and the field keeps the focus, so the next one can be typed straight
    // away.
    EXPECT_TRUE(form->codeField()->text().isEmpty());
    EXPECT_EQ(form->window()->focusWidget(), form->codeField());
    EXPECT_EQ(admitted, 0);

    // A pasted code goes at once; a good one hands over to the gate.
    service.on("POST", "/auth/email/verify", {{200, FakeAccountService::session("u1", "ann@example.org", "Ann", "a1", "r1")}});
    QGuiApplication::clipboard()->setText(q("654321"));
    form->codeField()->paste();
    ASSERT_TRUE(test::waitUntil([&] { return admitted == 1; }));
    EXPECT_EQ(service.calls("/auth/email/verify"), 2);
    // After success the form stays busy, which keeps its controls from starting a second sign-in
    // while the admission goes on.
    EXPECT_TRUE(form->busy());
}

// A browser that won't start and a cancel both lead back to the first step, but only the first
// leaves an error line.
TEST_F(JoinFormTest, TheBrowserStepEndsWithTwoTextsOrQuietly)
{
    JoinForm* form = makeForm();
    // No browser starts: the step may end before the tap returns.
    browserWorks(false);
    ASSERT_TRUE(form->tap(q("Continue with Google")));
    ASSERT_TRUE(test::waitUntil([&] { return !form->busy(); }));
    EXPECT_EQ(form->step(), JoinForm::Step::first);
    EXPECT_EQ(form->error(), q("Couldn't reach your browser or the sign-in service. Try again."));

    browserWorks(true);
    ASSERT_TRUE(form->tap(q("Continue with Google")));
    EXPECT_EQ(form->step(), JoinForm::Step::browser);
    // A port other than zero means the gateway is listening on this machine for the browser to
    // come back.
    ASSERT_TRUE(test::waitUntil([&] { return gateway->browser().listeningPort() != 0; }));
    EXPECT_TRUE(form->showsText(q("Finish signing in in your browser, then come back here.")));
    // The browser opens once the service has answered.
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 2; }));
    EXPECT_FALSE(form->error());
    EXPECT_FALSE(form->emailField()->isVisible());
    // Open it again and Cancel stay pressable while busy.
    ASSERT_TRUE(form->tap(q("Open it again")));
    // No wait is needed here: the address is already known, so the launcher is called within the
    // tap.
    EXPECT_EQ(opened.size(), 3);
    ASSERT_TRUE(form->tap(q("Cancel")));
    ASSERT_TRUE(test::waitUntil([&] { return !form->busy(); }));
    EXPECT_EQ(form->step(), JoinForm::Step::first);
    EXPECT_FALSE(form->error());
    EXPECT_EQ(admitted, 0);
}

TEST_F(JoinFormTest, AHugeAddressAndACutReplyGiveAnErrorLineAndStoreNothing)
{
    service.on("POST", "/auth/email/start", {{400, FakeAccountService::error("bad_email")}});
    JoinForm* form = makeForm();
    // 9990 letters and the ten characters of "@example.o" make 10000. The form's own check lets
    // that through, so the refusal comes from the service. The text behind qPrintable lives until
    // the whole call has returned.
    join(form, qPrintable(QString(9990, QLatin1Char('a')) + q("@example.o")));
    EXPECT_EQ(service.calls("/auth/email/start"), 1);
    EXPECT_EQ(form->step(), JoinForm::Step::first);
    EXPECT_EQ(form->error(), q("That doesn't look like an email address."));

    service.on("POST", "/auth/email/start", {{200, "{}"}});
    const QByteArray whole = FakeAccountService::session("u1", "ann@example.org", "Ann", "a1", "r1");
    test::FakeReply cut{200, whole};
    // Half of a valid session: the status still says 200, so the form must not take the status
    // alone for success.
    cut.truncateTo = int(whole.size() / 2);
    service.on("POST", "/auth/email/verify", {cut});
    join(form);
    QTest::keyClicks(form->codeField(), q("123456"));
    ASSERT_TRUE(test::waitUntil([&] { return service.calls("/auth/email/verify") == 1 && !form->busy(); }));
    // Fatal, because the next line reads through the optional.
    ASSERT_TRUE(form->error());
    EXPECT_TRUE(form->showsText(*form->error()));
    EXPECT_EQ(form->step(), JoinForm::Step::code);
    EXPECT_EQ(admitted, 0);
    // A reply that can't be read in full must leave neither a session in the gateway nor an
    // account in the settings.
    EXPECT_FALSE(gateway->current().isSignedIn());
    EXPECT_FALSE(c().read(state::accountProvider));
}

TEST_F(JoinFormTest, AHeldReturnFailureIsSaidOnceAndCleared)
{
    // The failure is noted before a form exists, so the gateway has to hold it until one is built.
    gateway->noteReturnFailure();
    JoinForm* form = makeForm();
    EXPECT_EQ(form->error(), q("Google sign-in didn't finish. Try again."));
    EXPECT_FALSE(gateway->hasReturnFailure());
    // The first form has used up the held failure, so a second one starts without an error.
    JoinForm* next = makeForm();
    EXPECT_FALSE(next->error());
}

// Follows one sign-in through all its layers: gateway, gate, stored account, login requirement and
// finally the account card.
TEST_F(JoinFormTest, ACorrectCodeThroughTheGateStoresTheAccountAndClosesIt)
{
    service.on("POST", "/auth/email/start", {{200, "{}"}});
    // The session has no name, so the card at the end has to show the address instead.
    service.on("POST", "/auth/email/verify",
               {{200, FakeAccountService::session("u1", "ann@example.org", nullptr, "a1", "r1")}});
    auto* gateHost = new SignInGateHost(host);
    gateHost->setGeometry(host->rect());
    // The requirement has to settle at guest first; a sign-in asked for earlier could be
    // overwritten while the start-up state is still being worked out.
    ASSERT_TRUE(test::waitUntil(
        [&] { return c().read(state::loginRequirementProvider) == state::LoginRequirement::guest; }));
    state::requestSignIn(c());
    // The gate and its form appear some time after the request, so both pointers are tested before
    // the form is used.
    ASSERT_TRUE(test::waitUntil([&] { return gateHost->gate() && gateHost->gate()->joinForm(); }));
    // The form belongs to the gate and must not be touched once the gate has closed.
    JoinForm* form = gateHost->gate()->joinForm();
    EXPECT_EQ(form->texts().value(0), q("Join Tavrin"));
    join(form);
    QTest::keyClicks(form->codeField(), q("123456"));
    // The stored account is waited for before the requirement and the closing gate, so a failure
    // shows which stage was not reached.
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::accountProvider).has_value(); }));
    EXPECT_EQ(c().read(state::accountProvider)->email, q("ann@example.org"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return c().read(state::loginRequirementProvider) == state::LoginRequirement::satisfied; }));
    ASSERT_TRUE(test::waitUntil([&] { return !gateHost->gate(); }));

    // The card then shows the address, signed in with the session here.
    auto* card = new settings::AccountCard(host);
    card->setGeometry(0, 0, 500, 400);
    card->show();
    card->rebuildNow();
    EXPECT_EQ(card->texts().mid(0, 2), (QStringList{q("ann@example.org"), q("signed in on this device")}));
    EXPECT_TRUE(card->hit(q("Change name")));
    EXPECT_FALSE(card->hit(q("Change password")));
}

} // namespace
} // namespace tavrin::widgets::account
