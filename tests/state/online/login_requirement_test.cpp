/*
 * Checks how the login requirement follows from the stored account, the auth gateway, the waiver
 * and the sign-in request, and how clan mode behaves without a co-space service. The table test
 * fixes every input by an override and reads the result once. The later tests keep one container
 * and change its state step by step, so the order of their lines matters.
 */
#include "state/online/account_providers.h"
#include "state/settings/app_stats_provider.h"
#include "support/available_auth.h"

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

using test::AvailableAuth;

// Gives a row that exists but may hold no account, which is not the same as a row still loading.
data::AppStat rowWith(std::optional<QString> account)
{
    data::AppStat row;
    row.accountJson = std::move(account);
    return row;
}

const QString kAnn = QStringLiteral(R"({"i":"u1","e":"ann@example.org"})");

TEST(LoginRequirement, FollowsTheRulesInOrder)
{
    struct Case {
        bool loaded, available;
        std::optional<QString> account;
        bool waived, requested;
        LoginRequirement expected;
    };
    // The rows follow the precedence, and each sets a later input that would give another answer.
    // Loading hides the account, a missing gateway outranks it, an account outranks the request,
    // and so does the waiver. A request decides only between required and guest. Account text that
    // does not parse counts as no account.
    const Case cases[] = {
        {false, true, kAnn, false, true, LoginRequirement::unknown},
        {true, false, kAnn, false, true, LoginRequirement::unavailable},
        {true, true, kAnn, false, true, LoginRequirement::satisfied},
        {true, true, std::nullopt, true, true, LoginRequirement::unavailable},
        {true, true, std::nullopt, false, true, LoginRequirement::required},
        {true, true, std::nullopt, false, false, LoginRequirement::guest},
        {true, true, QStringLiteral("{broken"), false, false, LoginRequirement::guest},
    };
    for (const Case& c : cases) {
        // The first branch is spelled out as a pointer to AuthGateway so that both branches of the
        // choice have one type.
        std::vector<Override> overrides{
            authGatewayProvider.overrideWithValue(c.available ? std::shared_ptr<AuthGateway>(std::make_shared<AvailableAuth>())
                                                              : std::make_shared<AbsentAuth>()),
            signInRequestedProvider.overrideWithValue(c.requested),
            loginWaivedProvider.overrideWithValue(c.waived),
        };
        // When the row is not loaded, the account of the case is never handed over, so the result
        // cannot depend on it.
        if (c.loaded)
            overrides.push_back(appStatsProvider.overrideWithValue(std::optional(rowWith(c.account))));
        else
            overrides.push_back(appStatsProvider.overrideWithValue(AsyncValue<std::optional<data::AppStat>>::loading()));
        ProviderContainer container(std::move(overrides));
        EXPECT_EQ(container.read(loginRequirementProvider), c.expected) << int(c.expected);
    }
}

TEST(LoginRequirement, LogInThenSignInFollowsTheTypicalPath)
{
    // The test keeps its own pointer, because it later sends a sign-in event through the gateway.
    auto gateway = std::make_shared<AvailableAuth>();
    ProviderContainer container({authGatewayProvider.overrideWithValue(std::shared_ptr<AuthGateway>(gateway)),
                                 appStatsProvider.overrideWithValue(std::optional(rowWith(std::nullopt)))});
    EXPECT_EQ(container.read(loginRequirementProvider), LoginRequirement::guest);
    requestSignIn(container);
    EXPECT_EQ(container.read(loginRequirementProvider), LoginRequirement::required);
    // Asking to sign in changes the requirement only; there is no uid until the gateway reports
    // one.
    EXPECT_EQ(container.read(authedUidProvider), std::nullopt);
    // The stats row still has no account, so the uid read next can only come from this live event.
    gateway->live.add(AuthState::signedIn(models::Account{QStringLiteral("u1"), QStringLiteral("a@b"), {}, {}}));
    EXPECT_EQ(container.read(authedUidProvider), QStringLiteral("u1"));
    // The row holds no account, so the waiver decides, as in the fourth row of the table.
    container.read(loginWaivedProvider.notifier()).set(true);
    EXPECT_EQ(container.read(loginRequirementProvider), LoginRequirement::unavailable);
}

} // namespace
} // namespace tavrin::state

#include "state/online/cospaces.h"

namespace tavrin::state {
namespace {

TEST(Cospaces, TheAbsentServiceLeavesClanModeOff)
{
    // No co-space service is overridden here, so the providers answer with what they hold by
    // default.
    ProviderContainer container({appStatsProvider.overrideWithValue(std::optional(data::AppStat{}))});
    EXPECT_TRUE(container.read(myCospacesProvider).value().isEmpty());
    container.read(activeCospaceIdProvider.notifier()).set(QStringLiteral("c1"));
    // An active co-space is not enough; the mode has to be switched on as well.
    EXPECT_FALSE(container.read(inClanModeProvider));
    container.read(clanModeProvider.notifier()).set(true);
    EXPECT_TRUE(container.read(inClanModeProvider));
    container.read(activeCospaceIdProvider.notifier()).set(QStringLiteral("c2"));
    // Choosing another co-space switches the mode off, so it does not carry over from c1 to c2.
    EXPECT_FALSE(container.read(clanModeProvider));
    EXPECT_TRUE(container.read(clanMateLanesProvider).isEmpty());
    EXPECT_TRUE(container.read(directKnocksProvider).value().isEmpty());
    // An id is set, yet no co-space belongs to it, since the list of co-spaces is empty.
    EXPECT_FALSE(container.read(activeCospaceProvider).hasValue());
}

} // namespace
} // namespace tavrin::state
