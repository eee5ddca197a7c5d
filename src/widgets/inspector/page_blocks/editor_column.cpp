/*
 * Stacks child widgets top to bottom by hand, where measuring and placing walk the same parts with
 * the same width and height rules, so the height reported for a width is where the last placed
 * part ends.
 */
#include "widgets/inspector/page_blocks/editor_column.h"

#include <QEvent>

#include <algorithm>

namespace tavrin::widgets::page_blocks {

void EditorColumn::add(QWidget* part, int gapBefore, int width) { m_parts.push_back({part, gapBefore, width}); }

int EditorColumn::widthOf(const Part& part, int width)
{
    if (part.width == kOwnWidth)
        return std::min(part.widget->sizeHint().width(), width);
    return part.width > 0 ? std::min(part.width, width) : width;
}

int EditorColumn::partHeight(const QWidget* part, int width)
{
    // Hidden on purpose; a part not shown yet still counts.
    if (part->isHidden() && part->testAttribute(Qt::WA_WState_ExplicitShowHide))
        return 0;
    int h = part->hasHeightForWidth() ? part->heightForWidth(width) : part->sizeHint().height();
    // A fixed height sets both limits, so the clamp turns the hint into it: a part fixed at 22
    // gives 22.
    return std::clamp(h, part->minimumHeight(), part->maximumHeight());
}

int EditorColumn::heightForWidth(int width) const
{
    int h = 0;
    // The gap counts even for a hidden part, whose own height is 0.
    for (const Part& p : m_parts)
        h += p.gapBefore + partHeight(p.widget, widthOf(p, width));
    return h;
}

void EditorColumn::place(int width) const
{
    int y = 0;
    for (const Part& p : m_parts) {
        y += p.gapBefore;
        const int w = widthOf(p, width);
        const int h = partHeight(p.widget, w);
        p.widget->setGeometry((width - w) / 2, y, w, h);
        y += h;
    }
}

QSize ColumnEditor::sizeHint() const
{
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

bool ColumnEditor::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // Placing alone moves the parts within the old height; updateGeometry makes the parent ask
        // for the new one.
        m_column.place(width());
        updateGeometry();
    }
    return BlockEditor::event(event);
}

} // namespace tavrin::widgets::page_blocks
