#include "platform/base/debug_log.h"
#include "state/online/account_deletion.h"
#include "state/online/account_providers.h"
#include "state/online/account_sync_driver.h"
#include "support/available_auth.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

using models::Account;

// Decodes as UTF-8 because the expected messages contain characters outside ASCII, such as the
// dash.
QString q(const char* s) { return QString::fromUtf8(s); }

// Answers what the test sets and counts the deletions asked for.
class ScriptedAuth final : public test::AvailableAuth {
public:
    // An empty optional means the check passed; a value is the reason it failed.
    Task<std::optional<AuthFailure>> confirmIdentity(QString) override { co_return identity; }
    Task<std::optional<AuthFailure>> deleteAccount() override
    {
        // Counts the request even when the scripted answer is a failure.
        ++deletions;
        co_return deletion;
    }

    std::optional<AuthFailure> identity;
    std::optional<AuthFailure> deletion;
    int deletions = 0;
};

// Available and willing by default, in contrast to AbsentApi, which the server stop below is
// tested with.
class RealApi final : public AbsentApi {
public:
    bool isAvailable() const override { return true; }
    Task<bool> forgetAccount() override
    {
        ++calls;
        co_return answer;
    }
    bool answer = true;
    int calls = 0;
};

// The returned lambdas capture this, so a Steps object must outlive the tasks made from it.
struct Steps {
    int before = 0, after = 0;
    std::function<Task<void>()> beforeStep()
    {
        return [this]() -> Task<void> {
            ++before;
            throw Error(QStringLiteral("cospace service gone"));
            // Never reached, but it makes the lambda a coroutine, so the error surfaces when the
            // task is awaited and not when the lambda is called.
            co_return;
        };
    }
    std::function<Task<void>()> afterStep()
    {
        return [this]() -> Task<void> {
            ++after;
            co_return;
        };
    }
};

TEST(AccountDeletion, StopsBeforeAnythingGoesUnlessEveryCheckPasses)
{
    auto gateway = std::make_shared<ScriptedAuth>();
    auto api = std::make_shared<RealApi>();
    Steps steps;

    gateway->identity = AuthFailure::staleSignIn;
    auto r = test::await(AccountDeletion::run(steps.afterStep(), api, gateway, steps.beforeStep(), {}));
    EXPECT_EQ(r.stop, DeletionStop::identity);
    EXPECT_EQ(r.message(), q("For your safety, sign out and back in, then try that again."));
    // The identity check comes first: its failure stops the run before the server is asked for
    // anything.
    EXPECT_EQ(api->calls, 0);

    gateway->identity.reset();
    r = test::await(AccountDeletion::run(steps.afterStep(), std::make_shared<AbsentApi>(), gateway,
                                         steps.beforeStep(), q("pw")));
    EXPECT_EQ(r.stop, DeletionStop::server);
    EXPECT_EQ(r.failure, std::nullopt);
    EXPECT_EQ(r.message(),
              q("Couldn't reach Tavrin's servers, so nothing was deleted. Check your connection and try again."));
    EXPECT_EQ(gateway->deletions, 0);
    EXPECT_EQ(steps.before + steps.after, 0);

    gateway->deletion = AuthFailure::unknown;
    r = test::await(AccountDeletion::run(steps.afterStep(), api, gateway, steps.beforeStep(), {}));
    EXPECT_EQ(r.stop, DeletionStop::account);
    EXPECT_EQ(r.message(), q("That didn't work. Try again in a moment. Part of your account is already gone — try "
                             "again to finish deleting it."));
    // The before step ran and threw, yet the run went on to the account deletion: its failure does
    // not stop the rest.
    EXPECT_EQ(steps.before, 1);
    EXPECT_EQ(steps.after, 0);

    gateway->deletion.reset();
    // Trying again goes through the whole sequence, and the after step runs only now that the
    // account is gone.
    r = test::await(AccountDeletion::run(steps.afterStep(), api, gateway, steps.beforeStep(), {}));
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(r.message(), q("Your account is deleted."));
    EXPECT_EQ(steps.after, 1);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ((AccountDeletionResult{DeletionStop::identity, std::nullopt}.message()),
              q("That didn't match. Nothing was deleted."));
}

TEST(AccountSync, ReconcilesOnlyTwoDifferentAccounts)
{
    const Account stored{q("u1"), q("ann@example.org"), q("Ann"), q("ann")};
    const Account same{q("u1"), q("other@example.org"), q("Other"), std::nullopt};
    const Account other{q("u2"), q("bo@example.org"), q("Bo"), q("bo")};
    // The result takes the live account's first three fields but leaves the fourth empty, although
    // the live account has one.
    EXPECT_EQ(reconciledAccount(AuthState::signedIn(other), stored), (Account{q("u2"), q("bo@example.org"), q("Bo"), {}}));
    // Only the id decides: a different address and name under u1 are no reason to adopt.
    EXPECT_EQ(reconciledAccount(AuthState::signedIn(same), stored), std::nullopt);
    EXPECT_EQ(reconciledAccount(AuthState::signedIn(other), std::nullopt), std::nullopt);
    EXPECT_EQ(reconciledAccount(AuthState::signedOut(), stored), std::nullopt);
    EXPECT_EQ(reconciledAccount(AuthState::unknownYet(), stored), std::nullopt);
}

TEST(AccountSync, TheDriverAdoptsAnotherLiveAccountOnce)
{
    // Declared before the container because the override below refers to it by reference.
    // accountProvider watches it, so whatever the driver stores comes back as the current account.
    const StateProvider<std::optional<Account>> storedProvider(std::optional<Account>(), QStringLiteral("stored"));
    auto gateway = std::make_shared<ScriptedAuth>();
    ProviderContainer container({authGatewayProvider.overrideWithValue(std::shared_ptr<AuthGateway>(gateway)),
                                 accountProvider.overrideWith([&](Ref& ref) { return ref.watch(storedProvider); })});
    container.read(storedProvider.notifier()).set(Account{q("u1"), q("ann@example.org"), {}, {}});
    QStringList lines;
    DebugSink old = setDebugSink([&](const QString& line) { lines.append(line); });
    int stores = 0;
    AccountSyncDriver driver(container, [&](std::optional<Account> account) -> Task<void> {
        ++stores;
        container.read(storedProvider.notifier()).set(account);
        co_return;
    });
    gateway->live.add(AuthState::signedIn(Account{q("u2"), q("bo@example.org"), {}, {}}));
    ASSERT_TRUE(test::waitUntil([&] { return stores == 1; }));
    // Leaves time for a second adoption to show itself. There should be none, as the stored id now
    // equals the live one.
    test::drainEvents(30);
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(container.read(accountProvider)->id, q("u2"));
    setDebugSink(old);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].contains(q("adopting the signed-in account u2 (bo@example.org) over the stored u1 (ann@example.org)")))
        << lines[0].toStdString();
    // The absent gateway schedules no offer.
    driver.finishReturn();
    EXPECT_FALSE(driver.offerScheduled());
}

} // namespace
} // namespace tavrin::state
