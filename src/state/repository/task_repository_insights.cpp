#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_insights.h"

#include "data/indexes.h"
#include "data/table_ops.h"
#include "models/online/online_records.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "models/time/day_planning.h"
#include "platform/base/errors.h"
#include "platform/text/json.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <utility>
#include <vector>

namespace tavrin::state {

using data::TaskBlock;
using models::BlockState;
using models::HistoryEventType;
namespace X = models::TaskBlockX;

namespace {

// Longest activity window a caller may ask for: a century of days. Beyond it
// the list itself would be the problem, not the answer.
constexpr int kMaxActivityDays = 36525;

struct DayWindow {
    DateTime start; // local midnight (or the day's first moment)
    DateTime end;   // the next day's start
};

DayWindow dayOf(const DateTime& moment)
{
    const DateTime start = moment.toLocal().dateOnly();
    return DayWindow{start, start.addDays(1).dateOnly()};
}

// Length of [from, to) inside the window; zero when they do not meet.
Duration overlap(const DateTime& from, const DateTime& to, const DayWindow& window)
{
    const DateTime a = std::max(from, window.start);
    const DateTime b = std::min(to, window.end);
    return b.isAfter(a) ? b - a : Duration::zero();
}

bool isState(const TaskBlock& row, BlockState state)
{
    return X::blockState(row) == state;
}

struct Rows {
    QList<TaskBlock> blocks;
    QList<data::Track> tracks;
};

// The user's own live rows that match where (a clan lane's are left out),
// by start: the same rows of _personalBlocksIn that the term lets through,
// each with only what the figures read of it (lane, scheduling, times, state,
// title and worked segments); the rest of the row is never decoded.
// `listed`: where names its rows by rowid. The live test is then made on
// each row read, since through the index of live starts (which gives the
// order too) the planner would walk every live row.
QList<TaskBlock> personalRowsIn(sql::Executor& e, const sql::Expr& where, bool listed = false)
{
    const QSet<QString> shared = models::ClanTimelines::sharedLanes(data::q::getAllTracks(e));
    QList<TaskBlock> out;
    e.forEachRow(QStringLiteral("SELECT \"track_id\", \"unscheduled\", \"start\", \"end\", \"state\", \"title\", "
                                "\"completed_segments_json\" FROM \"task_blocks\" WHERE %1\"deleted\" = 0 AND (%2) ORDER BY \"start\"")
                     .arg(listed ? QStringLiteral("+") : QString(), where.sql),
                 where.args, [&](const sql::Row& r) {
                     TaskBlock row;
                     row.trackId = data::SqlCodec<QString>::from(r.at(0));
                     if (shared.contains(row.trackId))
                         return;
                     row.unscheduled = data::SqlCodec<bool>::from(r.at(1));
                     row.start = data::SqlCodec<DateTime>::from(r.at(2));
                     row.end = data::SqlCodec<DateTime>::from(r.at(3));
                     row.state = data::SqlCodec<QString>::from(r.at(4));
                     row.title = data::SqlCodec<QString>::from(r.at(5));
                     row.completedSegmentsJson = data::SqlCodec<QString>::from(r.at(6));
                     out.append(std::move(row));
                 });
    return out;
}

sql::Value secondsOf(const DateTime& t)
{
    return t.secondsSinceEpoch();
}

// The first whole second at or after t: a time stored in whole seconds is
// before t exactly when it is before this.
qint64 firstWholeSecondFrom(const DateTime& t)
{
    const qint64 seconds = t.secondsSinceEpoch();
    return DateTime::fromSecondsSinceEpoch(seconds).isBefore(t) ? seconds + 1 : seconds;
}

// Scheduled rows starting in [from, to).
sql::Expr scheduledStartingIn(const DateTime& from, const DateTime& to)
{
    return sql::col(u"unscheduled") == sql::val(qint64(0)) && sql::col(u"start") >= secondsOf(from) &&
           sql::col(u"start") < secondsOf(to);
}

// Text in a column that may hold NULL.
QString textOf(const sql::Value& v)
{
    const auto* t = std::get_if<QString>(&v);
    return t ? *t : QString();
}

// The worked spans of every live row of the user's own that has some (time
// logged twice counted once), read with the row's lane alone: summing them
// never decodes the rest of a row. An unreadable list fails the question.
QSet<QString> sharedLanesIn(sql::Executor& e)
{
    QSet<QString> shared;
    for (const data::Track& lane : data::q::getAllTracks(e))
        if (lane.cospaceId && !lane.cospaceId->trimmed().isEmpty())
            shared.insert(lane.id);
    return shared;
}

void forEachPersonalSegments(sql::Executor& e, const std::function<void(const QList<models::CompletedSegment>&)>& each)
{
    const QSet<QString> shared = sharedLanesIn(e);
    e.forEachRow(QStringLiteral("SELECT \"track_id\", \"completed_segments_json\" FROM \"task_blocks\" "
                                "WHERE \"deleted\" = 0 AND \"completed_segments_json\" <> '[]'"),
                 {}, [&](const sql::Row& r) {
                     if (!shared.isEmpty() && shared.contains(textOf(r.at(0))))
                         return;
                     each(models::workedSpans(models::decodeCompletedSegments(textOf(r.at(1)))));
                 });
}

// The completed own tasks of a series or a group, counted by the store over
// the indexes of those two and taken off per shared lane.
int repeatCompletionsIn(sql::Executor& e)
{
    const QSet<QString> shared = sharedLanesIn(e);
    int count = 0;
    for (const sql::Row& r : e.select(QStringLiteral(
             "SELECT \"track_id\", COUNT(*) FROM \"task_blocks\" WHERE rowid IN (SELECT rowid FROM \"task_blocks\" "
             "WHERE \"recurrence_id\" IS NOT NULL UNION SELECT rowid FROM \"task_blocks\" WHERE \"streak_group_id\" IS NOT "
             "NULL) AND +\"deleted\" = 0 AND +\"state\" = 'completed' GROUP BY \"track_id\"")))
        if (!shared.contains(textOf(r.at(0))))
            count += int(std::get<qint64>(r.at(1)));
    return count;
}

const QString kCompletedLive = QStringLiteral("FROM \"task_blocks\" WHERE \"deleted\" = 0 AND \"state\" = 'completed'");

// The local zone's offset east of UTC at an instant, as the clock shows it.
qint64 localOffsetAt(qint64 seconds)
{
    return DateTime::fromSecondsSinceEpoch(seconds).toLocal().fields().offsetSeconds;
}

// The spans of [from, to] over which the local zone keeps one offset: the
// first instant of each and its offset. None when the zone's own list of
// changes and the clock disagree on a span's ends.
std::optional<QList<std::pair<qint64, qint64>>> steadyOffsets(qint64 from, qint64 to)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QList<std::pair<qint64, qint64>> out{{from, zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(from, Qt::UTC))}};
    for (const auto& change : zone.transitions(QDateTime::fromSecsSinceEpoch(from, Qt::UTC),
                                                QDateTime::fromSecsSinceEpoch(to, Qt::UTC))) {
        const qint64 at = change.atUtc.toSecsSinceEpoch();
        if (at > from && at <= to && at > out.last().first)
            out.append({at, change.offsetFromUtc});
    }
    for (qsizetype i = 0; i < out.size(); ++i) {
        const qint64 last = i + 1 < out.size() ? out.at(i + 1).first - 1 : to;
        if (localOffsetAt(out.at(i).first) != out.at(i).second || localOffsetAt(last) != out.at(i).second)
            return std::nullopt;
    }
    return out;
}

