#pragma once

// The number stepper of the editor groups: minus, the value in a 34 px box,
// plus. The value is what the caller read from its record; a long press on
// the number runs the hold action when there is one.

#include "widgets/toolbar/timeline_toolbar.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tavrin::widgets {

struct StepperTool {
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    QString label;
    QString decreaseLabel;
    QString increaseLabel;
    std::function<void(int)> onChanged;
    std::function<void()> onHold; // none: a long press does nothing

    bool canDecrease() const { return value > minimum; }
    bool canIncrease() const { return value < maximum; }
    // value ± step clamped to minimum..maximum.
    int stepped(int direction) const;
};

// A stored real as a stepper shows it: rounded half away from zero; a value
// that is not finite or lies beyond the int range reads as the nearest of
// minimum and maximum (NaN as minimum).
int stepperValue(double stored, int minimum, int maximum);

inline constexpr int kStepperNumberWidth = 34;
void paintStepperNumber(QPainter& painter, const QRectF& box, int value, const theme::TavrixColors& colors);

// Keys: key + ":less", ":value", ":more".
void addStepperTool(ToolbarBuild& build, const QString& key, StepperTool stepper);

// The number's box: painted here so it can time a long press.
class StepperNumber : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHoldMs = 500;
    explicit StepperNumber(QWidget* parent = nullptr);
    void present(int value, const QString& label, std::function<void()> onHold, const theme::TavrixColors& colors);
    int value() const { return m_value; }
    // Painted at this opacity (the canvas row's idle fade).
    void fadeWith(std::shared_ptr<double> opacity) { m_opacity = std::move(opacity); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_value = 0;
    std::function<void()> m_onHold;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    QTimer m_hold;
    std::shared_ptr<double> m_opacity;
};

} // namespace tavrin::widgets
