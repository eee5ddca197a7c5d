#pragma once

// The gallery of the lower pane: the tasks as a grid of cards, newest
// created first. A card tap selects that one task.

#include "state/workspace/task_streams.h"
#include "state/workspace/task_view_orders.h"
#include "widgets/views/task_view_base.h"

#include <QList>
#include <QSet>

#include <memory>

namespace tavrin::widgets::views {

class PaintedArea;

class GalleryView : public TaskViewBase {
    Q_OBJECT

public:
    explicit GalleryView(QWidget* parent = nullptr);

    static constexpr double kMaxCellWidth = 190;
    static constexpr double kSpacing = 10;
    static constexpr double kCellHeight = 132;
    static constexpr double kInset = 14;

    // (columns, cell width) for a view that wide.
    static std::pair<int, double> gridFor(double width);
    const state::OrderedTasks& tasks() const { return *m_tasks; }
    PaintedArea* area() const { return m_area; }
    // In content coordinates.
    QRectF cellRect(int index) const;
    bool busy() const override { return m_busy; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    PaintedArea* m_area;
    std::shared_ptr<const state::OrderedTasks> m_tasks = std::make_shared<const state::OrderedTasks>();
    QSet<QString> m_selected;
    bool m_busy = false;
};

} // namespace tavrin::widgets::views
