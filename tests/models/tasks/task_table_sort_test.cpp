/*
 * Checks the row comparison that taskTableComparator builds from a column key and a direction.
 * Each case lists edits in the expected order; rows() turns them into tasks that start out alike,
 * and expectOrder compares them pair by pair in both argument orders. The descending order is
 * written out by position because it is not always the reverse: undated rows stay last either way.
 * A second group of cases covers rows that must tie.
 */
#include "models/tasks/task_table_sort.h"

#include "data/tables.h"
#include "models/tasks/tags_properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tavrin;
using namespace tavrin::models;
using data::TaskBlock;

namespace {

const DateTime kDay = DateTime::local(2025, 6, 2, 9, 0);

// Title and id both follow the position, while start and creation time are shared, so a column
// under test differs only through its edit.
TaskBlock row(const QString& id)
{
    TaskBlock b;
    b.id = id;
    b.rootTaskId = id;
    b.title = id;
    b.colorValue = 0xFF3366CC;
    b.start = kDay;
    b.end = kDay + Duration::fromHours(1);
    b.originalPlannedSeconds = 3600;
    b.createdAt = kDay;
    b.updatedAt = kDay;
    return b;
}

using Edit = std::function<void(TaskBlock&)>;

Edit title(const QString& t)
{
    return [t](TaskBlock& b) { b.title = t; };
}
Edit due(std::optional<int> hours)
{
    // An empty value clears the deadline. Hours may be negative: due(-5) falls at 04:00 on kDay,
    // before the start at 09:00.
    return [hours](TaskBlock& b) {
        b.dueAt = hours ? std::optional<DateTime>(kDay + Duration::fromHours(*hours)) : std::nullopt;
    };
}
Edit startIn(int hours)
{
    return [hours](TaskBlock& b) { b.start = kDay + Duration::fromHours(hours); };
}
Edit priority(const char* name)
{
    // Captures the pointer, not the text, so the name must outlive the edit; the callers pass
    // string literals.
    return [name](TaskBlock& b) { b.priority = QString::fromLatin1(name); };
}
Edit state(const char* name)
{
    return [name](TaskBlock& b) { b.state = QString::fromLatin1(name); };
}
Edit cost(std::optional<QString> value)
{
    return [value](TaskBlock& b) {
        // No value writes an empty property list, whereas cost(QString()) writes a property whose
        // value is empty. The comparator has to treat the two as equal.
        b.propertiesJson = value ? TaskProperty::encode({{QStringLiteral("cost"), *value}}) : QStringLiteral("[]");
    };
}

std::vector<TaskBlock> rows(const std::vector<Edit>& edits)
{
    std::vector<TaskBlock> out;
    for (const Edit& edit : edits) {
        // The size is read before the row is added, so ids run "0", "1", "2" and match the
        // positions. The edit comes afterwards and overrides the defaults.
        out.push_back(row(QString::number(out.size())));
        edit(out.back());
    }
    return out;
}

// Every earlier row of the list compares before every later one, and the
// other way round after it.
void expectOrder(const TaskRowComparison& cmp, const std::vector<TaskBlock>& list, const std::string& name)
{
    // Pairs that are not neighbours are compared too, so an order that is not transitive shows up:
    // six rows give 15 pairs, each tried both ways.
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(cmp(list[i], list[i]), 0) << name << " row " << i;
        for (size_t j = i + 1; j < list.size(); ++j) {
            EXPECT_LT(cmp(list[i], list[j]), 0) << name << ": row " << i << " before row " << j;
            EXPECT_GT(cmp(list[j], list[i]), 0) << name << ": row " << j << " after row " << i;
        }
    }
}

