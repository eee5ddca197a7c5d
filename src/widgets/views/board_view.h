#pragma once

// The kanban board of the lower pane: grouping chips over a row of columns
// of cards. Read-only: a card tap selects that one task.

#include "models/tasks/board_columns.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/task_view_orders.h"
#include "widgets/views/task_view_base.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::widgets::views {

class PaintedArea;

class BoardView : public TaskViewBase {
    Q_OBJECT

public:
    explicit BoardView(QWidget* parent = nullptr);

    static constexpr double kColumnWidth = 236;
    static constexpr double kColumnGap = 10;
    static constexpr double kInset = 14;
    static constexpr double kColumnHeaderHeight = 52;
    static constexpr double kCardGap = 6;
    static constexpr double kFixedHeaderFrom = 140;
    static constexpr double kTopBarHeight = 46;

    struct Chip {
        GroupingChip chip;
        std::function<void()> tap;
    };

    const QList<state::BoardColumnRows>& columns() const { return m_columns->columns; }
    // The task of a card.
    const data::TaskBlock& taskAt(int column, int index) const;
    const QList<Chip>& chips() const { return m_chips; }
    // "3 tasks", "1 task".
    QString countText() const;
    PaintedArea* body() const { return m_body; }
    PaintedArea* chipStrip() const { return m_strip; }

    // Whether a column of that height keeps its header in place.
    static bool keepsHeader(double columnHeight) { return columnHeight >= kFixedHeaderFrom; }
    // The top of a column's header as scrolled now (0 while it stays).
    double headerTop(int column) const;
    // Scrolls one column's cards by dy px (down for positive).
    void scrollColumn(int column, double dy);
    // The card of a task in a column, in body content coordinates.
    QRectF cardRect(int column, int index) const;
    bool busy() const override { return m_busy; }
    // The day column "By day" opens at: today's, else the first day after
    // today, else the last day; 0 when there is no day column.
    static int openingColumn(const QList<state::BoardColumnRows>& columns, qint64 today);

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    double columnHeight() const;
    double maxOffset(int column) const;
    void paintColumn(QPainter& p, int index, const QRectF& rect) const;
    void tapBody(QPointF at);

    PaintedArea* m_strip;
    PaintedArea* m_body;
    std::shared_ptr<const state::BoardColumns> m_columns = std::make_shared<const state::BoardColumns>();
    QList<Chip> m_chips;
    QList<double> m_chipX;
    QSet<QString> m_selected;
    QList<double> m_offsets;
    qsizetype m_taskCount = 0;
    bool m_busy = false;
    // Whether the day columns were scrolled to today since "By day" was chosen.
    bool m_openedAtToday = false;
};

} // namespace tavrin::widgets::views
