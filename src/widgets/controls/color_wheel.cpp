/*
 * Converts between ARGB and HSV, paints the disc and the value track, and turns pointer positions
 * back into colours. Each painter's pick is the inverse of its thumb placement, so the two must
 * change together. A press chooses the disc or the track for the whole drag, pickAt reports the
 * colour through the callback, and the thumbs move only once setColor brings a colour back.
 */
#include "widgets/controls/color_wheel.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::widgets {

Hsv Hsv::of(quint32 argb)
{
    const QColor c = QColor::fromRgba(argb);
    float h = 0, s = 0, v = 0, a = 0;
    c.getHsvF(&h, &s, &v, &a);
    // QColor reports a negative hue for greys, which have none; it becomes 0.
    return {h < 0 ? 0.0 : h * 360.0, s, v, a};
}

quint32 Hsv::toArgb() const
{
    // The double fmod brings any finite hue into 0 up to but not including 360: -30 becomes 330
    // and 360 becomes 0.
    const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 360.0;
    return QColor::fromHsvF(static_cast<float>(h), static_cast<float>(std::clamp(saturation, 0.0, 1.0)),
                            static_cast<float>(std::clamp(value, 0.0, 1.0)), static_cast<float>(alpha))
        .rgba();
}

void ColorDiscPainter::paint(QPainter& p, const QSizeF& size) const
{
    const QPointF c(size.width() / 2, size.height() / 2);
    const double r = std::min(size.width(), size.height()) / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Qt's sweep runs counter-clockwise on screen, the hues clockwise: the
    // stops go in reverse.
    QConicalGradient hues(c, 0);
    // Hue 90 lands on stop 0.75, three quarters of a turn counter-clockwise, which is straight
    // down on screen. The thumb's angle below gives the same place.
    for (int i = 0; i <= 12; ++i)
        hues.setColorAt(1.0 - i / 12.0, QColor::fromHsvF(static_cast<float>((i % 12) / 12.0), 1, 1));
    p.setBrush(hues);
    p.drawEllipse(c, r, r);
    // Opaque white at the centre fading to clear at the rim stands for saturation; the black layer
    // that follows darkens the disc by 1 - value.
    QRadialGradient white(c, r);
    white.setColorAt(0, QColor(255, 255, 255, 255));
    white.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(white);
    p.drawEllipse(c, r, r);
    if (color.value < 1) {
        p.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(1 - color.value)));
        p.drawEllipse(c, r, r);
    }
    // As y grows downwards, a positive sine points down and hues run clockwise. Saturation 0.5
    // puts the thumb halfway to the rim.
    const double h = color.hue * std::numbers::pi / 180.0;
    const QPointF thumb = c + QPointF(std::cos(h), std::sin(h)) * color.saturation * r;
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.35f));
    p.drawEllipse(thumb, 8, 8);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2.5));
    p.drawEllipse(thumb, 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(color.toArgb()));
    p.drawEllipse(thumb, 5.5, 5.5);
    p.restore();
}

// On a 168 px disc, the point (84, 126) is 42 px below the centre: saturation 42 / 84 = 0.5 and
// hue 90. Points beyond the rim clamp to saturation 1.
Hsv ColorDiscPainter::pick(const Hsv& current, const QPointF& position, const QSizeF& size)
{
    const QPointF d = position - QPointF(size.width() / 2, size.height() / 2);
    const double r = std::min(size.width(), size.height()) / 2;
    Hsv out = current;
    out.saturation = r > 0 ? std::clamp(std::hypot(d.x(), d.y()) / r, 0.0, 1.0) : 0.0;
    // atan2 gives -180 to 180 degrees; adding 360 before fmod makes the result non-negative, so
    // -90 becomes 270.
    out.hue = std::fmod(std::atan2(d.y(), d.x()) * 180.0 / std::numbers::pi + 360.0, 360.0);
    return out;
}

void ColorValuePainter::paint(QPainter& p, const QSizeF& size) const
{
    const double w = size.width();
    const double h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QLinearGradient bar(0, 0, w, 0);
    bar.setColorAt(0, Qt::black);
    bar.setColorAt(1, QColor::fromRgba(Hsv{color.hue, color.saturation, 1, 1}.toArgb()));
    p.setBrush(bar);
    p.drawRoundedRect(QRectF(0, h / 2 - 5, w, 10), 5, 5);
    // Keeps the white thumb within the track. Under 16 px the lower bound would exceed the upper,
    // which std::clamp doesn't allow, so the thumb is centred.
    const double x = w > 16 ? std::clamp(color.value * w, 8.0, w - 8) : w / 2;
    const QPointF thumb(x, h / 2);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.35f));
    p.drawEllipse(thumb, 9, 9);
    p.setBrush(Qt::white);
    p.drawEllipse(thumb, 8, 8);
    p.setBrush(QColor::fromRgba(color.toArgb()));
    p.drawEllipse(thumb, 5.5, 5.5);
    p.restore();
}

Hsv ColorValuePainter::pick(const Hsv& current, double x, double width)
{
    Hsv out = current;
    out.value = width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0;
    return out;
}

ColorWheel::ColorWheel(quint32 color, std::function<void(quint32)> onChanged, int size, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_size(size), m_hsv(Hsv::of(color))
{
    setObjectName(QStringLiteral("ColorWheel"));
}

void ColorWheel::setColor(quint32 color)
{
    const Hsv next = Hsv::of(color);
    if (next == m_hsv)
        return;
    m_hsv = next;
    update();
}

QSize ColorWheel::sizeHint() const
{
    return {m_size, m_size + kGap + kTrackHeight};
}

void ColorWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double left = (width() - m_size) / 2.0;
    p.save();
    p.translate(left, 0);
    ColorDiscPainter{m_hsv}.paint(p, QSizeF(m_size, m_size));
    p.restore();
    p.translate(0, m_size + kGap);
    ColorValuePainter{m_hsv}.paint(p, QSizeF(width(), kTrackHeight));
}

// Works from m_hsv without changing it. The disc is centred in the widget, so its left offset is
// taken off first; the track spans the full width.
void ColorWheel::pickAt(const QPointF& position)
{
    Hsv picked = m_hsv;
    if (m_drag == Drag::disc) {
        const double left = (width() - m_size) / 2.0;
        picked = ColorDiscPainter::pick(m_hsv, position - QPointF(left, 0), QSizeF(m_size, m_size));
    } else if (m_drag == Drag::track) {
        picked = ColorValuePainter::pick(m_hsv, position.x(), width());
    } else {
        return;
    }
    if (m_onChanged)
        m_onChanged(picked.toArgb());
}

void ColorWheel::mousePressEvent(QMouseEvent* event)
{
    // The border lies in the middle of the gap: at size 168, y below 174 means the disc. The
    // choice holds until the next press, so a disc drag that strays over the track still picks hue
    // and saturation.
    m_drag = event->position().y() < m_size + kGap / 2.0 ? Drag::disc : Drag::track;
    pickAt(event->position());
}

void ColorWheel::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        pickAt(event->position());
}

} // namespace tavrin::widgets
