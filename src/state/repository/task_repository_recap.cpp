// The recap: figures of a recent period and of all time over the personal
// blocks that are not sealed. Reads only.

#include "state/repository/task_repository_insights.h"
#include "state/repository/task_repository_recurrence.h"

#include "data/app_database.h"
#include "data/columns.h"
#include "data/indexes.h"
#include "data/table_ops.h"
#include "models/online/online_records.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "platform/text/json.h"

#include <QHash>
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
    // Steps by calendar day, not by 24 hours, so days of 23 or 25 hours at a clock change still
    // give midnight. The day may leave the month: 31 January plus 1 asks for day 32, which
    // DateTime::local has to carry into February.
    const auto f = day.fields();
    return DateTime::local(f.year, f.month, f.day + offset).dateOnly();
}

bool isCompleted(const TaskBlock& b)
{
    return X::blockState(b) == BlockState::completed;
}

// The own live rows starting in [first, end), whole: the period's lists
// show them. By start.
QList<TaskBlock> periodRowsIn(sql::Executor& e, const QSet<QString>& shared, const DateTime& first, const DateTime& end)
{
    QList<TaskBlock> out;
    // The end is exclusive, so a block at the next midnight belongs to the following day. Equal
    // starts are ordered by rowid, which keeps lists and ties in the recap the same from one
    // reading to the next.
    for (TaskBlock& b : data::selectRows<TaskBlock>(
             e,
             sql::raw(QStringLiteral("\"deleted\" = 0 AND \"start\" >= ? AND \"start\" < ?"),
                      {first.secondsSinceEpoch(), end.secondsSinceEpoch()}),
             {sql::OrderTerm{sql::col(u"start"), true}, sql::OrderTerm{sql::raw(QStringLiteral("rowid")), true}})) {
        if (!shared.contains(b.trackId))
            out.append(std::move(b));
    }
    return out;
}

// The all-time figures of the recap: every own live task not sealed at
// `local`. Counted by the store over the indexes of states and of worked
// time; the few rows left out (those of shared lanes and the sealed ones,
// each found by its own index) are then taken off as they count.
struct AllTime {
    // Unlike completed below, this also counts unscheduled tasks and focus sessions.
    int finished = 0;
    Duration focused;
    int completed = 0;  // scheduled, not a focus session's
    int missed = 0;
    // Start of the first scheduled completed or missed task that is not a focus session; none when
    // there is no such task.
    std::optional<DateTime> earliest;
};

const QString kFocusTitle = QStringLiteral("Focus session");

// Must agree with the conditions of the counting queries in allTimeIn and with the last loop of
// _recapOf. The rows left out are subtracted by this test, so a difference would take off rows
// that were never counted.
bool countsForConsistency(const TaskBlock& b, BlockState state)
{
    return !b.unscheduled && !b.title.startsWith(kFocusTitle) &&
           (state == BlockState::completed || state == BlockState::missed);
}

qint64 countOf(sql::Executor& e, const QString& sql, const QList<sql::Value>& args = {})
{
    const sql::Rows rows = e.select(sql, args);
    return rows.isEmpty() ? 0 : std::get<qint64>(rows.front().at(0));
}

