/*
 * Edits a table block through one painted grid and a single real text field that moves from cell
 * to cell. refresh derives what is shown from m_block: texts, column widths, left edges, totals
 * and laid-out lines, which the grid widget reads from the editor while painting and hit testing.
 * Clicks and keys go through openCell, which flushes the field's pending text to the old cell
 * before binding it to the new one. Edits travel back as changed copies of the block, by way of
 * setCell, addRow or addColumn. Painted cells and the live field share cellRect, so both stand in
 * the same box.
 */
#include "widgets/inspector/page_blocks/table_editor.h"

#include "models/pages/page_table.h"
#include "widgets/inspector/page_blocks/painted_line.h"
#include "theme/app_colors.h"
#include "widgets/timeline/timeline_painters.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::page_blocks {

using models::PageBlock;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kMinColumn = 84;
constexpr double kMaxColumn = 260;
// Wider than the two kPadX paddings together (14), so text that sets the width of its column has 8
// px to spare inside the cell's box.
constexpr double kColumnPad = 22;
constexpr int kPadX = 7;
constexpr int kPadY = 2;
constexpr int kTotalsPadY = 5;
constexpr int kButtonsGap = 4;

QFont cellFont(int weight)
{
    QFont f;
    f.setPixelSize(13);
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace

QFont tableTotalsFont() { return tabularFont(13, QFont::Bold); }

// The first row decides how many columns there are; extra cells in a longer row are ignored and a
// shorter row just adds nothing to the columns it lacks.
QList<double> measureColumnWidths(const QList<QStringList>& cells)
{
    if (cells.isEmpty())
        return {};
    const qsizetype columns = cells.first().size();
    QList<double> widths(columns, kMinColumn);
    const QFontMetricsF metrics(cellFont(QFont::Normal));
    for (const QStringList& row : cells) {
        const qsizetype n = std::min(columns, row.size());
        for (qsizetype c = 0; c < n; ++c) {
            if (row[c].isEmpty())
                continue;
            // A text 50 px wide gives 72 and is raised to 84, one of 100 px gives 122, and one of
            // 300 px gives 322 and is cut to 260.
            const double w = std::clamp(metrics.horizontalAdvance(row[c]) + kColumnPad, kMinColumn, kMaxColumn);
            widths[c] = std::max(widths[c], w);
        }
    }
    return widths;
}

// The painted grid: the box, the inner lines, the header's fill, every cell
// not under the live field, and the totals row. Only the rows and columns
// the paint asks for are drawn.
class TableEditor::Grid : public QWidget {
    Q_OBJECT

public:
    explicit Grid(TableEditor* editor) : QWidget(nullptr), m_editor(editor) { setCursor(Qt::IBeamCursor); }

    // Both heights are written by TableEditor::refresh before it places the live field and sizes
    // this widget; cellRect and gridHeight read them too.
    int rowHeight = 0;
    int totalsHeight = 0;

    // A row and the 1 px line under it, so row r starts at r * pitch() and the line above it is at
    // r * pitch() - 1.
    int pitch() const { return rowHeight + 1; }
    // The cell under a point, (-1, -1) off the cells.
    QPoint cellAt(const QPoint& at) const
    {
        const qsizetype rows = m_editor->m_grid.size();
        const QList<int>& lefts = m_editor->m_lefts;
        if (rows == 0 || pitch() <= 0 || at.y() < 0 || at.x() < 0)
            return {-1, -1};
        // The line under a row counts as part of that row, and a point on the totals row gives an
        // index past the last row, so it is off the cells.
        const int row = at.y() / pitch();
        if (row >= rows)
            return {-1, -1};
        // Finds the first left edge beyond the point and steps one back. With left edges 0, 85 and
        // 170, x = 84 (the line) is still column 0 and x = 85 is column 1.
        const auto next = std::upper_bound(lefts.begin(), lefts.end(), at.x());
        const int column = int(next - lefts.begin()) - 1;
        if (column < 0 || column >= m_editor->m_widths.size())
            return {-1, -1};
        return {column, row};
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const theme::TavrixColors& c = m_editor->colors();
        const QList<double>& widths = m_editor->m_widths;
        const qsizetype rows = m_editor->m_grid.size();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset puts the 1 px outline on whole pixels, inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        // The fills and inner lines are clipped to the rounded box so they do not stick out at its
        // corners; restore drops that clip before the cells are painted.
        p.save();
        p.setClipPath(shape);
        p.fillRect(QRectF(0, 0, width(), rowHeight), theme::withOpacity(c.surfaceRaised, 0.75));
        const QColor line = theme::color(c.borderSoft);
        for (qsizetype r = 1; r < rows; ++r)
            p.fillRect(QRectF(0, r * pitch() - 1, width(), 1), line);
        if (m_editor->m_totals) {
            // The line that closes the last row exists only with a totals row; without one the
            // box's outline ends the grid.
            const double top = rows * pitch() - 1;
            p.fillRect(QRectF(0, top, width(), 1), line);
            p.fillRect(QRectF(0, top + 1, width(), totalsHeight), theme::color(c.surface));
        }
        double x = 0;
        // Stops before the last column, whose right side is the outline. Each line takes 1 px of
        // its own, which is why x moves on by the width and then by 1, as in refresh.
        for (qsizetype col = 0; col + 1 < widths.size(); ++col) {
            x += widths[col];
            p.fillRect(QRectF(x, 0, 1, height()), line);
            x += 1;
        }
        if (m_editor->m_totals) {
            const QFont f = tableTotalsFont();
            p.setFont(f);
            p.setPen(theme::color(c.text));
            const double top = rows * pitch();
            double cx = 0;
            for (qsizetype col = 0; col < widths.size(); ++col) {
                // value() gives an empty string when the totals hold fewer entries than there are
                // columns, where indexing would go out of range.
                const QString text = m_editor->m_totals->value(col);
                const QRectF cellRect(cx + kPadX, top, widths[col] - 2 * kPadX, totalsHeight);
                p.drawText(cellRect, Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(f).elidedText(text, Qt::ElideRight, cellRect.width()));
                cx += widths[col] + 1;
            }
        }
        p.restore();
        paintCells(p, event->rect());
        // The outline comes last and unclipped, so neither the fills nor the cells cover it.
        p.setClipping(false);
        p.setPen(QPen(line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // openCell places the field before it returns, so the click can then be mapped into the
        // field at its new position. A click that opens nothing goes to the base class.
        const QPoint at = event->position().toPoint();
        const QPoint cell = cellAt(at);
        BlockField* field = event->button() == Qt::LeftButton && cell.x() >= 0
            ? m_editor->openCell(cell.y(), cell.x(), true)
            : nullptr;
        if (!field) {
            QWidget::mousePressEvent(event);
            return;
        }
        // The caret goes where the click fell, as in a field of its own.
        QTextEdit* edit = field->editor();
        edit->setTextCursor(edit->cursorForPosition(edit->viewport()->mapFrom(this, at)));
    }

private:
    // The cells' texts as the cell fields draw theirs: the field's font, a
    // margin of 1 inside the padding, clipped to the field's box.
    void paintCells(QPainter& p, const QRect& dirty)
    {
        const qsizetype rows = m_editor->m_grid.size();
        const QList<int>& lefts = m_editor->m_lefts;
        // The live field also lends its font to the painted cells, so nothing can be painted
        // before it exists.
        const BlockField* live = m_editor->m_live;
        if (rows == 0 || lefts.isEmpty() || !live || pitch() <= 0)
            return;
        const theme::TavrixColors& c = m_editor->colors();
        // Turns the dirty rectangle into row and column ranges. If it lies wholly on the totals
        // row, firstRow is past lastRow and the loop does not run.
        const int firstRow = std::max(0, dirty.top() / pitch());
        const int lastRow = int(std::min<qsizetype>(rows - 1, dirty.bottom() / pitch()));
        const int firstCol = std::max(0, int(std::upper_bound(lefts.begin(), lefts.end(), dirty.left()) - lefts.begin()) - 1);
        const int lastCol = std::max(0, int(std::upper_bound(lefts.begin(), lefts.end(), dirty.right()) - lefts.begin()) - 1);
        // The field's own weight depends on the row it stands in, bold in the header, so the
        // weight is set afresh for both fonts.
        QFont body = live->editor()->font();
        body.setWeight(QFont::Normal);
        QFont header = body;
        header.setWeight(QFont::Bold);
        const QColor ink = theme::color(c.text);
        const QColor faint = theme::color(c.textFaint);
        // The cell under a visible live field is skipped, or its text would be drawn twice. With
        // the field hidden, (-1, -1) matches no cell.
        const QPoint current = !live->isHidden() ? m_editor->m_current : QPoint(-1, -1);
        p.setPen(ink);
        for (int r = firstRow; r <= lastRow; ++r) {
            p.setFont(r == 0 ? header : body);
            const QList<QStaticText>& shown = m_editor->m_shown[r];
            for (int col = firstCol; col <= lastCol && col < shown.size(); ++col) {
                if (current == QPoint(col, r))
                    continue;
                const QRect inner = m_editor->cellRect(r, col);
                const QStaticText& text = shown[col];
                if (!text.text().isEmpty()) {
                    paintFieldLine(p, inner, text);
                } else if (r == 0) {
                    p.setPen(faint);
                    paintFieldHint(p, inner, s("Col ") + QString::number(col + 1));
                    p.setPen(ink);
                }
            }
        }
    }

    TableEditor* m_editor;
};

// The grid and both buttons must exist before refresh, which uses them unchecked. refresh is
// called here because a virtual call from the base constructor would not reach this override.
TableEditor::TableEditor(PageBlock block, BlockChanged onChanged, QWidget* parent)
    : FieldEditor(std::move(block), std::move(onChanged), QString(), 1, parent)
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid keeps the size refresh gives it instead of being stretched to the viewport, which
    // is what makes sideways scrolling possible.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_view = new Grid(this);
    m_scroll->setWidget(m_view);
    m_addRow = new GhostButton(Glyph::add, s("Row"), true, [this] { addRow(); }, this);
    m_addColumn = new GhostButton(Glyph::add, s("Column"), true, [this] { addColumn(); }, this);
    refresh();
}

// The live field's callback runs setCell on this object, so the fields are closed while the
// TableEditor part still exists; in the base destructor it would be gone.
TableEditor::~TableEditor() { closeFields(); }

QWidget* TableEditor::gridView() const { return m_view; }

BlockField* TableEditor::cell(int row, int column) const
{
    return m_live && m_current == QPoint(column, row) ? m_live : nullptr;
}

QString TableEditor::cellText(int row, int column) const
{
    if (row < 0 || row >= m_grid.size() || column < 0 || column >= m_grid[row].size())
        return {};
    return m_grid[row][column];
}

// Only the column is checked; a row past the end gives a box below the grid. With a left edge of
// 85 and a width of 84, the box starts at x = 92 and is 70 wide.
QRect TableEditor::cellRect(int row, int column) const
{
    if (column < 0 || column >= m_lefts.size())
        return {};
    return {m_lefts[column] + kPadX, row * (m_view->rowHeight + 1) + kPadY,
            std::max(1, int(m_widths[column]) - 2 * kPadX), m_fieldHeight};
}

// The position must be inside m_grid. The callback keeps the row and column it was made with, so
// the field needs new params whenever it moves, or its edits would land in the old cell.
BlockFieldParams TableEditor::cellParams(int row, int column)
{
    const bool header = row == 0;
    return params(m_grid[row][column], header ? s("Col ") + QString::number(column + 1) : QString(),
                  styled(13, colors().text, header ? QFont::Bold : QFont::Normal), false,
                  [this, row, column](const QString& text) { setCell(row, column, text); });
}

// For the cell already open the handover is skipped, and only the scrolling and the focus are
// done.
BlockField* TableEditor::openCell(int row, int column, bool focus)
{
    if (!m_live || row < 0 || row >= m_grid.size() || column < 0 || column >= m_grid[row].size())
        return nullptr;
    if (m_current != QPoint(column, row)) {
        // What was typed in the old cell reaches it first; the grid may
        // change under the handover.
        m_live->flushPending();
        // Checked a second time because the flush above can shrink the grid; the field is then not
        // moved to the asked cell.
        if (row >= m_grid.size() || column >= m_grid[row].size())
            return nullptr;
        const QPoint old = m_current;
        m_current = QPoint(column, row);
        m_live->setParams(cellParams(row, column));
        // Shown even while focused, and with nothing of the old cell to undo.
        m_live->replaceText(m_grid[row][column]);
        m_live->editor()->document()->clearUndoRedoStacks();
        placeLive();
        // The old cell was left out of painting while the field covered it, so it has to be
        // painted now.
        m_view->update(cellRect(old.y(), old.x()).adjusted(-2, -2, 2, 2));
    }
    m_scroll->ensureWidgetVisible(m_live, kPadX, 0);
    // The search starts at the parent, so it finds the nearest scroll area around the editor, not
    // the table's own.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(m_live, 0, kPadY);
            break;
        }
    }
    if (focus)
        m_live->editor()->setFocus(Qt::OtherFocusReason);
    return m_live;
}

