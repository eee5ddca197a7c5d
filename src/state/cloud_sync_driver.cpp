/*
 * Runs the cloud backup on two timers, one for the first pass and one for the repeats. A pass
 * needs an account; it reads the stored sync state, publishes it and, unless it is off, runs
 * CloudSync and saves what moved. Because a pass can outlive the driver, the alive flag and the
 * sync object sit in a shared Life that the pass holds too.
 */
#include "state/cloud_sync_driver.h"

#include "state/account_providers.h"
#include "state/database_provider.h"
#include "state/task_repository.h"
#include "state/task_repository_provider.h"

namespace tavrin::state {

const StateProvider<std::optional<CloudSyncState>> cloudSyncStatusProvider(std::optional<CloudSyncState>{},
                                                                            QStringLiteral("cloudSyncStatus"));

CloudSyncDriver::CloudSyncDriver(ProviderContainer& container, QObject* parent, int firstPassMs, int intervalMs)
    : QObject(parent), m_container(container)
{
    const auto pass = [this] { fireAndLog(QStringLiteral("running the cloud backup"), _pass()); };
    m_repeating.setInterval(intervalMs);
    connect(&m_repeating, &QTimer::timeout, this, pass);
    m_first.setSingleShot(true);
    m_first.setInterval(firstPassMs);
    connect(&m_first, &QTimer::timeout, this, pass);
    m_repeating.start();
    m_first.start();
}

CloudSyncDriver::~CloudSyncDriver()
{
    // Tells a suspended pass, which has its own reference to Life, to leave the container alone
    // when it resumes.
    m_life->alive = false;
    m_repeating.stop();
    m_first.stop();
}

Task<void> CloudSyncDriver::_pass()
{
    const std::shared_ptr<Life> life = m_life;
    // Kept in a local because the driver may be gone after a co_await; each later use follows a
    // check of life->alive.
    ProviderContainer* container = &m_container;
    if (!life->alive)
        co_return;
    const std::optional<models::Account> account = container->read(accountProvider);
    if (!account)
        co_return;
    const std::shared_ptr<TaskRepository> repository = container->read(taskRepositoryProvider);
    const CloudSyncState stored = CloudSyncState::decode(co_await repository->cloudSyncState());
    if (!life->alive)
        co_return;
    container->read(cloudSyncStatusProvider.notifier()).set(stored);
    if (stored.off)
        co_return;
    // Made in the first pass that is not off, then reused by later ones.
    if (!life->sync)
        life->sync = std::make_shared<CloudSync>(container->read(databaseProvider),
                                                 container->read(cloudSyncTransportProvider));
    const std::shared_ptr<CloudSync> sync = life->sync;
    auto [pass, result] = co_await sync->run(account->id, stored);

    const auto moved = [&stored](const CloudSyncState& next) {
        return next.uid != stored.uid || next.cursor != stored.cursor || next.pushedTo != stored.pushedTo ||
               next.full != stored.full;
    };
    if (moved(result)) {
        // The switch may have been flipped while the pass ran: its reading wins.
        const CloudSyncState fresh = CloudSyncState::decode(co_await repository->cloudSyncState());
        result = result.copyWith(std::nullopt, fresh.off);
        co_await repository->setCloudSyncState(result.encode());
    }
    // A failed pass may still have saved its progress above, but it does not publish it.
    if (life->alive && !pass.failed)
        container->read(cloudSyncStatusProvider.notifier()).set(result);
}

} // namespace tavrin::state