TEST(TaskTableComparator, OrdersEachColumnBothWays)
{
    const struct {
        const char* name;
        // A key starting with "prop:" picks a property by name, ignoring case and outer blanks, so
        // "prop:  Cost " finds "cost".
        QString column;
        std::vector<Edit> ascending;  // rows in ascending order
        std::vector<int> descending; // the same rows' positions, descending
    } cases[] = {
        // Lower-cased, then by code units: the emoji's surrogate (D83D)
        // sorts before U+FF61, though its code point is higher.
        {"title", QStringLiteral("title"),
         {title("apple"), title("Banana"), title("cherry"), title("Zulu"), title(QStringLiteral("\U0001F600")),
          title(QStringLiteral("\uFF61"))},
         {5, 4, 3, 2, 1, 0}},
        {"due, undated last both ways", QStringLiteral("due"), {due(-5), due(1), due(30), due(std::nullopt)},
         {2, 1, 0, 3}},
        {"priority", QStringLiteral("priority"),
         {priority("none"), priority("low"), priority("medium"), priority("high"), priority("anyhow")},
         {4, 3, 2, 1, 0}},
        {"state rank", QStringLiteral("state"),
         {state("active"), state("upcoming"), state("partial"), state("completed"), state("missed"),
          state("cancelled")},
         {5, 4, 3, 2, 1, 0}},
        {"start", QStringLiteral("start"), {startIn(-24), startIn(0), startIn(3)}, {2, 1, 0}},
        {"unknown key sorts by start", QStringLiteral("colour"), {startIn(-24), startIn(0), startIn(3)}, {2, 1, 0}},
        // 9 and 10 as numbers; n/a against either as text.
        {"property, numbers and a word", QStringLiteral("prop:cost"),
         {cost(QStringLiteral("9")), cost(QStringLiteral("10")), cost(QStringLiteral("n/a"))},
         {2, 1, 0}},
        {"property name in another case", QStringLiteral("prop:  Cost "),
         {cost(QStringLiteral("9")), cost(QStringLiteral("10")), cost(QStringLiteral("n/a"))},
         {2, 1, 0}},
        {"property numbers, hex and NaN last", QStringLiteral("prop:cost"),
         {cost(QStringLiteral("-3")), cost(QStringLiteral("2.5")), cost(QStringLiteral("10")),
          cost(QStringLiteral("0x10")), cost(QStringLiteral("NaN"))},
         {4, 3, 2, 1, 0}},
        // A missing property is the empty text; no lower-casing.
        {"property texts", QStringLiteral("prop:cost"),
         {cost(std::nullopt), cost(QStringLiteral("B")), cost(QStringLiteral("a"))},
         {2, 1, 0}},
    };
    for (const auto& c : cases) {
        const std::vector<TaskBlock> list = rows(c.ascending);
        expectOrder(taskTableComparator(c.column, true), list, std::string(c.name) + ", ascending");
        std::vector<TaskBlock> down;
        // For the due column, positions 2, 1, 0, 3 give +30 h, +1 h, -5 h and then the undated
        // row, so negating the ascending result would not be enough.
        for (int at : c.descending)
            down.push_back(list[size_t(at)]);
        expectOrder(taskTableComparator(c.column, false), down, std::string(c.name) + ", descending");
    }
}

TEST(TaskTableComparator, RowsEqualUnderTheColumnCompareEqual)
{
    const struct {
        const char* name;
        QString column;
        // The two rows carry different ids, and outside the title case different titles, so a
        // result of 0 also shows that the comparator adds no tie-break of its own.
        Edit a, b;
    } cases[] = {
        {"both undated", QStringLiteral("due"), due(std::nullopt), due(std::nullopt)},
        {"titles differing in case", QStringLiteral("title"), title("Report"), title("rEPORT")},
        {"unknown priority reads as none", QStringLiteral("priority"), priority("urgent"), priority("none")},
        {"equal numbers written apart", QStringLiteral("prop:cost"), cost(QStringLiteral("10")),
         cost(QStringLiteral("10.0"))},
        {"both without the property", QStringLiteral("prop:cost"), cost(std::nullopt), cost(std::nullopt)},
        {"absent and empty", QStringLiteral("prop:cost"), cost(std::nullopt), cost(QString())},
    };
    for (const auto& c : cases) {
        const std::vector<TaskBlock> pair = rows({c.a, c.b});
        for (const bool ascending : {true, false}) {
            const TaskRowComparison cmp = taskTableComparator(c.column, ascending);
            EXPECT_EQ(cmp(pair[0], pair[1]), 0) << c.name;
            EXPECT_EQ(cmp(pair[1], pair[0]), 0) << c.name;
        }
    }
}

TEST(TaskTableComparator, UnreadablePropertiesSortAsMissing)
{
    std::vector<TaskBlock> list = rows({cost(std::nullopt), cost(QStringLiteral("3"))});
    // The value is a JSON number where text is expected, so the property counts as missing and
    // reads as empty text, which sorts before "3". Were it read as 5, the row would come second
    // and the order would fail.
    list[0].propertiesJson = QStringLiteral(R"([{"name":"cost","value":5}])");
    expectOrder(taskTableComparator(QStringLiteral("prop:cost"), true), list, "unreadable first");
}

} // namespace
