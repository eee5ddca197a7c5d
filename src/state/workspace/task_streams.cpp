#include "state/workspace/task_streams.h"

#include "data/app_database.h"
#include "data/patched_rows.h"
#include "models/online/online_records.h"
#include "models/pages/synced_index_builder.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "platform/base/off_thread.h"
#include "platform/time/clock.h"
#include "state/online/cospaces.h"
#include "state/read_models/use_counts.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/stream_steps.h"
#include "state/workspace/timeline_spans.h"
#include "state/workspace/timeline_viewport.h"

#include <QHashFunctions>

#include <algorithm>
#include <functional>
#include <memory>

namespace tavrin::state {

using data::TaskBlock;
using data::Track;

namespace {

std::shared_ptr<TaskRepository> repoOf(Ref& ref)
{
    return ref.watch(taskRepositoryProvider);
}

// f of every value of all tasks, worked out on a pool thread.
template <typename U>
Stream<U> fromAllTasksOffThread(Ref& ref, std::function<U(const TaskRows&)> f)
{
    return eachInOrder<TaskRows, U>(valuesOf<TaskRows>(ref, allBlocksProvider), [f = std::move(f)](TaskRows tasks) {
        return offThread([f, tasks = std::move(tasks)] { return f(tasks); });
    });
}

bool blank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

template <typename P>
AsyncValue<TrackList> lanesWhere(Ref& ref, const P& lanes, const std::function<bool(const Track&)>& keep)
{
    const AsyncValue<TrackList> all = ref.watch(lanes);
    if (!all.hasValue()) {
        if (all.hasError())
            return AsyncValue<TrackList>::failure(all.error());
        return AsyncValue<TrackList>::loading();
    }
    TrackList out;
    for (const Track& t : all.value())
        if (keep(t))
            out.append(t);
    return AsyncValue<TrackList>::data(std::move(out));
}

// Values worked out from stored texts, kept from one pass over all tasks to
// the next. A row the last write left alone shares its texts with the row
// before it, so a text is found by its address; the memo keeps the text, so
// that address cannot be reused for another while it is here.
template <typename V>
class TextMemo {
public:
    template <typename F>
    const V& get(const QString& text, F work)
    {
        const Key key{text.constData(), text.size()};
        if (auto it = m_now.constFind(key); it != m_now.constEnd())
            return it->value;
        if (auto it = m_before.find(key); it != m_before.end())
            return m_now.insert(key, std::move(*it))->value;
        return m_now.insert(key, Entry{text, work(text)})->value;
    }
    // What this pass did not ask for is dropped.
    void endPass()
    {
        m_before = std::move(m_now);
        m_now.clear();
    }

private:
    struct Entry {
        QString text;
        V value;
    };
    using Key = std::pair<const QChar*, qsizetype>;
    QHash<Key, Entry> m_now;
    QHash<Key, Entry> m_before;
};

// The use counts of one list column over all tasks, kept from one list to
// the next: only the rows a list names as changed are counted again.
class UseCounter {
public:
    UseCounter(QString TaskBlock::*column, QStringList (*counted)(const QString&)) : m_column(column), m_counted(counted) {}

    UseCounts build(const TaskRows& tasks)
    {
        const data::RowsChange<TaskBlock>* change = tasks.change.get();
        const Follows how = follows(change, m_serial);
        if (how == Follows::sameList)
            return m_last;
        QMap<QString, int> counts;
        if (how == Follows::named) {
            counts = m_counts;
            for (const TaskBlock& t : change->leftRows)
                add(counts, t, -1, false);
            for (qsizetype i : change->read)
                add(counts, tasks[i], 1, false);
        } else {
            for (const TaskBlock& t : tasks)
                add(counts, t, 1, true);
            m_memo.endPass();
        }
        // Kept only once the whole list is counted: a failure starts afresh.
        m_counts = std::move(counts);
        m_serial = change ? change->serial : 0;
        m_last = countedByUse(m_counts);
        return m_last;
    }

private:
    void add(QMap<QString, int>& counts, const TaskBlock& task, int by, bool memo)
    {
        const QString& text = task.*m_column;
        if (!listInUse(text))
            return;
        const QStringList names = memo ? m_memo.get(text, m_counted) : m_counted(text);
        for (const QString& name : names) {
            auto it = counts.find(name);
            if (it == counts.end()) {
                if (by > 0)
                    counts.insert(name, by);
            } else if ((*it += by) <= 0) {
                counts.erase(it);
            }
        }
    }

