/*
 * Builds a toolbar stepper from a less button, a number and a more button. addStepperTool() works
 * out both neighbouring values in advance and binds them to the buttons, while StepperNumber
 * paints the value and runs its own callback after a long press.
 */
#include "widgets/toolbar/stepper_tool.h"

#include "widgets/toolbar/block_faces.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tavrin::widgets {

// Computed in 64 bits so that a step near int's limits cannot overflow before the clamp. With
// value 95, step 10 and maximum 100, going up gives 105 and then 100.
int StepperTool::stepped(int direction) const
{
    const qint64 next = qint64(value) + qint64(direction) * step;
    return int(std::clamp<qint64>(next, minimum, maximum));
}

// The bounds stand in for what an int cannot hold: NaN gives the minimum, infinities the bound on
// their side. Halves round away from zero, so 2.5 gives 3.
int stepperValue(double stored, int minimum, int maximum)
{
    if (std::isnan(stored))
        return minimum;
    const double rounded = std::round(stored);
    if (rounded > double(INT_MAX))
        return maximum;
    if (rounded < double(INT_MIN))
        return minimum;
    return int(rounded);
}

void paintStepperNumber(QPainter& painter, const QRectF& box, int value, const theme::TavrixColors& colors)
{
    painter.save();
    painter.setFont(statusFont());
    painter.setPen(QColor::fromRgba(colors.text));
    painter.drawText(box, Qt::AlignCenter, QString::number(value));
    painter.restore();
}

void addStepperTool(ToolbarBuild& build, const QString& key, StepperTool stepper)
{
    auto tapTo = [&stepper](int direction) -> std::function<void()> {
        const bool can = direction < 0 ? stepper.canDecrease() : stepper.canIncrease();
        if (!can || !stepper.onChanged)
            return {};
        // Captures copies, since stepper ends with this call. The target is fixed too: at 5 with
        // step 1, the button hands on 6 until the toolbar is built again.
        return [change = stepper.onChanged, next = stepper.stepped(direction)] { change(next); };
    };
    build.icon(key + QStringLiteral(":less"), {iconGlyph(Glyph::remove), stepper.decreaseLabel, tapTo(-1)});
    const int height = build.look().metrics->toolButtonSize;
    auto* number = build.widget<StepperNumber>(key + QStringLiteral(":value"),
                                               [&build] { return new StepperNumber(&build.row()); });
    number->present(stepper.value, stepper.label, stepper.onHold, build.look().colors);
    build.add(std::make_shared<WidgetControl>(key + QStringLiteral(":value"), number,
                                              QSize(kStepperNumberWidth, height)));
    build.icon(key + QStringLiteral(":more"), {iconGlyph(Glyph::add), stepper.increaseLabel, tapTo(1)});
}

StepperNumber::StepperNumber(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_hold.setSingleShot(true);
    m_hold.setInterval(kHoldMs);
    QObject::connect(&m_hold, &QTimer::timeout, this, [this] {
        // The local copy survives a present() that replaces m_onHold during the call.
        if (auto hold = m_onHold)
            hold();
    });
}

void StepperNumber::present(int value, const QString& label, std::function<void()> onHold,
                            const theme::TavrixColors& colors)
{
    m_onHold = std::move(onHold);
    setToolTip(plainToolTip(label));
    // Only the value and text colour are painted, so other changes need no repaint.
    if (value != m_value || colors.text != m_colors.text) {
        m_value = value;
        m_colors = colors;
        update();
    }
}

void StepperNumber::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_opacity)
        p.setOpacity(std::clamp(*m_opacity, 0.0, 1.0));
    paintStepperNumber(p, QRectF(rect()), m_value, m_colors);
}

void StepperNumber::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_onHold)
        m_hold.start();
}

void StepperNumber::mouseReleaseEvent(QMouseEvent*)
{
    // A release before the interval ends cancels the hold.
    m_hold.stop();
}

} // namespace tavrin::widgets