// Completed tasks by the local hour they start in, from the starts in the
// index of states. The hour is worked out here over the spans of one offset
// each: grouping in SQL would sort every start. Each start is worked out on
// its own only where the zone's changes cannot be had.
QList<int> completionsByHourIn(sql::Executor& e)
{
    QList<int> hours(24, 0);
    // One pass over the index of states: its start follows another column,
    // so min() and max() would each walk every completed entry as well.
    std::vector<qint64> starts;
    QList<sql::Value> others;  // starts not stored as whole seconds
    e.forEachRow(QStringLiteral("SELECT \"start\" ") + kCompletedLive, {}, [&](const sql::Row& r) {
        if (const auto* start = std::get_if<qint64>(&r.at(0)))
            starts.push_back(*start);
        else if (!std::holds_alternative<std::monostate>(r.at(0)))
            others.append(r.at(0));
    });
    const auto [low, high] = std::minmax_element(starts.cbegin(), starts.cend());
    const auto spans = !others.isEmpty() || starts.empty() ? std::nullopt : steadyOffsets(*low, *high);
    if (!spans) {
        for (const qint64 start : starts)
            ++hours[data::SqlCodec<DateTime>::from(sql::Value(start)).toLocal().hour()];
        for (const sql::Value& start : others)
            ++hours[data::SqlCodec<DateTime>::from(start).toLocal().hour()];
        return hours;
    }
    std::vector<qint64> firsts;
    firsts.reserve(std::size_t(spans->size()));
    for (const auto& span : *spans)
        firsts.push_back(span.first);
    for (const qint64 start : starts) {
        // The span it lies in; every start is at or after the first.
        const auto at = std::upper_bound(firsts.cbegin(), firsts.cend(), start);
        const qint64 offset = spans->at(std::max<qsizetype>(0, qsizetype(at - firsts.cbegin()) - 1)).second;
        qint64 local = 0;
        if (__builtin_add_overflow(start, offset, &local))
            continue;
        ++hours[int((local % 86400 + 86400) % 86400 / 3600)];
    }
    return hours;
}

