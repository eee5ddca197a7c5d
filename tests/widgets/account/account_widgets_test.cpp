/*
 * Checks the log-in button and the two account dialogs on their own, without an account service.
 * The button reads the gateway and the login requirement through a ProviderScope; pressing it
 * changes the requirement, and the next rebuild hides it. The dialogs are driven by keys, clicks
 * and submit(), and judged by their result, which has no value after a cancel or a refused submit.
 */
#include "platform/reactive/provider_scope.h"
#include "state/online/account_providers.h"
#include "state/online/shared_account_gateway.h"
#include "state/settings/app_stats_provider.h"
#include "widgets/account/account_dialogs.h"
#include "widgets/account/log_in_button.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

TEST(LogInButton, SizedByThePresetAndLabelledForItsFill)
{
    EXPECT_EQ(BarButtonLook::heightFor(BarButtonLook::kDesktopTopBarHeight), 22);
    EXPECT_EQ(BarButtonLook::heightFor(BarButtonLook::kCompactTopBarHeight), 34);
    // A bar taller than the compact one gets the same 34, so the height doesn't keep growing with
    // the bar.
    EXPECT_EQ(BarButtonLook::heightFor(60), 34);
    EXPECT_EQ(BarButtonLook::labelOn(0xFF8B5CF6), 0xFFFAF7F2u);
    // The label turns dark on a light fill and light on a strong one, so it stays readable on
    // both.
    EXPECT_EQ(BarButtonLook::labelOn(0xFFF5F5F5), 0xFF141118u);
}

TEST(LogInButton, ShowsForAGuestAndAsksForSignIn)
{
    for (const bool available : {false, true}) {
        std::shared_ptr<state::AuthGateway> gateway;
        if (available)
            gateway = std::make_shared<state::SharedAccountGateway>(
                nullptr, state::SharedAccountGateway::Settings{q("https://accounts.test"), q("tv1"), q("https://site.test")});
        else
            gateway = std::make_shared<state::AbsentAuth>();
        QWidget host;
        auto* scope = new ProviderScope({state::appStatsProvider.overrideWithValue(std::optional(data::AppStat{})),
                                         state::authGatewayProvider.overrideWithValue(gateway)},
                                        &host);
        // The button has a parent but lives on the stack. Declared after the host, it is destroyed
        // first and leaves the host's children, so it isn't deleted twice.
        LogInButton button(&host, BarButtonLook::kCompactTopBarHeight);
        // Rebuilds at once, so the checks need no event loop.
        button.rebuildNow();
        EXPECT_EQ(button.shown(), available);
        if (!available) {
            // No account service: the button takes no space.
            EXPECT_EQ(button.sizeHint(), QSize(0, 0));
            continue;
        }
        EXPECT_EQ(button.sizeHint().height(), 34);
        button.press();
        EXPECT_EQ(scope->container().read(state::loginRequirementProvider), state::LoginRequirement::required);
        button.rebuildNow();
        EXPECT_FALSE(button.shown());
    }
}

TEST(AccountDialogs, TheNameDialogGivesWhatWasTyped)
{
    NameDialog untouched;
    untouched.saveButton()->click();
    // Saving with nothing typed gives an empty string, which callers must tell apart from the
    // missing value of a cancel.
    EXPECT_EQ(untouched.result(), QString());

    NameDialog typed;
    QTest::keyClicks(typed.field(), q("  Ann "));
    QTest::keyClick(typed.field(), Qt::Key_Return);
    // The dialog hands back the text untrimmed; any trimming is up to the caller.
    EXPECT_EQ(typed.result(), q("  Ann "));

    NameDialog cancelled;
    QTest::keyClicks(cancelled.field(), q("x"));
    cancelled.cancelButton()->click();
    EXPECT_EQ(cancelled.result(), std::nullopt);
    EXPECT_TRUE(NameDialog().field()->text().isEmpty());
}

// Each submit reports only the first rule broken: current password, then length, then the repeat.
TEST(AccountDialogs, ThePasswordDialogChecksInOrder)
{
    PasswordDialog d;
    EXPECT_EQ(d.currentField()->echoMode(), QLineEdit::Password);
    d.submit();
    EXPECT_EQ(d.errorText(), q("Type your current password first."));
    d.currentField()->setText(q(" old "));
    // Five characters, below the minimum of eight. The repeat field is still empty, but the length
    // is reported first.
    d.newField()->setText(q("short"));
    d.submit();
    EXPECT_EQ(d.errorText(), q("Pick a longer password — at least 8 characters."));
    d.newField()->setText(q("long enough"));
    // Differs from the new password in its last letter only.
    d.againField()->setText(q("long enougg"));
    d.submit();
    EXPECT_EQ(d.errorText(), q("The two new passwords don't match."));
    EXPECT_EQ(d.result(), std::nullopt);
    d.againField()->setText(q("long enough"));
    QTest::keyClick(d.againField(), Qt::Key_Return);
    // The spaces around the current password are kept, as they may be part of it.
    EXPECT_EQ(d.result(), std::pair(q(" old "), q("long enough")));
}

} // namespace
} // namespace tavrin::widgets