    QString TaskBlock::*m_column;
    QStringList (*m_counted)(const QString&);
    // For a list that does not say what changed: what a text gave before.
    TextMemo<QStringList> m_memo;
    QMap<QString, int> m_counts;
    quint64 m_serial = 0;
    UseCounts m_last;
};

// Use counts of one list column over all tasks, off the UI thread.
Stream<UseCounts> useCountsOf(Ref& ref, QString TaskBlock::*column, QStringList (*counted)(const QString&))
{
    // One pass at a time, so the counter is never shared between two.
    auto counter = std::make_shared<UseCounter>(column, counted);
    return fromAllTasksOffThread<UseCounts>(ref, [counter](const TaskRows& tasks) { return counter->build(tasks); });
}

// The synced index of all tasks, brought up to date with each list: only
// the rows a write changed are read, found from what the list says it
// changed when it follows the list before, else by comparing every row; an
// unchanged index is handed back as the one before.
class SyncedIndexHolder {
public:
    std::shared_ptr<const models::SyncedBlockIndex> build(const TaskRows& tasks, const DateTime& now)
    {
        const data::RowsChange<TaskBlock>* change = tasks.change.get();
        bool changed = false;
        switch (follows(change, m_serial)) {
        case Follows::sameList:
            changed = m_builder.update(tasks, now, {});  // time may still have moved
            break;
        case Follows::named:
            changed = m_builder.update(tasks, now, {change->left, change->read});
            break;
        case Follows::no:
            changed = m_builder.update(tasks, now);
            break;
        }
        m_serial = change ? change->serial : 0;
        if (changed || !m_last)
            m_last = std::shared_ptr<const models::SyncedBlockIndex>(new models::SyncedBlockIndex(m_builder.index()),
                                                                     releaseOffUiThread<models::SyncedBlockIndex>);
        return m_last;
    }

private:
    models::SyncedIndexBuilder m_builder;
    quint64 m_serial = 0;  // of the list given last, when it told
    std::shared_ptr<const models::SyncedBlockIndex> m_last;
};

// The property schema of all tasks, kept from one list to the next: a list
// that says what it changed is followed by the rows it names, any other is
// read whole.
class SchemaHolder {
public:
    models::PropertySchema build(const TaskRows& tasks)
    {
        const data::RowsChange<TaskBlock>* change = tasks.change.get();
        switch (follows(change, m_serial)) {
        case Follows::sameList:
            break;
        case Follows::named:
            m_builder.update(tasks, {change->left, &change->leftRows, change->read});
            break;
        case Follows::no:
            m_builder.update(tasks);
            break;
        }
        m_serial = change ? change->serial : 0;
        return m_builder.schema();
    }

private:
    models::PropertySchemaBuilder m_builder;
    quint64 m_serial = 0;  // of the list given last, when it told
};

const StreamProvider<models::PropertySchema> propertySchemaStream(
    [](Ref& ref) {
        // One pass at a time, so the holder is never shared between two.
        auto holder = std::make_shared<SchemaHolder>();
        return fromAllTasksOffThread<models::PropertySchema>(
            ref, [holder](const TaskRows& tasks) { return holder->build(tasks); });
    },
    QStringLiteral("propertySchemaStream"));

// The ids of all tasks, kept from one delivery to the next. When the list
// says what it changed, only the ids of the rows named are looked at; else a
// row the last write left alone shares its id text with the row before, so
// it is found by the text's address, and only the rows read again are looked
// up by content. An unchanged set is handed back as the same object, which
// the UI thread compares at no cost.
class IdSetBuilder {
public:
    TaskIdSet build(const data::PatchedList<TaskBlock>& list)
    {
        const data::RowsChange<TaskBlock>* change = list.change.get();
        switch (follows(change, m_serial)) {
        case Follows::sameList:
            return m_ids;
        case Follows::named:
            m_serial = change->serial;
            m_seen.clear();  // its addresses are of lists this one moved on from
            return named(list.rows, *change);
        case Follows::no:
            break;
        }
        m_serial = change ? change->serial : 0;
        // A list that tells its changes is followed by them from now on:
        // the addresses would only be let go of at the next edit, one text
        // of every task, on that edit's time.
        return build(list.rows, !change);
    }

