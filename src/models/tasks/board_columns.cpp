/*
 * Sorts task rows into kanban columns, either for the whole board at once or one row and one
 * column at a time. The whole-board calls go through gather(), which splits off the tray, sorts
 * the rest by start and buckets pointers to the rows; these are then copied out or turned into
 * indexes. The piecemeal calls give a row's keys, a column's heading and the column order. Both
 * paths share the rank arrays and heading helpers, and a change to the grouping rules has to be
 * made in both or the two boards will differ.
 */
#include "models/tasks/board_columns.h"

#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_name_table.h"
#include "platform/base/errors.h"
#include "platform/time/date_time.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdint>

namespace tavrin::models {

namespace {

// The names stand in the order of BoardGrouping's enumerators, with nothing else to tie them
// together, so a new grouping needs its name at the same position.
constexpr detail::NameTable<BoardGrouping, 5> kGroupingNames{
    "BoardGrouping", {"day", "priority", "state", "tag", "property"}};

constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> kWeekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Days since 1970-01-01 of a proleptic Gregorian date, so that calendar days
// compare without any zone conversion.
std::int64_t civilDay(std::int64_t y, int m, int d)
{
    // January and February count as the end of the previous year. This puts the leap day last in
    // the counting year, where it shifts no other month.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are moved down first to round towards the
    // earlier era: year -1 gives -400 / 400 = -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the year counted from 1 March as 0. For 19 June the month number is 3, (153 * 3 + 2)
    // / 5 = 92 days of March to May, and 92 + 19 - 1 = 110.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and the last term moves day 0 to 1970-01-01. That date
    // has era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

std::int64_t civilDay(const DateTime::Fields& f) { return civilDay(f.year, f.month, f.day); }

// "Jun 19", with ", 2029" when the day is not of this year.
QString shortDate(const DateTime::Fields& f, int thisYear)
{
    // Months in the fields count from 1, the array from 0.
    QString out = QString::fromLatin1(kMonths[static_cast<std::size_t>(f.month - 1)]) + QLatin1Char(' ') +
                  QString::number(f.day);
    if (f.year != thisYear)
        out += QStringLiteral(", ") + QString::number(f.year);
    return out;
}

QString count(qsizetype n) { return QString::number(n); }

// Columns are gathered as pointers into the caller's list and copied out
// once at the end: a task row is large, and the board sorts and buckets it.
using Rows = QList<const data::TaskBlock*>;

QList<data::TaskBlock> materialise(const Rows& rows)
{
    QList<data::TaskBlock> out;
    out.reserve(rows.size());
    for (const data::TaskBlock* row : rows)
        out.append(*row);
    return out;
}

// A column as gathered, before it is copied out or told as indexes.
struct Gathered {
    QString title;
    QString subtitle;
    Rows rows;
    bool emphasised = false;
};

Gathered column(const QString& title, const QString& subtitle, const Rows& rows, bool emphasised)
{
    return {title, subtitle, rows, emphasised};
}

// Keyed buckets, ordered by size (largest first), then key by code units.
QList<Gathered> bySize(const QHash<QString, Rows>& buckets)
{
    // A hash lists its keys in no dependable order, so the sort below must decide every position.
    // Keys are unique, hence the text settles each tie in size.
    QList<QString> keys = buckets.keys();
    std::sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) {
        const qsizetype na = buckets[a].size();
        const qsizetype nb = buckets[b].size();
        if (na != nb)
            return na > nb;
        return a < b;
    });
    QList<Gathered> out;
    out.reserve(keys.size());
    for (const QString& key : keys) {
        const Rows& rows = buckets[key];
        out.append(column(key, count(rows.size()), rows, false));
    }
    return out;
}

// A day column's header, from the day's fields, how many days after today
// it is and today's year.
Gathered dayColumn(const DateTime::Fields& f, std::int64_t offset, int thisYear, const Rows& rows)
{
    QString title;
    if (offset == 0)
        title = QStringLiteral("Today");
    else if (offset == 1)
        title = QStringLiteral("Tomorrow");
    else if (offset == -1)
        title = QStringLiteral("Yesterday");
    else
        title = shortDate(f, thisYear);
    // The subtitle holds what the title leaves out: a title in words gets the date below it, while
    // a title that is a date, two or more days away, gets the weekday.
    const QString subtitle = offset > 1 || offset < -1
                                 ? QString::fromLatin1(kWeekdays[static_cast<std::size_t>(f.weekday - 1)])
                                 : shortDate(f, thisYear);
    return column(title, subtitle, rows, offset == 0);
}

// The rows come sorted by start, so a day's rows follow one another and only
// the first row of each day needs a zone conversion.
QList<Gathered> byDay(const Rows& rows, const DateTime& now)
{
    const DateTime::Fields todayFields = now.toLocal().fields();
    const std::int64_t today = civilDay(todayFields);
    struct Day {
        DateTime::Fields fields;
        std::int64_t key = 0;
        Rows rows;
    };
    QList<Day> days;
    DateTime dayEnd;
    for (const data::TaskBlock* row : rows) {
        // A row that starts before dayEnd joins the last column without a conversion. On the first
        // row dayEnd has no meaning yet, which is why the empty list is tested first.
        if (days.isEmpty() || !row->start.isBefore(dayEnd)) {
            const DateTime::Fields f = row->start.toLocal().fields();
            const std::int64_t key = civilDay(f);
            try {
                dayEnd = DateTime::local(f.year, f.month, f.day + 1).dateOnly();
            } catch (const InvalidArgument&) {
                // The following row cannot start before this one, so it fails the shortcut and is
                // converted in its turn.
                dayEnd = row->start; // the last day of the range: look at every row
            }
            // Reaching this point does not prove a new day, as after the fallback above each row
            // comes through here. Comparing day numbers keeps one column per day.
            if (days.isEmpty() || days.last().key != key)
                days.append(Day{f, key, {}});
        }
        days.last().rows.append(row);
    }
    QList<Gathered> out;
    out.reserve(days.size());
    for (const Day& day : days)
        out.append(dayColumn(day.fields, day.key - today, todayFields.year, day.rows));
    return out;
}

// The position in this array is the priority's rank: it sets the column order and is also the rank
// stored in a BoardColumnKey. kStateOrder below does the same for states.
constexpr std::array<TaskPriority, 5> kPriorityOrder{TaskPriority::anyhow, TaskPriority::high, TaskPriority::medium,
                                                     TaskPriority::low, TaskPriority::none};
constexpr std::array<BlockState, 6> kStateOrder{BlockState::active,    BlockState::upcoming, BlockState::partial,
                                                BlockState::completed, BlockState::missed,   BlockState::cancelled};

Gathered priorityColumn(std::size_t rank, const Rows& rows)
{
    const TaskPriority p = kPriorityOrder[rank];
    const bool loud = p == TaskPriority::high || p == TaskPriority::anyhow;
    return column(TaskPriorityX::label(p), count(rows.size()), rows, loud);
}

Gathered stateColumn(std::size_t rank, const Rows& rows)
{
    const BlockState s = kStateOrder[rank];
    return column(BlockStateX::label(s), count(rows.size()), rows, s == BlockState::active);
}

std::size_t priorityRank(const data::TaskBlock& row)
{
    // The priority must be listed in kPriorityOrder. A value that is not would get the array's
    // size as its rank, one past the last bucket, so a new priority has to be added there too.
    return std::size_t(std::find(kPriorityOrder.begin(), kPriorityOrder.end(), TaskBlockX::taskPriority(row)) -
                       kPriorityOrder.begin());
}

std::size_t stateRank(const data::TaskBlock& row)
{
    // As with priorities, every state a row can have must be listed in kStateOrder, or the rank
    // falls outside the buckets.
    return std::size_t(std::find(kStateOrder.begin(), kStateOrder.end(), TaskBlockX::blockState(row)) -
                       kStateOrder.begin());
}

// A row's value of a field, trimmed; empty when it has none.
QString fieldValue(const data::TaskBlock& row, const QString& name)
{
    // The names are compared exactly, so callers pass the name in normal form. The first property
    // of that name decides, even when its value is blank and a later one is not.
    for (const TaskProperty& p : TaskBlockX::properties(row))
        if (p.name == name)
            return p.value.trimmed();
    return QString();
}

QList<Gathered> byPriority(const Rows& rows)
{
    std::array<Rows, kPriorityOrder.size()> buckets;
    for (const data::TaskBlock* row : rows)
        buckets[priorityRank(*row)].append(row);
    QList<Gathered> out;
    // Buckets without rows give no column, so the board shows only the priorities in use, in rank
    // order.
    for (std::size_t i = 0; i < buckets.size(); ++i)
        if (!buckets[i].isEmpty())
            out.append(priorityColumn(i, buckets[i]));
    return out;
}

QList<Gathered> byState(const Rows& rows)
{
    std::array<Rows, kStateOrder.size()> buckets;
    for (const data::TaskBlock* row : rows)
        buckets[stateRank(*row)].append(row);
    QList<Gathered> out;
    for (std::size_t i = 0; i < buckets.size(); ++i)
        if (!buckets[i].isEmpty())
            out.append(stateColumn(i, buckets[i]));
    return out;
}

QList<Gathered> byTag(const Rows& rows)
{
    QHash<QString, Rows> buckets;
    Rows untagged;
    for (const data::TaskBlock* row : rows) {
        const QStringList tags = TaskBlockX::tags(*row);
        if (tags.isEmpty())
            untagged.append(row);
        // A row goes into the column of each of its tags, so the column counts can add up to more
        // than the number of tasks.
        for (const QString& tag : tags)
            buckets[tag].append(row);
    }
    QList<Gathered> out = bySize(buckets);
    if (!untagged.isEmpty())
        out.append(column(QStringLiteral("Untagged"), count(untagged.size()), untagged, false));
    return out;
}

QList<Gathered> byProperty(const Rows& rows, const std::optional<QString>& propertyName)
{
    const QString name = propertyName ? TaskProperty::normalizeName(*propertyName) : QString();
    // Without a usable field the board still gets one column holding all scheduled rows, even when
    // there are none ("0 tasks").
    if (name.isEmpty())
        return {column(QStringLiteral("Pick a field"), count(rows.size()) + QStringLiteral(" tasks"), rows, false)};

    QHash<QString, Rows> buckets;
    Rows missing;
    for (const data::TaskBlock* row : rows) {
        const QString value = fieldValue(*row, name);
        if (value.isEmpty())
            missing.append(row);
        else
            buckets[value].append(row);
    }
    // Values are told apart by their trimmed text, case included: "Home" and "home" make two
    // columns.
    QList<Gathered> out = bySize(buckets);
    if (!missing.isEmpty())
        out.append(column(QStringLiteral("No ") + name, count(missing.size()), missing, false));
    return out;
}

// The result points into rows, so the caller's list must stay alive and unchanged until the
// columns have been copied or indexed. List may be any container whose loop yields references to
// its own elements, not temporary copies.
template <typename List>
QList<Gathered> gather(const List& rows, BoardGrouping grouping, const std::optional<QString>& propertyName)
{
    const DateTime now = DateTime::now();

    // Tray rows keep the caller's order. Only the scheduled ones are sorted by start, with rows of
    // equal start left in the order they came.
    Rows tray;
    Rows scheduled;
    for (const data::TaskBlock& row : rows)
        (row.unscheduled ? tray : scheduled).append(&row);
    // Sorting once keeps every column in start order, whatever the grouping.
    std::stable_sort(scheduled.begin(), scheduled.end(),
                     [](const data::TaskBlock* a, const data::TaskBlock* b) { return a->start < b->start; });

    QList<Gathered> out;
    if (!tray.isEmpty())
        out.append(column(QStringLiteral("Unscheduled"), count(tray.size()) + QStringLiteral(" waiting"), tray, false));

    switch (grouping) {
    case BoardGrouping::day: out += byDay(scheduled, now); break;
    case BoardGrouping::priority: out += byPriority(scheduled); break;
    case BoardGrouping::state: out += byState(scheduled); break;
    case BoardGrouping::tag: out += byTag(scheduled); break;
    case BoardGrouping::property: out += byProperty(scheduled, propertyName); break;
    }
    return out;
}

} // namespace

