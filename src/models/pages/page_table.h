#pragma once

// Reading table blocks: totals, chart bars fed from tables, table grid edits,
// and the outline of a page's headings.

#include "models/pages/page_block.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tavrin::models {

using TableGrid = QList<QStringList>;

struct PageHeading {
    QString id;
    QString text;
    int level = 0;

    bool operator==(const PageHeading&) const = default;
};

// The totals row under a table's rows (callers pass normalizedCells), or
// nothing when no column holds a number.
std::optional<QStringList> tableTotalsRow(const TableGrid& rows);

// A sum as the totals row shows it: 12, 2.5, 2.0, 1000000000000000.0.
QString formatTableSum(double value);

// One bar per data row from the first two columns.
QList<PageBlockBar> barsFromTable(const PageBlock& table);

// The page's linked charts with the bars of their source tables; the given
// list itself (shared, not copied) when the page holds no table.
QList<PageBlock> resolveChartSources(const QList<PageBlock>& blocks);

// Headings (at depth) and subtitles (at depth + 1) with a non-blank title, in
// page order; nested blocks one level further down.
QList<PageHeading> pageHeadings(const QList<PageBlock>& blocks, int depth = 0);

// The data rows sorted by one column (numbers as numbers when every filled
// cell of the column holds one, else as lower-case text; empty cells last).
// Grids of fewer than three rows or a column outside the header come back
// unchanged.
TableGrid sortTableRows(const TableGrid& grid, int column, bool ascending);

TableGrid emptyGrid(int columns, int rows);

// "3x2", " 20 × 100 " ...: (columns, rows), clamped to 1..12 and 1..60.
std::optional<std::pair<int, int>> parseTableSize(const QString& text);

// A decimal number the way table cells are read: the strict grammar, plus a
// point without digits after it ("5.", "5.e3").
std::optional<double> readCellNumber(QStringView text);

} // namespace tavrin::models
