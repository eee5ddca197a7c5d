// The account card over a real settings row: the signed-out and signed-in
// cards, the name, the deletion with and without the local erase and when
// it stops at the server, signing out, and the backup switch.
#include "models/time/formatting.h"
#include "state/online/account_providers.h"
#include "state/online/cloud_sync_driver.h"
#include "state/online/web_api.h"
#include "state/workspace/shell_state.h"
#include "support/available_auth.h"
#include "support/fake_web_api.h"
#include "widgets/account/account_dialogs.h"
#include "widgets/app_scope_fixture.h"
#include "widgets/common/snack_bar.h"
#include "widgets/settings/account_card.h"
#include "widgets/views/trash_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tavrin::widgets::settings {
namespace {

using state::AuthFailure;

// Works an AccountCard placed in a host window, with a scripted sign-in gateway and, for
// deletions, a fake web server. The account exists in two places: the repository's settings row,
// read through accountProvider, and the gateway's session, which SessionAuth plays. signIn()
// writes only the first, so a test can make the two disagree. Actions start with a tap on the card
// and go on in a dialog found on the host; the tests then wait for the providers, the notice or
// the card's text to change.
QString q(const char* s) { return QString::fromUtf8(s); }

// Has an address but no display name, so the card has to fall back to the address.
const models::Account kAnn{q("u1"), q("ann@example.org"), std::nullopt, std::nullopt};

// A gateway that records its calls and answers from plain fields. An empty optional means success.
// deleteAccount() only counts and leaves the session alive; signOut() is what ends it.
class SessionAuth final : public test::AvailableAuth {
public:
    // Reports kAnn whatever account the repository holds, so a name stored there doesn't show up
    // in the session.
    AuthState current() const override { return live ? AuthState::signedIn(kAnn) : AuthState::signedOut(); }
    bool hasPasswordSignIn() const override { return password; }
    Task<std::optional<AuthFailure>> setDisplayName(QString name) override
    {
        // Recorded exactly as received, which lets a test see that trimming happens after this
        // call.
        names.append(name);
        co_return nameAnswer;
    }
    Task<std::optional<AuthFailure>> confirmIdentity(QString secret) override
    {
        secrets.append(secret);
        co_return std::nullopt;
    }
    Task<std::optional<AuthFailure>> deleteAccount() override
    {
        ++deletions;
        co_return std::nullopt;
    }
    Task<void> signOut() override
    {
        ++signOuts;
        live = false;
        co_return;
    }

    bool live = true;
    bool password = false;
    std::optional<AuthFailure> nameAnswer;
    QStringList names, secrets;
    int deletions = 0, signOuts = 0;
};

Task<std::optional<QString>> aToken() { co_return q("t1"); }

class AccountCardTest : public test::AppScopeTest {
protected:
    // Gives the scope the same gateway object the tests inspect. The web API is added only if
    // withServer is already set when the scope is built, so a fixture that needs it sets the flag
    // before calling SetUp().
    std::vector<Override> moreOverrides() override
    {
        std::vector<Override> out{state::authGatewayProvider.overrideWithValue(gateway())};
        if (withServer)
            out.push_back(state::tavrinApiProvider.overrideWithValue(
                std::shared_ptr<state::TavrinApi>(std::make_shared<state::WorkerApi>(web.base(), &aToken))));
        return out;
    }
    virtual std::shared_ptr<state::AuthGateway> gateway() { return auth; }
    void SetUp() override
    {
        AppScopeTest::SetUp();
        // The settings panel starts open, so a test can tell whether an action closed it.
        c().read(state::settingsOpenProvider.notifier()).set(true);
        card = new AccountCard(host);
        card->setGeometry(20, 20, 500, 500);
        host->show();
        card->rebuildNow();
        // The signed-out card depends on the login requirement, so no test starts while that is
        // still unknown.
        ASSERT_TRUE(test::waitUntil([&] { return c().read(state::loginRequirementProvider) != state::LoginRequirement::unknown; }));
    }
    // Waits until the provider shows the written account before rebuilding; otherwise the card
    // could be built from the old value. The gateway needs no change, as its session is live from
    // the start.
    void signIn(models::Account account = kAnn)
    {
        test::await(repo->setAccount(account));
        ASSERT_TRUE(test::waitUntil([&] { return c().read(state::accountProvider) == account; }));
        card->rebuildNow();
    }
    std::optional<models::Account> stored() { return c().read(state::accountProvider); }
    template <typename D>
    D* dialogShown()
    {
        // The one on screen: an answered one may wait for its deletion.
        D* dialog = nullptr;
        // Polls because a dialog may appear only after the tap has returned. Gives null if none
        // becomes visible in time, which the callers assert.
        test::waitUntil([&] {
            for (D* each : host->findChildren<D*>())
                if (each->isVisible())
                    dialog = each;
            return dialog != nullptr;
        });
        return dialog;
    }
    // Empty when no bar is shown, so tests can wait on the text without checking for null.
    QString notice()
    {
        SnackBar* bar = shownSnackBar(card);
        return bar ? bar->text() : QString();
    }

