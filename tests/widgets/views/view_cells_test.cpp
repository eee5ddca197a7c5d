/*
 * Checks the layout arithmetic and the display values of the month, table, board and gallery views
 * without building a widget. Plain tasks or sizes go into static functions and small value types,
 * and the tests compare the texts, flags, colours and widths that come out; one test paints a day
 * cell into an image and reads pixels back. The sort test differs in kind: it holds a faster path
 * to the order that the comparator defines.
 */
#include "widgets/views/board_view.h"
#include "widgets/views/gallery_view.h"
#include "widgets/views/month_view.h"
#include "widgets/views/task_table_view.h"
#include "widgets/views/view_cells.h"

#include "models/tasks/task_records.h"
#include "models/tasks/task_table_sort.h"

#include <algorithm>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tavrin::widgets::views {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// End and planned time agree at one hour. State, priority, tags and due time keep the defaults of
// the type until a test sets them.
data::TaskBlock task(const char* id, const DateTime& start)
{
    data::TaskBlock b;
    b.id = q(id);
    b.rootTaskId = b.id;
    b.title = q(id);
    b.colorValue = 0xFF336699;
    b.start = start;
    b.end = start + Duration::fromHours(1);
    b.originalPlannedSeconds = 3600;
    b.createdAt = start;
    b.updatedAt = start;
    return b;
}

TEST(MonthGridLayout, RowsLabelsAndSteps)
{
    // Weeks start on Monday, so the blanks are the days between Monday and the first. Rows are
    // blanks plus days, rounded up to whole weeks: August 2026 starts on a Saturday, 5 + 31 = 36
    // cells, six rows; February 2027 starts on a Monday, 0 + 28 cells, exactly four.
    struct Case {
        int year, month, blanks, rows;
    } cases[] = {{2027, 2, 0, 4}, {2026, 8, 5, 6}, {2025, 12, 0, 5}, {2026, 2, 6, 5}, {2026, 3, 6, 6}, {2026, 1, 3, 5}};
    for (const Case& c : cases) {
        const auto grid = models::MonthGrid::forMonth(DateTime::local(c.year, c.month, 1));
        EXPECT_EQ(grid.leadingBlanks, c.blanks) << c.year << "-" << c.month;
        EXPECT_EQ(MonthView::rowsOf(grid), c.rows) << c.year << "-" << c.month;
    }
    // Stepping has to carry the year in both directions, December to January and back.
    EXPECT_EQ(MonthView::monthLabel(MonthView::stepMonth(DateTime::local(2026, 12, 1), 1)), q("January 2027"));
    EXPECT_EQ(MonthView::monthLabel(MonthView::stepMonth(DateTime::local(2026, 1, 1), -1)), q("December 2025"));
    EXPECT_EQ(MonthView::monthLabel(DateTime::local(2026, 3, 1)), q("March 2026"));

    const theme::TextScale normal;
    // Row height grows with the view, about 0.1242 of its height, until the floor of 56 takes
    // over: 420 would give about 52.2 and 300 about 37.3, so both end at 56.
    EXPECT_NEAR(MonthView::rowHeight(840, normal), 104.35, 0.01);
    EXPECT_NEAR(MonthView::rowHeight(700, normal), 86.96, 0.01);
    EXPECT_DOUBLE_EQ(MonthView::rowHeight(420, normal), 56);
    EXPECT_DOUBLE_EQ(MonthView::rowHeight(300, normal), 56);
}

TEST(DayCellLook, CountsAndDotOpacity)
{
    // The text drops to the bare count once all tasks are done, so 2 of 2 reads "2". The dot
    // follows the count alone, 0.4 plus 0.1 for each task up to 1.0: three tasks give 0.7 whether
    // one or three are done, and 6 and 12 both reach the cap.
    struct Case {
        int count, completed;
        const char* text;
        double opacity;
    } cases[] = {{4, 1, "1/4", 0.8}, {2, 2, "2", 0.6}, {3, 3, "3", 0.7}, {3, 1, "1/3", 0.7}, {6, 0, "0/6", 1.0},
                 {12, 0, "0/12", 1.0}};
    for (const Case& c : cases) {
        DayCell cell;
        cell.date = DateTime::local(2026, 5, 20);
        cell.density = models::DayDensity{cell.date, c.count, c.completed};
        EXPECT_EQ(cell.countText(), q(c.text));
        EXPECT_NEAR(cell.dotOpacity(), c.opacity, 1e-9) << c.text;
    }
    // A day without tasks shows no text, not a zero.
    EXPECT_EQ(DayCell{}.countText(), QString());
}