QString toName(BoardGrouping value) { return kGroupingNames.name(value); }
QString toDebugText(BoardGrouping value) { return kGroupingNames.debugText(value); }

std::optional<BoardGrouping> BoardGroupingX::tryFromName(QStringView name) { return kGroupingNames.find(name); }

QList<BoardColumn> buildBoardColumns(const QList<data::TaskBlock>& rows, BoardGrouping grouping,
                                     const std::optional<QString>& propertyName)
{
    QList<BoardColumn> out;
    for (const Gathered& g : gather(rows, grouping, propertyName))
        out.append({g.title, g.subtitle, materialise(g.rows), g.emphasised});
    return out;
}

namespace {

// placeOf turns a row's address back into its position in rows. It must work on the same storage
// that gather() walked, as the pointers mean nothing elsewhere.
template <typename List, typename PlaceOf>
QList<BoardColumnIndexes> indexesOf(const List& rows, BoardGrouping grouping,
                                    const std::optional<QString>& propertyName, PlaceOf placeOf)
{
    QList<BoardColumnIndexes> out;
    for (const Gathered& g : gather(rows, grouping, propertyName)) {
        BoardColumnIndexes c{g.title, g.subtitle, {}, g.emphasised};
        c.rows.reserve(g.rows.size());
        for (const data::TaskBlock* row : g.rows)
            c.rows.append(placeOf(row));
        out.append(std::move(c));
    }
    return out;
}

} // namespace

