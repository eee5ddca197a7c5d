#pragma once

// The focus timer's dashboard card: the elapsed time with a play or pause
// button (and a stop button unless idle) over a line telling the state or
// the pomodoro phase's time left. It only shows the timer and calls it.

#include "state/workspace/focus_timer.h"
#include "widgets/hero/hero_painted_tile.h"
#include "widgets/hero/stat_pill.h"

namespace tavrin::widgets {

class TimerPill : public HeroPaintedTile {
    Q_OBJECT

public:
    static constexpr double kButton = 18;

    explicit TimerPill(QWidget* parent = nullptr);

    // "07:05" below an hour, "1:02:09" from then.
    static QString fmt(Duration duration);
    static QString subtitle(const state::TavrixTimerState& timer, const DateTime& now, bool idle, bool running);

    // As last read: the clock text, the line under it, and the buttons
    // ("primary" and, unless idle, "stop").
    const QString& clock() const { return m_clock; }
    const QString& line() const { return m_line; }
    state::TimerStatus status() const { return m_timer.status; }

    QSize sizeHint() const override { return StatPillShell::kStandard; }

protected:
    void pull() override;
    void layOut() override;
    void paintContent(QPainter& p) override;

private:
    double columnTop() const;

    state::TavrixTimerState m_timer;
    QString m_clock;
    QString m_line;
};

} // namespace tavrin::widgets
