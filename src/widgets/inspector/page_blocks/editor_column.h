#pragma once

// The parts of a small block editor stacked by hand. A block field gives
// its height through heightForWidth alone, which a QLayout over it does not
// ask for, so the column asks each part itself and places it.

#include "widgets/inspector/page_blocks/editor_for_block.h"

#include <QWidget>

#include <vector>

namespace tavrin::widgets::page_blocks {

class EditorColumn {
public:
    // A part gapBefore below the one above; width 0 spans the column, any
    // other (kOwnWidth: its size hint's) is centred.
    static constexpr int kOwnWidth = -1;
    void add(QWidget* part, int gapBefore = 0, int width = 0);
    int heightForWidth(int width) const;
    void place(int width) const;

    // A hidden part takes no room; a part without height-for-width its
    // size hint (or fixed height).
    static int partHeight(const QWidget* part, int width);

private:
    struct Part {
        QWidget* widget;
        int gapBefore;
        int width;
    };
    static int widthOf(const Part& part, int width);
    std::vector<Part> m_parts;
};

// A block editor whose parts stand in one EditorColumn, placed again when a
// part asks for another size.
class ColumnEditor : public BlockEditor {
    Q_OBJECT

public:
    using BlockEditor::BlockEditor;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_column.heightForWidth(width); }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override { m_column.place(width()); }
    bool event(QEvent* event) override;

    EditorColumn m_column;
};

} // namespace tavrin::widgets::page_blocks