TEST(DayCellLook, TodayIsTintedAndBorderedInTheAccent)
{
    Look look;
    // With a black surface and a white accent, the red channel of a pixel divided by 255 is the
    // accent's opacity at that spot.
    look.colors.surface = 0xFF000000;
    look.colors.accent = 0xFFFFFFFF;
    QImage image(100, 80, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(look.colors.surface));
    {
        // The painter lives in its own block so that painting has ended before the pixels are
        // read.
        QPainter p(&image);
        DayCell cell;
        cell.date = DateTime::local(2026, 5, 20);
        cell.today = true;
        cell.paint(p, QRectF(0, 0, 100, 80), look);
    }
    // Inside the box, away from the day number: white at 14 % over black.
    EXPECT_NEAR(qRed(image.pixel(70, 40)), 0.14 * 255, 2);
    // The border line (box 2 px in, 1 px pen): white at 55 % over the tint.
    EXPECT_NEAR(qRed(image.pixel(50, 2)), 0.55 * 255, 12);
    // Outside the margin: untouched.
    EXPECT_EQ(qRed(image.pixel(50, 0)), 0);
}

TEST(PropertyCellLook, ShowsByKind)
{
    using models::PropertyKind;
    using Shows = PropertyCell::Shows;
    // The kind decides how a value is read, and a value that does not fit its kind falls back to
    // plain text instead of vanishing: a decimal comma or a unit is no number, and two links are
    // no single relation. Blank values show nothing, surrounding spaces are trimmed, and a
    // checkbox shows its tick in place of text.
    struct Case {
        const char* value;
        PropertyKind kind;
        Shows shows;
        const char* text;
    } cases[] = {
        {"-3.5", PropertyKind::number, Shows::number, "-3.5"},
        {"3,5", PropertyKind::number, Shows::plain, "3,5"},
        {"12 kg", PropertyKind::number, Shows::plain, "12 kg"},
        {"Y", PropertyKind::checkbox, Shows::ticked, ""},
        {"done", PropertyKind::checkbox, Shows::ticked, ""},
        {"todo", PropertyKind::checkbox, Shows::unticked, ""},
        {"maybe", PropertyKind::checkbox, Shows::plain, "maybe"},
        {"   ", PropertyKind::select, Shows::nothing, ""},
        {" high ", PropertyKind::select, Shows::pill, "high"},
        {"2026-05-20T10:00:00", PropertyKind::date, Shows::date, "May 20"},
        {"next week", PropertyKind::date, Shows::plain, "next week"},
        {"@[Plan](b1)", PropertyKind::relation, Shows::relation, "Plan"},
        {"@[Plan](b1) @[Ship](b2)", PropertyKind::relation, Shows::plain, "@[Plan](b1) @[Ship](b2)"},
        {"https://example.org", PropertyKind::url, Shows::url, "https://example.org"},
    };
    for (const Case& c : cases) {
        const PropertyCell cell{q(c.value), c.kind};
        EXPECT_EQ(cell.shows(), c.shows) << c.value;
        EXPECT_EQ(cell.text(), q(c.text)) << c.value;
    }
}

