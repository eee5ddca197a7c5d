/*
 * Checks how task rows are sorted into board columns for each grouping, and how the columns are
 * titled, ordered and emphasised. Tests build small rows, pass them to buildBoardColumns and
 * compare the result as text lines made by sketch. Day titles depend on the current day, so the
 * clock is pinned, either by the BoardColumnsTest fixture or by a ScopedClock inside the test.
 * Unscheduled rows get a column of their own ahead of the others, whatever the grouping.
 */
#include "models/tasks/board_columns.h"

#include "models/tasks/tags_properties.h"
#include "platform/time/clock.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;
using data::TaskBlock;

namespace {

// A one-hour task whose title is its id. Tags, properties, priority and state keep their defaults,
// so a test sets just what its grouping reads; with the default state a row lands in "Upcoming".
TaskBlock row(const QString& id, const DateTime& start)
{
    TaskBlock b;
    b.id = id;
    b.rootTaskId = id;
    b.title = id;
    b.colorValue = 0xFF3366CC;
    b.start = start;
    b.end = start + Duration::fromHours(1);
    b.originalPlannedSeconds = 3600;
    b.createdAt = start;
    b.updatedAt = start;
    return b;
}

TaskBlock tray(const QString& id)
{
    // The row has a start on the fixture's current day. If the unscheduled flag were ignored, it
    // would show up under "Today" and the tests would notice.
    TaskBlock b = row(id, DateTime::local(2024, 5, 15, 9));
    b.unscheduled = true;
    return b;
}

// Wednesday 15 May 2024, noon.
DateTime may(int day, int hour = 10) { return DateTime::local(2024, 5, day, hour); }

// The columns as "title|subtitle|ids|*" lines, * for an emphasised column.
QStringList sketch(const QList<BoardColumn>& columns)
{
    QStringList out;
    for (const BoardColumn& c : columns) {
        QStringList ids;
        for (const TaskBlock& b : c.blocks)
            ids << b.id;
        // A column without rows ends in a bare bar, as in "Pick a field|0 tasks|". The star part
        // is added only when the column is emphasised, so a missing or surplus emphasis also fails
        // a comparison.
        out << c.title + "|" + c.subtitle + "|" + ids.join(",") + (c.emphasised ? "|*" : "");
    }
    return out;
}

class BoardColumnsTest : public ::testing::Test {
protected:
    // GoogleTest creates a new fixture object for each test, so the clock is pinned before the
    // body runs and released after it.
    ScopedClock clock{DateTime::local(2024, 5, 15, 12)};
};

} // namespace

