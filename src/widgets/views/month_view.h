#pragma once

// The month grid of the lower pane: weeks from Monday, each day with the
// count of its scheduled tasks; a tap on a day opens the timeline at its noon.

#include "models/time/day_planning.h"
#include "platform/reactive/reactive.h"
#include "platform/time/date_time.h"
#include "state/workspace/task_streams.h"
#include "widgets/views/task_view_base.h"
#include "widgets/views/view_job.h"

#include <QHash>
#include <QRectF>

namespace tavrin::widgets::views {

class PaintedArea;

// The first day of the month shown, local midnight; for the run only.
extern const StateProvider<DateTime> visibleMonthProvider;

// The counts of the days of the month from firstDay (local midnight) over
// tasks by start, by local midnight: what buildDayDensities gives for those
// days, from the month's tasks alone.
QHash<qint64, models::DayDensity> monthDensities(const state::TaskRows& tasks, const DateTime& firstDay);

class MonthView : public TaskViewBase {
    Q_OBJECT

public:
    explicit MonthView(QWidget* parent = nullptr);

    static constexpr double kHeaderHeight = 52;
    static constexpr double kWeekdayHeight = 16;
    static constexpr double kGap = 4;
    static constexpr double kTallFrom = 260;

    // "March 2026".
    static QString monthLabel(const DateTime& firstDay);
    // The first day of the month delta months away.
    static DateTime stepMonth(const DateTime& firstDay, int delta);
    static double rowHeight(double gridWidth, const theme::TextScale& scale);
    static int rowsOf(const models::MonthGrid& grid);

    const models::MonthGrid& grid() const { return m_grid; }
    double currentRowHeight() const { return m_rowHeight; }
    // The whole view scrolls (the view is under 260 px tall).
    bool scrollsWhole() const { return m_whole; }
    // The cell of a day of the month shown, in this widget's coordinates as
    // it is scrolled now.
    QRectF dayRect(int dayOfMonth) const;
    // 0 "Jump to this month", 1 "Previous month", 2 "Next month", in this
    // widget's coordinates.
    QRectF navRect(int index) const;
    PaintedArea* area() const { return m_area; }
    DayCell cellFor(const DateTime& day) const;
    bool busy() const override { return m_job.busy(); }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    void paintHeader(QPainter& p, double width) const;
    void paintGrid(QPainter& p, const QRectF& visible, double width) const;
    // Header and grid points: in header coordinates (the top block) and
    // grid coordinates.
    void tapHeader(QPointF at, double width);
    void tapGrid(QPointF at);
    QString headerTooltip(QPointF at, double width) const;
    static QRectF navRectIn(int index, double width);
    using Densities = QHash<qint64, models::DayDensity>;
    void showDensities(Densities& densities);

    PaintedArea* m_area;
    models::MonthGrid m_grid;
    struct MonthInput {
        state::TaskRows tasks;
        DateTime month;
    };
    MonthInput m_counted;
    Densities m_densities;
    DateTime m_today;
    double m_rowHeight = 56;
    double m_gridWidth = 0;
    bool m_whole = false;
    ViewJob<MonthInput, Densities> m_job;
};

} // namespace tavrin::widgets::views
