/*
 * Two timers start backup passes, a one-shot for the first and a repeating one beside it, and
 * _pass() folds overlapping requests into one further round. A round loads the stored record,
 * publishes it, hands it to CloudSync, writes back what moved and, unless the run failed,
 * publishes the result. What a suspended round needs once the driver is gone sits in the shared
 * Life block, so after waiting it checks life->alive before it touches the container.
 */
#include "state/online/cloud_sync_driver.h"

#include "state/online/account_providers.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"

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
    // A suspended pass holds its own reference to Life, so it still sees this flag after the
    // driver is destroyed and then leaves the container alone.
    m_life->alive = false;
    m_repeating.stop();
    m_first.stop();
}

namespace {

// The backup switch as stored; asked before every request of a pass.
Task<bool> storedOff(std::shared_ptr<TaskRepository> repository)
{
    co_return CloudSyncState::decode(co_await repository->cloudSyncState()).off;
}

} // namespace

Task<void> CloudSyncDriver::_pass()
{
    // Copied into the coroutine's frame because the driver may be destroyed during a wait; nothing
    // after the first wait goes through the driver's members.
    const std::shared_ptr<Life> life = m_life;
    if (!life->alive)
        co_return;
    if (life->passing) {
        life->again = true;
        co_return;
    }
    life->passing = true;
    // Clears the flag on an exception too; otherwise one failed pass would turn every later call
    // into a mere request for another.
    struct Done {
        Life& life;
        ~Done() { life.passing = false; }
    } done{*life};
    ProviderContainer* container = &m_container;
    do {
        // Cleared before the round, not after it, so a call arriving meanwhile is kept. Three such
        // calls set the flag three times but cost one extra round.
        life->again = false;
        co_await passOnce(container, life);
    } while (life->again && life->alive);
}

Task<void> CloudSyncDriver::passOnce(ProviderContainer* container, std::shared_ptr<Life> life)
{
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
    // Kept in Life, so later passes reuse the same database and transport instead of reading the
    // providers again.
    if (!life->sync)
        life->sync = std::make_shared<CloudSync>(container->read(databaseProvider),
                                                 container->read(cloudSyncTransportProvider));
    const std::shared_ptr<CloudSync> sync = life->sync;
    auto [pass, result] = co_await sync->run(account->id, stored, [repository] { return storedOff(repository); });

    // lastAt is left out on purpose: a pass that found nothing to move publishes its new time but
    // does not rewrite the settings row.
    const auto moved = [&stored](const CloudSyncState& next) {
        return next.uid != stored.uid || next.cursor != stored.cursor || next.pushedTo != stored.pushedTo ||
               next.full != stored.full;
    };
    // Tested before pass.failed, so a pass that got partway and then failed still has its new
    // positions stored.
    if (moved(result)) {
        // The switch may have been flipped while the pass ran: its stored
        // reading wins, read and written in one transaction.
        const QString written = co_await repository->updateCloudSyncState([result](const std::optional<QString>& now) {
            // The empty first argument keeps the result's own cursor; only the switch is taken
            // from the row as it stands now.
            return result.copyWith(std::nullopt, CloudSyncState::decode(now).off).encode();
        });
        result.off = CloudSyncState::decode(written).off;
    } else if (!pass.failed) {
        result.off = co_await storedOff(repository);
    }
    if (life->alive && !pass.failed)
        container->read(cloudSyncStatusProvider.notifier()).set(result);
}

} // namespace tavrin::state
