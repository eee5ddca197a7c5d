/*
 * Derives values from table blocks: a totals row, chart bars, a sorted copy of a grid and a parsed
 * grid size; it also outlines a page's headings. The totals, the bars and the sort read cells
 * through finiteCellNumber, so what counts as a number is decided there. The totals and the sort
 * first strip a cell with numberChars, while the bars only drop commas, so one cell can be a
 * number for the first two and not for the third. Row 0 of a grid is its header and is neither
 * summed, charted nor sorted. Inputs stay unchanged.
 */
#include "models/pages/page_table.h"

#include "platform/text/number_text.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::models {

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Keeps only what can be part of a number: digits, "e", "E", ".", "+", "-".
QString numberChars(const QString& text)
{
    // Dropped characters leave no gap, so "$1,200" becomes "1200". Any "e" inside a word survives
    // too ("3 pieces" gives "3ee"), so the result still has to be read as a number.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (isAsciiDigit(c) || u == u'e' || u == u'E' || u == u'.' || u == u'+' || u == u'-')
            out.append(c);
    }
    return out;
}

// Rejects infinity and NaN as well, since one such cell would spoil a column's sum or the ordering
// in sortTableRows.
std::optional<double> finiteCellNumber(QStringView text)
{
    const auto value = readCellNumber(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// The map points into the caller's blocks, so that list must outlive it and stay unmodified. If
// two tables share an id, the one met last wins.
void collectTables(const PageBlock& block, QHash<QString, const PageBlock*>& tables)
{
    if (block.kind == PageBlockKind::table)
        tables.insert(block.id, &block);
    for (const PageBlock& child : block.children)
        collectTables(child, tables);
}

// Works on a copy, level by level. A linked chart keeps its stored bars when its source is not
// among the tables or yields no bars.
PageBlock withSourceBars(const PageBlock& block, const QHash<QString, const PageBlock*>& tables)
{
    PageBlock copy = block;
    if (block.isLinked()) {
        if (const auto it = tables.constFind(block.sourceId); it != tables.constEnd()) {
            QList<PageBlockBar> bars = barsFromTable(**it);
            if (!bars.isEmpty())
                copy.bars = std::move(bars);
        }
    }
    for (PageBlock& child : copy.children)
        child = withSourceBars(child, tables);
    return copy;
}

// Each nesting level adds one, whatever the parent's kind. From depth 0, a top-level heading gets
// 0, a top-level subtitle 1, and a heading inside a frame 1.
void collectHeadings(const QList<PageBlock>& blocks, int depth, QList<PageHeading>& out)
{
    for (const PageBlock& block : blocks) {
        if (block.kind == PageBlockKind::heading || block.kind == PageBlockKind::subtitle) {
            const QString text = block.title.trimmed();
            if (!text.isEmpty())
                out.append({block.id, text, block.kind == PageBlockKind::heading ? depth : depth + 1});
        }
        if (!block.children.isEmpty())
            collectHeadings(block.children, depth + 1, out);
    }
}

qsizetype skipSpace(QStringView text, qsizetype i)
{
    while (i < text.size() && text[i].isSpace())
        ++i;
    return i;
}

// 1 to 3 ASCII digits at i; moves i past them.
std::optional<int> readSmallNumber(QStringView text, qsizetype& i)
{
    const qsizetype start = i;
    int value = 0;
    // Reads up to four digits so that an overlong number is noticed: "1234" gives length 4 and is
    // refused, not cut to 123.
    while (i < text.size() && isAsciiDigit(text[i]) && i - start < 4) {
        value = value * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    const qsizetype length = i - start;
    if (length < 1 || length > 3)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> readCellNumber(QStringView text)
{
    if (auto value = readStrictDecimal(text))
        return value;
    // "5." and "5.e3": a point right after digits with none following it.
    const qsizetype point = text.indexOf(u'.');
    // A zero goes in right after the point, so "5." is read as "5.0" and "5.e3" as "5.0e3". Text
    // with no digit before the point is not patched.
    if (point > 0 && isAsciiDigit(text[point - 1]) && (point + 1 == text.size() || !isAsciiDigit(text[point + 1]))) {
        QString patched = text.left(point + 1).toString();
        patched.append(u'0');
        patched.append(text.mid(point + 1));
        return readStrictDecimal(patched);
    }
    return std::nullopt;
}

QString formatTableSum(double value)
{
    // Below 1e15 a whole value fits qint64 with room to spare, so the cast is exact and 12.0 shows
    // as "12".
    if (std::isfinite(value) && value == std::round(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    // Only one trailing zero is cut, so 2.5 goes from "2.50" to "2.5", while 1e15 keeps one
    // decimal.
    QString text = formatFixed(value, 2);
    if (text.endsWith(u'0'))
        text.chop(1);
    return text;
}

std::optional<QStringList> tableTotalsRow(const TableGrid& rows)
{
    if (rows.size() < 2 || rows.first().isEmpty())
        return std::nullopt;
    const qsizetype columns = rows.first().size();
    std::vector<std::optional<double>> sums(static_cast<std::size_t>(columns));
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        // Rows may be shorter or longer than the header; missing cells add nothing and cells
        // beyond the header are ignored.
        const qsizetype width = std::min(columns, row.size());
        for (qsizetype c = 0; c < width; ++c) {
            const QString digits = numberChars(row[c]);
            if (digits.isEmpty())
                continue;
            const auto value = finiteCellNumber(digits);
            if (!value)
                continue;
            // The sum stays unset until a first number arrives, which keeps a column summing to 0
            // apart from one without numbers.
            auto& sum = sums[static_cast<std::size_t>(c)];
            sum = sum.value_or(0) + *value;
        }
    }
    if (std::none_of(sums.begin(), sums.end(), [](const auto& s) { return s.has_value(); }))
        return std::nullopt;
    QStringList out;
    out.reserve(columns);
    for (qsizetype c = 0; c < columns; ++c) {
        // The first column says "Total" only when it has no sum of its own; other columns without
        // numbers stay blank.
        const auto& sum = sums[static_cast<std::size_t>(c)];
        if (sum)
            out.append(formatTableSum(*sum));
        else if (c == 0)
            out.append(QStringLiteral("Total"));
        else
            out.append(QString());
    }
    return out;
}

// Only the header's width is checked before cells 0 and 1 of each row are read, so this relies on
// normalizedCells giving rows of equal width.
QList<PageBlockBar> barsFromTable(const PageBlock& table)
{
    QList<PageBlockBar> bars;
    const TableGrid grid = table.normalizedCells();
    if (grid.size() < 2 || grid.first().size() < 2)
        return bars;
    for (qsizetype r = 1; r < grid.size(); ++r) {
        const QString label = grid[r][0].trimmed();
        QString valueText = grid[r][1].trimmed();
        valueText.remove(u',');
        const auto value = finiteCellNumber(valueText);
        if (!value)
            continue;
        // An unlabelled zero is left out, but an unlabelled 7 or a labelled 0 still makes a bar.
        if (label.isEmpty() && *value == 0)
            continue;
        bars.append({label, *value});
    }
    return bars;
}

QList<PageBlock> resolveChartSources(const QList<PageBlock>& blocks)
{
    QHash<QString, const PageBlock*> tables;
    for (const PageBlock& block : blocks)
        collectTables(block, tables);
    if (tables.isEmpty())
        return blocks;
    QList<PageBlock> out;
    out.reserve(blocks.size());
    for (const PageBlock& block : blocks)
        out.append(withSourceBars(block, tables));
    return out;
}

QList<PageHeading> pageHeadings(const QList<PageBlock>& blocks, int depth)
{
    QList<PageHeading> out;
    collectHeadings(blocks, depth, out);
    return out;
}

TableGrid sortTableRows(const TableGrid& grid, int column, bool ascending)
{
    // With fewer than three rows there is at most one data row, so there is nothing to reorder.
    if (grid.size() < 3 || column < 0 || column >= grid.first().size())
        return grid;

    struct Row {
        QStringList cells;
        QString key;
        std::optional<double> number;
    };
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(grid.size() - 1));
    bool numeric = true;
    for (qsizetype r = 1; r < grid.size(); ++r) {
        const QStringList& cells = grid[r];
        Row row{cells, column < cells.size() ? cells[column].trimmed() : QString(), std::nullopt};
        const QString digits = numberChars(row.key);
        if (!digits.isEmpty())
            row.number = finiteCellNumber(digits);
        // One filled cell without a number turns the whole column to text order, where "10" comes
        // before "9". Empty cells have no say.
        if (!row.key.isEmpty() && !row.number)
            numeric = false;
        rows.push_back(std::move(row));
    }
    if (!numeric) {
        for (Row& row : rows)
            row.key = row.key.toLower();
    }

    // Empty cells go last in both directions; only the value order flips.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const bool aEmpty = a.key.isEmpty();
        const bool bEmpty = b.key.isEmpty();
        // This must come before the numbers are compared: an empty cell has no number to
        // dereference, while in numeric mode every filled one does.
        if (aEmpty || bEmpty)
            return !aEmpty && bEmpty;
        int order = 0;
        if (numeric)
            order = *a.number < *b.number ? -1 : (*b.number < *a.number ? 1 : 0);
        else
            order = QString::compare(a.key, b.key, Qt::CaseSensitive);
        // Equal keys are less in neither direction, so the stable sort keeps their original order
        // both ascending and descending.
        return ascending ? order < 0 : order > 0;
    });

    TableGrid out;
    out.reserve(grid.size());
    out.append(grid.first());
    for (Row& row : rows)
        out.append(std::move(row.cells));
    return out;
}

TableGrid emptyGrid(int columns, int rows)
{
    TableGrid out;
    if (rows <= 0)
        return out;
    QStringList row;
    for (int c = 0; c < columns; ++c)
        row.append(QString());
    out.reserve(rows);
    for (int r = 0; r < rows; ++r)
        out.append(row);
    return out;
}

// Spaces are allowed around both numbers, but any other text after the second gives nothing. " 20
// × 100 " reads as 20 and 100 and is clamped to (12, 60).
std::optional<std::pair<int, int>> parseTableSize(const QString& text)
{
    const QStringView view(text);
    qsizetype i = skipSpace(view, 0);
    const auto columns = readSmallNumber(view, i);
    if (!columns)
        return std::nullopt;
    i = skipSpace(view, i);
    if (i >= view.size())
        return std::nullopt;
    const char16_t sep = view[i].unicode();
    if (sep != u'x' && sep != u'X' && sep != u'\u00D7' && sep != u'*')
        return std::nullopt;
    i = skipSpace(view, i + 1);
    const auto rows = readSmallNumber(view, i);
    if (!rows)
        return std::nullopt;
    if (skipSpace(view, i) != view.size())
        return std::nullopt;
    // Zero is refused here, before the clamp could raise it to 1.
    if (*columns == 0 || *rows == 0)
        return std::nullopt;
    return std::pair{std::clamp(*columns, 1, 12), std::clamp(*rows, 1, 60)};
}

} // namespace tavrin::models