QList<TaskRepository::DailyActivity> dailyActivityOf(const QList<TaskBlock>& personal, int days, const DateTime& now)
{
    QList<TaskRepository::DailyActivity> out;
    if (days < 1)
        return out;
    if (days > kMaxActivityDays)
        throw InvalidArgument(QStringLiteral("At most %1 days of activity can be asked for").arg(kMaxActivityDays));

    const DateTime today = now.toLocal().dateOnly();
    const DateTime first = today.addDays(-(days - 1)).dateOnly();
    out.reserve(days);
    for (int i = 0; i < days; ++i)
        out.append(TaskRepository::DailyActivity{0, first.addDays(i).dateOnly(), Duration::zero()});

    const auto slot = [&](const DateTime& t) -> int {
        const int index = DateTime::daysBetweenDates(first, t.toLocal());
        return index >= 0 && index < days ? index : -1;
    };
    for (const auto& row : personal) {
        if (row.unscheduled)
            continue;
        const int own = slot(row.start);
        if (own < 0)
            continue;
        if (isState(row, BlockState::completed))
            ++out[own].completed;
        for (const auto& segment : models::workedSpans(X::completedSegments(row))) {
            const int at = slot(segment.start);
            const Duration length = segment.end - segment.start;
            // The whole segment counts on the day it began, even past midnight.
            if (at >= 0 && length > Duration::zero())
                out[at].focused += length;
        }
    }
    return out;
}

Duration scheduledLoadOf(const QList<TaskBlock>& personal, const DateTime& day)
{
    const DayWindow window = dayOf(day);
    Duration total;
    for (const auto& row : personal) {
        if (row.unscheduled || isState(row, BlockState::cancelled))
            continue;
        total += overlap(row.start, row.end, window);
    }
    return total;
}

bool hasEvent(const TaskBlock& row, HistoryEventType type)
{
    const auto events = X::history(row);
    return std::any_of(events.cbegin(), events.cend(), [type](const auto& e) { return e.type == type; });
}

} // namespace