    bool withServer = false;
    test::FakeWebApi web;
    std::shared_ptr<SessionAuth> auth = std::make_shared<SessionAuth>();
    AccountCard* card = nullptr;
};

TEST_F(AccountCardTest, SignedOutItInvitesOrSaysAccountsAreOff)
{
    EXPECT_TRUE(card->showsText(q("Sign in or create account")));
    EXPECT_TRUE(card->texts().value(0).endsWith(q("Pictures, files and voice notes always stay on the device they were made on.")));
    ASSERT_TRUE(card->tap(q("Sign in or create account")));
    EXPECT_EQ(c().read(state::loginRequirementProvider), state::LoginRequirement::required);

    // With the login waived the card explains that accounts are off and offers nothing to tap.
    c().read(state::loginWaivedProvider.notifier()).set(true);
    card->rebuildNow();
    EXPECT_EQ(card->texts(), QStringList{q("Not signed in \u2014 accounts are not reachable in this build, so nothing here "
                                           "is asking for one. Everything stays on this machine until they are.")});
    EXPECT_TRUE(card->hits().isEmpty());
}

TEST_F(AccountCardTest, SignedInItShowsWhoAndHowWithTheActionsTheSessionAllows)
{
    // The stored name carries spaces on purpose: the card shows it as "Ann".
    signIn(models::Account{q("u1"), q("ann@example.org"), q("  Ann  "), std::nullopt});
    QStringList keys;
    for (const auto& hit : card->hits())
        keys.append(hit.key);
    EXPECT_EQ(card->texts().mid(0, 3), (QStringList{q("Ann"), q("ann@example.org"), q("signed in with Google")}));
    EXPECT_EQ(keys, (QStringList{q("Change name"), q("Sign out"), q("Delete account"), q("Back up my tasks")}));

    auth->password = true;
    // Changing a field of the fake tells nobody, so the card has to be rebuilt by hand.
    card->rebuildNow();
    EXPECT_EQ(card->methodLine(), q("email and password"));
    EXPECT_TRUE(card->hit(q("Change password")));

    // A stored account whose session is gone: its label, the line, sign out.
    auth->live = false;
    card->rebuildNow();
    keys.clear();
    for (const auto& hit : card->hits())
        keys.append(hit.key);
    EXPECT_EQ(card->methodLine(), q("signed in on this device"));
    EXPECT_EQ(keys, (QStringList{q("Sign out"), q("Back up my tasks")}));
}

TEST_F(AccountCardTest, TheNameIsStoredTrimmedAndAnEmptyOneFallsBackToTheAddress)
{
    signIn();
    for (const char* typed : {"  Ann  ", ""}) {
        ASSERT_TRUE(card->tap(q("Change name")));
        NameDialog* dialog = dialogShown<NameDialog>();
        ASSERT_TRUE(dialog);
        dialog->field()->setText(q(typed));
        dialog->saveButton()->click();
        // "  Ann  " is stored as "Ann", while an empty entry clears the name to nullopt instead of
        // storing an empty string.
        const std::optional<QString> expected = *typed ? std::optional(q("Ann")) : std::nullopt;
        ASSERT_TRUE(test::waitUntil([&] { return stored() && stored()->displayName == expected; })) << typed;
        EXPECT_EQ(auth->names.last(), q(typed));
        ASSERT_TRUE(test::waitUntil([&] { return notice() == q("Name changed."); }));
        test::drainEvents(20);
    }
    card->rebuildNow();
    // Without a name the address moves up to the first line and isn't repeated below it; the
    // sign-in method follows directly.
    EXPECT_EQ(card->texts().mid(0, 2), (QStringList{q("ann@example.org"), q("signed in with Google")}));

    // A refusal shows its text and keeps the account as it was.
    auth->nameAnswer = AuthFailure::staleSignIn;
    ASSERT_TRUE(card->tap(q("Change name")));
    NameDialog* dialog = dialogShown<NameDialog>();
    ASSERT_TRUE(dialog);
    dialog->field()->setText(q("Bea"));
    dialog->saveButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return notice() == q("For your safety, sign out and back in, then try that again."); }));
    // The last accepted entry was the empty one, so there is still no name, and "Bea" was not
    // stored.
    EXPECT_EQ(stored()->displayName, std::nullopt);
}

