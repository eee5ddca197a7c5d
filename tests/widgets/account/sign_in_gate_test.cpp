// The sign-in gate over a real settings row: its host following the
// requirement, the e-mail-and-password form against a scripted gateway,
// and the browser button's mark.
#include "state/online/account_providers.h"
#include "state/settings/companion_settings_provider.h"
#include "support/available_auth.h"
#include "widgets/account/google_mark.h"
#include "widgets/account/sign_in_gate.h"
#include "widgets/app_scope_fixture.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <QCoroTimer>

#include <gtest/gtest.h>

namespace tavrin::widgets::account {
namespace {

using state::AuthFailure;
using state::AuthResult;
using state::LoginRequirement;

// Runs the sign-in gate in a window whose auth gateway is a scripted object, then checks what the
// user sees, what the gateway was asked and what the providers hold. A test sets the scripted
// answers, calls open() to raise the request and wait for the gate, and uses attempt() to type and
// press the button. The gateway records each sign-up or sign-in before it answers, and the gate's
// reaction arrives through the event loop, so results are mostly waited for. One further test runs
// the host without the fixture, and the last checks the painted mark pixel by pixel.
QString q(const char* s) { return QString::fromUtf8(s); }

const models::Account kAnn{q("u1"), q("ann@example.org"), std::nullopt, std::nullopt};

// Answers each call from its script; a held call waits until released.
class ScriptedAuth final : public test::AvailableAuth {
public:
    // Follows `session`, which take() fills, so a scripted success also changes what the gateway
    // reports as its current state.
    AuthState current() const override { return session ? AuthState::signedIn(*session) : AuthState::signedOut(); }
    Task<AuthResult> signUp(QString email, QString password) override
    {
        // Counted and recorded before the hold loop, so a test can see that a call has arrived
        // while its answer is still held back.
        ++signUps;
        passwords.append(password);
        emails.append(email);
        while (hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        // The answer is read after the hold ends, so the script in force at release is the one
        // that counts.
        co_return take(signUpAnswer);
    }
    Task<AuthResult> signIn(QString, QString password) override
    {
        ++signIns;
        // Goes into the same list as the sign-up passwords. When a sign-up is followed by a
        // sign-in, the list holds both, in call order.
        passwords.append(password);
        co_return take(signInAnswer);
    }
    Task<std::optional<AuthFailure>> sendVerificationEmail() override
    {
        ++verificationMails;
        // An empty optional means no failure: the mail counts as sent.
        co_return std::nullopt;
    }
    Task<bool> refreshEmailVerified() override
    {
        ++refreshes;
        co_return verified;
    }
    bool emailVerified() const override { return verified; }
    Task<std::optional<AuthFailure>> sendPasswordReset(QString email) override
    {
        resets.append(email);
        co_return resetAnswer;
    }

    // Offline is the default for both calls, so a test that scripts nothing gets a failed request
    // and no session.
    AuthResult signUpAnswer{AuthFailure::offline};
    AuthResult signInAnswer{AuthFailure::offline};
    // Empty means the reset request succeeds.
    std::optional<AuthFailure> resetAnswer;
    std::optional<models::Account> session;
    bool verified = false;
    bool hold = false;
    int signUps = 0, signIns = 0, verificationMails = 0, refreshes = 0;
    QStringList passwords, emails, resets;

private:
    AuthResult take(const AuthResult& answer)
    {
        // A failure carries no account and leaves an earlier session as it was.
        if (answer.account())
            session = *answer.account();
        return answer;
    }
};

class SignInGateTest : public test::AppScopeTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        // Called from AppScopeTest::SetUp() while the scope is being built, so `auth` must exist
        // by then; its member initializer sees to that. The test and the container share the one
        // object, which lets a test change the script while the gate is open.
        return {state::authGatewayProvider.overrideWithValue(std::shared_ptr<state::AuthGateway>(auth))};
    }
    void SetUp() override
    {
        // Must come first, as it creates `host` and the provider scope that the lines below use.
        AppScopeTest::SetUp();
        gateHost = new SignInGateHost(host);
        gateHost->setGeometry(host->rect());
        host->show();
        // The requirement is unknown until the settings are loaded. Waiting for guest gives each
        // test the same start: settings known, nobody signed in, no gate asked for.
        ASSERT_TRUE(test::waitUntil([&] { return requirement() == LoginRequirement::guest; }));
    }
    LoginRequirement requirement() { return c().read(state::loginRequirementProvider); }
    SignInGate* open()
    {
        state::requestSignIn(c());
        // The wait's result is dropped: if no gate appears in time, open() returns null, which is
        // why callers assert on the pointer.
        test::waitUntil([&] { return gateHost->gate() != nullptr; });
        return gateHost->gate();
    }
    // Types the address and password and runs "Continue with email".
    void attempt(SignInGate* gate, const char* email, const char* password)
    {
        gate->emailField()->setText(q(email));
        gate->passwordField()->setText(q(password));
        // A failed assertion here leaves this helper but not the calling test, which goes on to
        // its next line.
        ASSERT_TRUE(gate->card()->tap(q("Continue with email")));
    }
    // Asks the window which child holds its focus instead of calling hasFocus(), which would also
    // need the window to be the active one.
    bool focused(SignInGate* gate, QWidget* field) { return gate->window()->focusWidget() == field; }
    std::optional<models::Account> stored() { return c().read(state::accountProvider); }

