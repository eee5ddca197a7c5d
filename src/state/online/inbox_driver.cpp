/*
 * Moves deliveries from the web inbox into the task repository on a timer and has the companion
 * remark on what arrived. Each tick, like the call after the first frame, starts pull(), which
 * checks its conditions and leaves the exchange to pullInbox(). A running pull can outlive the
 * driver, so both hold a shared Life record telling whether the driver exists and whether a pull
 * is in flight.
 */
#include "state/online/inbox_driver.h"

#include "models/online/web_api_records.h"
#include "state/companion/companion_controller.h"
#include "state/online/account_providers.h"
#include "state/online/web_api.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"

#include <QSet>

namespace tavrin::state {

using models::InboxDelivery;

Task<QList<InboxDelivery>> pullInbox(std::shared_ptr<TavrinApi> api, std::shared_ptr<TaskRepository> repository)
{
    const std::optional<QList<models::InboxItem>> items = co_await api->inbox();
    if (!items || items->isEmpty())
        co_return QList<InboxDelivery>{};
    const QStringList stored = co_await repository->inboxAdopted();
    QSet<QString> adopted(stored.begin(), stored.end());

    QList<InboxDelivery> result;
    QStringList acknowledged;
    for (const models::InboxItem& item : *items) {
        // With "a" stored and a reply of a, b, b, only b is adopted, once, and both ids are
        // acknowledged. A failed item skips the acknowledgement below.
        if (!adopted.contains(item.id)) {
            const std::optional<InboxDelivery> delivery = InboxDelivery::from(item);
            if (!delivery)
                continue;
            if (!co_await repository->adoptDelivery(*delivery))
                continue;
            // An id repeated within one reply is the same delivery.
            adopted.insert(item.id);
            result.append(*delivery);
        }
        if (!acknowledged.contains(item.id))
            acknowledged.append(item.id);
    }
    if (!result.isEmpty()) {
        QStringList ids;
        for (const InboxDelivery& delivery : result)
            ids.append(delivery.id);
        // Ids are remembered before the service is told to drop them, so if acknowledging fails
        // the next pull still recognises them.
        co_await repository->rememberAdopted(ids);
    }
    if (!acknowledged.isEmpty())
        co_await api->acknowledge(acknowledged);
    co_return result;
}

InboxDriver::InboxDriver(ProviderContainer& container, int intervalMs, QObject* parent)
    : QObject(parent), m_container(container)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { pullInBackground(); });
    m_timer.start();
}

InboxDriver::~InboxDriver()
{
    m_life->alive = false;
    m_timer.stop();
}

void InboxDriver::afterFirstFrame() { pullInBackground(); }

void InboxDriver::pullInBackground() { fireAndLog(QStringLiteral("pulling the web inbox"), pull()); }

Task<void> InboxDriver::pull()
{
    // After the await the driver may be gone, so the coroutine keeps its own reference.
    const std::shared_ptr<Life> life = m_life;
    if (life->busy || !life->alive)
        co_return;
    ProviderContainer* container = &m_container;
    const std::shared_ptr<TavrinApi> api = container->read(tavrinApiProvider);
    if (!api->isAvailable() || !container->read(authedUidProvider))
        co_return;
    const std::shared_ptr<TaskRepository> repository = container->read(taskRepositoryProvider);

    life->busy = true;
    // Clears busy on every way out, exceptions included; otherwise later pulls would be skipped.
    struct Clear {
        std::shared_ptr<Life> life;
        ~Clear() { life->busy = false; }
    } clear{life};
    const QList<InboxDelivery> adopted = co_await pullInbox(api, repository);
    if (!life->alive)
        co_return;
    if (const std::optional<QString> line = models::InboxDeliveries::arrived(adopted))
        container->read(companionProvider.notifier()).remark(*line, QStringLiteral("happy"));
}

} // namespace tavrin::state
