#pragma once

// The one record of every notice shown to the user, and the reminders the
// sweep turns into alerts.

#include "data/tables.h"
#include "models/time/occasions.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

enum class AlertKind { soon, start, marker, occasion, general };

struct AppAlert {
    QString key; // a fresh UUID per alert shown
    QString title;
    QString body;
    DateTime raisedAt;
    AlertKind kind = AlertKind::general;
    std::optional<quint32> color;
    std::optional<QString> blockId;

    bool operator==(const AppAlert&) const = default;
};

// A reminder the sweep found due; its key tells whether it was seen before.
struct ReminderCandidate {
    QString key;
    AlertKind kind = AlertKind::general;
    QString title;
    QString body;
    std::optional<quint32> color;
    std::optional<QString> blockId;

    bool operator==(const ReminderCandidate&) const = default;
};

namespace Reminders {

// What is due at now, in order: the heads-ups and start notices of the
// tasks, the markers with notify set, then the occasions.
QList<ReminderCandidate> candidates(const QList<data::TaskBlock>& tasks, const QList<data::Marker>& markers,
                                    const QList<DueOccasion>& occasions, const DateTime& now);

} // namespace Reminders

} // namespace tavrin::models
