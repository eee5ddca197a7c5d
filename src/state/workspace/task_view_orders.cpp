#include "state/workspace/task_view_orders.h"

#include "data/patched_rows.h"
#include "models/tasks/task_table_sort.h"
#include "platform/base/errors.h"
#include "platform/base/off_thread.h"
#include "state/workspace/stream_steps.h"
#include "state/workspace/workspace_state.h"

#include <QMap>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

namespace tavrin::state {

using data::TaskBlock;
using Rows = data::SharedRows<TaskBlock>;
using Places = data::SharedRows<TaskPlace>;

namespace {

TaskPlace placeOfRow(const TaskBlock& t) { return {t.start, t.id}; }

// Three-way comparison of two rows; rows it finds equal keep list order.
using Compare = std::function<int(const TaskBlock&, const TaskBlock&)>;

// `ordered`, tasks of `before` in cmp's order, without the rows `gone` (as
// they were in `before`) and with `came` (rows of `after`) in their places.
// Rows cmp finds equal are told apart by their places in the list they are
// in: those that stay keep their order from one list to the next. Costs a
// few binary searches per row named and the chunks those rows are in.
template <typename Gone>
Places reordered(const Places& ordered, const Rows& before, const Gone& gone, const Rows& after,
                 const QList<TaskBlock>& came, const Compare& cmp)
{
    // Whether the task held goes before the row, in that list.
    const auto heldBefore = [&cmp](const Rows& list) {
        return [&cmp, &list](const TaskPlace& held, const TaskBlock& row) {
            const qsizetype at = placeOf(list, held.start, held.id);
            if (at == list.size())
                return false;  // cannot be: a task held is in the list it was held for
            const int c = cmp ? cmp(list.at(at), row) : 0;
            return c ? c < 0 : at < placeOf(list, row);
        };
    };
    std::vector<qsizetype> drop;
    const auto beforeGone = heldBefore(before);
    for (const TaskBlock& g : gone) {
        qsizetype at = (std::lower_bound(ordered.begin(), ordered.end(), g, beforeGone)).index();
        // A row in twice (a tag given twice) leaves twice.
        while (at < ordered.size() && ordered.at(at).id == g.id &&
               std::find(drop.begin(), drop.end(), at) != drop.end())
            ++at;
        if (at < ordered.size() && ordered.at(at).id == g.id)
            drop.push_back(at);
    }
    std::sort(drop.begin(), drop.end());
    std::vector<Places::Put> none;
    const Places kept = ordered.patched(drop, none);
    if (came.isEmpty())
        return kept;
    const auto beforeCame = heldBefore(after);
    std::vector<std::pair<qsizetype, qsizetype>> at;  // (place in kept, index in came)
    at.reserve(std::size_t(came.size()));
    for (qsizetype k = 0; k < came.size(); ++k)
        at.emplace_back((std::lower_bound(kept.begin(), kept.end(), came.at(k), beforeCame)).index(), k);
    // Rows put at one place go in cmp's order, then the list's.
    std::stable_sort(at.begin(), at.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        const TaskBlock& x = came.at(a.second);
        const TaskBlock& y = came.at(b.second);
        const int c = cmp ? cmp(x, y) : 0;
        return c ? c < 0 : placeOf(after, x) < placeOf(after, y);
    });
    std::vector<Places::Put> put;
    put.reserve(at.size());
    for (const auto& [place, k] : at)
        put.push_back({place, placeOfRow(came.at(k))});
    return kept.patched({}, put);
}

// The rows a list says it read afresh.
QList<TaskBlock> readRows(const TaskRows& tasks, const data::RowsChange<TaskBlock>& change)
{
    QList<TaskBlock> out;
    out.reserve(qsizetype(change.read.size()));
    for (qsizetype i : change.read)
        out.append(tasks.at(i));
    return out;
}

// Lets a builder follow a list by the rows it names, or start over.
template <typename Value>
class Follower {
public:
    virtual ~Follower() = default;

    std::shared_ptr<const Value> build(const TaskRows& tasks)
    {
        const data::RowsChange<TaskBlock>* change = tasks.change.get();
        const Follows how = follows(change, m_serial);
        if (how == Follows::sameList && m_last)
            return m_last;
        if (how == Follows::named)
            followNamed(tasks, *change);
        else
            startOver(tasks);
        m_serial = change ? change->serial : 0;
        m_before = tasks;
        m_last = make(tasks);
        return m_last;
    }

protected:
    virtual void startOver(const TaskRows& tasks) = 0;
    virtual void followNamed(const TaskRows& tasks, const data::RowsChange<TaskBlock>& change) = 0;
    virtual std::shared_ptr<const Value> make(const TaskRows& tasks) = 0;