    std::shared_ptr<ScriptedAuth> auth = std::make_shared<ScriptedAuth>();
    SignInGateHost* gateHost = nullptr;
};

TEST(SignInGateHostAlone, CoversTheScreenWithTheBackgroundUntilTheRequirementIsKnown)
{
    QWidget window;
    window.resize(800, 600);
    // Pins the loaded flag to false, so the requirement cannot move on from unknown while the test
    // looks. The window owns both scope and host.
    auto* scope = new ProviderScope(
        {state::companionSettingsLoadedProvider.overrideWithValue(false),
         state::authGatewayProvider.overrideWithValue(std::shared_ptr<state::AuthGateway>(std::make_shared<test::AvailableAuth>()))},
        &window);
    auto* gateHost = new SignInGateHost(&window);
    gateHost->setGeometry(window.rect());
    window.show();
    gateHost->rebuildNow();
    EXPECT_EQ(scope->container().read(state::loginRequirementProvider), LoginRequirement::unknown);
    EXPECT_TRUE(gateHost->isVisible());
    EXPECT_TRUE(gateHost->coversWithBackground());
    EXPECT_EQ(gateHost->gate(), nullptr);
    const QImage shot = gateHost->grab().toImage();
    // The centre of the 800 x 600 window. The pixel value includes alpha, so a see-through cover
    // would fail as well.
    EXPECT_EQ(shot.pixel(400, 300), theme::TavrixColors::dark().background);
}

TEST_F(SignInGateTest, TheHostShowsTheGateOnlyWhileSignInIsAskedFor)
{
    EXPECT_FALSE(gateHost->isVisible());
    SignInGate* gate = open();
    ASSERT_TRUE(gate);
    EXPECT_TRUE(gateHost->isVisible());
    EXPECT_FALSE(gateHost->coversWithBackground());
    EXPECT_EQ(gate->card()->texts().mid(0, 2),
              (QStringList{q("Sign in to Tavrin"),
                           q("With an account your tasks are kept on every device. Pictures and files stay on this one.")}));
    EXPECT_TRUE(focused(gate, gate->emailField()));
    // Google sign-in is not set up in this build.
    EXPECT_FALSE(gate->card()->showsText(q("Continue with Google")));
    EXPECT_LE(gate->cardRect().width(), SignInGate::kMaxCardWidth);
    // The eye shows the password and says what it will do next.
    EXPECT_EQ(gate->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(gate->eyeAction()->toolTip(), q("Show password"));
    gate->eyeAction()->trigger();
    EXPECT_EQ(gate->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(gate->eyeAction()->toolTip(), q("Hide password"));

    // A tap on the scrim closes it: the requirement goes back to guest.
    QTest::mouseClick(gate, Qt::LeftButton, {}, QPoint(5, 5));
    // The requirement has already changed when the click returns, but the gate's removal is waited
    // for below, through a pointer that clears itself on deletion.
    EXPECT_EQ(requirement(), LoginRequirement::guest);
    QPointer<SignInGate> old(gate);
    ASSERT_TRUE(test::waitUntil([&] { return !old; }));
    EXPECT_FALSE(gateHost->isVisible());

    // The next request builds a fresh gate.
    gate = open();
    ASSERT_TRUE(gate);
    EXPECT_TRUE(gate->emailField()->text().isEmpty());
    // The earlier gate was left showing its password, so the hidden mode here proves that nothing
    // was carried over.
    EXPECT_EQ(gate->passwordField()->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(gate->card()->tap(q("Close")));
    EXPECT_EQ(requirement(), LoginRequirement::guest);
}

TEST_F(SignInGateTest, InputIsCheckedBeforeAnythingIsSent)
{
    SignInGate* gate = open();
    ASSERT_TRUE(gate);
    struct Case {
        const char* email;
        const char* password;
        const char* error;
        bool onPassword;
    };
    // The address is checked first, then an empty password, then its length. An empty password
    // gets its own message, although it is also shorter than 8; "1234567" has 7 characters and
    // just misses.
    const Case cases[] = {
        {"ann", "long enough", "Enter a valid email address.", false},
        {"ann@example.org", "", "Enter your password.", true},
        {"ann@example.org", "1234567", "Password must be at least 8 characters.", true},
    };
    // All cases run on one gate, so each message must also replace the one before it.
    for (const Case& each : cases) {
        attempt(gate, each.email, each.password);
        EXPECT_EQ(gate->error(), q(each.error));
        EXPECT_TRUE(gate->card()->showsText(q(each.error)));
        EXPECT_TRUE(focused(gate, each.onPassword ? static_cast<QWidget*>(gate->passwordField()) : gate->emailField()))
            << each.error;
    }
    EXPECT_EQ(auth->signUps, 0);
    // Exactly 8 characters go out, untrimmed, the address trimmed.
    attempt(gate, "  ann@example.org ", " 234567 ");
    ASSERT_TRUE(test::waitUntil([&] { return !gate->busy(); }));
    EXPECT_EQ(auth->signUps, 1);
    EXPECT_EQ(auth->emails, QStringList{q("ann@example.org")});
    // Six digits and two spaces make 8 characters. Trimming would leave 6, and the length check
    // would have refused them.
    EXPECT_EQ(auth->passwords.value(0), q(" 234567 "));
    // This is the default offline answer turned into words.
    EXPECT_EQ(gate->error(), q("Can't reach the server right now."));
    EXPECT_TRUE(gate->passwordField()->text().isEmpty());
}

TEST_F(SignInGateTest, AnAddressTakenWithAnotherPasswordSaysSoAndEmptiesTheField)
{
    // One button serves both new and existing accounts: it tries a sign-up first, and a taken
    // address leads to a sign-in with the same password.
    auth->signUpAnswer = AuthResult{AuthFailure::emailTaken};
    auth->signInAnswer = AuthResult{AuthFailure::wrongCredentials};
    SignInGate* gate = open();
    ASSERT_TRUE(gate);
    attempt(gate, "ann@example.org", "not my password");
    ASSERT_TRUE(test::waitUntil([&] { return !gate->busy(); }));
    EXPECT_EQ(auth->signIns, 1);
    EXPECT_EQ(gate->error(), q("Incorrect password for ann@example.org."));
    EXPECT_TRUE(gate->passwordField()->text().isEmpty());
    EXPECT_TRUE(focused(gate, gate->passwordField()));
    EXPECT_FALSE(stored());
}

TEST_F(SignInGateTest, ANewAccountWaitsForItsAddressAndIsAdmittedByThePoll)
{
    // The scripted sign-up also gives the gateway a session, yet no account is stored until the
    // address is confirmed.
    auth->signUpAnswer = AuthResult{kAnn};
    SignInGate* gate = open();
    ASSERT_TRUE(gate);
    attempt(gate, "ann@example.org", "password1");
    ASSERT_TRUE(test::waitUntil([&] { return gate->awaitingVerification(); }));
    EXPECT_EQ(auth->verificationMails, 1);
    EXPECT_EQ(gate->card()->texts().value(0), q("Verify your email"));
    EXPECT_TRUE(gate->card()->showsText(
        q("We sent a verification link to ann@example.org. Click the link in your inbox to finish signing in.")));
    EXPECT_TRUE(gate->pollTimer().isActive());
    EXPECT_EQ(gate->pollTimer().interval(), 5000);
    // Pressed before the address is confirmed: nothing visible happens.
    const QStringList before = gate->card()->texts();
    ASSERT_TRUE(gate->card()->tap(q("I verified my email")));
    // The count shows that the press did reach the gateway, so the unchanged texts below are the
    // gate's answer and not a lost click.
    ASSERT_TRUE(test::waitUntil([&] { return auth->refreshes == 1; }));
    test::drainEvents(20);
    EXPECT_EQ(gate->card()->texts(), before);
    EXPECT_FALSE(stored());

    // Confirmed in the mailbox: the poll admits without a click.
    auth->verified = true;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(test::waitUntil([&] { return stored().has_value(); }, 7000));
    // The clock starts after the 5000 ms timer does, so the next tick is due within 5000 ms; the
    // other 600 ms are slack. Admission on a later tick would be too late.
    EXPECT_LE(clock.elapsed(), 5600);
    EXPECT_EQ(stored()->email, q("ann@example.org"));
    ASSERT_TRUE(test::waitUntil([&] { return requirement() == LoginRequirement::satisfied; }));
    EXPECT_FALSE(c().read(state::signInRequestedProvider));
    ASSERT_TRUE(test::waitUntil([&] { return !gateHost->gate(); }));
}

// `verified` stays false throughout: the sign-in path asks for no confirmation and sends no mail,
// unlike a fresh sign-up.
TEST_F(SignInGateTest, AnExistingAccountIsAdmittedAtOnceEvenUnconfirmed)
{
    auth->signUpAnswer = AuthResult{AuthFailure::emailTaken};
    auth->signInAnswer = AuthResult{kAnn};
    SignInGate* gate = open();
    ASSERT_TRUE(gate);
    attempt(gate, "ann@example.org", "password1");
    ASSERT_TRUE(test::waitUntil([&] { return stored().has_value(); }));
    EXPECT_EQ(auth->verificationMails, 0);
    ASSERT_TRUE(test::waitUntil([&] { return requirement() == LoginRequirement::satisfied; }));
}

TEST_F(SignInGateTest, AccountsSwitchedOffRemoveTheGateWithoutAWord)
{
    auth->signUpAnswer = AuthResult{AuthFailure::notConfigured};
    SignInGate* gate = open();
    ASSERT_TRUE(gate);
    attempt(gate, "ann@example.org", "password1");
    ASSERT_TRUE(test::waitUntil([&] { return requirement() == LoginRequirement::unavailable; }));
    EXPECT_TRUE(c().read(state::loginWaivedProvider));
    EXPECT_FALSE(c().read(state::signInRequestedProvider));
    // The gate is still read here, so this stands before the wait for its removal.
    EXPECT_FALSE(gate->error());
    ASSERT_TRUE(test::waitUntil([&] { return !gateHost->gate(); }));
    // Asking again shows nothing: accounts stay off for this run.
    state::requestSignIn(c());
    // Absence cannot be waited for, so the event loop gets 30 ms in which a gate could have
    // appeared.
    test::drainEvents(30);
    EXPECT_FALSE(gateHost->gate());
}

TEST_F(SignInGateTest, WhileARequestRunsNeitherTheScrimNorTheCrossClose)
{
    auth->hold = true;
    SignInGate* gate = open();
    ASSERT_TRUE(gate);
    attempt(gate, "ann@example.org", "password1");
    ASSERT_TRUE(gate->busy());
    EXPECT_FALSE(gate->emailField()->isEnabled());
    EXPECT_FALSE(gate->card()->enabled(q("Close")));
    // A disabled button refuses the tap and returns false; the sign-up count below confirms that
    // no second request went out.
    EXPECT_FALSE(gate->card()->tap(q("Continue with email")));
    QTest::mouseClick(gate, Qt::LeftButton, {}, QPoint(5, 5));
    // Calls close() directly too, so the refusal is shown to lie in the gate itself and not just
    // in the disabled cross.
    gate->close();
    test::drainEvents(30);
    EXPECT_EQ(requirement(), LoginRequirement::required);
    EXPECT_EQ(gateHost->gate(), gate);
    EXPECT_EQ(auth->signUps, 1);

    auth->hold = false;
    // Once released, the sign-up ends with the default offline failure. The gate stays open but is
    // no longer busy, so the same click on the scrim now closes it.
    ASSERT_TRUE(test::waitUntil([&] { return !gate->busy(); }));
    QTest::mouseClick(gate, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(requirement(), LoginRequirement::guest);
}

TEST_F(SignInGateTest, AResetNeverSaysWhetherTheAddressHasAnAccount)
{
    SignInGate* gate = open();
    ASSERT_TRUE(gate);
    ASSERT_TRUE(gate->card()->tap(q("Forgot password?")));
    EXPECT_EQ(gate->error(), q("Enter your email address first to reset your password."));
    EXPECT_TRUE(auth->resets.isEmpty());
    gate->emailField()->setText(q(" nobody@example.org "));
    ASSERT_TRUE(gate->card()->tap(q("Forgot password?")));
    ASSERT_TRUE(test::waitUntil([&] { return !gate->busy(); }));
    // One entry proves that the first press, with no address, sent nothing, and that the second
    // sent the address trimmed.
    EXPECT_EQ(auth->resets, QStringList{q("nobody@example.org")});
    EXPECT_FALSE(gate->error());
    // The wording stays conditional even though the gateway reported success.
    EXPECT_EQ(gate->notice(), q("If an account exists for nobody@example.org, a password reset link is on its way."));
}

TEST(GoogleMark, PaintsItsFourColoursAndLeavesItsOpening)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    // A transparent start lets the last probe tell an unpainted opening from a painted one.
    image.fill(Qt::transparent);
    QPainter p(&image);
    GooglePainter::paint(p, QRectF(0, 0, 40, 40));
    p.end();
    struct Probe {
        int x, y;
        quint32 argb;
    };
    // Top, left, bottom and right of the ring, then the opening at the upper right. Colours are
    // compared exactly, so each point must lie clear of the blended edges.
    const Probe probes[] = {
        {20, 2, 0xFFEA4335}, {2, 20, 0xFFFBBC05}, {20, 38, 0xFF34A853}, {36, 27, 0xFF4285F4}, {34, 10, 0x00000000},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(image.pixel(probe.x, probe.y), probe.argb) << probe.x << "," << probe.y;
    EXPECT_EQ(GoogleMark(16).size(), QSize(16, 16));
}

} // namespace
} // namespace tavrin::widgets::account
