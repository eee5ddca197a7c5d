/*
 * Replaces the stored account with the live session's account when both exist and their ids
 * differ, and offers a sign-in when a start leaves nobody signed in. The two subscriptions made in
 * the constructor lead to tick, which reads both holders afresh, asks reconciledAccount for a
 * replacement and passes it to adopt. finishReturn is the separate start-up path and may start the
 * offer timer. Writes go through the store function, and code that resumes after a wait first asks
 * a weak pointer to m_alive whether the driver still exists.
 */
#include "state/online/account_sync_driver.h"

#include "platform/base/debug_log.h"
#include "state/online/account_providers.h"
#include "state/online/shared_account_gateway.h"

namespace tavrin::state {

using models::Account;

std::optional<Account> reconciledAccount(const AuthState& live, const std::optional<Account>& stored)
{
    // Only a replacement is made here: with nothing stored, or with the session signed out, the
    // stored side stays as it is. Live "b" over stored "a" gives b's account; "a" over "a" gives
    // none.
    if (!live.isSignedIn() || !live.account || !stored || live.account->id == stored->id)
        return std::nullopt;
    return Account{live.account->id, live.account->email, live.account->displayName, std::nullopt};
}

AccountSyncDriver::AccountSyncDriver(ProviderContainer& container, Store store, QObject* parent)
    : QObject(parent), m_container(container), m_store(std::move(store))
{
    m_offer.setSingleShot(true);
    m_offer.setInterval(kOfferDelayMs);
    connect(&m_offer, &QTimer::timeout, this, [this] {
        // Much can change during the delay, so the need for an offer is judged when the timer
        // fires, not when it starts.
        if (m_container.read(accountProvider) || m_container.read(signInRequestedProvider))
            return;
        auto shared = std::dynamic_pointer_cast<SharedAccountGateway>(m_container.read(authGatewayProvider));
        if (!shared)
            return;
        std::weak_ptr<bool> alive = m_alive;
        fireAndLog(QStringLiteral("sign-in offer"), shared->offerPopup([this, alive](Account account) {
            if (alive.expired())
                return;
            fireAndLog(QStringLiteral("storing the offered account"), m_store(account));
            m_container.read(signInRequestedProvider.notifier()).set(false);
        }));
    });
    m_live = m_container.listen(authChangesProvider, [this](const auto&) { tick(); });
    m_stored = m_container.listen(accountProvider, [this](const auto&) { tick(); });
}

AccountSyncDriver::~AccountSyncDriver()
{
    *m_alive = false;
    m_offer.stop();
}

void AccountSyncDriver::tick()
{
    // Storing can change accountProvider and so lead back here; the flag keeps that from starting
    // a second write.
    if (m_busy)
        return;
    const AsyncValue<AuthState> latest = m_container.read(authChangesProvider);
    // Before the first value the session counts as unknown, which is not signed in, so nothing is
    // replaced.
    const AuthState live = latest.hasValue() ? latest.value() : AuthState::unknownYet();
    const std::optional<Account> stored = m_container.read(accountProvider);
    const std::optional<Account> next = reconciledAccount(live, stored);
    if (!next)
        return;
    fireAndLog(QStringLiteral("adopting the signed-in account"), adopt(*next, *stored));
}

Task<void> AccountSyncDriver::adopt(Account account, Account stored)
{
    m_busy = true;
    debugLine(QStringLiteral("adopting the signed-in account ") + account.id + QStringLiteral(" (") + account.email
              + QStringLiteral(") over the stored ") + stored.id + QStringLiteral(" (") + stored.email
              + QStringLiteral(")"));
    std::weak_ptr<bool> alive = m_alive;
    try {
        co_await m_store(account);
    } catch (...) {
        // The flag must be cleared on failure too, or each later tick would return at once. The
        // rethrow passes the error on to fireAndLog.
        if (!alive.expired())
            m_busy = false;
        throw;
    }
    if (!alive.expired())
        m_busy = false;
}

void AccountSyncDriver::finishReturn()
{
    auto shared = std::dynamic_pointer_cast<SharedAccountGateway>(m_container.read(authGatewayProvider));
    if (!shared)
        return;
    std::weak_ptr<bool> alive = m_alive;
    // This coroutine takes parameters instead of captures: parameters are copied into its frame,
    // while captures would live in the lambda object, which is gone once finishReturn returns.
    auto run = [](AccountSyncDriver* self, std::weak_ptr<bool> alive,
                  std::shared_ptr<SharedAccountGateway> gateway) -> Task<void> {
        const std::optional<Account> back = co_await gateway->finishIfReturning();
        if (alive.expired())
            co_return;
        if (back)
            co_await self->m_store(*back);
        else if (gateway->hasReturnFailure())
            self->m_container.read(signInRequestedProvider.notifier()).set(true);
        else if (!gateway->current().isSignedIn())
            self->m_offer.start();
    };
    fireAndLog(QStringLiteral("finishing a returning sign-in"), run(this, alive, shared));
}

} // namespace tavrin::state