QList<BoardColumnIndexes> boardColumnIndexes(const QList<data::TaskBlock>& rows, BoardGrouping grouping,
                                             const std::optional<QString>& propertyName)
{
    // A QList keeps its elements in one block and a const list does not detach, so subtracting the
    // start of the block gives the index.
    return indexesOf(rows, grouping, propertyName, [&](const data::TaskBlock* row) { return row - rows.constData(); });
}

QList<BoardColumnIndexes> boardColumnIndexes(const data::SharedRows<data::TaskBlock>& rows, BoardGrouping grouping,
                                             const std::optional<QString>& propertyName)
{
    // Built once before the gathering and used for every row's lookup.
    const data::SharedRows<data::TaskBlock>::Addresses places(rows);
    return indexesOf(rows, grouping, propertyName, [&](const data::TaskBlock* row) { return places.placeOf(row); });
}

namespace {

// The date of a day number (the inverse of civilDay).
DateTime::Fields civilDate(std::int64_t z)
{
    DateTime::Fields f{};
    // The weekday below needs the count from 1970, before z is shifted to the start of the eras.
    const std::int64_t days = z;
    z += 719468;
    // Rounds down for negative numbers too, as in civilDay, so doe stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days passed so far, so that a plain division by 365 gives the year of the
    // era. For 1970-01-01 doe is 135080, and (135080 - 92 + 3 - 0) / 365 = 369.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0. Continuing with 1970-01-01, doy is 306 and mp is 1532 / 153 =
    // 10, which is January; the year then gains the one that civilDay took off: 369 + 1600 + 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    f.year = int(yoe + era * 400 + (m <= 2));
    f.month = m;
    f.day = int(doy - (153 * mp + 2) / 5 + 1);
    // 1970-01-01 was a Thursday (4, counting Monday as 1).
    f.weekday = int(((days + 3) % 7 + 7) % 7) + 1;
    return f;
}

} // namespace

