#pragma once

// The table block's editor: one grid of one-line cell fields keyed by
// position, the header row bold, an optional totals row, and "Row" and
// "Column" under it. The grid scrolls sideways when wider than the card.

#include "widgets/inspector/page_blocks/field_editor.h"
#include "widgets/inspector/page_blocks/ghost_button.h"

#include <QScrollArea>

namespace tavrin::widgets::page_blocks {

// One width per column of the first row: 84 at least, the widest filled
// cell's text at 13 px plus 22, at most 260.
QList<double> measureColumnWidths(const QList<QStringList>& cells);

class TableEditor : public FieldEditor {
    Q_OBJECT
public:
    TableEditor(models::PageBlock block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~TableEditor() override;

    // The field at a position of the grid, or null.
    BlockField* cell(int row, int column) const;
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

private:
    class Grid;
    int gridHeight() const;

    QList<QStringList> m_grid;
    QList<double> m_widths;
    std::optional<QStringList> m_totals;
    QList<QList<BlockField*>> m_cells;
    QScrollArea* m_scroll = nullptr;
    Grid* m_view = nullptr;
    GhostButton* m_addRow = nullptr;
    GhostButton* m_addColumn = nullptr;
};

} // namespace tavrin::widgets::page_blocks
