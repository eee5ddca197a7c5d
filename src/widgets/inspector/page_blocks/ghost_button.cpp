/*
 * Paints a rounded button with an icon and a label, as a compact or a roomier size. Hovering and
 * new colours lead through restyle(), which sets new targets for fill, border and ink; painting
 * reads their current values. A left press starts a separate splash animation at the pointer,
 * whose progress paintEvent() turns into a growing, fading circle. sizeHint() and paintEvent()
 * rely on the same paddings and gap, so they have to change together.
 */
#include "widgets/inspector/page_blocks/ghost_button.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::page_blocks {

using theme::color;
using theme::withOpacity;

GhostButton::GhostButton(Glyph icon, QString label, bool compact, std::function<void()> onTap, QWidget* parent)
    : HoverTap(parent), m_icon(icon), m_label(std::move(label)), m_compact(compact), m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(m_label);
    m_splash.setDuration(kSplashMs);
    m_splash.setStartValue(0.0);
    m_splash.setEndValue(1.0);
    connect(&m_splash, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_splash, &QVariantAnimation::finished, this, [this] { update(); });
    restyle();
}

void GhostButton::mousePressEvent(QMouseEvent* e)
{
    HoverTap::mousePressEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    m_splashAt = e->position();
    // Starting a running animation has no effect, so it is stopped first; a quick second press
    // then spreads from its own point from the beginning.
    m_splash.stop();
    m_splash.start();
}

void GhostButton::setColors(const theme::TavrixColors& colors)
{
    // Owners pass colours at each of their restyles, so equal ones end here without a repaint.
    if (colors == m_colors)
        return;
    m_colors = colors;
    restyle();
}

void GhostButton::setLabel(const QString& label)
{
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

QSize GhostButton::sizeHint() const
{
    const QFontMetricsF fm(blockFont(this, labelSize(), 600));
    const double padX = m_compact ? 7 : 11, padY = m_compact ? 4 : 9;
    // The 5 is the gap between icon and label. The 1 is spare room, so that a label at its hinted
    // width isn't elided through rounding.
    const double w = padX * 2 + iconSize() + 5 + fm.horizontalAdvance(m_label) + 1;
    const double h = padY * 2 + std::max(iconSize(), fm.height());
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void GhostButton::restyle()
{
    m_fill.setTarget(hovered() ? withOpacity(m_colors.accent, 0.12) : QColor(Qt::transparent));
    m_border.setTarget(hovered() ? withOpacity(m_colors.accent, 0.5) : color(m_colors.borderSoft));
    m_ink.setTarget(hovered() ? color(m_colors.accent) : color(m_colors.textFaint));
    update();
}

void GhostButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_border.toColor(), 1));
    p.setBrush(m_fill.toColor());
    p.drawRoundedRect(box, 8, 8);
    if (const double t = splash(); t > 0) {
        // A circle spreading from the press to the farthest corner, fading
        // over its last part, inside the button's rounded box.
        const QPointF c = m_splashAt;
        // In a button of 100 x 30 pressed at (20, 10), the farthest corner is the lower right, 80
        // across and 20 down, so the reach is about 82.5 and the circle covers the whole button.
        const double reach = std::max({std::hypot(c.x(), c.y()), std::hypot(width() - c.x(), c.y()),
                                       std::hypot(c.x(), height() - c.y()),
                                       std::hypot(width() - c.x(), height() - c.y())});
        // At 0.3 the circle has half its reach at full strength; at 0.8 it is fully spread and
        // half faded, an opacity of 0.08.
        const double spread = std::min(1.0, t / 0.6);
        const double fade = t < 0.6 ? 1.0 : 1.0 - (t - 0.6) / 0.4;
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        // Saved and restored so that the clip doesn't stay on for the icon and label.
        p.save();
        p.setClipPath(clip);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_colors.accent, 0.16 * fade));
        p.drawEllipse(c, reach * spread, reach * spread);
        p.restore();
    }
    const double padX = m_compact ? 7 : 11;
    const QColor ink = m_ink.toColor();
    const QRectF iconBox(padX, (height() - iconSize()) / 2, iconSize(), iconSize());
    paintGlyph(p, iconBox, m_icon, ink);
    const QFont font = blockFont(this, labelSize(), 600);
    p.setFont(font);
    p.setPen(ink);
    // In a button narrower than its hint the label's room shrinks, down to 0, and the text is
    // elided.
    const QRectF textBox(iconBox.right() + 5, 0, std::max(0.0, width() - iconBox.right() - 5 - padX), height());
    const QString shown = QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, textBox.width());
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace tavrin::widgets::page_blocks
