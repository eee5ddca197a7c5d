#include "state/workspace/notification_service.h"

#include <utility>

namespace tavrin::state {

namespace {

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

std::shared_ptr<NotificationService> NotificationService::instance()
{
    auto& service = slot();
    if (!service)
        service = std::make_shared<NotificationService>();
    return service;
}

std::shared_ptr<NotificationService> NotificationService::install(std::shared_ptr<NotificationService> service)
{
    return std::exchange(slot(), std::move(service));
}

} // namespace tavrin::state
