/*
 * Shows the tasks as a grid of equal cards in one scrolling area. The order arrives as a shared
 * immutable value through a provider; rebuild() swaps it in, and relayout() sizes the content from
 * its length. Painting and tapping both derive the grid from the current viewport width through
 * gridFor() and cellRect(), so they agree after a resize without any stored cell positions.
 */
#include "widgets/views/gallery_view.h"

#include "state/workspace/task_streams.h"
#include "state/workspace/task_view_orders.h"
#include "widgets/views/view_job.h"
#include "state/workspace/workspace_state.h"
#include "widgets/views/painted_area.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::views {

GalleryView::GalleryView(QWidget* parent)
    : TaskViewBase(parent), m_area(new PaintedArea(this))
{
    setObjectName(QStringLiteral("GalleryView"));
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->paintContent = [this](QPainter& p, const QRectF& visible) {
        const auto [columns, cell] = gridFor(m_area->viewport()->width());
        const double step = kCellHeight + kSpacing;
        const int firstRow = std::max(0, int(std::floor((visible.top() - kInset) / step)));
        const int lastRow = int(std::floor((visible.bottom() - kInset) / step));
        // The last visible row may be only partly filled, so the index is capped at the final
        // task. With 5 columns and lastRow 2 the uncapped value is 14.
        const int last = std::min(int(m_tasks->size()) - 1, (lastRow + 1) * columns - 1);
        for (int i = firstRow * columns; i <= last; ++i) {
            const data::TaskBlock& task = m_tasks->at(i);
            GalleryCard::of(task, m_selected.contains(task.id)).paint(p, cellRect(i), m_look);
        }
    };
    m_area->tapAt = [this](QPointF at) {
        const auto [columns, cell] = gridFor(m_area->viewport()->width());
        const int row = int(std::floor((at.y() - kInset) / (kCellHeight + kSpacing)));
        const int col = int(std::floor((at.x() - kInset) / (cell + kSpacing)));
        const int index = row * columns + col;
        // The column test keeps a tap right of the grid from landing on the next row's first card,
        // and contains() rejects the spacing between cards.
        if (row < 0 || col < 0 || col >= columns || index >= m_tasks->size() || !cellRect(index).contains(at))
            return;
        container().read(state::selectionProvider.notifier()).selectOnly(m_tasks->at(index).id);
    };
}

std::pair<int, double> GalleryView::gridFor(double width)
{
    const double room = std::max(0.0, width - 2 * kInset);
    // The fewest columns that keep a cell within 190 px. A width of 828 leaves room for 800: 810 /
    // 200 = 4.05 becomes 5 columns of (800 - 40) / 5 = 152 px. The tiny subtraction keeps rounding
    // noise from adding a column when the division comes out whole, as for 818, which gives 4
    // columns of 190 px.
    const int columns = std::max(1, int(std::ceil((room + kSpacing) / (kMaxCellWidth + kSpacing) - 1e-9)));
    return {columns, (room - kSpacing * (columns - 1)) / columns};
}

QRectF GalleryView::cellRect(int index) const
{
    const auto [columns, cell] = gridFor(m_area->viewport()->width());
    const int row = index / columns;
    const int col = index % columns;
    return QRectF(kInset + col * (cell + kSpacing), kInset + row * (kCellHeight + kSpacing), cell, kCellHeight);
}

void GalleryView::rebuild()
{
    readLook();
    const auto tasks = watch(state::personalBlocksProvider);
    const state::SelectionState selection = watch(state::selectionProvider);
    m_selected = QSet<QString>(selection.ids.begin(), selection.ids.end());
    const state::TaskRows source = tasks.hasValue() ? tasks.value() : state::TaskRows();
    // Ordered off this thread, following the tasks; while the order catches
    // up nothing repaints.
    const auto ordered = watch(state::galleryOrderProvider);
    const std::shared_ptr<const state::OrderedTasks> value = ordered.hasValue() ? ordered.value() : nullptr;
    // Busy while tasks are there but the order at hand is missing or was made from other rows. The
    // older order stays on show meanwhile.
    m_busy = tasks.hasValue() && (!value || !sameRows(value->source, source));
    const bool fresh = value && value != m_tasks;
    if (fresh)
        destroyOnPool(std::exchange(m_tasks, value));
    relayout();
    if (!m_busy || fresh) {
        update();
        m_area->refresh();
    }
}

void GalleryView::relayout()
{
    m_area->setGeometry(rect());
    m_area->setVisible(!m_tasks->isEmpty());
    const auto [columns, cell] = gridFor(m_area->viewport()->width());
    // Rounds up so that a partial row counts: 11 tasks in 5 columns make 3 rows, and a content
    // height of 28 + 3 * 142 - 10 = 444 px.
    const qsizetype rows = (m_tasks->size() + columns - 1) / columns;
    m_area->setContentSize(
        QSize(m_area->viewport()->width(), int(std::ceil(2 * kInset + rows * (kCellHeight + kSpacing) - kSpacing))));
}

void GalleryView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), theme::color(m_look.colors.background));
    if (m_tasks->isEmpty())
        drawLine(p, rect(), QStringLiteral("Nothing here yet."), m_look.font(13), theme::color(m_look.colors.textFaint),
                 Qt::AlignCenter);
}

void GalleryView::resizeEvent(QResizeEvent*) { relayout(); }

} // namespace tavrin::widgets::views