namespace insight_figures {

// A day either side of the activity's window: its days are counted in local
// time, row by row.
DateTime activityStart(int days, const DateTime& now)
{
    return now.toLocal().dateOnly().addDays(-days).dateOnly();
}

DateTime activityEnd(const DateTime& now)
{
    return now.toLocal().dateOnly().addDays(2).dateOnly();
}

DateTime consistencyStart(const DateTime& now)
{
    return now - Duration::fromHours(30 * 24);
}

std::pair<DateTime, DateTime> dayBounds(const DateTime& now)
{
    const DayWindow today = dayOf(now);
    return {today.start, today.end};
}

QList<TaskRepository::DailyActivity> dailyActivity(const QList<TaskBlock>& personal, int days, const DateTime& now)
{
    return dailyActivityOf(personal, days, now);
}

std::optional<TaskRepository::PersonalBest> personalBest(const QList<TaskRepository::DailyActivity>& days)
{
    std::optional<TaskRepository::PersonalBest> best;
    for (const auto& day : days) {
        if (day.focused <= Duration::zero())
            continue;
        if (!best || day.focused > best->focused)
            best = TaskRepository::PersonalBest{day.day, day.focused};
    }
    return best;
}

std::optional<double> consistency(const QList<TaskBlock>& personal, const DateTime& now)
{
    const DateTime cutoff = consistencyStart(now);
    int completed = 0;
    int missed = 0;
    for (const auto& row : personal) {
        // The focus timer's own rows say nothing about keeping to a plan.
        if (row.unscheduled || row.start.isBefore(cutoff) || row.title.startsWith(QStringLiteral("Focus session")))
            continue;
        const BlockState state = X::blockState(row);
        if (state == BlockState::completed)
            ++completed;
        else if (state == BlockState::missed)
            ++missed;
    }
    if (completed + missed == 0)
        return std::nullopt;
    return double(completed) / double(completed + missed);
}

QList<TaskRepository::TrackBreakdown> trackBreakdown(const QList<TaskBlock>& personal, const QList<data::Track>& tracks,
                                                     const DateTime& now)
{
    const DayWindow today = dayOf(now);
    QList<TaskRepository::TrackBreakdown> out;
    for (const auto& track : tracks) {
        int done = 0;
        int total = 0;
        for (const auto& row : personal) {
            if (row.unscheduled || row.trackId != track.id)
                continue;
            if (row.start.isBefore(today.start) || !row.start.isBefore(today.end))
                continue;
            ++total;
            if (isState(row, BlockState::completed))
                ++done;
        }
        if (total > 0)
            out.append(TaskRepository::TrackBreakdown{done, track.name, total});
    }
    return out;
}

} // namespace insight_figures

QList<TaskBlock> TaskRepository::_personalBlocksIn(sql::Executor& e)
{
    return models::ClanTimelines::personal(data::q::getAllBlocks(e), data::q::getAllTracks(e));
}

Task<QList<TaskBlock>> TaskRepository::getAllBlocks() const
{
    return m_db->getAllBlocks();
}

Task<QList<TaskBlock>> TaskRepository::personalBlocks() const
{
    // Blocks and lanes in one job, so both come from the same moment.
    return m_db->run([](sql::Executor& e) { return _personalBlocksIn(e); });
}

Task<Duration> TaskRepository::focusedTodayDuration() const
{
    const DayWindow today = dayOf(DateTime::now());
    // Worked out on the worker: the UI thread never holds every row.
    co_return co_await m_db->run([today](sql::Executor& e) {
        Duration total;
        forEachPersonalSegments(e, [&](const QList<models::CompletedSegment>& segments) {
            for (const auto& segment : segments)
                total += overlap(segment.start, segment.end, today);
        });
        return total;
    });
}

Task<Duration> TaskRepository::totalFocusedDuration() const
{
    co_return co_await m_db->run([](sql::Executor& e) {
        Duration total;
        forEachPersonalSegments(e, [&](const QList<models::CompletedSegment>& segments) {
            for (const auto& segment : segments)
                total += segment.end - segment.start;
        });
        return total;
    });
}

Task<FocusTotals> readFocusTotals(std::shared_ptr<TaskRepository> repo)
{
    const DayWindow today = dayOf(DateTime::now());
    co_return co_await repo->database()->run([today](sql::Executor& e) {
        FocusTotals out;
        forEachPersonalSegments(e, [&](const QList<models::CompletedSegment>& segments) {
            for (const auto& segment : segments) {
                out.total += segment.end - segment.start;
                out.today += overlap(segment.start, segment.end, today);
            }
        });
        out.repeatCompletions = repeatCompletionsIn(e);
        return out;
    });
}

Task<int> TaskRepository::repeatCompletionCount()
{
    co_return co_await m_db->run([](sql::Executor& e) { return repeatCompletionsIn(e); });
}

Task<QList<TaskRepository::TrackBreakdown>> TaskRepository::trackBreakdown() const
{
    const DateTime now = DateTime::now();
    co_return co_await m_db->run([now](sql::Executor& e) {
        const auto [start, end] = insight_figures::dayBounds(now);
        return insight_figures::trackBreakdown(personalRowsIn(e, scheduledStartingIn(start, end)), data::q::getAllTracks(e),
                                               now);
    });
}

