#pragma once

// Keeps the stored account in step with the gateway's live session while the
// app runs: a live session of another account replaces the stored one.

#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "state/online/auth_gateway.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace tavrin::state {

// The account to store in place of the stored one, or none.
std::optional<models::Account> reconciledAccount(const AuthState& live, const std::optional<models::Account>& stored);

class AccountSyncDriver : public QObject {
    Q_OBJECT

public:
    static constexpr int kOfferDelayMs = 90'000;
    using Store = std::function<Task<void>(std::optional<models::Account>)>;

    // `store` writes the account (TaskRepository::setAccount in the app).
    AccountSyncDriver(ProviderContainer& container, Store store, QObject* parent = nullptr);
    ~AccountSyncDriver() override;

    // The step after the first frame.
    void finishReturn();
    bool offerScheduled() const { return m_offer.isActive(); }

private:
    void tick();
    Task<void> adopt(models::Account account, models::Account stored);

    ProviderContainer& m_container;
    Store m_store;
    QTimer m_offer;
    bool m_busy = false;
    Subscription m_live;
    Subscription m_stored;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tavrin::state
