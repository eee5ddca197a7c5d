// Lane placement: which lane a range fits on, where it fits when every lane
// is taken, lanes for blocks that move together, and the lanes themselves.
// Placement cores run inside the caller's transaction, so the lane a range is
// given cannot be taken by another edit before the block is written.

#include "state/repository/task_repository_edit.h"

#include "data/indexes.h"
#include "data/table_ops.h"
#include "platform/base/errors.h"

#include <algorithm>
#include <limits>

namespace tavrin::state {

using data::TaskBlock;
using data::Track;
using sql::col;
using sql::val;

namespace {

// Rounds down for a bound compared with stored whole seconds. For an asked start of 10.4 s, "end"
// > 10 keeps a block ending at 11 and drops one ending at 10, just as the exact comparison would.
std::int64_t floorSeconds(const DateTime& t)
{
    return t.secondsSinceEpoch();
}

std::int64_t ceilSeconds(const DateTime& t)
{
    const std::int64_t us = t.microsecondsSinceEpoch();
    const std::int64_t s = t.secondsSinceEpoch();
    return us == s * 1000000 ? s : s + 1;
}

// Ranges are half-open, so 9:00-10:00 and 10:00-11:00 only touch and can share a lane. An empty
// range at 9:30 overlaps 9:00-10:00, but one at 9:00 or 10:00 does not.
bool overlaps(const DateTime& aStart, const DateTime& aEnd, const DateTime& bStart, const DateTime& bEnd)
{
    return aStart < bEnd && bStart < aEnd;
}

// The number of a name made of exactly "Lane " and ASCII digits; none for any
// other name and for numbers past what a 64-bit integer holds.
std::optional<std::int64_t> laneNumber(const QString& name)
{
    static const QString prefix = QStringLiteral("Lane ");
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return std::nullopt;
    std::int64_t n = 0;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined: n * 10 + digit fits
        // exactly when n is at most (max - digit) / 10. Leading zeros are accepted, so "Lane 007"
        // gives 7.
        if (n > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

} // namespace

// ---- pure rules ----

LaneRing::LaneRing(const QList<Track>& tracks)
{
    for (const auto& t : tracks) {
        // Archived lanes are recorded here too, though they get no place in the ring. A wanted
        // lane that has been archived thus still tells which space to search, and the walk starts
        // from the first open lane.
        m_spaceOf.insert(t.id, t.cospaceId);
        if (!t.archivedAt)
            m_open.append(t);
    }
    // Stable, so lanes sharing a position keep the order they were given in and the ring comes out
    // the same each time for the same input.
    std::stable_sort(m_open.begin(), m_open.end(),
                     [](const Track& a, const Track& b) { return a.position < b.position; });
    for (qsizetype i = 0; i < m_open.size(); ++i)
        m_placeOf.insert(m_open[i].id, i);
}

// Walks the open lanes from the wanted one, wrapping round at the end, and stops at the first lane
// of the same space that f accepts. With open lanes A, B, C and B wanted, the order is B, C, A. A
// wanted lane that is not open has no place, so the walk begins at 0. With no open lanes the loop
// body, and with it the modulo by zero, is not reached.
std::optional<QString> LaneRing::first(const QString& wantedTrackId,
                                       const std::function<bool(const Track&)>& f) const
{
    const std::optional<QString> space = m_spaceOf.value(wantedTrackId);
    const qsizetype from = m_placeOf.value(wantedTrackId, 0);
    for (qsizetype k = 0; k < m_open.size(); ++k) {
        const Track& lane = m_open[(from + k) % m_open.size()];
        if (lane.cospaceId == space && f(lane))
            return lane.id;
    }
    return std::nullopt;
}

// Uses the ring's search to list rather than to choose: the predicate refuses each lane after
// noting it, so first() goes all the way round. The result holds the open lanes of the preferred
// lane's space in the order they should be tried, and is empty when that space has none.
QList<Track> TaskRepository::_laneOrder(const QList<Track>& tracks, const QString& preferredTrackId)
{
    QList<Track> order;
    LaneRing(tracks).first(preferredTrackId, [&order](const Track& t) {
        order.append(t);
        return false;
    });
    return order;
}

// A linear test over the given blocks, suited to a single question. LaneSpans answers the same
// question by binary search when many ranges are asked of the same blocks.
bool TaskRepository::_laneBusy(const QList<LaneOccupant>& blocks, const QString& trackId, const DateTime& start,
                               const DateTime& end, const QSet<QString>& ignoring)
{
    for (const auto& b : blocks) {
        if (b.unscheduled || b.trackId != trackId || ignoring.contains(b.id))
            continue;
        if (overlaps(b.start, b.end, start, end))
            return true;
    }
    return false;
}

// Prepares per lane the sorted starts and, beside each, the latest end among the spans up to that
// point. Spans 9-12 and 10-11 give starts 9, 10 and latest ends 12, 12. The running maximum
// matters because a long early span can outlast the later ones: with the plain ends 12, 11 a
// question about 11:30 would miss the first span.
LaneSpans::LaneSpans(const QList<LaneOccupant>& blocks, const QSet<QString>& ignoring)
{
    QHash<QString, std::vector<std::pair<DateTime, DateTime>>> spans;
    for (const auto& b : blocks)
        if (!b.unscheduled && !ignoring.contains(b.id))
            spans[b.trackId].emplace_back(b.start, b.end);
    for (auto it = spans.begin(); it != spans.end(); ++it) {
        auto& list = it.value();
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        Lane& lane = m_lanes[it.key()];
        lane.starts.reserve(list.size());
        lane.latestEnds.reserve(list.size());
        for (const auto& [start, end] : list) {
            lane.starts.push_back(start);
            lane.latestEnds.push_back(lane.latestEnds.empty() ? end : std::max(lane.latestEnds.back(), end));
        }
    }
}

// Finds the first span starting at or after the asked end; those before it are the candidates.
// With starts 9, 10 and latest ends 12, 12, asking 11:30-12:30 makes both candidates, and 12 lies
// after 11:30, so the lane is busy. The strict comparisons match overlaps(), so touching ranges
// leave the lane free.
bool LaneSpans::busy(const QString& trackId, const DateTime& start, const DateTime& end) const
{
    const auto lane = m_lanes.constFind(trackId);
    if (lane == m_lanes.cend())
        return false;
    // The spans that start before the end overlap exactly when the latest of
    // their ends lies after the start.
    const auto before = std::lower_bound(lane->starts.cbegin(), lane->starts.cend(), end);
    if (before == lane->starts.cbegin())
        return false;
    return start < lane->latestEnds[std::size_t(before - lane->starts.cbegin()) - 1];
}

// One more than the highest number in use, leaving gaps unfilled: "Lane 2", "Lane 7" and "Work"
// give "Lane 8". Without a numbered lane the result is "Lane 1". Archived lanes in the list count
// as well, so reopening one does not produce a second lane of that name.
QString TaskRepository::_nextTrackNameFrom(const QList<Track>& tracks)
{
    std::int64_t highest = 0;
    for (const auto& t : tracks) {
        const auto n = laneNumber(t.name);
        // The largest number has no successor; such a name does not count.
        if (n && *n < std::numeric_limits<std::int64_t>::max())
            highest = std::max(highest, *n);
    }
    return QStringLiteral("Lane ") + QString::number(highest + 1);
}

// ---- cores inside a transaction ----

QList<LaneOccupant> TaskRepository::_occupantsIn(sql::Executor& e, std::optional<DateTime> endsAfter,
                                                 std::optional<DateTime> startsBefore,
                                                 std::optional<DateTime> startsFrom, data::OverlapRows which)
{
    // Only the columns placement needs: this runs for every placement over
    // every block of the window.
    const QString columns = QStringLiteral("\"id\", \"track_id\", \"start\", \"end\", \"unscheduled\"");
    // An always-true first condition, so the joined text stays valid SQL when no bound is given.
    QStringList where{QStringLiteral("1")};
    QList<sql::Value> args;
    if (endsAfter) {
        where << QStringLiteral("\"end\" > ?");
        args.append(floorSeconds(*endsAfter));
    }
    if (startsBefore) {
        where << QStringLiteral("\"start\" < ?");
        args.append(ceilSeconds(*startsBefore));
    }
    // This bound rounds the same way as startsBefore. When one read's startsBefore becomes the
    // next read's startsFrom, both compare with the same whole second, so a block falls into
    // exactly one of the two reads.
    if (startsFrom) {
        where << QStringLiteral("\"start\" >= ?");
        args.append(ceilSeconds(*startsFrom));
    }
    const QString conditions = where.join(QStringLiteral(" AND "));
    // The parameter which takes effect only with endsAfter, where the shared overlap query is
    // used. The other branch reads live scheduled blocks whatever it says.
    const auto rows = endsAfter
        ? e.select(data::overlappingSpansSelect(conditions, args, floorSeconds(*endsAfter), which))
        : e.select(QStringLiteral("SELECT ") + columns +
                       QStringLiteral(" FROM \"task_blocks\" WHERE \"deleted\" = 0 AND \"unscheduled\" = 0 AND ") +
                       conditions + QStringLiteral(" ORDER BY \"start\" ASC"),
                   args);
    QList<LaneOccupant> out;
    out.reserve(rows.size());
    static const char* table = "task_blocks";
    for (const auto& r : rows) {
        LaneOccupant o;
        o.id = data::readColumn<QString>(r, QStringLiteral("id"), table);
        o.trackId = data::readColumn<QString>(r, QStringLiteral("track_id"), table);
        o.start = data::readColumn<DateTime>(r, QStringLiteral("start"), table);
        o.end = data::readColumn<DateTime>(r, QStringLiteral("end"), table);
        o.unscheduled = data::readColumn<bool>(r, QStringLiteral("unscheduled"), table);
        out.append(std::move(o));
    }
    return out;
}

// Puts the new lane after the highest position in use, archived lanes included, or at 0 when there
// are none. Reading the positions and inserting the row share the caller's transaction, so two
// additions cannot pick the same position.
Track TaskRepository::_addTrackIn(sql::Executor& e, const QString& name) const
{
    const auto tracks = data::q::getAllTracks(e);
    std::optional<qint64> highest;
    for (const auto& t : tracks)
        if (!highest || t.position > *highest)
            highest = t.position;
    Track track;
    track.id = _newId();
    track.name = name;
    track.position = highest ? *highest + 1 : 0;
    track.createdAt = DateTime::now();
    data::upsertRow(e, track.toCompanion());
    return track;
}

// Gives the first free lane in the preferred order and leaves the times alone; no value means that
// each open lane of the space is taken. It may also write: when the space has no open lane, one is
// added and returned. The excluded block is the one being moved, which must not stand in its own
// way.
std::optional<QString> TaskRepository::_resolveTrackIn(sql::Executor& e, const DateTime& start, const DateTime& end,
                                                       const QString& preferredTrackId,
                                                       const std::optional<QString>& excludeBlockId) const
{
    const auto tracks = data::q::getAllTracks(e);
    const auto order = _laneOrder(tracks, preferredTrackId);
    if (order.isEmpty())
        return _addTrackIn(e, _nextTrackNameFrom(tracks)).id;
    // The lanes in the way, found in one pass: a store can hold hundreds of
    // lanes and the span as many blocks.
    QSet<QString> busy;
    for (const auto& o : _occupantsIn(e, start, end))
        if (o.inTheWayOf(start, end) && !(excludeBlockId && o.id == *excludeBlockId))
            busy.insert(o.trackId);
    for (const auto& lane : order)
        if (!busy.contains(lane.id))
            return lane.id;
    return std::nullopt;
}

// Keeps the asked time if some lane is free then. Otherwise it moves the range later, at the same
// length, to the earliest start that any lane of the preferred space offers. The returned start
// can therefore differ from the asked one, and callers must use the times in the result.
Placement TaskRepository::_placeRangeIn(sql::Executor& e, const DateTime& start, const DateTime& end,
                                        const QString& preferredTrackId,
                                        const std::optional<QString>& excludeBlockId) const
{
    if (const auto lane = _resolveTrackIn(e, start, end, preferredTrackId, excludeBlockId))
        return Placement{start, end, *lane};

    const Duration length = end - start;
    const auto tracks = data::q::getAllTracks(e);
    const auto order = _laneOrder(tracks, preferredTrackId);
    if (order.isEmpty())
        return Placement{start, end, _addTrackIn(e, _nextTrackNameFrom(tracks)).id};

    // Read the lanes' blocks a window at a time: most ranges fit soon after
    // the asked start, and decoding every later block is the dear part.
    // Blocks that end by the start can never be in the way.
    Duration window = std::max(length * 4, Duration::fromDays(1));
    QHash<QString, QList<LaneOccupant>> byLane;
    std::optional<DateTime> readUpTo;
    for (;;) {
        // For a one-hour range the windows are 1, 8 and 64 days; the next would be 512, past the
        // 366-day limit, so that round reads everything that is left. In it each lane's fit is
        // certain, and the order is not empty, so the loop is sure to return. windowEnd has no
        // meaning in that round.
        const bool whole = window > Duration::fromDays(366);
        const DateTime windowEnd = whole ? start : start + window;
        // Each round reads only the blocks that start in its new stretch, so
        // every lane's list stays in start order.
        for (auto& o : _occupantsIn(e, start, whole ? std::nullopt : std::optional<DateTime>(windowEnd), readUpTo))
            if (!excludeBlockId || o.id != *excludeBlockId)
                byLane[o.trackId].append(std::move(o));
        readUpTo = windowEnd;

        std::optional<Placement> best;
        for (const auto& lane : order) {
            const auto it = byLane.constFind(lane.id);
            DateTime c = start;
            if (it != byLane.cend()) {
                // Pushes the candidate past each block it hits until a full pass moves nothing.
                // For one hour from 9:00 with blocks 8:30-9:30 and 10:00-11:00, it goes to 9:30,
                // then to 11:00. An overlapping block ends after the candidate's start, so each
                // move is strictly forward and the loop ends.
                for (bool moved = true; moved;) {
                    moved = false;
                    for (const auto& o : *it) {
                        if (overlaps(o.start, o.end, c, c + length)) {
                            c = o.end;
                            moved = true;
                        }
                    }
                }
            }
            // Unread blocks start at the window's end or later, so a fit that
            // ends by then is final; any other lane's fit can only be later.
            const bool certain = whole || !(windowEnd < c + length);
            // The strict comparison leaves a tie with the lane met first, which is the one nearest
            // the preferred lane in ring order.
            if (certain && (!best || c < best->start))
                best = Placement{c, c + length, lane.id};
        }
        if (best)
            return *best;
        // Blocks already read stay in byLane; only the stretch after readUpTo is fetched next,
        // while each lane's search starts again from the asked start.
        window = window * 8;
    }
}

// Chooses lanes for blocks that change together, one pair after another, each choice counting as
// taken for the pairs after it. Two blocks moved to the same free hour and both wanting lane A get
// A and then the next free lane of that space. The order of pairs thus decides who keeps the
// wanted lane. No value is given for an unscheduled target and for one that fits on no lane.
LaneChoice TaskRepository::_lanesForIn(sql::Executor& e, const QList<LaneMove>& pairs) const
{
    const auto tracks = data::q::getAllTracks(e);
    // The moving blocks' old spans are left out of the stored ones. Otherwise a block shifted by
    // half an hour would collide with its own former place, and neighbours moved together would
    // block each other.
    QSet<QString> moving;
    for (const auto& p : pairs)
        moving.insert(p.from.id);
    // Only blocks that overlap some new span can be in the way.
    std::optional<DateTime> earliest, latest;
    for (const auto& p : pairs) {
        if (p.to.unscheduled)
            continue;
        if (!earliest || p.to.start < *earliest)
            earliest = p.to.start;
        if (!latest || *latest < p.to.end)
            latest = p.to.end;
    }
    // Each lane's spans apart, and the lanes sorted once: a many-row move
    // over many lanes would otherwise test every pair against every block
    // on every lane.
    QHash<QString, std::vector<std::pair<DateTime, DateTime>>> byLane;
    const auto occupy = [&byLane](const TaskBlock& row, const QString& lane) {
        if (!row.unscheduled)
            byLane[lane].emplace_back(row.start, row.end);
    };
    // Without a scheduled target there is no span to test against, so the store is not read for
    // blocks.
    if (earliest) {
        for (const auto& o : _occupantsIn(e, earliest, latest))
            if (!o.unscheduled && !moving.contains(o.id))
                byLane[o.trackId].emplace_back(o.start, o.end);
    }
    const auto busy = [&byLane](const QString& lane, const DateTime& start, const DateTime& end) {
        const auto it = byLane.constFind(lane);
        if (it == byLane.cend())
            return false;
        return std::any_of(it->begin(), it->end(),
                           [&](const auto& span) { return overlaps(span.first, span.second, start, end); });
    };
    const LaneRing ring(tracks);

    LaneChoice out;
    for (const auto& p : pairs) {
        std::optional<QString> chosen;
        if (!p.to.unscheduled)
            chosen = ring.first(p.to.trackId, [&](const Track& lane) { return !busy(lane.id, p.to.start, p.to.end); });
        out.insert(p.from.id, chosen);
        if (chosen)
            occupy(p.to, *chosen);
        else
            occupy(p.from, p.from.trackId);  // it stays where it is, so later pairs must see it there
    }
    return out;
}

// ---- the asynchronous operations ----

Task<std::optional<QString>> TaskRepository::resolveTrackForRange(DateTime start, DateTime end,
                                                                  QString preferredTrackId,
                                                                  std::optional<QString> excludeBlockId)
{
    const auto keep = _self();
    // Equal times pass: an empty range is allowed, only a reversed one is refused.
    if (end < start)
        throw InvalidArgument(QStringLiteral("The end must not lie before the start"));
    co_return co_await m_db->transaction([this, start, end, preferredTrackId, excludeBlockId](sql::Executor& e) {
        return _resolveTrackIn(e, start, end, preferredTrackId, excludeBlockId);
    });
}

// The search and any lane it has to add are one transaction. The block itself is not written here,
// so an edit that needs the place held must call _placeRangeIn inside its own transaction.
Task<Placement> TaskRepository::placeRange(DateTime start, DateTime end, QString preferredTrackId,
                                           std::optional<QString> excludeBlockId)
{
    const auto keep = _self();
    if (end < start)
        throw InvalidArgument(QStringLiteral("The end must not lie before the start"));
    co_return co_await m_db->transaction([this, start, end, preferredTrackId, excludeBlockId](sql::Executor& e) {
        return _placeRangeIn(e, start, end, preferredTrackId, excludeBlockId);
    });
}

// Only chooses and writes nothing. The choice matches the store as it was in this transaction;
// edits that write the moved rows should use _lanesForIn within their own.
Task<LaneChoice> TaskRepository::_lanesFor(QList<LaneMove> pairs)
{
    const auto keep = _self();
    co_return co_await m_db->transaction([this, pairs](sql::Executor& e) { return _lanesForIn(e, pairs); });
}

Task<Track> TaskRepository::addTrack(QString name)
{
    const auto keep = _self();
    co_return co_await m_db->transaction([this, name](sql::Executor& e) { return _addTrackIn(e, name); });
}

// Name and row come from the same transaction, so two quick calls see each other's lane and get
// different numbers.
Task<Track> TaskRepository::addNextTrack()
{
    const auto keep = _self();
    co_return co_await m_db->transaction([this](sql::Executor& e) {
        return _addTrackIn(e, _nextTrackNameFrom(data::q::getAllTracks(e)));
    });
}

// Reserves nothing: the name is worked out from the lanes as read now, and another addition may
// take it before it is used.
Task<QString> TaskRepository::_nextTrackName()
{
    const auto tracks = co_await m_db->getAllTracks();
    co_return _nextTrackNameFrom(tracks);
}

Task<void> TaskRepository::renameTrack(QString id, QString name)
{
    data::TracksCompanion fields;
    fields.name = name;
    co_await m_db->updateTrackFields(std::move(id), std::move(fields));
}

// Refuses while any block that is not deleted points to the lane, unscheduled ones included;
// blocks already marked deleted do not hold it back.
Task<bool> TaskRepository::deleteTrackIfEmpty(QString id)
{
    co_return co_await m_db->transaction([id](sql::Executor& e) {
        const auto rows = e.select(
            QStringLiteral("SELECT COUNT(*) AS \"c\" FROM \"task_blocks\" WHERE \"track_id\" = ? AND \"deleted\" = 0"), {id});
        const qint64 count = rows.isEmpty() ? 0 : data::SqlCodec<qint64>::from(rows.front().at(0));
        if (count > 0)
            return false;
        data::deleteRows<Track>(e, data::byId(id));
        // Recorded in the same transaction as the removal, so the lane cannot vanish without the
        // tombstone that marks it as deleted for sync.
        data::q::recordTombstone(e, SyncEntity::tracks, id);
        return true;
    });
}

// Returns the space's first lane, reopening it if archived, and creates one only when the space
// has none. Search and insert are one transaction, so repeated or simultaneous calls end up with
// the same lane instead of adding a second.
Task<Track> TaskRepository::ensureClanLane(QString cospaceId)
{
    const auto keep = _self();
    co_return co_await m_db->transaction([this, cospaceId](sql::Executor& e) {
        const auto tracks = data::q::getAllTracks(e);
        for (const auto& t : tracks) {
            if (t.cospaceId != cospaceId)
                continue;
            Track lane = t;
            if (lane.archivedAt) {
                lane.archivedAt.reset();
                data::upsertRow(e, lane.toCompanion());
            }
            return lane;
        }
        // Positions are shared by all lanes, so the maximum is taken over every space and not just
        // this one.
        std::optional<qint64> highest;
        for (const auto& t : tracks)
            if (!highest || t.position > *highest)
                highest = t.position;
        Track lane;
        lane.id = _newId();
        lane.name = QStringLiteral("My lane");
        lane.position = highest ? *highest + 1 : 0;
        lane.createdAt = DateTime::now();
        lane.cospaceId = cospaceId;
        data::upsertRow(e, lane.toCompanion());
        return lane;
    });
}

Stream<QList<Track>> TaskRepository::watchTracks() const
{
    return m_db->watchTracks();
}

} // namespace tavrin::state
