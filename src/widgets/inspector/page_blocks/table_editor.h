#pragma once

// The table block's editor: one painted grid of one-line cells, the header
// row bold, an optional totals row, and "Row" and "Column" under it. One
// live cell field stands over the cell being edited; a click, Tab,
// Shift+Tab or an arrow key moves it. The grid scrolls sideways when wider
// than the card.

#include "widgets/inspector/page_blocks/field_editor.h"
#include "widgets/inspector/page_blocks/ghost_button.h"

#include <QFont>
#include <QScrollArea>
#include <QStaticText>

namespace tavrin::widgets::page_blocks {

// One width per column of the first row: 84 at least, the widest filled
// cell's text at 13 px plus 22, at most 260.
QList<double> measureColumnWidths(const QList<QStringList>& cells);
// The totals row's face: bold 13 px, its digits of one width.
QFont tableTotalsFont();

class TableEditor : public FieldEditor {
    Q_OBJECT
public:
    TableEditor(models::PageBlock block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~TableEditor() override;

    // The live field when it stands at that position of the grid, else null.
    BlockField* cell(int row, int column) const;
    // Moves the live field over the cell, scrolled into view, and gives it
    // the caret when asked; null outside the grid.
    BlockField* openCell(int row, int column, bool focus = true);
    // Where the live field stands, (-1, -1) with no grid.
    QPoint currentCell() const { return m_current; }
    // The text a cell shows, "" outside the grid.
    QString cellText(int row, int column) const;
    // The cell's box in the grid's own coordinates.
    QRect cellRect(int row, int column) const;
    QWidget* gridView() const;
    const QList<double>& columnWidths() const { return m_widths; }
    // The totals shown under the rows, none when there is no such row.
    const std::optional<QStringList>& totals() const { return m_totals; }
    GhostButton* rowButton() const { return m_addRow; }
    GhostButton* columnButton() const { return m_addColumn; }
    QScrollArea* scrollArea() const { return m_scroll; }

    void setCell(int row, int column, const QString& text);
    void addRow();
    void addColumn();

protected:
    void refresh() override;
    int arrange(int width, bool apply) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Grid;
    int gridHeight() const;
    BlockFieldParams cellParams(int row, int column);
    void placeLive();
    // The key moved the caret out of the cell: the live field's next place.
    bool step(int key, Qt::KeyboardModifiers modifiers);

    QList<QStringList> m_grid;
    QList<double> m_widths;
    QList<int> m_lefts;
    std::optional<QStringList> m_totals;
    // Each cell's painted line, laid out once while its text stays.
    QList<QList<QStaticText>> m_shown;
    BlockField* m_live = nullptr;
    QPoint m_current{-1, -1}; // x the column, y the row
    int m_fieldHeight = 0;
    QScrollArea* m_scroll = nullptr;
    Grid* m_view = nullptr;
    GhostButton* m_addRow = nullptr;
    GhostButton* m_addColumn = nullptr;
};

} // namespace tavrin::widgets::page_blocks