TEST_F(AccountCardTest, TheDeletionDialogWaitsForDeleteOrThePassword)
{
    struct Case {
        bool passwordMode;
        const char* typed;
        bool ready;
    };
    // The typed word is compared without regard to case or outer spaces, so " Delete " passes and
    // "DELET" does not. In password mode any text in the table enables the button and only the
    // empty field keeps it off; the password itself isn't checked here.
    const Case cases[] = {
        {false, "delete", true}, {false, " Delete ", true}, {false, "DELET", false}, {false, "", false},
        {true, "x", true},       {true, "", false},
    };
    for (const Case& each : cases) {
        DeleteAccountDialog dialog(each.passwordMode, host);
        EXPECT_FALSE(dialog.deleteButton()->isEnabled());
        // Erasing the local data is ticked from the start, so keeping the tasks takes a deliberate
        // untick.
        EXPECT_TRUE(dialog.erase());
        dialog.field()->setText(q(each.typed));
        EXPECT_EQ(dialog.deleteButton()->isEnabled(), each.ready) << each.typed;
        EXPECT_EQ(dialog.field()->echoMode(), each.passwordMode ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(dialog.field()->placeholderText(), each.passwordMode ? q("Your password") : q("Type DELETE to confirm"));
    }
}

class DeletionTest : public AccountCardTest {
protected:
    void SetUp() override
    {
        // Has to come before the base SetUp(), which builds the overrides from this flag.
        withServer = true;
        AccountCardTest::SetUp();
        put(q("mine"), at(9), at(10));
        signIn();
    }
    // Typing the word works because the fake session has no password sign-in; with one, the dialog
    // would ask for the password.
    void confirm(bool erase)
    {
        ASSERT_TRUE(card->tap(q("Delete account")));
        DeleteAccountDialog* dialog = dialogShown<DeleteAccountDialog>();
        ASSERT_TRUE(dialog);
        dialog->field()->setText(q("delete"));
        dialog->setErase(erase);
        dialog->deleteButton()->click();
    }
    // Asks the database directly, so the answer doesn't depend on what a provider still holds.
    bool taskKept() { return test::await(db->getBlock(q("mine"))).has_value(); }
};

TEST_F(DeletionTest, WithTheBoxEverythingHereGoesAndThePanelCloses)
{
    web.on("DELETE", "/v1/account", {{200, "{}"}});
    confirm(true);
    // The panel closing marks the end of the run: by then the server call, the gateway's deletion,
    // the sign-out and the local erase must all have happened. The account provider may follow a
    // little later and is awaited separately.
    ASSERT_TRUE(test::waitUntil([&] { return !c().read(state::settingsOpenProvider); }));
    EXPECT_EQ(notice(), q("Your account is deleted."));
    EXPECT_EQ(auth->deletions, 1);
    EXPECT_EQ(auth->signOuts, 1);
    EXPECT_EQ(web.count("/v1/account"), 1);
    EXPECT_FALSE(taskKept());
    EXPECT_FALSE(test::await(repo->cloudSyncState()).has_value());
    ASSERT_TRUE(test::waitUntil([&] { return !stored(); }));
}

TEST_F(DeletionTest, WithoutTheBoxTheTasksStayAndOnlyTheAccountGoes)
{
    web.on("DELETE", "/v1/account", {{200, "{}"}});
    confirm(false);
    ASSERT_TRUE(test::waitUntil([&] { return !c().read(state::settingsOpenProvider); }));
    ASSERT_TRUE(test::waitUntil([&] { return !stored(); }));
    EXPECT_TRUE(taskKept());
}

TEST_F(DeletionTest, AStopAtTheServerChangesNothingHere)
{
    // The server is asked first. A 503 there stops the run before the gateway's deletion, the
    // sign-out and the erase, even though the box was ticked.
    web.on("DELETE", "/v1/account", {{503, "{}"}});
    confirm(true);
    ASSERT_TRUE(test::waitUntil([&] { return !notice().isEmpty(); }));
    EXPECT_EQ(notice(), q("Couldn't reach Tavrin's servers, so nothing was deleted. Check your connection and try again."));
    EXPECT_EQ(auth->deletions, 0);
    EXPECT_EQ(auth->signOuts, 0);
    EXPECT_TRUE(taskKept());
    EXPECT_EQ(stored(), kAnn);
    EXPECT_TRUE(c().read(state::settingsOpenProvider));
}

TEST_F(AccountCardTest, SigningOutKeepsEveryTask)
{
    put(q("mine"), at(9), at(10));
    signIn();
    ASSERT_TRUE(card->tap(q("Sign out")));
    auto* ask = dialogShown<views::ConfirmDialog>();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->noButton()->text(), q("Stay"));
    // Signing out loses no tasks, so the confirming button isn't styled as a dangerous one.
    EXPECT_FALSE(ask->yesIsDanger());
    ask->yesButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !stored(); }));
    EXPECT_EQ(auth->signOuts, 1);
    EXPECT_TRUE(test::await(db->getBlock(q("mine"))).has_value());
    EXPECT_TRUE(c().read(state::settingsOpenProvider));
    // No rebuildNow() here: the card has to notice the sign-out by itself.
    ASSERT_TRUE(test::waitUntil([&] { return card->showsText(q("Sign in or create account")); }));
}