    TaskRows m_before;  // the list followed last

private:
    quint64 m_serial = 0;
    std::shared_ptr<const Value> m_last;
};

class OrderBuilder : public Follower<OrderedTasks> {
public:
    using Whole = std::function<QList<qsizetype>(const TaskRows&)>;
    OrderBuilder(Compare cmp, Whole whole) : m_cmp(std::move(cmp)), m_whole(std::move(whole)) {}

protected:
    void startOver(const TaskRows& tasks) override
    {
        Places::Builder b;
        b.reserve(tasks.size());
        for (qsizetype i : m_whole(tasks))
            b.append(placeOfRow(tasks.at(i)));
        m_rows = b.take();
    }
    void followNamed(const TaskRows& tasks, const data::RowsChange<TaskBlock>& change) override
    {
        m_rows = reordered(m_rows, m_before, change.leftRows, tasks, readRows(tasks, change), m_cmp);
    }
    std::shared_ptr<const OrderedTasks> make(const TaskRows& tasks) override
    {
        return std::make_shared<const OrderedTasks>(OrderedTasks{tasks, m_rows});
    }

private:
    Compare m_cmp;
    Whole m_whole;
    Places m_rows;
};

int newestFirst(const TaskBlock& a, const TaskBlock& b)
{
    return b.createdAt < a.createdAt ? -1 : (a.createdAt < b.createdAt ? 1 : 0);
}

QList<qsizetype> byCreation(const TaskRows& tasks)
{
    QList<qsizetype> order(tasks.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // The rows by place, read without a lookup per comparison.
    std::vector<const TaskBlock*> rows;
    rows.reserve(std::size_t(tasks.size()));
    for (const TaskBlock& t : tasks)
        rows.push_back(&t);
    std::stable_sort(order.begin(), order.end(),
                     [&rows](qsizetype a, qsizetype b) { return newestFirst(*rows[std::size_t(a)], *rows[std::size_t(b)]) < 0; });
    return order;
}

class BoardBuilder : public Follower<BoardColumns> {
public:
    BoardBuilder(models::BoardGrouping grouping, QString field) : m_grouping(grouping), m_field(std::move(field)) {}

protected:
    void startOver(const TaskRows& tasks) override
    {
        // Each column by start (the store's lists are so already).
        std::vector<const TaskBlock*> rows;
        rows.reserve(std::size_t(tasks.size()));
        for (const TaskBlock& t : tasks)
            rows.push_back(&t);
        const auto byStart = [](const TaskBlock* a, const TaskBlock* b) { return a->start < b->start; };
        if (!std::is_sorted(rows.begin(), rows.end(), byStart))
            std::stable_sort(rows.begin(), rows.end(), byStart);
        QMap<models::BoardColumnKey, Places::Builder> columns;
        m_unreadable = 0;
        for (const TaskBlock* t : rows)
            for (const models::BoardColumnKey& key : keysOf(*t, +1))
                columns[key].append(placeOfRow(*t));
        m_columns.clear();
        for (auto it = columns.begin(); it != columns.end(); ++it)
            m_columns.insert(it.key(), it->take());
    }
    void followNamed(const TaskRows& tasks, const data::RowsChange<TaskBlock>& change) override
    {
        QMap<models::BoardColumnKey, std::pair<QList<TaskBlock>, QList<TaskBlock>>> named;  // gone, came
        for (const TaskBlock& t : change.leftRows)
            for (const models::BoardColumnKey& key : keysOf(t, -1))
                named[key].first.append(t);
        for (qsizetype i : change.read)
            for (const models::BoardColumnKey& key : keysOf(tasks.at(i), +1))
                named[key].second.append(tasks.at(i));
        for (auto it = named.cbegin(); it != named.cend(); ++it) {
            Places rows = reordered(m_columns.value(it.key()), m_before, it->first, tasks, it->second, {});
            if (rows.isEmpty())
                m_columns.remove(it.key());
            else
                m_columns.insert(it.key(), std::move(rows));
        }
    }
    std::shared_ptr<const BoardColumns> make(const TaskRows& tasks) override
    {
        auto out = std::make_shared<BoardColumns>();
        out->source = tasks;
        out->grouping = m_grouping;
        out->field = m_field;
        // A row whose fields do not read leaves the field grouping with no columns.
        if (m_unreadable)
            return out;
        QList<std::pair<models::BoardColumnKey, qsizetype>> order;
        order.reserve(m_columns.size());
        for (auto it = m_columns.cbegin(); it != m_columns.cend(); ++it)
            order.append({it.key(), it->size()});
        models::boardColumnsInOrder(order, m_grouping);
        const qint64 today = models::boardDayOf(DateTime::now());
        out->columns.reserve(order.size());
        for (const auto& [key, count] : order) {
            const models::BoardColumnIndexes head = models::boardColumnHead(key, count, m_grouping, m_field, today);
            out->columns.append({key, head.title, head.subtitle, head.emphasised, m_columns.value(key)});
        }
        return out;
    }

private:
    // The columns of a row; one whose fields do not read is in none, and
    // counted in (+1) or out (-1).
    QList<models::BoardColumnKey> keysOf(const TaskBlock& t, int counted)
    {
        try {
            return models::boardColumnKeys(t, m_grouping, m_field);
        } catch (const FormatError&) {
            m_unreadable += counted;
            return {};
        }
    }

    models::BoardGrouping m_grouping;
    QString m_field;
    QMap<models::BoardColumnKey, Places> m_columns;
    qsizetype m_unreadable = 0;
};

// The builder's value for every personal list, worked out on a pool thread
// one list at a time (so the builder is never shared between two).
template <typename Value, typename Builder>
Stream<std::shared_ptr<const Value>> followPersonal(Ref& ref, std::shared_ptr<Builder> builder)
{
    using Out = std::shared_ptr<const Value>;
    return eachInOrder<TaskRows, Out>(valuesOf<TaskRows>(ref, personalBlocksProvider), [builder](TaskRows tasks) {
        return offThread([builder, tasks = std::move(tasks)]() -> Out { return builder->build(tasks); });
    });
}

} // namespace

const TaskBlock& OrderedTasks::at(qsizetype i) const
{
    const TaskPlace& p = rows.at(i);
    const qsizetype at = placeOf(source, p.start, p.id);
    Q_ASSERT(at < source.size());
    return source.at(at);
}

const TaskBlock& BoardColumns::taskAt(qsizetype column, qsizetype index) const
{
    const TaskPlace& p = columns.at(column).rows.at(index);
    const qsizetype at = placeOf(source, p.start, p.id);
    Q_ASSERT(at < source.size());
    return source.at(at);
}

OrderedTasks galleryOrderOf(const TaskRows& tasks)
{
    Places::Builder b;
    for (qsizetype i : byCreation(tasks))
        b.append(placeOfRow(tasks.at(i)));
    return {tasks, b.take()};
}

const StreamProvider<std::shared_ptr<const OrderedTasks>> tableOrderProvider =
    StreamProvider<std::shared_ptr<const OrderedTasks>>(
        [](Ref& ref) {
            const auto [key, ascending] = ref.watch(tableSortProvider);
            auto builder = std::make_shared<OrderBuilder>(
                models::taskTableComparator(key, ascending),
                [key, ascending](const TaskRows& tasks) { return models::taskTableOrder(tasks, key, ascending); });
            return followPersonal<OrderedTasks>(ref, builder);
        },
        QStringLiteral("tableOrder"))
        .autoDispose();

const StreamProvider<std::shared_ptr<const OrderedTasks>> galleryOrderProvider =
    StreamProvider<std::shared_ptr<const OrderedTasks>>(
        [](Ref& ref) {
            return followPersonal<OrderedTasks>(ref, std::make_shared<OrderBuilder>(newestFirst, byCreation));
        },
        QStringLiteral("galleryOrder"))
        .autoDispose();

const StreamProvider<std::shared_ptr<const BoardColumns>> boardColumnsProvider =
    StreamProvider<std::shared_ptr<const BoardColumns>>(
        [](Ref& ref) {
            const models::BoardGrouping grouping = ref.watch(boardGroupingProvider);
            const QString field = models::boardFieldName(ref.watch(boardGroupPropertyProvider));
            return followPersonal<BoardColumns>(ref, std::make_shared<BoardBuilder>(grouping, field));
        },
        QStringLiteral("boardColumns"))
        .autoDispose();

} // namespace tavrin::state