TEST(TableLayout, ColumnWidthsAndRowCells)
{
    // The last column is fixed at 90 and the row has 12 px of padding at either side, which leaves
    // 1000 - 90 - 24 = 886. The title takes two shares and the other five columns one each, so a
    // share is 886 / 7 = 126.57.
    const QList<double> widths = TaskTableView::columnWidths(1000, 1);
    ASSERT_EQ(widths.size(), 7);
    EXPECT_NEAR(widths[0], 253.14, 0.01);
    for (int i = 1; i < 6; ++i)
        EXPECT_NEAR(widths[i], 126.57, 0.01);
    EXPECT_DOUBLE_EQ(widths[6], 90);

    const DateTime now = DateTime::local(2026, 5, 20, 12, 0);
    // The title is two spaces, which counts as no title.
    data::TaskBlock t = task("  ", now - Duration::fromHours(3));
    // One minute past due is enough to raise the alarm while the task is open.
    t.dueAt = now - Duration::fromMinutes(1);
    t.tagsJson = q(R"(["deep","home"])");
    t.priority = q("high");
    t.propertiesJson = q(R"([{"name":"Cost","value":"-3.5"}])");
    models::PropertySchema schema;
    // The schema holds its names in lower case while the task and the column list write "Cost", so
    // the lookup has to ignore case. Size has no entry in kinds and no value on the task: it falls
    // back to the text kind and shows nothing.
    schema.names = {q("cost"), q("size")};
    schema.kinds.insert(q("cost"), models::PropertyKind::number);
    const TableRow row = TableRow::of(t, {q("Cost"), q("Size")}, schema, now, true);
    EXPECT_EQ(row.title, q("Untitled"));
    EXPECT_EQ(row.due, q("May 20"));
    EXPECT_TRUE(row.dueAlarm);
    EXPECT_EQ(row.priority, q("High priority"));
    EXPECT_EQ(row.priorityColor, 0xFFEF4A6Eu);
    EXPECT_EQ(row.tags, q("#deep #home"));
    ASSERT_EQ(row.fields.size(), 2);
    EXPECT_EQ(row.fields[0].shows(), PropertyCell::Shows::number);
    EXPECT_EQ(row.fields[1].shows(), PropertyCell::Shows::nothing);
    EXPECT_EQ(row.fields[1].kind, models::PropertyKind::text);

    // The due time is still in the past; completing the task alone silences the alarm.
    t.state = q("completed");
    EXPECT_FALSE(TableRow::of(t, {}, schema, now, false).dueAlarm);
    t.unscheduled = true;
    t.dueAt.reset();
    t.priority = q("none");
    // The task is still completed from the step above, hence the strike-through. A missing due
    // time and the priority "none" both show a dash.
    const TableRow tray = TableRow::of(t, {}, schema, now, false);
    EXPECT_EQ(tray.scheduled, q("Unscheduled"));
    EXPECT_EQ(tray.due, q("—"));
    EXPECT_EQ(tray.priority, q("—"));
    EXPECT_TRUE(tray.struck);
}

// A store of years: the Scheduled and Due cells carry the year of a date
// outside the current one.
TEST(TableLayout, DatesOfOtherYearsCarryTheirYear)
{
    const DateTime now = DateTime::local(2026, 5, 20, 12, 0);
    const models::PropertySchema schema;
    const struct {
        DateTime start;
        const char* shown;
    } cases[] = {
        {DateTime::local(2026, 6, 19, 9), "Jun 19"},
        {DateTime::local(2029, 6, 19, 9), "Jun 19, 2029"},
        {DateTime::local(2024, 6, 19, 9), "Jun 19, 2024"},
    };
    for (const auto& c : cases) {
        // Start and due hold the same date, so both columns are checked against one text.
        data::TaskBlock t = task("x", c.start);
        t.dueAt = c.start;
        const TableRow row = TableRow::of(t, {}, schema, now, false);
        EXPECT_EQ(row.scheduled, q(c.shown)) << c.shown;
        EXPECT_EQ(row.due, q(c.shown)) << c.shown;
    }
}

