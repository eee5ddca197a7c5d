#pragma once

// The read models over the task store that every view watches instead of
// querying: whole-table streams, holders per task id and per visible time
// range, and the figures derived from all tasks. Derived figures are worked
// out off the UI thread, one change at a time in arrival order.

#include "data/shared_rows.h"
#include "data/tables.h"
#include "models/pages/synced_blocks.h"
#include "models/tasks/property_schema.h"
#include "platform/reactive/reactive.h"
#include "platform/time/date_time.h"
#include "state/read_models/use_counts.h"
#include "state/workspace/task_id_set.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace tavrin::data {
template <typename Row>
struct RowsChange;
} // namespace tavrin::data

namespace tavrin::state {

struct TimelineViewport;

// Task rows as a stream delivered them. Two values are equal only when they
// are the same delivery (or both empty): every new delivery counts as a
// change, and telling so costs nothing even at 100,000 rows, where comparing
// the rows themselves would hold the UI thread for tens of milliseconds.
struct TaskRows : data::SharedRows<data::TaskBlock> {
    TaskRows() = default;
    TaskRows(data::SharedRows<data::TaskBlock> rows) : data::SharedRows<data::TaskBlock>(std::move(rows)) {}
    // A copy of every row: never made where a list is merely passed on.
    explicit TaskRows(const QList<data::TaskBlock>& rows) : data::SharedRows<data::TaskBlock>(rows) {}
    TaskRows(std::initializer_list<data::TaskBlock> rows) : data::SharedRows<data::TaskBlock>(rows) {}
    // What these rows changed against the list the store delivered before
    // them, when they are that list's next; none for rows put together
    // otherwise.
    std::shared_ptr<const data::RowsChange<data::TaskBlock>> change;

    friend bool operator==(const TaskRows& a, const TaskRows& b)
    {
        return a.size() == b.size() && (a.isEmpty() || a.isSharedWith(b));
    }
};

using TaskList = QList<data::TaskBlock>;

// How a list that says what it changed follows the list a holder was given
// last (by its serial; 0 for none).
enum class Follows { no, sameList, named };
Follows follows(const data::RowsChange<data::TaskBlock>* change, quint64 last);
using TrackList = QList<data::Track>;

// ---- whole tables ----

// Every task not deleted, by start. Kept.
extern const StreamProvider<TaskRows> allBlocksProvider;
// Loading until both tasks and lanes have a value; then the tasks off lanes
// linked to a shared space. Kept.
extern const Provider<AsyncValue<TaskRows>> personalBlocksProvider;
// Dropped when unwatched.
extern const StreamProvider<TaskIdSet> existingBlockIdsProvider;
extern const StreamProvider<bool> hasAnyBlocksProvider;
extern const StreamProvider<TrackList> tracksProvider;
// Lanes with no (or a blank) shared-space link, archived ones included.
extern const Provider<AsyncValue<TrackList>> personalTracksProvider;
// The lanes the canvas draws: not archived, and linked to the active space
// in clan mode, else to none.
extern const Provider<AsyncValue<TrackList>> canvasTracksProvider;

// Kept.
extern const StreamProvider<TaskList> unscheduledProvider;
extern const StreamProvider<QList<data::Pin>> pinsProvider;
extern const StreamProvider<QList<data::Recipe>> recipesProvider;
extern const StreamProvider<QList<data::ChecklistSnippet>> checklistSnippetsProvider;
extern const StreamProvider<QSet<QString>> blocksWithBoardsProvider;
// Local midnight of the day first read; others may set it.
extern const StateProvider<DateTime> dailyNoteDayProvider;
extern const StreamProvider<std::optional<data::DailyNote>> dailyNoteProvider;

// Kept; recomputed in the store after every change of the tasks.
extern const StreamProvider<UseCounts> tagsInUseProvider;
extern const StreamProvider<UseCounts> propertyNamesInUseProvider;
// Kept; the empty schema and index while the tasks load.
extern const Provider<models::PropertySchema> propertySchemaProvider;
extern const Provider<models::SyncedBlockIndex> syncedIndexProvider;

// The schema of the given tasks (a task whose properties cannot be read
// counts as having none).
models::PropertySchema propertySchemaOf(const TaskList& tasks);

// The first place in a list by start (as the task streams deliver it) whose
// task starts at `at` or later: a binary search.
qsizetype firstStartingAt(const data::SharedRows<data::TaskBlock>& rows, const DateTime& at);
// Where a task is in such a list: among those of its start, by id (the
// list's size when it is not there).
qsizetype placeOf(const data::SharedRows<data::TaskBlock>& rows, const DateTime& start, const QString& id);
inline qsizetype placeOf(const data::SharedRows<data::TaskBlock>& rows, const data::TaskBlock& task)
{
    return placeOf(rows, task.start, task.id);
}

// The list of all tasks with those spanning more than kLongSpan kept aside,
// so that the tasks over a stretch of time are found by a binary search on
// start (the list's order) and a look at the few long ones: no pass over
// the list, however long it is.
struct TimedRows {
    static constexpr Duration kLongSpan = Duration::fromMicroseconds(24LL * 3600 * 1000000);  // a day

