// Signing in as a user does on a real X server, worked by xdotool: the top
// bar's "Log in", an address typed into the join form, "Join", the code the
// fake account service accepts typed in; the gate goes and the account card
// shows the address; with the service out of reach, "Continue with Google"
// says so at once and opens no browser. Run by the sign_in_x11 entry under
// Xvfb; skipped in the offscreen suite.
#include "models/companion/companion_secrets.h"
#include "platform/desktop/platform_profile.h"
#include "platform/net/http_client.h"
#include "screens/home_screen.h"
#include "state/online/account_providers.h"
#include "state/online/shared_account_gateway.h"
#include "state/workspace/shell_state.h"
#include "support/fake_http_server.h"
#include "support/mirror_protector.h"
#include "support/x11_tools.h"
#include "widgets/account/join_form.h"
#include "widgets/account/log_in_button.h"
#include "widgets/account/sign_in_gate.h"
#include "widgets/app_scope_fixture.h"
#include "widgets/settings/account_card.h"
#include "widgets/settings/settings_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tavrin;
using test::FakeAccountService;

QString q(const char* text) { return QString::fromUtf8(text); }

class SignInX11 : public test::X11Check<test::AppScopeTest> {
protected:
    QString flag() const override { return q("TAVRIN_X11_SIGN_IN"); }
    QString check() const override { return q("sign_in_x11"); }

    // Builds the gateway over the real HTTP client, so requests travel through a socket to the
    // fake service. The address comes from the virtual serviceBase(), which lets the offline
    // fixture point the same setup at a closed port.
    std::vector<Override> moreOverrides() override
    {
        desktop::LocalFiles::setFolder(files.path());
        // install() hands back the protector it replaces, which TearDown() puts back.
        previousProtector = models::CompanionSecrets::install(std::make_shared<test::MirrorProtector>());
        gateway = std::make_shared<state::SharedAccountGateway>(
            std::make_shared<net::QtHttpClient>(),
            state::SharedAccountGateway::Settings{serviceBase(), service.project(), q("https://site.test")});
        // The pointer is converted to the AuthGateway interface here, so the override carries the
        // interface type and not that of the concrete gateway.
        return {state::authGatewayProvider.overrideWithValue(std::shared_ptr<state::AuthGateway>(gateway))};
    }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        // The settings views and the account card's maker are in place before the home screen is
        // built, so the panel it shows later finds them.
        widgets::settings::registerSettingsViews();
        previousCard = widgets::settings::setSettingsCardBody(
            widgets::settings::SettingsCard::account,
            [](QWidget* parent) { return new widgets::settings::AccountCard(parent); });
        host->setWindowTitle(q("Tavrin sign-in"));
        host->setGeometry(40, 40, 1360, 860);
        home = new screens::HomeScreen(host);
        home->setGeometry(host->rect());
        host->show();
        // A window can only be activated once the X server has shown it, so exposure is awaited
        // first and the active state after it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        host->activateWindow();
        QApplication::setActiveWindow(host);
        ASSERT_TRUE(test::waitUntil([&] { return host->isActiveWindow(); }, 10000));
        test::drainEvents(200);
    }
    void TearDown() override
    {
        // Only the card maker depends on ready(), because SetUp() replaces it after that check.
        // The protector and the folder are set in moreOverrides(), so they are put back outside
        // the condition, and after the base fixture has ended.
        if (ready())
            widgets::settings::setSettingsCardBody(widgets::settings::SettingsCard::account, previousCard);
        X11Check::TearDown();
        if (previousProtector)
            models::CompanionSecrets::install(previousProtector);
        desktop::LocalFiles::setFolder(std::nullopt);
    }
    // Takes a point in the widget's own coordinates and clicks the matching place on the screen.
    void click(QWidget* widget, QPointF at) { test::xClickAt(widget->mapToGlobal(at.toPoint())); }
    virtual QString serviceBase() const { return service.base(); }
    // "Log in" in the top bar clicked; the join form it raised.
    widgets::account::JoinForm* openJoinForm()
    {
        // Looked up anew on each try, since the button may appear only after the home screen has
        // settled. On failure the helper reports it and returns null, so callers must assert on
        // the result before they use the form.
        widgets::LogInButton* logIn = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            logIn = home->findChild<widgets::LogInButton*>();
            return logIn && logIn->isVisible();
        })) << "the top bar shows no Log in";
        if (!logIn)
            return nullptr;
        click(logIn, QRectF(logIn->rect()).center());
        widgets::account::SignInGateHost* gateHost = home->signInGateHost();
        EXPECT_TRUE(test::waitUntil([&] { return gateHost->gate() && gateHost->gate()->joinForm(); }))
            << "Log in raised no gate";
        test::drainEvents(200);
        // Read again after the drain, as the gate could have gone in the meantime.
        return gateHost->gate() ? gateHost->gate()->joinForm() : nullptr;
    }

    QTemporaryDir files;
    std::shared_ptr<const models::SecretProtector> previousProtector;
    FakeAccountService service;
    std::shared_ptr<state::SharedAccountGateway> gateway;
    screens::HomeScreen* home = nullptr;
    widgets::settings::CardBodyMaker previousCard;
};