void TableEditor::placeLive()
{
    if (!m_live || m_current.x() < 0)
        return;
    m_live->setGeometry(cellRect(m_current.y(), m_current.x()));
}

// Returns true when the key was used up by moving to another cell. False leaves it to the field,
// for normal caret movement or for Tab to move the focus on.
bool TableEditor::step(int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_live || m_current.x() < 0 || m_grid.isEmpty())
        return false;
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int rows = int(m_grid.size());
    const int columns = int(m_grid.first().size());
    const int row = m_current.y();
    const int column = m_current.x();
    const QTextCursor caret = m_live->editor()->textCursor();
    const bool shift = modifiers & Qt::ShiftModifier;
    // The character count includes the closing paragraph mark, so "abc" counts 4 and its last
    // caret position is 3; an empty cell gives 0.
    const int end = m_live->editor()->document()->characterCount() - 1;
    QPoint to(-1, -1);
    switch (key) {
    case Qt::Key_Tab:
        // Tab runs in reading order: with 3 columns, Tab in the last cell of row 0 goes to column
        // 0 of row 1, and Shift+Tab there goes back. Shift+Tab can arrive as either key code, so
        // both are handled.
        if (shift)
            to = column > 0 ? QPoint(column - 1, row) : row > 0 ? QPoint(columns - 1, row - 1) : to;
        else
            to = column + 1 < columns ? QPoint(column + 1, row) : row + 1 < rows ? QPoint(0, row + 1) : to;
        break;
    case Qt::Key_Backtab:
        to = column > 0 ? QPoint(column - 1, row) : row > 0 ? QPoint(columns - 1, row - 1) : to;
        break;
    // Up and Down need no caret check, since a cell holds one line.
    case Qt::Key_Up:
        if (!shift && row > 0)
            to = QPoint(column, row - 1);
        break;
    case Qt::Key_Down:
        if (!shift && row + 1 < rows)
            to = QPoint(column, row + 1);
        break;
    // Left and Right change cells only from the very start or end of the text and with nothing
    // selected, so within the text they still move the caret.
    case Qt::Key_Left:
        if (!shift && !caret.hasSelection() && caret.position() == 0 && column > 0)
            to = QPoint(column - 1, row);
        break;
    case Qt::Key_Right:
        if (!shift && !caret.hasSelection() && caret.position() >= end && column + 1 < columns)
            to = QPoint(column + 1, row);
        break;
    default: break;
    }
    // At the grid's edge Tab leaves the table as from any field.
    if (to.x() < 0 || !openCell(to.y(), to.x(), true))
        return false;
    // Coming in from the left, the caret starts before the first character, so further presses of
    // Right walk through the text.
    if (key == Qt::Key_Right)
        m_live->editor()->moveCursor(QTextCursor::Start);
    return true;
}

