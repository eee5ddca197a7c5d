/*
 * Turns a column key and a direction into an order of task rows, either as a comparator of two
 * rows or as a stably sorted list of indexes. Both forms rest on the same key comparisons, but the
 * index form has its own branches for property, title, priority and state, so a changed rule for
 * one of these must be changed in both places. Keys that take work to read are fetched once per
 * row there, while the remaining columns go through the comparator. Sorting the rows themselves
 * computes the indexes first and then moves the rows into place.
 */
#include "models/tasks/task_table_sort.h"

#include "data/tables.h"
#include "models/tasks/cell_number.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin::models {

namespace {

// Needs only operator< of T; two values of which neither is less count as equal and give 0.
template <typename T>
int threeWay(const T& x, const T& y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

int compareTexts(const QString& x, const QString& y)
{
    const int c = QString::compare(x, y, Qt::CaseSensitive);
    // QString::compare promises only the sign of its result, so it is folded to -1, 0 or 1.
    return (c > 0) - (c < 0);
}

// The rank is separate from the enum's own order: upcoming is declared first but ranks 1, after
// active with 0. The switch has no default, so a compiler can warn when a new state lacks a rank.
int stateRank(BlockState state)
{
    switch (state) {
    case BlockState::active: return 0;
    case BlockState::upcoming: return 1;
    case BlockState::partial: return 2;
    case BlockState::completed: return 3;
    case BlockState::missed: return 4;
    case BlockState::cancelled: return 5;
    }
    // Reached only by a value outside the enumerators, which then ranks with upcoming.
    return 1;
}

// A row whose properties column does not read sorts as one without the
// property, so that one bad row cannot stop the table from sorting.
std::optional<TaskProperty> propertyOf(const data::TaskBlock& row, const QString& name)
{
    // Only FormatError is absorbed; another exception passes through and ends the sort.
    try {
        return TaskBlockX::property(row, name);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

int compareProperties(const std::optional<TaskProperty>& pa, const std::optional<TaskProperty>& pb)
{
    // Trimming serves the number reading alone. With 2 and 10 both read as numbers, 2 comes first;
    // if either side is no number, both are compared as texts, untrimmed.
    if (pa && pb) {
        const std::optional<CellNumber> x = CellNumber::read(pa->value.trimmed());
        const std::optional<CellNumber> y = CellNumber::read(pb->value.trimmed());
        if (x && y)
            return compareNumbers(*x, *y);
    }
    // A missing property equals an empty value here, so such rows lead an ascending text order and
    // end a descending one.
    return compareTexts(pa ? pa->value : QString(), pb ? pb->value : QString());
}

} // namespace

TaskRowComparison taskTableComparator(const QString& column, bool ascending)
{
    // cmp: natural order ascending, reversed descending.
    const auto directed = [ascending](auto compare) -> TaskRowComparison {
        // Descending swaps the arguments, so equal rows still give 0 and a stable sort keeps their
        // order in both directions; the descending list is not simply the ascending one turned
        // round.
        return [ascending, compare](const data::TaskBlock& a, const data::TaskBlock& b) {
            return ascending ? compare(a, b) : compare(b, a);
        };
    };
    if (column.startsWith(QLatin1String("prop:"))) {
        // Five is the length of "prop:". The lambda holds its own copy of the name, as the
        // comparator may outlive the column argument.
        const QString name = column.mid(5);
        return directed([name](const data::TaskBlock& a, const data::TaskBlock& b) {
            return compareProperties(propertyOf(a, name), propertyOf(b, name));
        });
    }
    if (column == QLatin1String("title")) {
        return directed([](const data::TaskBlock& a, const data::TaskBlock& b) {
            return compareTexts(a.title.toLower(), b.title.toLower());
        });
    }
    if (column == QLatin1String("due")) {
        const TaskRowComparison byDue = directed([](const data::TaskBlock& a, const data::TaskBlock& b) {
            // Both dates exist at this point: the wrapper below returns before calling byDue when
            // either is missing.
            return threeWay(*a.dueAt, *b.dueAt);
        });
        // Undated rows go last whatever the direction.
        return [byDue](const data::TaskBlock& a, const data::TaskBlock& b) {
            // This test stays outside directed, so the direction cannot flip it. A dated a and an
            // undated b give 0 - 1 = -1, putting a first; two undated rows give 0.
            if (!a.dueAt || !b.dueAt)
                return int(!a.dueAt) - int(!b.dueAt);
            return byDue(a, b);
        };
    }
    if (column == QLatin1String("priority")) {
        return directed([](const data::TaskBlock& a, const data::TaskBlock& b) {
            // Compares by declaration order in TaskPriority, so reordering that enum reorders this
            // column.
            return threeWay(int(TaskBlockX::taskPriority(a)), int(TaskBlockX::taskPriority(b)));
        });
    }
    if (column == QLatin1String("state")) {
        return directed([](const data::TaskBlock& a, const data::TaskBlock& b) {
            return threeWay(stateRank(TaskBlockX::blockState(a)), stateRank(TaskBlockX::blockState(b)));
        });
    }
    return directed([](const data::TaskBlock& a, const data::TaskBlock& b) { return threeWay(a.start, b.start); });
}

namespace {

// The order of the rows by a key read once per row; cmp compares two keys.
template <typename Key, typename Read, typename Compare>
QList<qsizetype> orderByKey(const std::vector<const data::TaskBlock*>& rows, bool ascending, Read read, Compare cmp)
{
    // Each key is paired with its row's place, so the sort moves the pairs and leaves the rows
    // alone.
    std::vector<std::pair<qsizetype, Key>> keyed;
    keyed.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keyed.emplace_back(qsizetype(i), read(*rows[i]));
    std::stable_sort(keyed.begin(), keyed.end(), [ascending, &cmp](const auto& a, const auto& b) {
        return (ascending ? cmp(a.second, b.second) : cmp(b.second, a.second)) < 0;
    });
    QList<qsizetype> order;
    order.reserve(qsizetype(rows.size()));
    for (const auto& k : keyed)
        order.append(k.first);
    return order;
}

// Written once for both list types; it needs only size() and iteration over task rows.
template <typename List>
QList<qsizetype> orderOf(const List& list, const QString& column, bool ascending)
{
    // The rows by place, read without a lookup per comparison.
    std::vector<const data::TaskBlock*> rows;
    // The pointers refer to rows held by list, so they are good only while it stays unchanged
    // during this call.
    rows.reserve(std::size_t(list.size()));
    for (const data::TaskBlock& row : list)
        rows.push_back(&row);

    // Keys that cost a decode or a copy are read once per row, not once per
    // comparison; the order is the comparator's.
    if (column.startsWith(QLatin1String("prop:"))) {
        const QString name = column.mid(5);
        return orderByKey<std::optional<TaskProperty>>(
            rows, ascending, [&name](const data::TaskBlock& row) { return propertyOf(row, name); }, compareProperties);
    }
    if (column == QLatin1String("title")) {
        return orderByKey<QString>(
            rows, ascending, [](const data::TaskBlock& row) { return row.title.toLower(); }, compareTexts);
    }
    if (column == QLatin1String("priority") || column == QLatin1String("state")) {
        const bool byPriority = column == QLatin1String("priority");
        return orderByKey<int>(
            rows, ascending,
            [byPriority](const data::TaskBlock& row) {
                return byPriority ? int(TaskBlockX::taskPriority(row)) : stateRank(TaskBlockX::blockState(row));
            },
            [](int x, int y) { return threeWay(x, y); });
    }
    // Due, start and unknown keys end up here: they compare plain fields, so there is no key worth
    // reading ahead.
    const TaskRowComparison cmp = taskTableComparator(column, ascending);
    QList<qsizetype> order(qsizetype(rows.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&cmp, &rows](qsizetype a, qsizetype b) { return cmp(*rows[std::size_t(a)], *rows[std::size_t(b)]) < 0; });
    return order;
}

} // namespace

QList<qsizetype> taskTableOrder(const QList<data::TaskBlock>& rows, const QString& column, bool ascending)
{
    return orderOf(rows, column, ascending);
}

QList<qsizetype> taskTableOrder(const data::SharedRows<data::TaskBlock>& rows, const QString& column, bool ascending)
{
    return orderOf(rows, column, ascending);
}

void sortTaskRows(QList<data::TaskBlock>& rows, const QString& column, bool ascending)
{
    // The whole order is known before the first row moves, so an exception while reading keys
    // leaves rows as they were.
    const QList<qsizetype> order = taskTableOrder(rows, column, ascending);
    QList<data::TaskBlock> sorted;
    sorted.reserve(rows.size());
    // The order names each index once, so no row is moved from twice. An order of 2, 0, 1 puts the
    // old third row first.
    for (const qsizetype i : order)
        sorted.append(std::move(rows[i]));
    rows = std::move(sorted);
}

} // namespace tavrin::models
