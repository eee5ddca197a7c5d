/*
 * A labelled on/off switch, painted by hand. A left release inside the control or the Space key
 * goes through toggle, which stores the new value and then reports it. setValue changes the state
 * without a report, so an owner can set it without hearing its own change back. The size hint, the
 * switch's place and the label all use the same rounded-up label width, which keeps them in step.
 */
#include "widgets/share/watermark_control.h"

#include "theme/app_colors.h"
#include "theme/app_theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tavrin::widgets {

namespace {

QString label() { return QStringLiteral("Tavrin mark"); }

QFont labelFont() { return theme::AppTheme::bodyFont(WatermarkControl::kLabelPx); }

} // namespace

WatermarkControl::WatermarkControl(bool value, std::function<void(bool)> onChange, QWidget* parent)
    : ConsumerWidget(parent), m_value(value), m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("WatermarkControl"));
    setAccessibleName(label());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

double WatermarkControl::labelWidth() const { return std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(label())); }

QSize WatermarkControl::sizeHint() const
{
    // The 8 px of extra height leave about 4 px above and below the switch, where the focus ring
    // is drawn 2 px outside the track.
    return {int(std::ceil(labelWidth() + kGap + kSwitchWidth)) + 2, int(kSwitchHeight) + 8};
}

QRectF WatermarkControl::switchRect() const
{
    return {labelWidth() + kGap, (height() - kSwitchHeight) / 2, kSwitchWidth, kSwitchHeight};
}

void WatermarkControl::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void WatermarkControl::toggle()
{
    const bool next = !m_value;
    // The value is stored before the callback runs, so the callback finds the control already in
    // its new state.
    setValue(next);
    if (m_onChange) {
        const auto onChange = m_onChange; // the owner may rebuild this control
        onChange(next);
    }
}

void WatermarkControl::paintEvent(QPaintEvent*)
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(labelFont());
    p.setPen(theme::color(colors.textMuted));
    p.drawText(QRectF(0, 0, labelWidth() + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               label());
    const QRectF track = switchRect();
    const double r = track.height() / 2;
    // The outline is drawn in the off state alone; when on, the accent fill marks the track.
    p.setPen(m_value ? Qt::NoPen : QPen(theme::color(colors.border), 1));
    p.setBrush(m_value ? theme::color(colors.accent) : theme::color(colors.surfaceRaised));
    // Half a pixel in on each side keeps the 1 px outline inside the track.
    p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    // Leaves a 3 px margin around the knob: a track 20 px high gives r = 10 and a knob radius of
    // 7.
    const double knob = r - 3;
    const QPointF centre(m_value ? track.right() - r : track.left() + r, track.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(m_value ? theme::color(colors.background) : theme::color(colors.textMuted));
    p.drawEllipse(centre, knob, knob);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme::withOpacity(colors.accent, 0.5), 1));
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), r + 2, r + 2);
    }
}

void WatermarkControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release, so dragging off the control before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle();
}

void WatermarkControl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        toggle();
        // Space ends here; other keys go on to the base class.
        return;
    }
    ConsumerWidget::keyPressEvent(event);
}

} // namespace tavrin::widgets