bool TableEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (m_live && watched == m_live->editor() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (step(key->key(), key->modifiers()))
            return true;
    }
    return FieldEditor::eventFilter(watched, event);
}

// Works on the block's current cells rather than m_grid, and drops text for a position that is no
// longer there, as may happen with a late edit after the table shrank.
void TableEditor::setCell(int row, int column, const QString& text)
{
    QList<QStringList> grid = m_block.normalizedCells();
    if (row < 0 || row >= grid.size() || column < 0 || column >= grid[row].size())
        return;
    grid[row][column] = text;
    PageBlock b = m_block;
    b.cells = std::move(grid);
    changed(b);
}

void TableEditor::addRow()
{
    const int columns = m_block.columnCount();
    if (columns == 0)
        return;
    PageBlock b = m_block;
    b.cells = m_block.normalizedCells();
    b.cells.append(QStringList(columns, QString()));
    changed(b);
}

// With no cells there is no row to widen, so nothing is stored.
void TableEditor::addColumn()
{
    if (m_block.cells.isEmpty())
        return;
    PageBlock b = m_block;
    b.cells = m_block.normalizedCells();
    for (QStringList& row : b.cells)
        row.append(QString());
    changed(b);
}

// Order matters: the texts come first, then widths and left edges, then the live field, whose
// height sets the row height, and last the placing and sizing that depend on it.
void TableEditor::refresh()
{
    const theme::TavrixColors& c = colors();
    m_grid = m_block.normalizedCells();
    m_widths = measureColumnWidths(m_grid);
    m_totals = m_block.totals ? models::tableTotalsRow(m_grid) : std::nullopt;
    m_lefts.clear();
    double x = 0;
    for (const double w : std::as_const(m_widths)) {
        // The running position is rounded, not each width, so rounding errors do not add up.
        // Widths 84, 100.4 and 84 give left edges 0, 85 and 186.
        m_lefts.append(int(std::lround(x)));
        x += w + 1;
    }

    // Only the lines whose text changed are laid out again, when painted.
    m_shown.resize(m_grid.size());
    for (qsizetype r = 0; r < m_grid.size(); ++r) {
        QList<QStaticText>& row = m_shown[r];
        row.resize(m_grid[r].size());
        for (qsizetype col = 0; col < row.size(); ++col)
            setShownLine(row[col], m_grid[r][col]);
    }

    const bool shown = !m_grid.isEmpty();
    if (shown) {
        // The live field keeps its place while the grid has it, else it goes
        // back to the first cell; a pending edit there is written to the
        // position it stands at.
        if (m_current.y() < 0 || m_current.y() >= m_grid.size() || m_current.x() >= m_grid.first().size()) {
            // A negative column means the field stood nowhere, so there is no old cell to flush.
            // m_current is set before the flush, so should that lead back into refresh, it finds a
            // valid position.
            const bool moved = m_current.x() >= 0;
            m_current = QPoint(0, 0);
            if (m_live && moved) {
                m_live->flushPending();
                m_live->setParams(cellParams(0, 0));
                m_live->replaceText(m_grid[0][0]);
                m_live->editor()->document()->clearUndoRedoStacks();
            }
        }
        // One field is created and then reused; it is a child of the grid, so it shares the
        // coordinates of cellRect and scrolls along.
        if (!m_live) {
            m_live = new BlockField(cellParams(m_current.y(), m_current.x()), m_view);
            // Lets Tab leave the table when step finds no further cell, instead of typing a tab
            // character.
            m_live->editor()->setTabChangesFocus(true);
            m_live->editor()->installEventFilter(this);
        } else {
            m_live->setParams(cellParams(m_current.y(), m_current.x()));
        }
        m_live->show();
        // Cells are one line high, so the height at the narrowest column serves them all.
        m_fieldHeight = m_live->heightForWidth(int(kMinColumn));
    } else if (m_live) {
        // Flushed before m_current is cleared, so a pending edit is not kept in a hidden field.
        m_live->flushPending();
        m_live->hide();
        m_current = QPoint(-1, -1);
    }
    m_scroll->setVisible(shown);
    m_addRow->setVisible(shown);
    m_addColumn->setVisible(shown);
    m_addRow->setColors(c);
    m_addColumn->setColors(c);

    m_view->rowHeight = m_fieldHeight + 2 * kPadY;
    m_view->totalsHeight = int(std::ceil(QFontMetricsF(tableTotalsFont()).height())) + 2 * kTotalsPadY;
    placeLive();
    // x counts a line after the last column that is not drawn, hence the 1 taken off; with no
    // columns the result is held at 0.
    m_view->resize(std::max(0, int(std::ceil(x)) - 1), gridHeight());
    m_view->update();
}