TEST_F(SignInX11, LogInJoinAndTheCodeSignInAndTheCardShowsTheAddress)
{
    // Both replies are set before the first click, so the service has its answers ready when the
    // form asks. The second one carries the session whose address the account card must show at
    // the end.
    service.on("POST", "/auth/email/start", {{200, "{}"}});
    service.on("POST", "/auth/email/verify",
               {{200, FakeAccountService::session("u1", "ann@example.org", nullptr, "a1", "r1")}});
    widgets::account::JoinForm* form = openJoinForm();
    ASSERT_TRUE(form);
    widgets::account::SignInGateHost* gateHost = home->signInGateHost();
    // The home screen beneath takes neither keys nor presses now.
    EXPECT_TRUE(c().read(state::signInGateUpProvider));

    QLineEdit* email = form->emailField();
    click(email, QRectF(email->rect()).center());
    ASSERT_TRUE(test::waitUntil([&] { return email->hasFocus(); })) << "the click did not focus the address";
    // The delay is in milliseconds between keys. The text is then compared in full, so a lost key
    // shows up here and not as a refused address later.
    test::xdotool({q("type"), q("--delay"), q("20"), q("ann@example.org")});
    ASSERT_TRUE(test::waitUntil([&] { return email->text() == q("ann@example.org"); }));
    // "Join" is an area within the form and not a widget of its own, so its rectangle comes from
    // hit() and the click goes to the form.
    const widgets::account::FormColumn::Hit* join = form->hit(q("Join"));
    ASSERT_TRUE(join);
    click(form, join->rect.center());
    ASSERT_TRUE(test::waitUntil([&] { return form->step() == widgets::account::JoinForm::Step::code; }));
    ASSERT_TRUE(test::waitUntil([&] { return form->codeField()->hasFocus(); })) << "the code field took no focus";
    // Six digits with a letter among them. Nothing is pressed afterwards, so the gate can only go
    // if the form sends the code by itself, and the count below expects that to happen exactly
    // once.
    test::xdotool({q("type"), q("--delay"), q("40"), q("12x3456")});

    ASSERT_TRUE(test::waitUntil([&] { return !gateHost->gate(); }, 10000)) << "the gate stayed";
    EXPECT_EQ(service.calls("/auth/email/verify"), 1);
    // The gate may close before the account is there to read, so the account is awaited
    // separately.
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::accountProvider).has_value(); }));
    EXPECT_FALSE(c().read(state::signInGateUpProvider));

    // Settings are opened through the provider, as the way to the panel is not what this test
    // checks.
    c().read(state::settingsOpenProvider.notifier()).set(true);
    widgets::settings::AccountCard* card = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        card = home->findChild<widgets::settings::AccountCard*>();
        return card && card->isVisible() && card->showsText(q("ann@example.org"));
    })) << "the account card does not show the address";
}

// The same sign-in setup with a service that cannot be reached and a launcher that only takes
// notes, so a browser that was about to open shows up in the opened list.
class SignInX11Offline : public SignInX11 {
protected:
    // A port nothing listens on any more.
    QString serviceBase() const override
    {
        // The fake service lives only inside this block: its address is kept while its destructor
        // gives up the port. The result is stored, so later calls return the same address.
        if (m_gone.isEmpty()) {
            FakeAccountService closed;
            m_gone = closed.base();
        }
        return m_gone;
    }
    // The profile goes in before the base SetUp() builds the home screen. The launcher reports
    // success, so an error seen by the test cannot come from a browser that failed to start.
    void SetUp() override
    {
        auto profile = desktop::PlatformProfile::linuxProfile();
        profile.setLauncher([this](const QString&, const QStringList& args) {
            opened.append(args.value(0));
            return true;
        });
        desktop::PlatformProfile::install(std::move(profile));
        SignInX11::SetUp();
    }
    void TearDown() override
    {
        // The screen goes first and the usual profile comes back after it, because the launcher
        // captures this fixture.
        SignInX11::TearDown();
        desktop::PlatformProfile::install(desktop::PlatformProfile::linuxProfile());
    }

    mutable QString m_gone;
    QStringList opened;
};

TEST_F(SignInX11Offline, ContinueWithGoogleSaysAtOnceThatTheServiceIsOutOfReach)
{
    widgets::account::JoinForm* form = openJoinForm();
    ASSERT_TRUE(form);
    const widgets::account::FormColumn::Hit* google = form->hit(q("Continue with Google"));
    ASSERT_TRUE(google);
    // The wait allows 10 s but the limit is 8 s: an error after 9 s ends the wait normally and
    // still fails the next check, with the time in the message.
    QElapsedTimer took;
    took.start();
    click(form, google->rect.center());
    ASSERT_TRUE(test::waitUntil([&] { return form->error().has_value(); }, 10000)) << "no word after 10 s";
    EXPECT_LT(took.elapsed(), 8000);
    EXPECT_EQ(form->error(), q("Couldn't reach your browser or the sign-in service. Try again."));
    // The form is back where it began and is not busy, so the user can try again.
    EXPECT_EQ(form->step(), widgets::account::JoinForm::Step::first);
    EXPECT_FALSE(form->busy());
    EXPECT_TRUE(opened.isEmpty()) << opened.join(u' ').toStdString();
}

} // namespace