Task<QList<TaskRepository::DailyActivity>> TaskRepository::dailyActivity(int days) const
{
    const DateTime now = DateTime::now();
    if (days > kMaxActivityDays)
        throw InvalidArgument(QStringLiteral("At most %1 days of activity can be asked for").arg(kMaxActivityDays));
    if (days < 1)
        co_return QList<DailyActivity>{};
    co_return co_await m_db->run([days, now](sql::Executor& e) {
        return insight_figures::dailyActivity(
            personalRowsIn(e, scheduledStartingIn(insight_figures::activityStart(days, now), insight_figures::activityEnd(now))),
            days, now);
    });
}

Task<std::optional<TaskRepository::PersonalBest>> TaskRepository::personalBest() const
{
    co_return insight_figures::personalBest(co_await dailyActivity(90));
}

Task<std::optional<double>> TaskRepository::consistencyRatio() const
{
    const DateTime now = DateTime::now();
    co_return co_await m_db->run([now](sql::Executor& e) -> std::optional<double> {
        return insight_figures::consistency(
            personalRowsIn(e, sql::col(u"unscheduled") == sql::val(qint64(0)) &&
                                  sql::col(u"start") >= secondsOf(insight_figures::consistencyStart(now))),
            now);
    });
}

Task<Duration> TaskRepository::scheduledLoadOn(DateTime day) const
{
    co_return co_await m_db->run([day](sql::Executor& e) {
        // Only rows that overlap the day add to it; none starts earlier than
        // the longest block's length before the day.
        const DayWindow window = dayOf(day);
        const qint64 from = window.start.secondsSinceEpoch();
        json::Json rowids = json::Json::array();
        for (const auto& r : e.select(data::overlappingSelect(QStringLiteral("\"start\""),
                                                              QStringLiteral("\"start\" < ? AND \"end\" > ?"),
                                                              {window.end.secondsSinceEpoch(), from}, from)))
            rowids.push_back(data::readColumn<qint64>(r, QStringLiteral("rowid"), "task_blocks"));
        return scheduledLoadOf(
            personalRowsIn(e, sql::raw(QStringLiteral("rowid IN (SELECT \"value\" FROM json_each(?))"), {json::writeQ(rowids)}),
                           true),
            day);
    });
}

Task<bool> TaskRepository::isOvercommitted(DateTime day) const
{
    co_return overcommits(co_await scheduledLoadOn(day));
}

Task<QList<int>> TaskRepository::completionsByHour() const
{
    co_return co_await m_db->run([](sql::Executor& e) { return completionsByHourIn(e); });
}

Task<models::EnergyPlan> TaskRepository::suggestEnergyOrder(std::optional<QList<int>> byHour) const
{
    const DateTime now = DateTime::now();
    const auto f = now.toLocal().fields();
    const DateTime dayEnd = DateTime::local(f.year, f.month, f.day, 23, 59, 59);
    co_return co_await m_db->run([now, dayEnd, byHour = std::move(byHour)](sql::Executor& e) {
        QList<TaskBlock> candidates;
        QHash<QString, QList<models::ChecklistItem>> checklists;
        // Only the rest of today's rows can be candidates.
        const auto rest = data::selectRows<TaskBlock>(
            e, sql::col(u"deleted") == sql::val(qint64(0)) && sql::col(u"start") > secondsOf(now - Duration::fromSeconds(1)) &&
                   sql::col(u"start") <= secondsOf(dayEnd),
            {sql::OrderTerm{sql::col(u"start"), false}});
        for (const auto& row : rest) {
            if (!isState(row, BlockState::upcoming) || !row.start.isAfter(now) || row.start.isAfter(dayEnd))
                continue;
            candidates.append(row);
            checklists.insert(row.id, X::checklist(row));
        }
        return models::EnergyPlan::build(byHour ? *byHour : completionsByHourIn(e), checklists, candidates);
    });
}