    TaskIdSet build(const data::SharedRows<TaskBlock>& tasks, bool keepAddresses = true)
    {
        QHash<const QChar*, QString> seen;
        if (keepAddresses)
            seen.reserve(tasks.size());
        QStringList added;
        for (const TaskBlock& t : tasks) {
            const QChar* at = t.id.constData();
            if (auto it = m_seen.find(at); it != m_seen.end() && it->size() == t.id.size()) {
                if (keepAddresses)
                    seen.insert(at, std::move(*it));
                continue;
            }
            if (keepAddresses)
                seen.insert(at, t.id);  // keeps the text, so its address is not reused meanwhile
            if (!m_ids.contains(t.id))
                added.append(t.id);
        }
        m_seen = std::move(seen);
        // Ids are keys: as many rows as ids, each one in the set, is the set.
        if (tasks.size() == m_ids.size() + added.size()) {
            for (const QString& id : std::as_const(added))
                m_ids.insert(id);
        } else {
            TaskIdSet ids;
            for (const TaskBlock& t : tasks)
                ids.insert(t.id);
            m_ids = std::move(ids);
        }
        return m_ids;
    }

private:
    // Only the parts whose ids change are touched (a write to a shared part copies it).
    TaskIdSet named(const data::SharedRows<TaskBlock>& tasks, const data::RowsChange<TaskBlock>& change)
    {
        QSet<QString> read;
        for (qsizetype i : change.read)
            read.insert(tasks[i].id);
        for (const TaskBlock& t : change.leftRows)
            if (!read.contains(t.id))
                m_ids.remove(t.id);
        for (const QString& id : std::as_const(read))
            m_ids.insert(id);
        return m_ids;
    }

