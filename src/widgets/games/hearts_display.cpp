/*
 * Paints a row of heart icons, either as a widget or directly onto another painter. Both routes go
 * through the static paintRow, which asks heartFills for the state of each icon and steps right by
 * icon size plus gap. The widget holds a copy of the hearts and repaints when setHearts brings a
 * different value.
 */
#include "widgets/games/hearts_display.h"

#include "widgets/games/game_texts.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrin::widgets::games {

namespace {

constexpr quint32 kHeart = 0xFFFF5C7A;
constexpr double kGap = 2;

// Runs from the bottom point up the left side to the dip at 20% of the height, then down the
// right. The x factors mirror about 0.5 (0.26 and 0.74, 0.1 and 0.9), so change both sides
// together.
QPainterPath heartPath(const QRectF& box)
{
    // Two lobes and a point, inset so the outline's stroke stays inside.
    const QRectF r = box.adjusted(box.width() * 0.08, box.height() * 0.12, -box.width() * 0.08, -box.height() * 0.08);
    const double w = r.width(), h = r.height();
    QPainterPath path;
    path.moveTo(r.left() + w / 2, r.bottom());
    path.cubicTo(r.left() + w * 0.1, r.top() + h * 0.62, r.left() - w * 0.02, r.top() + h * 0.18, r.left() + w * 0.26,
                 r.top() + h * 0.04);
    path.cubicTo(r.left() + w * 0.4, r.top() - h * 0.02, r.left() + w * 0.48, r.top() + h * 0.1, r.left() + w / 2,
                 r.top() + h * 0.2);
    path.cubicTo(r.left() + w * 0.52, r.top() + h * 0.1, r.left() + w * 0.6, r.top() - h * 0.02, r.left() + w * 0.74,
                 r.top() + h * 0.04);
    path.cubicTo(r.left() + w * 1.02, r.top() + h * 0.18, r.left() + w * 0.9, r.top() + h * 0.62, r.left() + w / 2,
                 r.bottom());
    path.closeSubpath();
    return path;
}

} // namespace

HeartsDisplay::HeartsDisplay(models::games::GameHearts hearts, double iconSize, QWidget* parent)
    : QWidget(parent), m_hearts(hearts), m_iconSize(iconSize)
{
    // Clicks pass through to whatever lies beneath the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HeartsDisplay::setHearts(models::games::GameHearts hearts)
{
    if (hearts == m_hearts)
        return;
    m_hearts = hearts;
    update();
}

QSize HeartsDisplay::sizeHint() const
{
    // The halving matches heartFills, and the last gap is counted: max 6 at icon size 18 gives 3 ×
    // 20 = 60 by 18.
    return {int(std::ceil((m_hearts.max / 2) * (m_iconSize + kGap))), int(std::ceil(m_iconSize))};
}

void HeartsDisplay::paintRow(QPainter& p, QPointF origin, const models::games::GameHearts& hearts, double iconSize)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    double x = origin.x();
    for (HeartFill fill : heartFills(hearts)) {
        const QPainterPath path = heartPath(QRectF(x, origin.y(), iconSize, iconSize));
        if (fill == HeartFill::outline) {
            p.setBrush(Qt::NoBrush);
            // The stroke stays at 1.5 up to icon size 18, then grows with the icon: 3 at size 36.
            p.setPen(QPen(QColor(255, 255, 255, qRound(0.35 * 255)), std::max(1.5, iconSize / 12)));
            p.drawPath(path);
        } else {
            QColor c = QColor::fromRgba(kHeart);
            if (fill == HeartFill::half)
                c.setAlphaF(0.5);
            // fillPath ignores the painter's pen and brush, so what an outlined heart set earlier
            // has no effect here.
            p.fillPath(path, c);
        }
        x += iconSize + kGap;
    }
    p.restore();
}

void HeartsDisplay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintRow(p, QPointF(0, 0), m_hearts, m_iconSize);
}

} // namespace tavrin::widgets::games