    struct Span {
        DateTime start;
        DateTime end;
        bool operator==(const Span&) const = default;
    };

    TaskRows rows;
    // Not deleted, not in the tray, longer than kLongSpan; in list order.
    QList<data::TaskBlock> longOnes;
    // Of every task of the list, by id.
    TaskIdMap<Span> spans;

    // The tasks not deleted and not in the tray that start by `to` and end at
    // `from` or later, in list order.
    QList<data::TaskBlock> overlapping(const DateTime& from, const DateTime& to) const;
    // The same list worked out over every row, as any holder of it must give.
    static TimedRows of(const TaskRows& rows);
};
// Kept: brought up to date with each list from the rows it says it changed.
extern const StreamProvider<std::shared_ptr<const TimedRows>> timedRowsProvider;

// ---- per task id, dropped when unwatched ----

extern const StreamProviderFamily<std::optional<data::TaskBlock>, QString> blockStreamProvider;
extern const StreamProviderFamily<TaskList, QString> backlinksProvider;
extern const StreamProviderFamily<TaskList, QString> outboundLinksProvider;
// The task's series, else its streak group, else the task, by start; and
// its weekday ratios (as weekdayPattern gives). Read again only after a
// write that names the task or a row of the series or group (recurrence_family.h).
extern const StreamProviderFamily<TaskList, QString> recurrenceFamilyProvider;
extern const StreamProviderFamily<QList<double>, QString> weekdayPatternProvider;

// ---- per visible range ----

// Three buckets around the view start, each at least twice the visible span.
struct BlockRangeKey {
    std::int64_t bucketStartMs = 0;
    std::int64_t bucketEndMs = 0;

    bool operator==(const BlockRangeKey&) const = default;
};
std::size_t qHash(const BlockRangeKey& key, std::size_t seed = 0) noexcept;

BlockRangeKey blockRangeKeyFor(const TimelineViewport& viewport);

// Dropped once nothing watches them (see visibleRangeKeyProvider).
extern const StreamProviderFamily<TaskList, BlockRangeKey> visibleBlocksProvider;
extern const StreamProviderFamily<QList<data::Marker>, BlockRangeKey> visibleMarkersProvider;

// The range key of the current viewport. It keeps the holders of the key
// before it alive until the key changes again, so a pan back across a bucket
// boundary finds its query still running; older keys go.
class VisibleRangeKeyNotifier : public Notifier<BlockRangeKey> {
public:
    BlockRangeKey build(Ref& ref) override;

private:
    std::optional<BlockRangeKey> m_current;
    std::optional<BlockRangeKey> m_previous;
    bool m_currentSpans = false;
    bool m_previousSpans = false; // the canvas read spans for it, not its rows
};
extern const NotifierProvider<VisibleRangeKeyNotifier> visibleRangeKeyProvider;

} // namespace tavrin::state
