/*
 * Keeps the process-wide service in one shared slot and gives the base class its do-nothing
 * behaviour. instance fills an empty slot on demand, while install swaps the content and starts
 * the new service.
 */
#include "state/workspace/notification_service.h"

#include <utility>

namespace tavrin::state {

namespace {

// Returns a reference, so instance and install change the same pointer.
std::shared_ptr<NotificationService>& slot()
{
    static std::shared_ptr<NotificationService> service;
    return service;
}

} // namespace

NotificationService::~NotificationService() = default;

Task<void> NotificationService::sweep(QList<data::TaskBlock>, bool, QHash<QString, QString>, QList<data::Marker>,
                                      DateTime, QList<models::DueOccasion>)
{
    co_return;
}

Task<void> NotificationService::announce(QString, bool, QString)
{
    co_return;
}

Task<void> NotificationService::showTest()
{
    co_return;
}

Stream<QList<models::AppAlert>> NotificationService::alerts() const
{
    StreamController<QList<models::AppAlert>> none;
    none.add({});
    return none.stream();
}

void NotificationService::dismissAlert(const QString&) {}

void NotificationService::snooze(const models::AppAlert&, Duration) {}

std::shared_ptr<NotificationService> NotificationService::instance()
{
    auto& service = slot();
    // Also true after install was given null, which is how a fresh default comes back.
    if (!service)
        service = std::make_shared<NotificationService>();
    return service;
}

std::shared_ptr<NotificationService> NotificationService::install(std::shared_ptr<NotificationService> service)
{
    // The new service is in the slot before its init runs, so an init that calls instance gets
    // itself.
    auto previous = std::exchange(slot(), std::move(service));
    if (slot())
        slot()->init();
    return previous;
}

} // namespace tavrin::state
