/*
 * Draws a thin rail with a filled part and a knob, and turns mouse positions into fractions for a
 * callback. Seeking does not move the knob by itself: the owner gets the fraction and calls
 * setValue() to show a new position.
 */
#include "widgets/controls/scrub_track.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tavrin::widgets {

void ScrubTrackPainter::paint(QPainter& p, const QSizeF& size) const
{
    const double w = size.width();
    const double h = size.height();
    // setValue() stores its number unchecked, so the limit to 0..1 is applied here, at drawing
    // time.
    const double v = std::clamp(value, 0.0, 1.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(QRectF(0, 0, w, h));
    p.setPen(Qt::NoPen);
    const QRectF rail(0, h / 2 - 1.5, w, 3);
    p.setBrush(theme::withOpacity(highlight, 0.24));
    p.drawRoundedRect(rail, 2, 2);
    p.setBrush(theme::color(highlight));
    if (v > 0)
        p.drawRoundedRect(QRectF(0, rail.top(), v * w, 3), 2, 2);
    // The knob is 8 px wide and travels over w - 8, so it stays inside at both ends. With w = 140,
    // its left edge is at 0 for 0, at 66 for 0.5 and at 132 for 1. It is drawn at 0 too, where the
    // fill is skipped.
    p.drawEllipse(QRectF((w - 8) * v, h / 2 - 4, 8, 8));
    p.restore();
}

ScrubTrack::ScrubTrack(double value, std::function<void(double)> onSeek, QWidget* parent)
    : QWidget(parent), m_painter{value}, m_onSeek(std::move(onSeek))
{
    setFixedHeight(kHeight);
}

void ScrubTrack::setValue(double value)
{
    m_painter.value = value;
    update();
}

void ScrubTrack::setHighlight(quint32 highlight)
{
    m_painter.highlight = highlight;
    update();
}

// At width 140, x = 35 seeks to 0.25. A drag keeps reporting positions beyond the edges, so x =
// -20 gives 0 and x = 200 gives 1. The width check also keeps the division away from zero.
void ScrubTrack::seekAt(double x, double width) const
{
    if (!m_onSeek || width <= 0)
        return;
    m_onSeek(std::clamp(x / width, 0.0, 1.0));
}

void ScrubTrack::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_painter.paint(p, QSizeF(size()));
}

void ScrubTrack::mousePressEvent(QMouseEvent* event)
{
    seekAt(event->position().x(), width());
}

void ScrubTrack::mouseMoveEvent(QMouseEvent* event)
{
    // Moves count only while the left button is held.
    if (event->buttons() & Qt::LeftButton)
        seekAt(event->position().x(), width());
}

} // namespace tavrin::widgets