QString boardFieldName(const std::optional<QString>& propertyName)
{
    return propertyName ? TaskProperty::normalizeName(*propertyName) : QString();
}

qint64 boardDayOf(const DateTime& at) { return civilDay(at.toLocal().fields()); }

// Gives for a single row the columns that gather() would put it in. The field is expected in the
// form boardFieldName returns, since it is compared as it stands.
QList<BoardColumnKey> boardColumnKeys(const data::TaskBlock& row, BoardGrouping grouping, const QString& field)
{
    // Tested before the grouping, so an unscheduled row has the tray as its sole column under
    // every grouping.
    if (row.unscheduled)
        return {{BoardColumnKey::kTray, {}}};
    switch (grouping) {
    case BoardGrouping::day: return {{boardDayOf(row.start), {}}};
    case BoardGrouping::priority: return {{qint64(priorityRank(row)), {}}};
    case BoardGrouping::state: return {{qint64(stateRank(row)), {}}};
    case BoardGrouping::tag: {
        QList<BoardColumnKey> out;
        for (const QString& tag : TaskBlockX::tags(row))
            out.append(BoardColumnKey{0, tag});
        // Rank 1 keeps the untagged column apart from tags, which all have rank 0 whatever their
        // text.
        if (out.isEmpty())
            out.append(BoardColumnKey{1, {}});
        return out;
    }
    case BoardGrouping::property: {
        // With no field chosen, all scheduled rows share this one key, matching the single "Pick a
        // field" column.
        if (field.isEmpty())
            return {{0, {}}};
        const QString value = fieldValue(row, field);
        return {value.isEmpty() ? BoardColumnKey{1, {}} : BoardColumnKey{0, value}};
    }
    }
    return {};
}