TEST_F(BoardColumnsTest, EmptyAndTrayOnlyInputs)
{
    const std::optional<QString> noName;
    struct Case {
        BoardGrouping grouping;
        std::optional<QString> property;
        QStringList empty;
        QStringList trayOnly;
    };
    const QStringList unscheduled{"Unscheduled|2 waiting|u1,u2"};
    // Without rows there are no columns at all, except when grouping by property without a usable
    // name. Then "Pick a field" appears even on an empty board, and a name of only whitespace
    // counts as no name.
    const QList<Case> cases{
        {BoardGrouping::day, noName, {}, unscheduled},
        {BoardGrouping::priority, noName, {}, unscheduled},
        {BoardGrouping::state, noName, {}, unscheduled},
        {BoardGrouping::tag, noName, {}, unscheduled},
        {BoardGrouping::property, QString("status"), {}, unscheduled},
        {BoardGrouping::property, noName, {"Pick a field|0 tasks|"}, unscheduled + QStringList{"Pick a field|0 tasks|"}},
        {BoardGrouping::property, QString("  \t "), {"Pick a field|0 tasks|"},
         unscheduled + QStringList{"Pick a field|0 tasks|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toName(c.grouping).toStdString());
        EXPECT_EQ(sketch(buildBoardColumns({}, c.grouping, c.property)), c.empty);
        EXPECT_EQ(sketch(buildBoardColumns({tray("u1"), tray("u2")}, c.grouping, c.property)), c.trayOnly);
    }
}

TEST_F(BoardColumnsTest, TrayRowsLeadAndAppearNowhereElse)
{
    // The tag and the active state would open the columns "a" and "Active" if the row were treated
    // as scheduled.
    TaskBlock tagged = tray("u1");
    tagged.tagsJson = TaskTag::encode({"a"});
    tagged.state = "active";
    const QList<TaskBlock> rows{row("s1", may(15)), tagged};
    EXPECT_EQ(sketch(buildBoardColumns(rows, BoardGrouping::tag)),
              (QStringList{"Unscheduled|1 waiting|u1", "Untagged|1|s1"}));
    EXPECT_EQ(sketch(buildBoardColumns(rows, BoardGrouping::state)),
              (QStringList{"Unscheduled|1 waiting|u1", "Upcoming|1|s1"}));
    // The count in "Pick a field" covers scheduled rows only, so the waiting row is not counted
    // twice. The word stays "tasks" for a count of one.
    EXPECT_EQ(sketch(buildBoardColumns(rows, BoardGrouping::property)),
              (QStringList{"Unscheduled|1 waiting|u1", "Pick a field|1 tasks|s1"}));
}

TEST_F(BoardColumnsTest, DayGroupingOverAWeek)
{
    // Given out of order; a column keeps its rows by start.
    const QList<TaskBlock> rows{row("fri", may(17)),      row("today15", may(15, 15)), row("mon", may(13)),
                                row("today09", may(15, 9)), row("tue", may(14)),        row("thu", may(16)),
                                row("nextMon", may(20))};
    // Yesterday, today and tomorrow are named and carry the date as subtitle; other days have the
    // date as title and the weekday below. Days without rows get no column, so May 17 is followed
    // directly by May 20.
    EXPECT_EQ(sketch(buildBoardColumns(rows, BoardGrouping::day)), (QStringList{
                                                                       "May 13|Mon|mon",
                                                                       "Yesterday|May 14|tue",
                                                                       "Today|May 15|today09,today15|*",
                                                                       "Tomorrow|May 16|thu",
                                                                       "May 17|Fri|fri",
                                                                       "May 20|Mon|nextMon",
                                                                   }));
}

// A store of years: a day of another year never reads as this year's, on
// the built columns and on the heads of the columns kept one by one.
TEST(BoardColumnsYears, DaysOfOtherYearsCarryTheirYear)
{
    struct Case {
        DateTime now;
        DateTime day;
        const char* head;
    };
    // The calendar year decides, not the distance. December 31, 2024 seen from January 1, 2025 is
    // "Yesterday" and still shows its year. The year goes wherever the date stands, in the title
    // or in the subtitle.
    const Case cases[] = {
        {DateTime::local(2024, 5, 15, 12), DateTime::local(2024, 6, 19, 9), "Jun 19|Wed"},
        {DateTime::local(2024, 5, 15, 12), DateTime::local(2029, 6, 19, 9), "Jun 19, 2029|Tue"},
        {DateTime::local(2024, 5, 15, 12), DateTime::local(2023, 6, 19, 9), "Jun 19, 2023|Mon"},
        {DateTime::local(2025, 1, 1, 12), DateTime::local(2024, 12, 31, 9), "Yesterday|Dec 31, 2024"},
        {DateTime::local(2024, 12, 31, 12), DateTime::local(2025, 1, 1, 9), "Tomorrow|Jan 1, 2025"},
    };
    for (const Case& c : cases) {
        // buildBoardColumns takes no time argument and depends on this clock, so it must be pinned
        // before the call. boardColumnHead below is handed the current day instead.
        const ScopedClock clock(c.now);
        const QList<BoardColumn> built = buildBoardColumns({row("t", c.day)}, BoardGrouping::day);
        EXPECT_EQ(sketch(built), QStringList{QString::fromUtf8(c.head) + "|t"}) << c.head;
        const BoardColumnIndexes head = boardColumnHead(boardColumnKeys(row("t", c.day), BoardGrouping::day, {}).first(),
                                                        1, BoardGrouping::day, {}, boardDayOf(c.now));
        EXPECT_EQ(head.title + "|" + head.subtitle, QString::fromUtf8(c.head)) << c.head;
    }
}

TEST(BoardColumnsDst, DayOffsetsFollowTheCalendar)
{
    // Comes first, so that the local times below are made in this zone.
    const test::ScopedTimeZone berlin("Europe/Berlin");
    // Saturday evening before the clocks go forward (Sunday 31 March 2024 has
    // 23 hours): day offsets must count calendar days, not 24-hour spans.
    const ScopedClock clock(DateTime::local(2024, 3, 30, 22));
    // From Saturday's midnight to Monday's are 47 hours here. Dividing by 24 gives one whole day
    // instead of two and would put "mon" under "Tomorrow".
    const QList<TaskBlock> rows{row("sunEarly", DateTime::local(2024, 3, 31, 0, 30)),
                                row("sunLate", DateTime::local(2024, 3, 31, 23, 30)),
                                row("mon", DateTime::local(2024, 4, 1, 0, 30))};
    EXPECT_EQ(sketch(buildBoardColumns(rows, BoardGrouping::day)),
              (QStringList{"Tomorrow|Mar 31|sunEarly,sunLate", "Apr 1|Mon|mon"}));
}

TEST_F(BoardColumnsTest, PriorityAndStateColumns)
{
    const auto with = [](const QString& id, int hour, const char* priority, const char* state) {
        TaskBlock b = row(id, may(15, hour));
        b.priority = priority;
        b.state = state;
        return b;
    };
    // "urgent" is not a known priority and falls into "No priority". That row is given last but
    // starts at 8, so it stands before "none", which starts at 10.
    const QList<TaskBlock> few{with("low", 9, "low", "completed"), with("none", 10, "none", "active"),
                               with("odd", 8, "urgent", "missed")};
    EXPECT_EQ(sketch(buildBoardColumns(few, BoardGrouping::priority)),
              (QStringList{"Low priority|1|low", "No priority|2|odd,none"}));
    EXPECT_EQ(sketch(buildBoardColumns(few, BoardGrouping::state)),
              (QStringList{"Active|1|none|*", "Completed|1|low", "Missed|1|odd"}));

    // Covers each priority and state column once or more. The unknown state "what" falls into
    // "Upcoming".
    const QList<TaskBlock> all{with("n", 9, "none", "cancelled"),  with("l", 10, "low", "missed"),
                               with("m", 11, "medium", "completed"), with("h", 12, "high", "partial"),
                               with("a", 13, "anyhow", "what"),     with("x", 14, "high", "active")};
    // Columns follow a fixed rank, not the input order or their size: "n" is given first and
    // starts earliest, yet its column comes last. Both "anyhow" and "high" are emphasised.
    EXPECT_EQ(sketch(buildBoardColumns(all, BoardGrouping::priority)),
              (QStringList{"Anyhow — no matter what|1|a|*", "High priority|2|h,x|*", "Medium priority|1|m",
                           "Low priority|1|l", "No priority|1|n"}));
    // Among the states only "Active" is emphasised. Empty columns are left out, as the shorter
    // list above shows.
    EXPECT_EQ(sketch(buildBoardColumns(all, BoardGrouping::state)),
              (QStringList{"Active|1|x|*", "Upcoming|1|a", "Partial|1|h", "Completed|1|m", "Missed|1|l",
                           "Cancelled|1|n"}));
}

TEST_F(BoardColumnsTest, TagColumnsBySizeThenName)
{
    const auto tagged = [](const QString& id, int hour, const QStringList& tags) {
        TaskBlock b = row(id, may(15, hour));
        b.tagsJson = TaskTag::encode(tags);
        return b;
    };
    const QList<TaskBlock> rows{tagged("r1", 11, {"c", "b"}), tagged("r2", 9, {"b", "a"}), tagged("r3", 10, {}),
                                tagged("r4", 8, {})};
    // Larger columns come first and equal ones go by name, so "b" with two rows leads "a" and "c"
    // with one each. "Untagged" stays last although it also has two rows. Inside "b", r2 starts at
    // 9 and precedes r1 at 11.
    EXPECT_EQ(sketch(buildBoardColumns(rows, BoardGrouping::tag)),
              (QStringList{"b|2|r2,r1", "a|1|r2", "c|1|r1", "Untagged|2|r4,r3"}));
    // A row with three tags sits in three columns; no untagged column without untagged rows.
    EXPECT_EQ(sketch(buildBoardColumns({tagged("r5", 9, {"x", "y", "z"})}, BoardGrouping::tag)),
              (QStringList{"x|1|r5", "y|1|r5", "z|1|r5"}));
}

TEST_F(BoardColumnsTest, PropertyColumnsKeepCaseAndCollectTheMissing)
{
    const auto with = [](const QString& id, int hour, const QList<TaskProperty>& props) {
        TaskBlock b = row(id, may(15, hour));
        b.propertiesJson = TaskProperty::encode(props);
        return b;
    };
    // "owner" is there as a second property that must not open columns of its own.
    const QList<TaskBlock> rows{
        with("open1", 9, {{"status", "Open"}, {"owner", "me"}}),
        with("lower", 10, {{"status", "open"}}),
        with("blank", 11, {{"status", ""}}),
        with("none", 12, {{"owner", "you"}}),
        with("open2", 8, {{"status", "Open"}}),
        with("done", 13, {{"status", "done"}}),
    };
    // Values that differ only in case stay apart, so "Open" and "open" are two columns. A blank
    // value and a missing property share "No status", which comes last despite its two rows. Its
    // title uses the normalised name, even when "Status" was asked for.
    const QStringList expected{"Open|2|open2,open1", "done|1|done", "open|1|lower", "No status|2|blank,none"};
    EXPECT_EQ(sketch(buildBoardColumns(rows, BoardGrouping::property, QString("Status"))), expected);
    // The asked name is compared in normal form.
    EXPECT_EQ(sketch(buildBoardColumns(rows, BoardGrouping::property, QString("  STATUS "))), expected);
    // The row does have properties, but none is picked on its own when no name is given.
    EXPECT_EQ(sketch(buildBoardColumns(rows.mid(0, 1), BoardGrouping::property)),
              QStringList{"Pick a field|1 tasks|open1"});
}

TEST_F(BoardColumnsTest, ColumnsCarryWholeRows)
{
    TaskBlock b = row("r", may(15, 9));
    // Day grouping does not need the description, so finding it in the column shows that the row
    // was passed on in full.
    b.description = "kept";
    const QList<BoardColumn> columns = buildBoardColumns({b}, BoardGrouping::day);
    // Stops the test here if the count is wrong, since the next line reads columns[0].
    ASSERT_EQ(columns.size(), 1);
    EXPECT_EQ(columns[0].blocks, QList<TaskBlock>{b});
}

TEST(BoardGroupingNames, RoundTrip)
{
    for (const BoardGrouping g : {BoardGrouping::day, BoardGrouping::priority, BoardGrouping::state,
                                  BoardGrouping::tag, BoardGrouping::property})
        EXPECT_EQ(BoardGroupingX::tryFromName(toName(g)), g);
    // Names are matched with case, and an unknown one gives nullopt instead of a default grouping.
    EXPECT_EQ(BoardGroupingX::tryFromName(u"Day"), std::nullopt);
}
