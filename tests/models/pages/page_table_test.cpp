/*
 * Checks what is computed from table cells: totals rows, chart bars, sorted rows, parsed sizes and
 * single numbers, along with the outline of headings. Grids are written as nested literals whose
 * first row is the header, and go either straight into the functions or into a table block. Totals
 * and sorting accept loosely written numbers such as "$1,200", while bars are stricter, and
 * several cases exist to keep these readings apart. The chart tests put tables and charts on one
 * page and check which bars each chart ends up with.
 */
#include "models/pages/page_table.h"

#include "page_test_support.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;
using namespace tavrin::models::test;

namespace {

// Rows keep the lengths they are written with, so uneven grids can be passed on purpose.
TableGrid grid(std::initializer_list<std::initializer_list<const char*>> rows)
{
    TableGrid out;
    for (const auto& row : rows) {
        QStringList cells;
        for (const char* cell : row)
            cells.append(q(cell));
        out.append(cells);
    }
    return out;
}

PageBlock tableBlock(const char* id, TableGrid cells)
{
    PageBlock b = block(id, PageBlockKind::table);
    b.cells = std::move(cells);
    return b;
}

// An empty source makes a chart that is linked to nothing, and bars are the chart's own stored
// ones.
PageBlock chartOf(const char* id, const char* source, QList<PageBlockBar> bars = {})
{
    PageBlock b = block(id, PageBlockKind::chart);
    b.sourceId = q(source);
    b.bars = std::move(bars);
    return b;
}

// value() gives an empty string past the end of a row, so short rows can be read without a bounds
// check.
QStringList column(const TableGrid& rows, int c)
{
    QStringList out;
    for (const QStringList& row : rows)
        out.append(row.value(c));
    return out;
}

} // namespace