TEST_F(AccountCardTest, TheBackupSwitchIsOnBeforeAnyPassAndStoresItsFlip)
{
    signIn();
    const auto* row = std::get_if<account::FormSwitch>(&card->rows().last());
    ASSERT_TRUE(row);
    // No sync state has been stored yet, and that counts as switched on.
    EXPECT_TRUE(row->on);
    EXPECT_TRUE(row->status.startsWith(q("All your tasks follow you to every device you sign in on.")));
    // A pass stored its bookkeeping before the flip: the flip keeps it.
    test::await(repo->setCloudSyncState(q(R"({"cursor":7,"pushedTo":3})")));
    ASSERT_TRUE(card->tap(q("Back up my tasks")));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto shown = c().read(state::cloudSyncStatusProvider);
        return shown && shown->off;
    }));
    const state::CloudSyncState kept = state::CloudSyncState::decode(test::await(repo->cloudSyncState()));
    EXPECT_TRUE(kept.off);
    EXPECT_EQ(kept.cursor, 7);
    EXPECT_EQ(kept.pushedTo, 3);
    ASSERT_TRUE(test::waitUntil([&] { return card->showsText(q("Off. Tasks stay on this device only.")); }));

    // The clock style is shared by the whole process, so it is remembered here and put back for
    // the tests that follow.
    const bool twelve = models::use12HourClock();
    models::setUse12HourClock(true);
    state::CloudSyncState passed;
    passed.lastAt = DateTime::local(2026, 5, 20, 14, 5);
    // 14:05 reads as 2:05 on the 12-hour clock.
    EXPECT_TRUE(backupStatus(passed).endsWith(q("stay on each device. Last synced 2:05.")));
    // A full backup space takes precedence: lastAt is still set, yet the status no longer mentions
    // the last sync.
    passed.full = true;
    EXPECT_EQ(backupStatus(passed), q("Your backup space is full. New changes stay on this device."));
    models::setUse12HourClock(twelve);
    EXPECT_EQ(backupStatus(std::nullopt).contains(q("Last synced")), false);
}

} // namespace
} // namespace tavrin::widgets::settings