// Counts every live row in the store and then corrects for the few that must not count. With 120
// completed rows, of which 3 lie in shared lanes and 2 others are sealed, finished goes from 120
// to 115. The rows to leave out are keyed by rowid, so one that is both sealed and shared is taken
// off once.
AllTime allTimeIn(sql::Executor& e, const QSet<QString>& shared, const DateTime& local)
{
    // The rows left out, by rowid: the sealed ones and those of shared
    // lanes, each read by its own index ("+": not the flag's).
    QHash<qint64, TaskBlock> out;
    const auto leaveOut = [&](const QString& where, const QList<sql::Value>& args) {
        const QString live = where + QStringLiteral(" AND +\"deleted\" = 0");
        // The decoded blocks carry no rowid, so a first query maps ids to rowids. The later narrow
        // queries can then recognise a left-out row by rowid without reading its id.
        QHash<QString, qint64> rowids;
        e.forEachRow(QStringLiteral("SELECT rowid, \"id\" FROM \"task_blocks\" WHERE ") + live, args,
                     [&](const sql::Row& r) { rowids.insert(data::SqlCodec<QString>::from(r.at(1)), std::get<qint64>(r.at(0))); });
        // Having a seal code hash only makes a row a candidate. One that is not sealed at this
        // moment, and not in a shared lane, stays in the counts.
        for (TaskBlock& b : data::selectRows<TaskBlock>(e, sql::raw(live, args)))
            if (rowids.contains(b.id) && (shared.contains(b.trackId) || X::isSealedAt(b, local)))
                out.insert(rowids.value(b.id), std::move(b));
    };
    leaveOut(QStringLiteral("\"seal_code_hash\" IS NOT NULL"), {});
    if (!shared.isEmpty()) {
        // The lanes travel as one JSON parameter, so the statement has the same text and a single
        // placeholder however many lanes are shared.
        json::Json lanes = json::Json::array();
        for (const QString& lane : shared)
            lanes.push_back(json::fromQString(lane));
        leaveOut(QStringLiteral("\"track_id\" IN (SELECT \"value\" FROM json_each(?))"), {json::writeQ(lanes)});
    }

    AllTime all;
    all.finished = int(countOf(e, QStringLiteral("SELECT count(*) FROM \"task_blocks\" WHERE \"deleted\" = 0 AND "
                                                 "\"state\" = 'completed'")));
    // Rows without worked segments are filtered out by the query, which spares decoding them.
    // Left-out rows are skipped right here, so focused needs no correction afterwards.
    e.forEachRow(QStringLiteral("SELECT rowid, \"completed_segments_json\" FROM \"task_blocks\" WHERE \"deleted\" = 0 "
                                "AND \"completed_segments_json\" <> '[]'"),
                 {}, [&](const sql::Row& r) {
                     if (out.contains(std::get<qint64>(r.at(0))))
                         return;
                     for (const auto& segment : models::decodeCompletedSegments(data::SqlCodec<QString>::from(r.at(1))))
                         all.focused += segment.end - segment.start;
                 });
    // Scheduled completed and missed rows, less those of focus sessions
    // (their own small index).
    const auto scheduled = [&](const char* state) {
        // Both queries take this one argument, so the focus session condition joined to the second
        // must bring no placeholder of its own.
        const QList<sql::Value> args{QString::fromLatin1(state)};
        return countOf(e, QStringLiteral("SELECT count(*) FROM \"task_blocks\" WHERE \"deleted\" = 0 AND \"state\" = ? "
                                         "AND \"unscheduled\" = 0"), args) -
               countOf(e, QStringLiteral("SELECT count(*) FROM \"task_blocks\" WHERE \"deleted\" = 0 AND \"state\" = ? "
                                         "AND \"unscheduled\" = 0 AND ") + data::focusSessionTitleSql(), args);
    };
    all.completed = int(scheduled("completed"));
    all.missed = int(scheduled("missed"));
    // finished is corrected for any completed row, the other two only for rows that pass the
    // consistency test. An unscheduled completed row in a shared lane thus lowers finished alone.
    for (const TaskBlock& b : out) {
        const BlockState state = X::blockState(b);
        if (state == BlockState::completed)
            --all.finished;
        if (countsForConsistency(b, state))
            --(state == BlockState::completed ? all.completed : all.missed);
    }
    // The earliest counted start: the first rows of each state by start,
    // skipping those that do not count.
    for (const char* state : {"completed", "missed"}) {
        constexpr int kPage = 64;
        // Usually the first page is enough. If the first 70 completed rows are focus sessions, the
        // page at offset 0 finds nothing in its 64 rows, and the one at offset 64 finds the
        // seventy-first. A page with fewer than 64 rows is the last.
        for (int offset = 0;; offset += kPage) {
            bool found = false;
            int read = 0;
            e.forEachRow(QStringLiteral("SELECT rowid, \"start\", \"title\" FROM \"task_blocks\" WHERE \"deleted\" = 0 AND "
                                        "\"state\" = ? AND \"unscheduled\" = 0 ORDER BY \"start\" LIMIT ? OFFSET ?"),
                         {QString::fromLatin1(state), qint64(kPage), qint64(offset)}, [&](const sql::Row& r) {
                             ++read;
                             // The callback still runs for the rest of the page after a hit; found
                             // keeps later rows from replacing the first one.
                             if (found || out.contains(std::get<qint64>(r.at(0))) ||
                                 data::SqlCodec<QString>::from(r.at(2)).startsWith(kFocusTitle))
                                 return;
                             found = true;
                             const DateTime start = data::SqlCodec<DateTime>::from(r.at(1));
                             // The loop runs once per state, so this keeps the earlier of the
                             // first completed and the first missed start.
                             if (!all.earliest || start.isBefore(*all.earliest))
                                 all.earliest = start;
                         });
            if (found || read < kPage)
                break;
        }
    }
    return all;
}

} // namespace