namespace {

// When a completed row was completed, from its history text: the app
// writes each event as {"timestamp":…,"type":…,"detail":…}, so the last
// completion's event is read alone where the text is in that form and no
// other mention of a completion follows it; any other text is read whole.
// Reading tens of thousands of whole histories took most of the figure.
std::optional<DateTime> completedAtIn(const QString& history)
{
    static const QString kType = QStringLiteral("\"type\":\"completed\"");
    const qsizetype at = history.lastIndexOf(kType);
    if (at >= 0) {
        const qsizetype open = history.lastIndexOf(u'{', at);
        const qsizetype close = history.indexOf(u'}', at);
        if (open >= 0 && close > at && !QStringView(history).mid(close).contains(u"completed") &&
            !QStringView(history).mid(open).contains(u"\\u")) {
            try {
                if (const std::optional<json::Json> event = json::tryParse(history.mid(open, close - open + 1));
                    event && event->is_object()) {
                    const models::HistoryEvent e = models::HistoryEvent::fromJson(*event);
                    if (e.type == models::HistoryEventType::completed)
                        return e.timestamp;
                }
            } catch (...) {
                // Read whole below, as the store's reader would.
            }
        }
    } else if (!history.contains(u"completed") && !history.contains(u"\\u")) {
        return std::nullopt;
    }
    TaskBlock probe;
    probe.historyJson = history;
    return X::completedAt(probe);
}

} // namespace

Task<std::optional<TaskBlock>> TaskRepository::lastCompleted() const
{
    co_return co_await m_db->run([](sql::Executor& e) -> std::optional<TaskBlock> {
        // Read whole: the completed rows whose history gives its completion
        // time from five days before the newest such time on, and those whose
        // history is in another form; the index of completion times gives
        // both. Every other row finished before the newest: a zone's offset,
        // and a day past its month's end read on into the next, move a time
        // by less.
        const QString stamp = data::completedStampSql();
        const QString completed = QStringLiteral(" FROM \"task_blocks\" WHERE \"state\" = 'completed' AND \"deleted\" = 0 AND ");
        struct Candidate {
            qint64 rowid;
            qint64 start;
            DateTime at;
        };
        QList<Candidate> candidates;
        const auto take = [&](const sql::Row& r) {
            const std::optional<DateTime> at =
                std::holds_alternative<std::monostate>(r.at(2)) ? std::nullopt : completedAtIn(textOf(r.at(2)));
            candidates.append({std::get<qint64>(r.at(0)), data::SqlCodec<qint64>::from(r.at(1)),
                               at.value_or(data::SqlCodec<DateTime>::from(r.at(3)))});
        };
        e.forEachRow(QStringLiteral("SELECT rowid, \"start\", \"history_json\", \"updated_at\"") + completed + stamp +
                         QStringLiteral(" >= (SELECT coalesce(strftime('%Y-%m-%dT%H:%M:%f', ") + stamp +
                         QStringLiteral(", '-5 days'), '')") + completed + stamp + QStringLiteral(" IS NOT NULL ORDER BY ") +
                         stamp + QStringLiteral(" DESC LIMIT 1)"),
                     {}, take);
        // Of the others, only a history that may name a completion is read.
        e.forEachRow(QStringLiteral("SELECT rowid, \"start\", CASE WHEN instr(\"history_json\", 'completed') > 0 OR "
                                    "instr(\"history_json\", '\\u') > 0 THEN \"history_json\" END, \"updated_at\"") +
                         completed + stamp + QStringLiteral(" IS NULL"),
                     {}, take);
        // Of equal times the first by start wins, as over every row in order.
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.start != b.start ? a.start < b.start : a.rowid < b.rowid;
        });
        std::optional<qint64> latest;
        DateTime latestAt;
        for (const Candidate& c : candidates) {
            if (!latest || c.at.isAfter(latestAt)) {
                latest = c.rowid;
                latestAt = c.at;
            }
        }
        if (!latest)
            return std::nullopt;
        return data::selectSingle<TaskBlock>(e, sql::raw(QStringLiteral("rowid = ?"), {*latest}));
    });
}

int TaskRepository::rescheduleCount(const TaskBlock& block)
{
    const auto events = X::history(block);
    return int(std::count_if(events.cbegin(), events.cend(),
                             [](const auto& e) { return e.type == HistoryEventType::moved; }));
}

