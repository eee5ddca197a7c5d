// The recap: figures of a recent period and of all time over the personal
// blocks that are not sealed. Reads only.

#include "state/repository/task_repository_insights.h"
#include "state/repository/task_repository_recurrence.h"

#include "data/app_database.h"
#include "data/columns.h"
#include "data/table_ops.h"
#include "models/online/online_records.h"
#include "models/tasks/task_block_x.h"

#include <QSet>

#include <algorithm>

namespace tavrin::state {

using data::TaskBlock;
using models::BlockState;
namespace X = models::TaskBlockX;

namespace {

constexpr qsizetype kMaxHighlights = 4;

// Local midnight `offset` days after the day of `day`.
DateTime midnightAfter(const DateTime& day, int offset)
{
    const auto f = day.fields();
    return DateTime::local(f.year, f.month, f.day + offset).dateOnly();
}

bool isCompleted(const TaskBlock& b)
{
    return X::blockState(b) == BlockState::completed;
}

// The own live rows: those starting in [first, end) whole, since the
// period's lists show them; every other one with only what the all-time
// figures and the sealed test read of it (a row's history only when it is
// sealed). Decoding every row whole took most of a month's recap.
QList<TaskBlock> recapRowsIn(sql::Executor& e, const DateTime& first, const DateTime& end)
{
    using data::SqlCodec;
    const QSet<QString> shared = models::ClanTimelines::sharedLanes(data::q::getAllTracks(e));
    const QList<sql::Value> window{first.secondsSinceEpoch(), end.secondsSinceEpoch()};
    QList<TaskBlock> out;
    for (TaskBlock& b : data::selectRows<TaskBlock>(
             e, sql::raw(QStringLiteral("\"deleted\" = 0 AND \"start\" >= ? AND \"start\" < ?"), window),
             {sql::OrderTerm{sql::col(u"start"), true}, sql::OrderTerm{sql::raw(QStringLiteral("rowid")), true}})) {
        if (!shared.contains(b.trackId))
            out.append(std::move(b));
    }
    e.forEachRow(QStringLiteral("SELECT \"track_id\", \"unscheduled\", \"start\", \"end\", \"state\", \"title\", "
                                "\"completed_segments_json\", \"seal_code_hash\", \"seal_delay_minutes\", "
                                "CASE WHEN \"seal_code_hash\" IS NULL THEN '[]' ELSE \"history_json\" END "
                                "FROM \"task_blocks\" WHERE \"deleted\" = 0 AND (\"start\" < ? OR \"start\" >= ?)"),
                 window, [&](const sql::Row& r) {
                     TaskBlock row;
                     row.trackId = SqlCodec<QString>::from(r.at(0));
                     if (shared.contains(row.trackId))
                         return;
                     row.unscheduled = SqlCodec<bool>::from(r.at(1));
                     row.start = SqlCodec<DateTime>::from(r.at(2));
                     row.end = SqlCodec<DateTime>::from(r.at(3));
                     row.state = SqlCodec<QString>::from(r.at(4));
                     row.title = SqlCodec<QString>::from(r.at(5));
                     row.completedSegmentsJson = SqlCodec<QString>::from(r.at(6));
                     row.sealCodeHash = SqlCodec<std::optional<QString>>::from(r.at(7));
                     row.sealDelayMinutes = SqlCodec<std::optional<qint64>>::from(r.at(8));
                     row.historyJson = SqlCodec<QString>::from(r.at(9));
                     out.append(std::move(row));
                 });
    return out;
}

} // namespace

int TaskRepository::recapDays(RecapPeriod period)
{
    switch (period) {
    case RecapPeriod::day:
        return 1;
    case RecapPeriod::week:
        return 7;
    case RecapPeriod::month:
        return 30;
    }
    return 1;
}

Task<TaskRepository::Recap> TaskRepository::buildRecap(RecapPeriod period, std::optional<QStringList> highlightIds)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    const auto best = co_await bestStreak();
    const int streak = best ? best->streak : 0;
    // Worked out where the rows are read: the all-time figures pass over
    // every personal row, which the UI thread never holds.
    co_return co_await m_db->run([period, picks = std::move(highlightIds), now, streak](sql::Executor& e) {
        const DateTime today = now.toLocal().dateOnly();
        const DateTime first = midnightAfter(today, -(recapDays(period) - 1));
        return _recapOf(period, picks, recapRowsIn(e, first, midnightAfter(today, 1)), now, streak);
    });
}

