#pragma once

// The "Habits" tile: each task tagged "habit", its repeats read as one
// habit, with its usual time, a grid of its last 70 days and a one-line
// status; the longest current streak first. It only reads.

#include "models/habits/habits.h"
#include "widgets/hero/hero_painted_tile.h"

#include <QColor>
#include <QList>
#include <QRectF>

namespace tavrin::widgets {

// Ten columns of seven days, read top to bottom, the oldest day at the top
// left and today at the bottom right; not aligned to weekdays.
struct HabitGridPainter {
    QList<models::HabitDay> marks;
    QColor done;
    QColor missed;   // drawn at 30 %
    QColor notAsked; // drawn at 35 %

    // (height - 12) / 7, within 2 .. 8 px.
    static double cellSide(double height);
    void paint(QPainter& p, const QRectF& rect) const;
};

class HabitsTile : public HeroPaintedTile {
    Q_OBJECT

public:
    static constexpr int kWidth = 280;
    static constexpr double kHeaderHeight = 16;
    // Tall enough for cells of 5 px: at 34 px they were 3 px, too small to
    // read a day by.
    static constexpr double kGridHeight = 47;
    static constexpr double kRowGap = 12;
    static constexpr double kUnboundedRowsHeight = 240;

    explicit HabitsTile(QWidget* parent = nullptr);

    const QList<models::Habit>& habits() const { return m_habits; }
    // Each row's title, time (or "") and status line, as shown.
    QStringList lines() const;
    double scrollOffset() const { return m_scroll; }
    double maxScroll() const;
    static double rowHeight();

    QSize sizeHint() const override;

protected:
    void pull() override;
    void paintContent(QPainter& p) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double rowsTop() const;
    double contentHeight() const;
    // The rows' part of the size hint: all of them up to the cap, else the
    // whole rows that fit in it.
    double shownRowsHeight() const;

    QList<models::Habit> m_habits;
    bool m_loaded = false;
    double m_scroll = 0;
    int m_wheel = 0; // wheel turn not yet a whole notch
};

} // namespace tavrin::widgets