    QHash<const QChar*, QString> m_seen;
    TaskIdSet m_ids;
    quint64 m_serial = 0;  // of the list given last, when it told
};

bool longSpan(const TaskBlock& t)
{
    return !t.deleted && !t.unscheduled && t.end - t.start > TimedRows::kLongSpan;
}

// The long tasks of all tasks, kept from one list to the next: a list that
// says what it changed is followed by the rows it names, any other is read
// whole. The list itself is shared with the value, never copied.
class TimedRowsBuilder {
public:
    std::shared_ptr<const TimedRows> build(const TaskRows& tasks)
    {
        const data::RowsChange<TaskBlock>* change = tasks.change.get();
        switch (follows(change, m_serial)) {
        case Follows::sameList:
            if (m_last)
                return m_last;
            [[fallthrough]];
        case Follows::no: {
            TimedRows whole = TimedRows::of(tasks);
            m_long = std::move(whole.longOnes);
            m_spans = std::move(whole.spans);
            break;
        }
        case Follows::named:
            followNamed(tasks, *change);
            break;
        }
        m_serial = change ? change->serial : 0;
        // Let go of where its last owner drops it: a value freed later holds
        // the list before on, which keeps the store from patching it in place.
        auto out = std::make_shared<TimedRows>();
        out->rows = tasks;
        out->longOnes = m_long;
        out->spans = m_spans;
        m_last = std::move(out);
        return m_last;
    }

private:
    void followNamed(const TaskRows& tasks, const data::RowsChange<TaskBlock>& change)
    {
        QSet<QString> gone;
        for (const TaskBlock& t : change.leftRows) {
            if (longSpan(t))
                gone.insert(t.id);
            m_spans.remove(t.id);
        }
        for (qsizetype i : change.read)
            m_spans.insert(tasks.at(i).id, {tasks.at(i).start, tasks.at(i).end});
        bool added = false;
        QList<TaskBlock> next;
        for (const TaskBlock& t : std::as_const(m_long))
            if (!gone.contains(t.id))
                next.append(t);
        for (qsizetype i : change.read)
            if (longSpan(tasks.at(i))) {
                next.append(tasks.at(i));
                added = true;
            }
        if (added) {
            // List order: by start, and among one start by place.
            std::vector<std::pair<qsizetype, qsizetype>> order;  // (place, index in next)
            order.reserve(size_t(next.size()));
            for (qsizetype k = 0; k < next.size(); ++k)
                order.emplace_back(placeOf(tasks, next.at(k)), k);
            std::sort(order.begin(), order.end());
            QList<TaskBlock> sorted;
            sorted.reserve(next.size());
            for (const auto& [place, k] : order)
                sorted.append(next.at(k));
            next = std::move(sorted);
        }
        m_long = std::move(next);
    }

    QList<TaskBlock> m_long;
    TaskIdMap<TimedRows::Span> m_spans;
    quint64 m_serial = 0;  // of the list given last, when it told
    std::shared_ptr<const TimedRows> m_last;
};

// The personal tasks of the latest tasks and lanes: the same list when no
// lane is linked to a shared space, else the tasks off those lanes, kept
// from one list to the next by the rows each names and telling in turn what
// it changed; a list that does not say so, or other linked lanes, is
// filtered whole.
class PersonalRows {
public:
    TaskRows build(const TaskRows& tasks, const TrackList& lanes)
    {
        QSet<QString> shared = models::ClanTimelines::sharedLanes(lanes);
        if (shared.isEmpty()) {
            m_serial = 0;
            m_shared.clear();
            return tasks;
        }
        const data::RowsChange<TaskBlock>* change = tasks.change.get();
        const Follows how = shared == m_shared ? follows(change, m_serial) : Follows::no;
        if (how == Follows::sameList)
            return m_last;
        auto made = std::make_shared<data::RowsChange<TaskBlock>>();
        made->serial = data::nextListSerial();
        TaskRows out;
        if (how == Follows::named) {
            made->after = m_last.change ? m_last.change->serial : 0;
            out = TaskRows(followNamed(tasks, *change, *made, shared));
        } else {
            out = TaskRows(models::ClanTimelines::personal(tasks, lanes));
        }
        out.change = std::move(made);
        m_serial = change ? change->serial : 0;
        m_shared = std::move(shared);
        m_last = out;
        return out;
    }

private:
    data::SharedRows<TaskBlock> followNamed(const TaskRows& tasks, const data::RowsChange<TaskBlock>& change,
                                            data::RowsChange<TaskBlock>& made, const QSet<QString>& shared) const
    {
        const auto personal = [&shared](const TaskBlock& t) { return !shared.contains(t.trackId); };
        std::vector<std::pair<qsizetype, qsizetype>> left;  // (place in the last list, index in leftRows)
        for (qsizetype k = 0; k < change.leftRows.size(); ++k)
            if (const TaskBlock& t = change.leftRows.at(k); personal(t))
                if (const qsizetype at = placeOf(m_last, t); at < m_last.size())
                    left.emplace_back(at, k);
        std::sort(left.begin(), left.end());
        QSet<qsizetype> dropped;
        for (const auto& [at, k] : left) {
            made.left.push_back(at);
            made.leftRows.append(change.leftRows.at(k));
            dropped.insert(at);
        }
        // Each row read goes where it stands among the rows of its start
        // that stay, by their places in the new list.
        std::vector<data::SharedRows<TaskBlock>::Put> put;
        for (qsizetype i : change.read) {
            const TaskBlock& t = tasks.at(i);
            if (!personal(t))
                continue;
            qsizetype at = firstStartingAt(m_last, t.start);
            while (at < m_last.size() && m_last.at(at).start == t.start &&
                   (dropped.contains(at) || placeOf(tasks, m_last.at(at)) < i))
                ++at;
            put.push_back({at, t});
        }
        return m_last.patched(made.left, put, &made.read);
    }

