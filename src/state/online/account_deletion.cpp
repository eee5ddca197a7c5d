/*
 * Runs the account deletion step by step and turns its outcome into text for the user. Identity is
 * confirmed first, then the web data is removed, then the sign-in account. Each step that can stop
 * the run returns its own stop value, from which the message tells whether anything is already
 * gone.
 */
#include "state/online/account_deletion.h"

#include "platform/base/debug_log.h"

namespace tavrin::state {

QString AccountDeletionResult::message() const
{
    if (!stop)
        return QStringLiteral("Your account is deleted.");
    switch (*stop) {
    case DeletionStop::identity:
        // Without a failure to describe, the general wording is used.
        return failure ? authFailureMessage(failure) : QStringLiteral("That didn't match. Nothing was deleted.");
    case DeletionStop::server:
        return QStringLiteral(
            "Couldn't reach Tavrin's servers, so nothing was deleted. Check your connection and try again.");
    case DeletionStop::account:
        return (failure ? authFailureMessage(failure) : QStringLiteral("That didn't finish."))
            + QStringLiteral(" Part of your account is already gone — try again to finish deleting it.");
    }
    return {};
}

Task<AccountDeletionResult> AccountDeletion::run(std::function<Task<void>()> afterDeletion,
                                                 std::shared_ptr<TavrinApi> api, std::shared_ptr<AuthGateway> gateway,
                                                 std::function<Task<void>()> beforeDeletion, QString secret)
{
    if (const std::optional<AuthFailure> failure = co_await gateway->confirmIdentity(secret))
        co_return AccountDeletionResult{DeletionStop::identity, failure};
    // The web API's data goes first; without a real client nothing may go.
    bool forgotten = false;
    if (api && api->isAvailable()) {
        try {
            forgotten = co_await api->forgetAccount();
        } catch (...) {
            forgotten = false;
        }
    }
    // A missing client, an exception and a plain refusal all end here, before the account itself
    // is touched.
    if (!forgotten)
        co_return AccountDeletionResult{DeletionStop::server, std::nullopt};
    try {
        if (beforeDeletion)
            co_await beforeDeletion();
    } catch (...) {
        // Only logged, because the web data is already gone and stopping now would leave the
        // account half deleted.
        debugLine(QStringLiteral("could not leave the cospaces before deletion"), std::current_exception());
    }
    if (const std::optional<AuthFailure> failure = co_await gateway->deleteAccount())
        co_return AccountDeletionResult{DeletionStop::account, failure};
    // Reached only when every deletion step has succeeded.
    if (afterDeletion)
        co_await afterDeletion();
    co_return AccountDeletionResult{};
}

} // namespace tavrin::state
