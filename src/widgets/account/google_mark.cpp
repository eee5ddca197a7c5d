/*
 * Paints a four-colour ring mark with a bar, either through any painter handed to the static paint
 * function or as a fixed-size widget that calls it. Drawing happens in a 40-unit square scaled by
 * width alone, and the painter's state is restored afterwards.
 */
#include "widgets/account/google_mark.h"

#include <QPainter>

#include <cmath>

namespace tavrin::widgets::account {

void GooglePainter::paint(QPainter& p, const QRectF& rect)
{
    struct Arc {
        quint32 colour;
        double start, sweep; // degrees, clockwise from +x
    };
    // The arcs meet end to end, so flat caps leave no overlap: 48 + 104 = 152, 152 + 56 = 208,
    // which is -152. The gap runs from -44 to 0.
    static constexpr Arc kArcs[] = {
        {0xFFEA4335, -152, 108},
        {0xFFFBBC05, 152, 56},
        {0xFF34A853, 48, 104},
        {0xFF4285F4, 0, 48},
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    const double k = rect.width() / 40.0;
    p.scale(k, k);
    p.setBrush(Qt::NoBrush);
    for (const Arc& arc : kArcs) {
        p.setPen(QPen(QColor::fromRgba(arc.colour), 8, Qt::SolidLine, Qt::FlatCap));
        // Qt counts counter-clockwise in sixteenths.
        p.drawArc(QRectF(4, 4, 32, 32), int(std::lround(-arc.start * 16)), int(std::lround(-arc.sweep * 16)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF4285F4));
    p.drawRect(QRectF(QPointF(20, 16), QPointF(39.8, 24)));
    p.restore();
}

GoogleMark::GoogleMark(double size, QWidget* parent) : QWidget(parent), m_size(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize GoogleMark::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void GoogleMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    GooglePainter::paint(p, QRectF(0, 0, m_size, m_size));
}

} // namespace tavrin::widgets::account