    quint64 m_serial = 0;  // of the list of all tasks given last, when it told
    QSet<QString> m_shared;
    TaskRows m_last;
};

// On a pool thread once a lane is linked.
Task<TaskRows> personalOf(std::shared_ptr<PersonalRows> builder, std::pair<TaskRows, TrackList> latest)
{
    const bool linked = std::any_of(latest.second.cbegin(), latest.second.cend(),
                                    [](const Track& lane) { return !blank(lane.cospaceId); });
    if (!linked)
        co_return builder->build(latest.first, latest.second);
    co_return co_await offThread([builder, latest = std::move(latest)] { return builder->build(latest.first, latest.second); });
}

// Each time tasks or lanes change once both have a value: the latest of both.
Stream<std::pair<TaskRows, TrackList>> latestTasksAndLanes(Ref& ref)
{
    struct Latest {
        std::optional<TaskRows> tasks;
        std::optional<TrackList> lanes;
    };
    StreamController<std::pair<TaskRows, TrackList>> controller;
    auto latest = std::make_shared<Latest>();
    auto push = [controller, latest]() mutable {
        if (latest->tasks && latest->lanes)
            controller.add({*latest->tasks, *latest->lanes});
    };
    // Until both have a value, and while either fails, it stays as it was.
    auto onTasks = [latest, push](const AsyncValue<TaskRows>& v) mutable {
        if (v.status() == AsyncValue<TaskRows>::Status::Data) {
            latest->tasks = v.value();
            push();
        }
    };
    auto onLanes = [latest, push](const AsyncValue<TrackList>& v) mutable {
        if (v.status() == AsyncValue<TrackList>::Status::Data) {
            latest->lanes = v.value();
            push();
        }
    };
    onTasks(ref.read(allBlocksProvider));
    onLanes(ref.read(tracksProvider));
    ref.listen(allBlocksProvider, onTasks);
    ref.listen(tracksProvider, onLanes);
    return controller.stream();
}

const StreamProvider<TaskRows> personalBlocksStream(
    [](Ref& ref) {
        // One list at a time, so the builder is never shared between two.
        auto builder = std::make_shared<PersonalRows>();
        using Latest = std::pair<TaskRows, TrackList>;
        return eachInOrder<Latest, TaskRows>(latestTasksAndLanes(ref), [builder](Latest latest) {
            return personalOf(builder, std::move(latest));
        });
    },
    QStringLiteral("personalBlocksStream"));

const StreamProvider<std::shared_ptr<const models::SyncedBlockIndex>> syncedIndexStream(
    [](Ref& ref) {
        // One pass at a time, so the builder is never shared between two.
        auto builder = std::make_shared<SyncedIndexHolder>();
        return fromAllTasksOffThread<std::shared_ptr<const models::SyncedBlockIndex>>(
            ref, [builder](const TaskRows& tasks) { return builder->build(tasks, Clock::current().now()); });
    },
    QStringLiteral("syncedIndexStream"));

} // namespace

Follows follows(const data::RowsChange<TaskBlock>* change, quint64 last)
{
    if (!change || !last)
        return Follows::no;
    if (change->serial == last)
        return Follows::sameList;
    return !change->whole() && change->after == last ? Follows::named : Follows::no;
}

qsizetype placeOf(const data::SharedRows<TaskBlock>& rows, const DateTime& start, const QString& id)
{
    for (qsizetype i = firstStartingAt(rows, start); i < rows.size() && rows.at(i).start == start; ++i)
        if (rows.at(i).id == id)
            return i;
    return rows.size();
}

qsizetype firstStartingAt(const data::SharedRows<TaskBlock>& rows, const DateTime& at)
{
    qsizetype lo = 0, hi = rows.size();
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (rows.at(mid).start < at)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

TimedRows TimedRows::of(const TaskRows& rows)
{
    TimedRows out;
    out.rows = rows;
    for (const TaskBlock& t : rows) {
        if (longSpan(t))
            out.longOnes.append(t);
        out.spans.insert(t.id, {t.start, t.end});
    }
    return out;
}

QList<TaskBlock> TimedRows::overlapping(const DateTime& from, const DateTime& to) const
{
    QList<TaskBlock> out;
    // A task no longer than kLongSpan that ends at `from` or later starts at
    // earliest then; the long ones that start before it come first in the list.
    const DateTime earliest = from - kLongSpan;
    for (const TaskBlock& t : longOnes)
        if (t.start < earliest && t.start <= to && t.end >= from)
            out.append(t);
    for (qsizetype i = firstStartingAt(rows, earliest); i < rows.size(); ++i) {
        const TaskBlock& t = rows.at(i);
        if (t.start > to)
            break;
        if (!t.deleted && !t.unscheduled && t.end >= from)
            out.append(t);
    }
    return out;
}

models::PropertySchema propertySchemaOf(const TaskList& tasks)
{
    QList<QList<models::TaskProperty>> lists;
    for (const TaskBlock& t : tasks) {
        if (!listInUse(t.propertiesJson))
            continue;
        try {
            lists.append(models::TaskProperty::decode(t.propertiesJson));
        } catch (const FormatError&) {
        }
    }
    return models::PropertySchema::from(lists);
}

// ---- whole tables ----

const StreamProvider<TaskRows> allBlocksProvider(
    [](Ref& ref) {
        // The list stream's own lists, with what each changed.
        return repoOf(ref)->database()->watchAllChanges().map([](const data::PatchedList<TaskBlock>& list) {
            TaskRows rows(list.rows);
            rows.change = list.change;
            return rows;
        });
    },
    QStringLiteral("allBlocks"));

const StreamProvider<std::shared_ptr<const TimedRows>> timedRowsProvider(
    [](Ref& ref) {
        // One pass at a time, so the builder is never shared between two.
        auto builder = std::make_shared<TimedRowsBuilder>();
        return fromAllTasksOffThread<std::shared_ptr<const TimedRows>>(
            ref, [builder](const TaskRows& tasks) { return builder->build(tasks); });
    },
    QStringLiteral("timedRows"));

const Provider<AsyncValue<TaskRows>> personalBlocksProvider(
    [](Ref& ref) {
        const AsyncValue<TaskRows> personal = ref.watch(personalBlocksStream);
        return personal.hasValue() ? personal : AsyncValue<TaskRows>::loading();
    },
    QStringLiteral("personalBlocks"));

const StreamProvider<TaskIdSet> existingBlockIdsProvider =
    StreamProvider<TaskIdSet>(
        [](Ref& ref) {
            // The jobs run one at a time, so the builder is never shared
            // between two of them.
            auto builder = std::make_shared<IdSetBuilder>();
            using Rows = data::PatchedList<TaskBlock>;
            return eachInOrder<Rows, TaskIdSet>(repoOf(ref)->database()->watchAllChanges(), [builder](Rows list) {
                return offThread([list = std::move(list), builder] { return builder->build(list); });
            });
        },
        QStringLiteral("existingBlockIds"))
        .autoDispose();

const StreamProvider<bool> hasAnyBlocksProvider =
    StreamProvider<bool>(
        [](Ref& ref) {
            // A question of one row: asked of the whole list, it would wait
            // for every task to be read, and so would every read after it.
            return repoOf(ref)
                ->database()
                ->watchCustom(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"task_blocks\" WHERE \"deleted\" = 0)"), {},
                              {data::TaskBlock::table().name})
                .map([](const sql::Rows& rows) {
                    const qint64* any = rows.isEmpty() ? nullptr : std::get_if<qint64>(&rows.first().at(0));
                    return any && *any != 0;
                });
        },
        QStringLiteral("hasAnyBlocks"))
        .autoDispose();

const StreamProvider<TrackList> tracksProvider =
    StreamProvider<TrackList>([](Ref& ref) { return repoOf(ref)->watchTracks(); }, QStringLiteral("tracks"))
        .autoDispose();

const Provider<AsyncValue<TrackList>> personalTracksProvider =
    Provider<AsyncValue<TrackList>>(
        [](Ref& ref) { return lanesWhere(ref, tracksProvider, [](const Track& t) { return blank(t.cospaceId); }); },
        QStringLiteral("personalTracks"))
        .autoDispose();

const Provider<AsyncValue<TrackList>> canvasTracksProvider =
    Provider<AsyncValue<TrackList>>(
        [](Ref& ref) {
            const bool clan = ref.watch(inClanModeProvider);
            const std::optional<QString> active = ref.watch(activeCospaceIdProvider);
            return lanesWhere(ref, tracksProvider, [clan, active](const Track& t) {
                if (t.archivedAt)
                    return false;
                const std::optional<QString> link =
                    blank(t.cospaceId) ? std::nullopt : std::optional<QString>(t.cospaceId->trimmed());
                return clan ? link == active : !link;
            });
        },
        QStringLiteral("canvasTracks"))
        .autoDispose();

const StreamProvider<TaskList> unscheduledProvider([](Ref& ref) { return repoOf(ref)->watchUnscheduled(); },
                                                   QStringLiteral("unscheduled"));
const StreamProvider<QList<data::Pin>> pinsProvider([](Ref& ref) { return repoOf(ref)->watchPins(); },
                                                    QStringLiteral("pins"));
const StreamProvider<QList<data::Recipe>> recipesProvider([](Ref& ref) { return repoOf(ref)->watchRecipes(); },
                                                          QStringLiteral("recipes"));
const StreamProvider<QList<data::ChecklistSnippet>> checklistSnippetsProvider(
    [](Ref& ref) { return repoOf(ref)->watchChecklistSnippets(); }, QStringLiteral("checklistSnippets"));
const StreamProvider<QSet<QString>> blocksWithBoardsProvider(
    [](Ref& ref) { return repoOf(ref)->watchBlocksWithBoards(); }, QStringLiteral("blocksWithBoards"));

const StateProvider<DateTime> dailyNoteDayProvider([](Ref&) { return Clock::current().now().dateOnly(); },
                                                   QStringLiteral("dailyNoteDay"));
const StreamProvider<std::optional<data::DailyNote>> dailyNoteProvider(
    [](Ref& ref) {
        const DateTime day = ref.watch(dailyNoteDayProvider);
        return repoOf(ref)->watchDailyNote(day);
    },
    QStringLiteral("dailyNote"));

const StreamProvider<UseCounts> tagsInUseProvider(
    [](Ref& ref) { return useCountsOf(ref, &TaskBlock::tagsJson, tagsCounted); }, QStringLiteral("tagsInUse"));

const StreamProvider<UseCounts> propertyNamesInUseProvider(
    [](Ref& ref) { return useCountsOf(ref, &TaskBlock::propertiesJson, propertyNamesCounted); },
    QStringLiteral("propertyNamesInUse"));

const Provider<models::PropertySchema> propertySchemaProvider(
    [](Ref& ref) { return ref.watch(propertySchemaStream).valueOr({}); }, QStringLiteral("propertySchema"));

const Provider<models::SyncedBlockIndex> syncedIndexProvider(
    [](Ref& ref) {
        const auto index = ref.watch(syncedIndexStream).valueOr(nullptr);
        return index ? *index : models::SyncedBlockIndex();
    },
    QStringLiteral("syncedIndex"));

// ---- per task id ----

const StreamProviderFamily<std::optional<TaskBlock>, QString> blockStreamProvider =
    StreamProviderFamily<std::optional<TaskBlock>, QString>(
        [](Ref& ref, const QString& id) { return repoOf(ref)->watchBlock(id); }, QStringLiteral("blockStream"))
        .autoDispose();

// ---- per visible range ----

std::size_t qHash(const BlockRangeKey& key, std::size_t seed) noexcept
{
    return qHashMulti(seed, key.bucketStartMs, key.bucketEndMs);
}

BlockRangeKey blockRangeKeyFor(const TimelineViewport& viewport)
{
    constexpr std::int64_t kMinute = 60000;
    constexpr int kMaxStep = 30;
    double span = viewport.viewportWidth / viewport.pixelsPerSecond * 1000;
    if (!(span >= double(kMinute))) // NaN too
        span = double(kMinute);
    int k = 0;
    while (k < kMaxStep && double(kMinute) * double(std::int64_t(1) << k) < span)
        ++k;
    const std::int64_t bucket = 2 * kMinute * (std::int64_t(1) << k);
    const std::int64_t us = viewport.viewStart.microsecondsSinceEpoch();
    const std::int64_t ms = us >= 0 ? us / 1000 : -((-us + 999) / 1000);
    const std::int64_t d = ms >= 0 ? ms / bucket : -((-ms + bucket - 1) / bucket);
    return {bucket * (d - 1), bucket * (d + 2)};
}

const StreamProviderFamily<TaskList, BlockRangeKey> visibleBlocksProvider =
    StreamProviderFamily<TaskList, BlockRangeKey>(
        [](Ref& ref, const BlockRangeKey& key) {
            return repoOf(ref)->watchRange(DateTime::fromMillisecondsSinceEpoch(key.bucketStartMs),
                                           DateTime::fromMillisecondsSinceEpoch(key.bucketEndMs));
        },
        QStringLiteral("visibleBlocks"))
        .autoDispose();

const StreamProviderFamily<QList<data::Marker>, BlockRangeKey> visibleMarkersProvider =
    StreamProviderFamily<QList<data::Marker>, BlockRangeKey>(
        [](Ref& ref, const BlockRangeKey& key) {
            return repoOf(ref)->watchMarkersInRange(DateTime::fromMillisecondsSinceEpoch(key.bucketStartMs),
                                                    DateTime::fromMillisecondsSinceEpoch(key.bucketEndMs));
        },
        QStringLiteral("visibleMarkers"))
        .autoDispose();

BlockRangeKey VisibleRangeKeyNotifier::build(Ref& ref)
{
    const BlockRangeKey key = ref.watch(timelineViewportProvider.select(blockRangeKeyFor));
    // At far zooms the canvas reads spans, not the rows of the range.
    const bool spans = ref.watch(timelineViewportProvider.select(
        [](const TimelineViewport& v) { return drawsSpans(v.pixelsPerSecond); }));
    if (m_current && *m_current != key) {
        m_previous = m_current;
        m_previousSpans = m_currentSpans;
    }
    m_current = key;
    m_currentSpans = spans;
    if (m_previous && *m_previous != key) {
        // Held without waking this holder when their values change.
        if (!m_previousSpans)
            ref.watch(visibleBlocksProvider(*m_previous).select([](const AsyncValue<TaskList>&) { return 0; }));
        ref.watch(visibleMarkersProvider(*m_previous).select([](const AsyncValue<QList<data::Marker>>&) { return 0; }));
    }
    return key;
}

const NotifierProvider<VisibleRangeKeyNotifier> visibleRangeKeyProvider(QStringLiteral("visibleRangeKey"));

} // namespace tavrin::state