// Lengths are rolling and include today: a week is today and the six days before it, and a month
// is always 30 days.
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
    // Taken once, before the first wait, so that the period, the seals and the day counts all
    // refer to the same moment even if midnight passes meanwhile.
    const DateTime now = DateTime::now();
    const auto best = co_await bestStreak();
    const int streak = best ? best->streak : 0;
    // Worked out where the rows are read, which the UI thread never holds.
    co_return co_await m_db->run([period, picks = std::move(highlightIds), now, streak](sql::Executor& e) {
        const DateTime today = now.toLocal().dateOnly();
        const DateTime first = midnightAfter(today, -(recapDays(period) - 1));
        const QSet<QString> shared = models::ClanTimelines::sharedLanes(data::q::getAllTracks(e));
        // The period's figures from its own rows; those of all time from
        // the store's counts, never from every row.
        Recap r = _recapOf(period, picks, periodRowsIn(e, shared, first, midnightAfter(today, 1)), now, streak);
        const AllTime all = allTimeIn(e, shared, now.toLocal());
        // These assignments must follow _recapOf, which works out its all-time figures from the
        // rows it was given. Here those are only the period's rows, so its values are replaced by
        // the store-wide ones.
        r.finishedAllTime = all.finished;
        r.focusedAllTime = all.focused;
        // 30 completed and 10 missed give 0.75. With neither there is no ratio, which also avoids
        // dividing by zero.
        r.consistency = all.completed + all.missed > 0
                            ? std::optional(double(all.completed) / double(all.completed + all.missed))
                            : std::nullopt;
        // Both ends count, so a first task today gives 1 day and one from yesterday gives 2.
        r.consistencyDays = all.earliest ? DateTime::daysBetweenDates(*all.earliest, today) + 1 : 0;
        return r;
    });
}

// Works purely on the rows passed in, without touching the store. The period's figures need only
// that period's rows, while the all-time ones cover just what personal holds. Sealed rows are
// dropped at the start and so affect no figure.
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
        // The block's day counted from the first: in a week starting on Monday, a Wednesday block
        // has index 2. The clamp keeps the index within both lists.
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
        // A day without blocks gets an empty cell, different from 0.0 for a day with blocks of
        // which none was finished. Finished counts of 4, 2 and 0 on planned days give 1.0, 0.5 and
        // 0.0; when nothing was finished at all, the zero maximum is not used as a divisor.
        if (blocksPerDay[day] == 0)
            r.cells.append(RecapCell{std::nullopt});
        else
            r.cells.append(RecapCell{most == 0 ? 0.0 : double(donePerDay[day]) / double(most)});
    }

    // Highlights.
    if (!highlightIds) {
        // Without picks, the finished blocks worked on longest are shown. Blocks without worked
        // time do not qualify, and equal durations stay in start order because the sort is stable.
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
        // Picks appear in the order given. One that is unknown, or not finished within the period,
        // is passed over without using up a place. An empty list is still a choice and yields no
        // highlights, unlike no list at all.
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
    // The groups sit in a list, with the hash only giving their index, because a hash keeps no
    // order and ties go to the first met.
    QList<Group> groups;
    QHash<QString, qsizetype> groupOf;
    for (const auto& b : r.finished) {
        const QString shown = b.title.trimmed();
        if (shown.isEmpty())
            continue;
        // Case and outer spaces do not split a title: "Write" and " write " share a group, shown
        // in the spelling met first.
        const QString key = shown.toLower();
        auto it = groupOf.constFind(key);
        if (it == groupOf.cend()) {
            // The size before the append is the index the new group is about to get.
            it = groupOf.insert(key, groups.size());
            groups.append(Group{shown, Duration::zero()});
        }
        for (const auto& segment : models::workedSpans(X::completedSegments(b))) {
            // A segment belongs to the period by its start and then counts in full, even if it
            // runs past the end. Time worked on a finished block before the period is left out.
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
        // Placed after the two totals on purpose: focus sessions and unscheduled blocks add to
        // finished and focused time but not to consistency.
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