// The last row has no line of its own. With a row height of 24, 3 rows make 3 * 25 - 1 = 74, and a
// totals row of 26 adds 27 with its line, 101 in all.
int TableEditor::gridHeight() const
{
    if (m_grid.isEmpty())
        return 0;
    const qsizetype rows = m_grid.size();
    return int(rows * (m_view->rowHeight + 1) - 1 + (m_totals ? m_view->totalsHeight + 1 : 0));
}

// Returns the height needed at this width, and moves the children only when apply is set, so
// measuring has no side effects on the layout.
int TableEditor::arrange(int width, bool apply) const
{
    if (m_grid.isEmpty())
        return 0;
    const int gridH = gridHeight();
    const bool scrolls = m_view->width() > width;
    // The scroll bar gets its own room below the grid, or it would cover the last row.
    const int barH = scrolls ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    const int scrollH = gridH + barH;
    const QSize rowSize = m_addRow->sizeHint();
    const QSize colSize = m_addColumn->sizeHint();
    if (apply) {
        m_scroll->setGeometry(0, 0, width, scrollH);
        m_addRow->setGeometry(0, scrollH + kButtonsGap, rowSize.width(), rowSize.height());
        m_addColumn->setGeometry(rowSize.width() + kButtonsGap, scrollH + kButtonsGap, colSize.width(), colSize.height());
    }
    return scrollH + kButtonsGap + std::max(rowSize.height(), colSize.height());
}

} // namespace tavrin::widgets::page_blocks

#include "table_editor.moc"
