#pragma once

// The running app's notification service: the reminder sweep, one-off
// notices, the in-app alert list with its snoozes, and a desktop toast for
// each alert while the window is not in front. Everything lives in memory:
// a restart starts with no alerts and no pending snoozes.

#include "platform/base/random.h"
#include "platform/desktop/desktop_toast.h"
#include "platform/time/one_shot_timers.h"
#include "state/workspace/notification_service.h"

#include <QSet>

#include <map>
#include <memory>

namespace tavrin::state {

class DesktopNotificationService : public NotificationService,
                                   public std::enable_shared_from_this<DesktopNotificationService> {
public:
    // Null toast: none; null timers: Qt's; null ids: random ones.
    DesktopNotificationService(std::shared_ptr<desktop::DesktopToast> toast, std::shared_ptr<OneShotTimers> timers,
                               std::shared_ptr<UuidSource> ids = nullptr);

    void init() override;
    Task<void> sweep(QList<data::TaskBlock> tasks, bool allowed, QHash<QString, QString> laneSpaces,
                     QList<data::Marker> markers, DateTime now, QList<models::DueOccasion> occasions) override;
    Task<void> announce(QString title, bool allowed, QString body) override;
    Task<void> showTest() override;
    Stream<QList<models::AppAlert>> alerts() const override { return m_alerts.stream(); }
    void dismissAlert(const QString& key) override;
    void snooze(const models::AppAlert& alert, Duration delay = Duration::fromSeconds(600)) override;

    const QList<models::AppAlert>& alertList() const { return m_list; }
    const std::shared_ptr<desktop::DesktopToast>& toast() const { return m_toast; }

private:
    Task<void> _raise(QList<models::ReminderCandidate> candidates, bool allowed, bool firstSweep);
    void _show(const QString& title, const QString& body);
    void _showAlert(const models::AppAlert& alert);
    void _publish(QList<models::AppAlert> list);

    std::shared_ptr<desktop::DesktopToast> m_toast;
    std::shared_ptr<OneShotTimers> m_timers;
    std::shared_ptr<UuidSource> m_ids;
    QSet<QString> m_raised;
    bool m_firstSweep = true;
    QList<models::AppAlert> m_list;
    StreamController<QList<models::AppAlert>> m_alerts;
    std::map<QString, Subscription> m_snoozes;
};

} // namespace tavrin::state