TaskRepository::Recap TaskRepository::_recapOf(RecapPeriod period, const std::optional<QStringList>& highlightIds,
                                               const QList<TaskBlock>& personal, const DateTime& now, int bestStreak)
{
    const DateTime local = now.toLocal();
    const DateTime today = local.dateOnly();
    const int length = recapDays(period);
    const DateTime first = midnightAfter(today, -(length - 1));
    const DateTime end = midnightAfter(today, 1);

    Recap r;
    r.period = period;
    r.firstDay = first;
    r.lastDay = today;
    r.bestStreak = bestStreak;

    // Only the period's rows are put in start order: the all-time figures
    // need none, and a user's whole history is large.
    QList<const TaskBlock*> visible;
    visible.reserve(personal.size());
    QList<TaskBlock> inPeriod;
    for (const auto& b : personal) {
        if (X::isSealedAt(b, local))
            continue;
        visible.append(&b);
        if (!b.unscheduled && !b.start.isBefore(first) && b.start.isBefore(end))
            inPeriod.append(b);
    }
    std::stable_sort(inPeriod.begin(), inPeriod.end(),
                     [](const TaskBlock& a, const TaskBlock& b) { return a.start.isBefore(b.start); });

    // The period.
    QList<int> blocksPerDay(length, 0);
    QList<int> donePerDay(length, 0);
    for (const auto& b : inPeriod) {
        if (b.unscheduled || b.start.isBefore(first) || !b.start.isBefore(end))
            continue;
        const int day = std::clamp(DateTime::daysBetweenDates(first, b.start), 0, length - 1);
        ++r.plannedCount;
        ++blocksPerDay[day];
        if (isCompleted(b)) {
            r.finished.append(b);
            ++donePerDay[day];
        }
    }
    r.finishedCount = int(r.finished.size());

    const int most = donePerDay.isEmpty() ? 0 : *std::max_element(donePerDay.cbegin(), donePerDay.cend());
    for (int day = 0; day < length; ++day) {
        if (blocksPerDay[day] == 0)
            r.cells.append(RecapCell{std::nullopt});
        else
            r.cells.append(RecapCell{most == 0 ? 0.0 : double(donePerDay[day]) / double(most)});
    }

    // Highlights.
    if (!highlightIds) {
        QList<std::pair<Duration, TaskBlock>> worked;
        for (const auto& b : r.finished) {
            const Duration d = X::actualDuration(b);
            if (d > Duration::zero())
                worked.append({d, b});
        }
        std::stable_sort(worked.begin(), worked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [d, b] : worked) {
            if (r.highlights.size() == kMaxHighlights)
                break;
            r.highlights.append(b);
        }
    } else {
        QSet<QString> taken;
        for (const auto& id : *highlightIds) {
            if (r.highlights.size() == kMaxHighlights)
                break;
            // A repeated pick shows its block once.
            if (taken.contains(id))
                continue;
            const auto it = std::find_if(r.finished.cbegin(), r.finished.cend(),
                                         [&id](const TaskBlock& b) { return b.id == id; });
            if (it == r.finished.cend())
                continue;
            taken.insert(id);
            r.highlights.append(*it);
        }
    }

    // The title worked on most in the period; the first met wins ties.
    struct Group {
        QString shown;
        Duration focused;
    };
    QList<Group> groups;
    QHash<QString, qsizetype> groupOf;
    for (const auto& b : r.finished) {
        const QString shown = b.title.trimmed();
        if (shown.isEmpty())
            continue;
        const QString key = shown.toLower();
        auto it = groupOf.constFind(key);
        if (it == groupOf.cend()) {
            it = groupOf.insert(key, groups.size());
            groups.append(Group{shown, Duration::zero()});
        }
        for (const auto& segment : models::workedSpans(X::completedSegments(b))) {
            if (!segment.start.isBefore(first) && segment.start.isBefore(end))
                groups[*it].focused += segment.end - segment.start;
        }
    }
    for (const auto& g : groups) {
        if (g.focused > Duration::zero() && (!r.topTitle || g.focused > r.topTitle->focused))
            r.topTitle = RecapRepeat{g.shown, g.focused};
    }

    // All time.
    int completed = 0;
    int missed = 0;
    std::optional<DateTime> earliest;
    for (const TaskBlock* row : visible) {
        const TaskBlock& b = *row;
        const BlockState state = X::blockState(b);
        if (state == BlockState::completed)
            ++r.finishedAllTime;
        r.focusedAllTime += X::actualDuration(b);
        if (b.unscheduled || b.title.startsWith(QStringLiteral("Focus session")))
            continue;
        if (state != BlockState::completed && state != BlockState::missed)
            continue;
        (state == BlockState::completed ? completed : missed) += 1;
        if (!earliest || b.start.isBefore(*earliest))
            earliest = b.start;
    }
    if (completed + missed > 0)
        r.consistency = double(completed) / double(completed + missed);
    if (earliest)
        r.consistencyDays = DateTime::daysBetweenDates(*earliest, today) + 1;
    return r;
}

} // namespace tavrin::state
