// Markers and occasions. Marker edits are not undoable; each read-modify-write
// runs as one transaction.

#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_markers.h"

#include "data/table_ops.h"
#include "models/time/occasions.h"
#include "platform/base/errors.h"

namespace tavrin::state {

using data::Marker;

namespace {

// addOccasion and updateOccasion both call this before they touch the store, so a negative count
// throws with nothing written. Zero passes, and addMarker relies on that.
void requireLeadDays(qint64 leadDays)
{
    if (leadDays < 0)
        throw InvalidArgument(QStringLiteral("Lead days must not be negative"));
}

} // namespace

// A plain marker is stored as an occasion with zero lead days and no recurrence, so both kinds
// share one write path and one table.
Task<Marker> TaskRepository::addMarker(DateTime time, QString label, bool notify)
{
    co_return co_await addOccasion(time, std::move(label), 0, notify, models::MarkerRecurrence::none);
}

// Builds the whole row here, id and creation time included, and returns that same row once the
// upsert is done, without reading it back.
Task<Marker> TaskRepository::addOccasion(DateTime date, QString label, int leadDays, bool notify,
                                         models::MarkerRecurrence recurrence)
{
    requireLeadDays(leadDays);
    const auto keep = _self();
    Marker marker;
    marker.id = _newId();
    marker.time = date;
    marker.label = std::move(label);
    marker.notify = notify;
    marker.createdAt = DateTime::now();
    marker.recurrence = models::toName(recurrence);
    marker.leadDays = leadDays;
    co_await m_db->upsertMarker(marker.toCompanion());
    co_return marker;
}

namespace {

// The stored marker changed by `change` and written whole; nothing for a
// missing id. One transaction, so that two edits never lose each other's.
Task<void> editMarker(std::shared_ptr<data::AppDatabase> db, QString id, std::function<void(Marker&)> change)
{
    co_await db->transaction([id = std::move(id), change = std::move(change)](sql::Executor& e) {
        auto marker = data::selectSingle<Marker>(e, data::byId(id));
        if (!marker)
            return;
        // The change touches only the copy in memory. The upsert then writes the whole row, so
        // fields the change leaves alone go back as they were read within this transaction.
        change(*marker);
        data::upsertRow(e, marker->toCompanion());
    });
}

} // namespace

Task<void> TaskRepository::moveMarker(QString id, DateTime time)
{
    const auto keep = _self();
    co_await editMarker(m_db, std::move(id), [time](Marker& m) { m.time = time; });
}

Task<void> TaskRepository::renameMarker(QString id, QString label)
{
    const auto keep = _self();
    co_await editMarker(m_db, std::move(id), [label = std::move(label)](Marker& m) { m.label = label; });
}

Task<void> TaskRepository::setMarkerNotify(QString id, bool notify)
{
    const auto keep = _self();
    co_await editMarker(m_db, std::move(id), [notify](Marker& m) { m.notify = notify; });
}

// An absent argument leaves its field unset in the companion. Unlike the edits through editMarker,
// this one does not load the marker first but hands over just the fields that were given.
Task<void> TaskRepository::updateOccasion(QString id, std::optional<int> leadDays, std::optional<bool> notify,
                                          std::optional<models::MarkerRecurrence> recurrence)
{
    if (leadDays)
        requireLeadDays(*leadDays);
    const auto keep = _self();
    data::MarkersCompanion fields;
    if (recurrence)
        fields.recurrence = models::toName(*recurrence);
    if (leadDays)
        fields.leadDays = qint64(*leadDays);
    if (notify)
        fields.notify = *notify;
    co_await m_db->updateMarkerFields(std::move(id), std::move(fields));
}

Task<void> TaskRepository::deleteMarker(QString id)
{
    const auto keep = _self();
    co_await m_db->deleteMarker(std::move(id));
}

Stream<QList<Marker>> TaskRepository::watchMarkersInRange(const DateTime& from, const DateTime& to) const
{
    return m_db->watchMarkersInRange(from, to);
}

// Takes in every marker: nothing here filters by recurrence or lead days, so markers from
// addMarker come through as well.
Stream<QList<Marker>> TaskRepository::watchOccasions() const
{
    return m_db->watchAllMarkers();
}

std::optional<DateTime> TaskRepository::nextOccurrenceOf(const Marker& marker, const DateTime& now)
{
    return models::Occasions::nextOccurrenceOf(marker, now);
}

Task<QList<models::DueOccasion>> TaskRepository::occasionsDue(std::optional<DateTime> now) const
{
    // Holds the repository alive while the read is suspended. Locking the weak pointer gives null,
    // not an exception, when no shared pointer owns the object.
    const auto keep = weak_from_this().lock();
    // One instant is fixed before the read, so every marker is judged against the same time
    // however long the read takes.
    const DateTime at = now.value_or(DateTime::now());
    const QList<Marker> markers = co_await m_db->getAllMarkers();
    co_return models::Occasions::due(markers, at);
}

} // namespace tavrin::state
