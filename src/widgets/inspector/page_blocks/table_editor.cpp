#include "widgets/inspector/page_blocks/table_editor.h"

#include "models/pages/page_table.h"
#include "theme/app_colors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>

namespace tavrin::widgets::page_blocks {

using models::PageBlock;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kMinColumn = 84;
constexpr double kMaxColumn = 260;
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
            const double w = std::clamp(metrics.horizontalAdvance(row[c]) + kColumnPad, kMinColumn, kMaxColumn);
            widths[c] = std::max(widths[c], w);
        }
    }
    return widths;
}

// The painted grid the cell fields sit on: the box, the inner lines, the
// header's fill and the totals row.
class TableEditor::Grid : public QWidget {
public:
    explicit Grid(TableEditor* editor) : QWidget(nullptr), m_editor(editor) {}

    int rowHeight = 0;
    int totalsHeight = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const theme::TavrixColors& c = m_editor->colors();
        const QList<double>& widths = m_editor->m_widths;
        const qsizetype rows = m_editor->m_grid.size();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        p.save();
        p.setClipPath(shape);
        p.fillRect(QRectF(0, 0, width(), rowHeight), theme::withOpacity(c.surfaceRaised, 0.75));
        const QColor line = theme::color(c.borderSoft);
        for (qsizetype r = 1; r < rows; ++r)
            p.fillRect(QRectF(0, r * (rowHeight + 1) - 1, width(), 1), line);
        if (m_editor->m_totals) {
            const double top = rows * (rowHeight + 1) - 1;
            p.fillRect(QRectF(0, top, width(), 1), line);
            p.fillRect(QRectF(0, top + 1, width(), totalsHeight), theme::color(c.surface));
        }
        double x = 0;
        for (qsizetype col = 0; col + 1 < widths.size(); ++col) {
            x += widths[col];
            p.fillRect(QRectF(x, 0, 1, height()), line);
            x += 1;
        }
        if (m_editor->m_totals) {
            QFont f = cellFont(QFont::Bold);
            p.setFont(f);
            p.setPen(theme::color(c.text));
            const double top = rows * (rowHeight + 1);
            double cx = 0;
            for (qsizetype col = 0; col < widths.size(); ++col) {
                const QString text = m_editor->m_totals->value(col);
                const QRectF cellRect(cx + kPadX, top, widths[col] - 2 * kPadX, totalsHeight);
                p.drawText(cellRect, Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(f).elidedText(text, Qt::ElideRight, cellRect.width()));
                cx += widths[col] + 1;
            }
        }
        p.restore();
        p.setPen(QPen(line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }

private:
    TableEditor* m_editor;
};

TableEditor::TableEditor(PageBlock block, BlockChanged onChanged, QWidget* parent)
    : FieldEditor(std::move(block), std::move(onChanged), QString(), 1, parent)
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_view = new Grid(this);
    m_scroll->setWidget(m_view);
    m_addRow = new GhostButton(Glyph::add, s("Row"), true, [this] { addRow(); }, this);
    m_addColumn = new GhostButton(Glyph::add, s("Column"), true, [this] { addColumn(); }, this);
    refresh();
}

TableEditor::~TableEditor() { closeFields(); }

BlockField* TableEditor::cell(int row, int column) const
{
    if (row < 0 || row >= m_cells.size() || column < 0 || column >= m_cells[row].size())
        return nullptr;
    return m_cells[row][column];
}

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

void TableEditor::refresh()
{
    const theme::TavrixColors& c = colors();
    m_grid = m_block.normalizedCells();
    m_widths = measureColumnWidths(m_grid);
    m_totals = m_block.totals ? models::tableTotalsRow(m_grid) : std::nullopt;

    // Fields follow positions: a row or column that went takes its fields.
    while (m_cells.size() > m_grid.size()) {
        QList<BlockField*> gone = m_cells.takeLast();
        resizeFields(gone, 0);
    }
    while (m_cells.size() < m_grid.size())
        m_cells.append(QList<BlockField*>());
    for (qsizetype r = 0; r < m_grid.size(); ++r) {
        QList<BlockField*>& row = m_cells[r];
        const qsizetype columns = m_grid[r].size();
        resizeFields(row, columns);
        const bool header = r == 0;
        const BlockTextStyle style = styled(13, c.text, header ? QFont::Bold : QFont::Normal);
        for (qsizetype col = 0; col < columns; ++col) {
            const int rr = int(r);
            const int cc = int(col);
            BlockFieldParams p = params(m_grid[r][col], header ? s("Col ") + QString::number(col + 1) : QString(),
                                        style, false, [this, rr, cc](const QString& text) { setCell(rr, cc, text); });
            if (!row[col]) {
                row[col] = new BlockField(std::move(p), m_view);
                row[col]->show();
            } else {
                row[col]->setParams(std::move(p));
            }
        }
    }
    const bool shown = !m_grid.isEmpty();
    m_scroll->setVisible(shown);
    m_addRow->setVisible(shown);
    m_addColumn->setVisible(shown);
    m_addRow->setColors(c);
    m_addColumn->setColors(c);

    // The grid's own size: fixed columns, rows as tall as a cell.
    const int fieldH = m_cells.isEmpty() || m_cells[0].isEmpty() ? 0 : m_cells[0][0]->heightForWidth(int(kMinColumn));
    m_view->rowHeight = fieldH + 2 * kPadY;
    m_view->totalsHeight = int(std::ceil(QFontMetricsF(cellFont(QFont::Bold)).height())) + 2 * kTotalsPadY;
    double x = 0;
    for (qsizetype col = 0; col < m_widths.size(); ++col) {
        const int left = int(std::lround(x));
        for (qsizetype r = 0; r < m_cells.size(); ++r) {
            if (col < m_cells[r].size())
                m_cells[r][col]->setGeometry(left + kPadX, int(r * (m_view->rowHeight + 1)) + kPadY,
                                             std::max(1, int(m_widths[col]) - 2 * kPadX), fieldH);
        }
        x += m_widths[col] + 1;
    }
    m_view->resize(std::max(0, int(std::ceil(x)) - 1), gridHeight());
    m_view->update();
}

int TableEditor::gridHeight() const
{
    if (m_grid.isEmpty())
        return 0;
    const qsizetype rows = m_grid.size();
    return int(rows * (m_view->rowHeight + 1) - 1 + (m_totals ? m_view->totalsHeight + 1 : 0));
}

int TableEditor::arrange(int width, bool apply) const
{
    if (m_grid.isEmpty())
        return 0;
    const int gridH = gridHeight();
    const bool scrolls = m_view->width() > width;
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