BoardColumnIndexes boardColumnHead(const BoardColumnKey& key, qsizetype rows, BoardGrouping grouping,
                                   const QString& field, qint64 today)
{
    const Rows none;
    const auto head = [](const Gathered& g) { return BoardColumnIndexes{g.title, g.subtitle, {}, g.emphasised}; };
    // Must come before the switch: the tray's rank is no day number, and as a priority or state
    // rank it would index far outside the arrays.
    if (key.rank == BoardColumnKey::kTray)
        return {QStringLiteral("Unscheduled"), count(rows) + QStringLiteral(" waiting"), {}, false};
    switch (grouping) {
    // The key holds just a day number, so the date is worked out from it. With today = 100, rank
    // 101 has offset 1 and is titled "Tomorrow".
    case BoardGrouping::day: return head(dayColumn(civilDate(key.rank), key.rank - today, civilDate(today).year, none));
    case BoardGrouping::priority: {
        BoardColumnIndexes c = head(priorityColumn(std::size_t(key.rank), none));
        // The helper counted the empty list it was given, so its "0" is replaced by the real
        // number of tasks. The state case does the same.
        c.subtitle = count(rows);
        return c;
    }
    case BoardGrouping::state: {
        BoardColumnIndexes c = head(stateColumn(std::size_t(key.rank), none));
        c.subtitle = count(rows);
        return c;
    }
    case BoardGrouping::tag:
        return {key.rank == 1 ? QStringLiteral("Untagged") : key.text, count(rows), {}, false};
    case BoardGrouping::property:
        if (field.isEmpty())
            return {QStringLiteral("Pick a field"), count(rows) + QStringLiteral(" tasks"), {}, false};
        return {key.rank == 1 ? QStringLiteral("No ") + field : key.text, count(rows), {}, false};
    }
    return {};
}

void boardColumnsInOrder(QList<std::pair<BoardColumnKey, qsizetype>>& columns, BoardGrouping grouping)
{
    // Under the other groupings key order is already board order: ranks rise in display order,
    // with the tray's lowest of all.
    if (grouping != BoardGrouping::tag && grouping != BoardGrouping::property)
        return;
    // The tray first and the rows without a value last; values by size.
    std::stable_sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) {
        if (a.first.rank != b.first.rank)
            return a.first.rank < b.first.rank;
        // Size matters among real values only. Tags "home" with 2 tasks and "work" with 5, plus 9
        // untagged, come out as work, home, untagged, because rank was compared first.
        if (a.first.rank == 0 && a.second != b.second)
            return a.second > b.second;
        // Equal sizes fall back to the text, the same rule bySize follows.
        return a.first.text < b.first.text;
    });
}

} // namespace tavrin::models
