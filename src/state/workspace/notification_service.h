#pragma once

// The app's one notification service: turns what falls due into alerts and
// toasts, and posts one-off notices. This base does nothing; the desktop
// service and tests install their own.

#include "data/tables.h"
#include "models/notices/app_alert.h"
#include "models/time/occasions.h"
#include "platform/base/async.h"
#include "platform/reactive/stream.h"
#include "platform/time/date_time.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace tavrin::state {

class NotificationService {
public:
    virtual ~NotificationService();

    // One reminder pass: the scheduled tasks starting near now, whether the
    // user may be notified now, lane id → shared-space id, the markers near
    // now (by time), now, and the occasions due at now.
    virtual Task<void> sweep(QList<data::TaskBlock> tasks, bool allowed, QHash<QString, QString> laneSpaces,
                             QList<data::Marker> markers, DateTime now, QList<models::DueOccasion> occasions);
    // A one-off notice, shown only when allowed.
    virtual Task<void> announce(QString title, bool allowed, QString body);
    // The settings' test notice, shown whatever the reminder switch and
    // quiet hours say.
    virtual Task<void> showTest();

    // Sets up what the service shows through; install runs it.
    virtual void init() {}
    // The alerts shown now, oldest first; the base has none.
    virtual Stream<QList<models::AppAlert>> alerts() const;
    virtual void dismissAlert(const QString& key);
    // The alert goes, and comes back under a new key after the delay.
    virtual void snooze(const models::AppAlert& alert, Duration delay = Duration::fromSeconds(600));

    // The process-wide service, made at first use. UI thread only.
    static std::shared_ptr<NotificationService> instance();
    // Replaces it (null: a fresh default at the next use) and runs its init;
    // the previous one.
    static std::shared_ptr<NotificationService> install(std::shared_ptr<NotificationService> service);
};

} // namespace tavrin::state