Task<QList<TaskRepository::PushedBlock>> TaskRepository::chronicallyPushedCounted(int threshold) const
{
    co_return co_await m_db->run([threshold](sql::Executor& e) {
        QList<PushedBlock> pushed;
        // Only unresolved rows whose history may hold enough moves are
        // decoded, from their index (every row when no move is needed).
        const sql::Expr live = sql::col(u"deleted") == sql::val(qint64(0));
        QList<TaskBlock> rows = threshold > 0
            ? data::selectRows<TaskBlock>(e, live && sql::raw(data::unresolvedMovedAtLeastSql(), {qint64(threshold)}),
                                          {sql::OrderTerm{sql::col(u"start"), false}, sql::OrderTerm{sql::raw(QStringLiteral("rowid")), false}})
            : data::q::getAllBlocks(e);
        for (auto& row : rows) {
            const BlockState state = X::blockState(row);
            if (state == BlockState::completed || state == BlockState::cancelled)
                continue;
            const int count = rescheduleCount(row);
            if (count >= threshold)
                pushed.append({std::move(row), count});
        }
        std::stable_sort(pushed.begin(), pushed.end(), [](const auto& a, const auto& b) { return a.moves > b.moves; });
        return pushed;
    });
}

Task<QList<TaskBlock>> TaskRepository::chronicallyPushed(int threshold) const
{
    QList<PushedBlock> pushed = co_await chronicallyPushedCounted(threshold);
    QList<TaskBlock> out;
    out.reserve(pushed.size());
    for (auto& entry : pushed)
        out.append(std::move(entry.row));
    co_return out;
}

Task<QList<TaskBlock>> TaskRepository::timeCapsuleCandidates() const
{
    const DateTime cutoff = DateTime::now() - Duration::fromHours(30 * 24);
    co_return co_await m_db->run([cutoff](sql::Executor& e) {
        // Only a history holding the word, or an escape that may spell it,
        // can hold the event: only those are decoded, and of each row only
        // what the list shows is read.
        QList<TaskBlock> out;
        e.forEachRow(QStringLiteral("SELECT \"id\", \"title\", \"track_id\", \"state\", \"start\", \"end\", CASE WHEN "
                                    "instr(\"history_json\", 'resurfaced') > 0 OR instr(\"history_json\", '\\u') > 0 THEN "
                                    "\"history_json\" END FROM \"task_blocks\" WHERE \"deleted\" = 0 AND \"state\" IN "
                                    "('missed', 'cancelled') AND \"end\" < ? ORDER BY \"end\" DESC, \"start\", rowid"),
                     {firstWholeSecondFrom(cutoff)}, [&](const sql::Row& r) {
                         TaskBlock row;
                         if (const auto* history = std::get_if<QString>(&r.at(6))) {
                             row.historyJson = *history;
                             if (hasEvent(row, HistoryEventType::resurfaced))
                                 return;
                         }
                         row.id = data::SqlCodec<QString>::from(r.at(0));
                         row.title = data::SqlCodec<QString>::from(r.at(1));
                         row.trackId = data::SqlCodec<QString>::from(r.at(2));
                         row.state = data::SqlCodec<QString>::from(r.at(3));
                         row.start = data::SqlCodec<DateTime>::from(r.at(4));
                         row.end = data::SqlCodec<DateTime>::from(r.at(5));
                         out.append(std::move(row));
                     });
        return out;
    });
}

Task<std::optional<TaskBlock>> TaskRepository::markResurfaced(QString id)
{
    const auto keep = _self();
    co_return co_await _mutate(
        std::move(id),
        [](const TaskBlock& row) {
            return _withHistory(row, HistoryEventType::resurfaced, QStringLiteral("Offered back after a month"));
        },
        QStringLiteral("Resurface"));
}

Task<TaskBlock> TaskRepository::reviveFromCapsule(QString id)
{
    const auto keep = _self();
    // A task in the trash no longer exists for the user: offering it back
    // would copy what they deleted.
    const std::optional<TaskBlock> stored = co_await m_db->getBlock(id);
    if (!stored || stored->deleted)
        throw InvalidArgument(QStringLiteral("No block with id ") + id);
    const auto pending = m_undo->beginEdit();
    co_await markResurfaced(id);
    co_return co_await duplicateBlock(id, true);
}

} // namespace tavrin::state