TEST(PageTableTotals, Rows)
{
    // The header is left out of the sums and sets the number of columns, so the 999 beyond a
    // three-column header is ignored. A column without numbers gets an empty cell, except the
    // first, which then says "Total". If no column has a number there is no totals row. Sums are
    // rounded, which turns 0.1 + 0.2 into "0.3". The cell "1e999" overflows and does not count as
    // a number, but two cells of 1e308 do, and their sum is written as "Infinity".
    const struct {
        TableGrid rows;
        std::optional<QStringList> totals;
    } cases[] = {
        {grid({{"Item", "Cost"}, {"Tea", "2.50"}, {"Cake", "3"}}), QStringList{q("Total"), q("5.5")}},
        {grid({{"n", "x"}, {"1", "a"}, {"2", "b"}}), QStringList{q("3"), q("")}},
        {grid({{"a", "b"}, {"x", "y"}}), std::nullopt},
        {grid({{"a", "b"}, {"x", "10"}}), QStringList{q("Total"), q("10")}},
        {grid({{"A", "B"}}), std::nullopt},
        {grid({{}, {"1"}}), std::nullopt},
        {grid({{"v"}, {"0.1"}, {"0.2"}}), QStringList{q("0.3")}},
        {grid({{"v"}, {"1e15"}}), QStringList{q("1000000000000000.0")}},
        {grid({{"v"}, {"2.001"}}), QStringList{q("2.0")}},
        {grid({{"v"}, {"-3"}}), QStringList{q("-3")}},
        // Digits are gathered from anywhere in a cell.
        {grid({{"k", "v"}, {"x", "$1,200.50"}, {"y", "12 kg"}}), QStringList{q("Total"), q("1212.5")}},
        {grid({{"k", "v"}, {"x", "3-4"}, {"y", "Week 3"}}), std::nullopt},
        {grid({{"k", "v"}, {"x", "1e3"}, {"y", "5."}}), QStringList{q("Total"), q("1005")}},
        {grid({{"k", "v", "w"}, {"x", "1"}, {"y", "2", "3", "999"}}), QStringList{q("Total"), q("3"), q("3")}},
        {grid({{"v"}, {"1e308"}, {"1e308"}}), QStringList{q("Infinity")}},
        {grid({{"v"}, {"1e999"}}), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tableTotalsRow(c.rows), c.totals) << column(c.rows, 1).join(u',').toStdString();
}

TEST(PageTableBars, FromTheFirstTwoColumns)
{
    // Each row tests one rule. An empty label with 0 is skipped, but with 5 it is kept. Labels are
    // trimmed, and " 1,250 " loses its spaces and comma to give 1250. "$5", "n/a", an empty cell
    // and the overflowing "1e999" give no bar.
    const PageBlock table = tableBlock(
        "t", grid({{"Label", "Value", "Ignored"}, {"", "0"}, {"", "5"}, {" Rent ", " 1,250 "}, {"a", "n/a"},
                   {"b", "$5"}, {"c", "-2.5e1", "x"}, {"d", ""}, {"e", "7."}, {"f", "1e999"}}));
    const QList<PageBlockBar> bars = barsFromTable(table);
    EXPECT_EQ(bars, QList<PageBlockBar>({{q(""), 5}, {q("Rent"), 1250}, {q("c"), -25}, {q("e"), 7}}));
    // The totals row of the same table does count "$5" as 5.
    EXPECT_EQ(tableTotalsRow(table.normalizedCells()), QStringList({q("Total"), q("1242"), q("")}));

    EXPECT_TRUE(barsFromTable(tableBlock("t", grid({{"a", "b"}}))).isEmpty());
    // The header has a single column, so there is no value column, even though the row below it
    // has a second cell.
    EXPECT_TRUE(barsFromTable(tableBlock("t", grid({{"a"}, {"x", "1"}}))).isEmpty());
    EXPECT_TRUE(barsFromTable(block("t", PageBlockKind::table)).isEmpty());
}

TEST(PageTableCharts, ChartsReadTablesOfTheSamePage)
{
    const PageBlock table = tableBlock("t", grid({{"k", "v"}, {"a", "1"}, {"b", "2"}}));
    const QList<PageBlockBar> fromTable = {{q("a"), 1}, {q("b"), 2}};
    const QList<PageBlockBar> own = {{q("own"), 9}};

    // A chart in a frame reads a top-level table.
    const QList<PageBlock> page = {table, withChildren(block("f", PageBlockKind::frame), {chartOf("c1", "t", own)}),
                                   chartOf("c2", "missing", own), chartOf("c3", "", own)};
    const QList<PageBlock> resolved = resolveChartSources(page);
    EXPECT_EQ(resolved[1].children[0].bars, fromTable);
    EXPECT_EQ(resolved[2].bars, own);
    EXPECT_EQ(resolved[3].bars, own);
    EXPECT_EQ(resolved[0], table);

    // A top-level chart reads a table inside a frame; a table that gives no
    // bars leaves the stored ones.
    const PageBlock empty = tableBlock("e", grid({{"k", "v"}, {"x", "n/a"}}));
    const QList<PageBlock> nested = {withChildren(block("f", PageBlockKind::frame), {table, empty}),
                                     chartOf("c1", "t", own), chartOf("c2", "e", own)};
    const QList<PageBlock> nestedResolved = resolveChartSources(nested);
    EXPECT_EQ(nestedResolved[1].bars, fromTable);
    EXPECT_EQ(nestedResolved[2].bars, own);

    // Two tables with one id: the later one in page order feeds the chart.
    const QList<PageBlock> twins = {table, tableBlock("t", grid({{"k", "v"}, {"z", "3"}})), chartOf("c", "t")};
    EXPECT_EQ(resolveChartSources(twins)[2].bars, QList<PageBlockBar>({{q("z"), 3}}));

    // A page without tables comes back as the very same list.
    const QList<PageBlock> plain = {chartOf("c", "t", own), block("x", PageBlockKind::text)};
    EXPECT_TRUE(resolveChartSources(plain).isSharedWith(plain));
}

TEST(PageTableHeadings, OutlineLevels)
{
    // A heading starts at level 0 and a subtitle at 1, and each enclosing block adds one. "Deep"
    // lies in a frame inside a toggle, which makes 0 + 2 = 2. Titles are trimmed and blank
    // headings are left out. The toggle's own title is not listed.
    const QList<PageBlock> page = {
        block("h1", PageBlockKind::heading, "  Intro "),
        block("s1", PageBlockKind::subtitle, "Sub"),
        block("blank", PageBlockKind::heading, "   "),
        block("txt", PageBlockKind::text, "not a heading"),
        withChildren(block("tg", PageBlockKind::toggle, "Toggle"),
                     {withChildren(block("f", PageBlockKind::frame), {block("deep", PageBlockKind::heading, "Deep")})}),
        block("h2", PageBlockKind::heading, "Next"),
    };
    EXPECT_EQ(pageHeadings(page), QList<PageHeading>({{q("h1"), q("Intro"), 0},
                                                      {q("s1"), q("Sub"), 1},
                                                      {q("deep"), q("Deep"), 2},
                                                      {q("h2"), q("Next"), 0}}));
    // The second argument is the level to start from, so the top-level heading moves from 0 to 3.
    EXPECT_EQ(pageHeadings(page, 3).first().level, 3);
}

TEST(PageTableGrid, SortRows)
{
    // Every filled cell is a number, so the order is by value, with 1.5e1 counting as 15 but
    // keeping its text. The header stays on top, and the empty cell goes last in both directions,
    // so descending is not simply ascending reversed.
    const TableGrid numbers = grid({{"n", "x"}, {"10", "a"}, {"9", "b"}, {"", "c"}, {"1.5e1", "d"}});
    EXPECT_EQ(column(sortTableRows(numbers, 0, true), 0), QStringList({q("n"), q("9"), q("10"), q("1.5e1"), q("")}));
    EXPECT_EQ(column(sortTableRows(numbers, 0, false), 0), QStringList({q("n"), q("1.5e1"), q("10"), q("9"), q("")}));
    // Whole rows move: the "b" stays beside its 9.
    EXPECT_EQ(sortTableRows(numbers, 0, true)[1], QStringList({q("9"), q("b")}));

    // One cell that is not a number turns the whole column to text order, where "10" comes before
    // "9".
    const TableGrid text = grid({{"n"}, {"10"}, {"n/a"}, {"9"}});
    EXPECT_EQ(column(sortTableRows(text, 0, true), 0), QStringList({q("n"), q("10"), q("9"), q("n/a")}));
    EXPECT_EQ(column(sortTableRows(grid({{"n"}, {"b"}, {"A"}, {"c"}}), 0, true), 0),
              QStringList({q("n"), q("A"), q("b"), q("c")}));
    // A lone "-" is not a number, so this column is compared as text as well, and so is the one
    // with "." below.
    EXPECT_EQ(column(sortTableRows(grid({{"n"}, {"5"}, {"-"}, {"1"}}), 0, true), 0),
              QStringList({q("n"), q("-"), q("1"), q("5")}));
    EXPECT_EQ(column(sortTableRows(grid({{"n"}, {"5"}, {"."}, {"1"}}), 0, true), 0),
              QStringList({q("n"), q("."), q("1"), q("5")}));
    // Compared by value, 900 comes before 1200. As text, "$" would sort ahead of "9".
    EXPECT_EQ(column(sortTableRows(grid({{"n"}, {"$1,200"}, {"900"}}), 0, true), 0),
              QStringList({q("n"), q("900"), q("$1,200")}));
    // A row too short for the column has an empty cell, which goes last.
    EXPECT_EQ(column(sortTableRows(grid({{"a", "b"}, {"x"}, {"y", "2"}, {"z", "1"}}), 1, false), 0),
              QStringList({q("a"), q("y"), q("z"), q("x")}));

    // With a single data row, or a column index outside the grid, the rows come back unchanged.
    const TableGrid two = grid({{"n"}, {"2"}});
    EXPECT_EQ(sortTableRows(two, 0, true), two);
    EXPECT_EQ(sortTableRows(numbers, 5, true), numbers);
    EXPECT_EQ(sortTableRows(numbers, -1, true), numbers);
}

TEST(PageTableGrid, SizesAndEmptyGrids)
{
    using Size = std::optional<std::pair<int, int>>;
    // The first number is capped at 12 and the second at 60, so 20 × 100 becomes 12 by 60.
    EXPECT_EQ(parseTableSize(q("3x2")), Size({3, 2}));
    EXPECT_EQ(parseTableSize(q("  20 × 100 ")), Size({12, 60}));
    EXPECT_EQ(parseTableSize(q("4*5")), Size({4, 5}));
    EXPECT_EQ(parseTableSize(q("4X5")), Size({4, 5}));
    EXPECT_EQ(parseTableSize(q("007x1")), Size({7, 1}));
    // Zero is refused, not raised to 1, and a fourth digit is refused even though 100 is merely
    // capped. Digits outside ASCII, signs and a third factor are refused as well.
    for (const char* bad : {"0x5", "5x0", "3x", "x3", "1234x2", "2x1234", "3 by 2", "", "3x2x1", "-3x2", "٣x2"})
        EXPECT_EQ(parseTableSize(q(bad)), std::nullopt) << bad;

    // The arguments are columns, then rows: 3 and 2 give two rows of three empty cells. No columns
    // still gives rows, each without cells, whereas zero or negative rows give an empty grid.
    EXPECT_EQ(emptyGrid(3, 2), grid({{"", "", ""}, {"", "", ""}}));
    EXPECT_EQ(emptyGrid(0, 2), TableGrid({{}, {}}));
    EXPECT_TRUE(emptyGrid(3, 0).isEmpty());
    EXPECT_TRUE(emptyGrid(3, -1).isEmpty());
}

TEST(PageTableGrid, CellNumbers)
{
    // Digits on one side of the point are enough, and an exponent may follow a bare point: "-5.e2"
    // is -5 × 100 = -500.
    EXPECT_EQ(readCellNumber(u"5."), 5.0);
    EXPECT_EQ(readCellNumber(u"-5.e2"), -500.0);
    EXPECT_EQ(readCellNumber(u".5"), 0.5);
    EXPECT_EQ(readCellNumber(u"+1e3"), 1000.0);
    // A number needs at least one digit before any exponent and one after the "e", and the whole
    // text has to match, so "1.2.3" is not read as 1.2.
    for (const char16_t* bad : {u".", u"-.", u"-", u"e5", u"1e", u"1.2.3", u"1..", u""})
        EXPECT_EQ(readCellNumber(bad), std::nullopt);
}