TEST(CardLook, BoardAndGalleryCards)
{
    data::TaskBlock t = task("x", DateTime::local(2026, 5, 20, 9, 0));
    t.title = q("   ");
    // The next step is the first open item in list order, sub-steps included: a and b are done, so
    // c comes before the top-level d. The count takes in sub-steps too, two done out of five, and
    // an item without a done flag is open.
    t.checklistJson = q(R"([{"id":"a","text":"Draft","done":true},{"id":"b","text":"Outline","done":true,"parentId":"a"},)"
                        R"({"id":"c","text":"Sub step","done":false,"parentId":"a"},{"id":"d","text":"Send"},)"
                        R"({"id":"e","text":"Archive"}])");
    t.unscheduled = true;
    const BoardCard card = BoardCard::of(t, false);
    EXPECT_EQ(card.title, q("Untitled"));
    EXPECT_EQ(card.nextStep, q("→ Sub step"));
    EXPECT_EQ(card.countText, q("2/5"));
    EXPECT_EQ(card.timeText, q("no time yet"));
    EXPECT_EQ(card.dot, 0u);

    // With the whole checklist done there is no next step, but the count stays on the card as 1/1.
    t.checklistJson = q(R"([{"id":"a","text":"Draft","done":true}])");
    t.state = q("completed");
    t.priority = q("anyhow");
    const BoardCard done = BoardCard::of(t, true);
    EXPECT_TRUE(done.nextStep.isEmpty());
    EXPECT_EQ(done.countText, q("1/1"));
    EXPECT_TRUE(done.struck);
    EXPECT_EQ(done.dot, 0xFFFF3D00u);

    // The gallery card keeps a flag beside the placeholder title, so a blank title can be told
    // from a task really called "Untitled".
    const GalleryCard g = GalleryCard::of(t, false);
    EXPECT_TRUE(g.untitled);
    EXPECT_EQ(g.title, q("Untitled"));
    EXPECT_EQ(g.stateText, q("Completed"));
}

TEST(TableSort, KeyedSortKeepsTheComparatorsOrder)
{
    // The rows hold what makes an order ambiguous: a repeated title, titles that differ in case
    // alone, equal priorities, a cost that is no number, a missing cost, and no due time on any
    // row.
    QList<data::TaskBlock> rows;
    const char* titles[] = {"beta", "Alpha", "alpha", "Zed", "beta"};
    const char* priorities[] = {"high", "none", "anyhow", "low", "high"};
    const char* states[] = {"missed", "active", "completed", "upcoming", "partial"};
    const char* costs[] = {"10", "9", "n/a", "", "9"};
    for (int i = 0; i < 5; ++i) {
        // The hours run 9, 12, 10, 13, 11, so the start order 0, 2, 4, 1, 3 differs from the input
        // order.
        auto t = task(titles[i], DateTime::local(2026, 5, 20, 9 + (i * 3) % 5));
        // The helper made the id from the title, and "beta" occurs twice; the index tells the two
        // rows apart in the comparison below.
        t.id = QString::number(i);
        t.priority = q(priorities[i]);
        t.state = q(states[i]);
        if (*costs[i])
            t.propertiesJson = q(R"([{"name":"Cost","value":"%1"}])").arg(q(costs[i]));
        rows.append(t);
    }
    for (const char* column : {"title", "priority", "state", "prop:cost", "start", "due"}) {
        for (const bool ascending : {true, false}) {
            QList<data::TaskBlock> expected = rows;
            const auto cmp = models::taskTableComparator(q(column), ascending);
            // A stable sort keeps the input order where the comparator returns zero, so
            // sortTaskRows has to match it for ties as well, in both directions.
            std::stable_sort(expected.begin(), expected.end(),
                             [&](const data::TaskBlock& a, const data::TaskBlock& b) { return cmp(a, b) < 0; });
            QList<data::TaskBlock> sorted = rows;
            models::sortTaskRows(sorted, q(column), ascending);
            QStringList want, got;
            for (int i = 0; i < 5; ++i) {
                want.append(expected[i].id);
                got.append(sorted[i].id);
            }
            EXPECT_EQ(got, want) << column << (ascending ? " up" : " down");
        }
    }
}

TEST(GalleryLayout, ColumnsFitAtMost190Wide)
{
    // Side insets take 28 and gaps 10: five columns give (1000 - 28 - 40) / 5 = 186.4, while four
    // would be 235.5, over the limit of 190. At 218 one cell is exactly 190 wide; one pixel more
    // forces a second column.
    const auto [columns, width] = GalleryView::gridFor(1000);
    EXPECT_EQ(columns, 5);
    EXPECT_NEAR(width, 186.4, 1e-9);
    EXPECT_EQ(GalleryView::gridFor(218).first, 1); // exactly one 190 px cell
    EXPECT_EQ(GalleryView::gridFor(219).first, 2);
}

} // namespace
} // namespace tavrin::widgets::views
