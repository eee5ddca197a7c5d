/*
 * Holds the small shared parts of the blocks' look: animated values that repaint their owner,
 * hover and tap handling, and fonts that follow a text scale. The scale is stored as a property on
 * a widget and found by walking up its parents, so setting it on one widget reaches those below.
 */
#include "widgets/inspector/page_blocks/block_look.h"

#include "theme/app_theme.h"

#include <QMouseEvent>
#include <QVariant>

#include <cmath>

namespace tavrin::widgets::page_blocks {

Tween::Tween(QWidget* owner, int milliseconds) : m_anim(owner)
{
    m_anim.setDuration(milliseconds);
    QObject::connect(&m_anim, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
}

void Tween::setTarget(const QVariant& target)
{
    if (target == m_target)
        return;
    // Read before the target changes, so a new target starts from the value shown now.
    const QVariant from = value();
    m_target = target;
    if (!from.isValid()) {
        // The first look is taken as it is.
        return;
    }
    m_anim.stop();
    m_anim.setStartValue(from);
    m_anim.setEndValue(target);
    m_started = true;
    m_anim.start();
}

void HoverTap::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    restyle();
}

void HoverTap::leaveEvent(QEvent*)
{
    m_hovered = false;
    restyle();
}

void HoverTap::mousePressEvent(QMouseEvent* e)
{
    m_pressed = e->button() == Qt::LeftButton;
}

void HoverTap::mouseReleaseEvent(QMouseEvent* e)
{
    // A tap needs the left button pressed and released inside the widget.
    const bool tap = m_pressed && e->button() == Qt::LeftButton && tappable() && rect().contains(e->position().toPoint());
    m_pressed = false;
    if (tap)
        tapped();
}

QFont blockFont(double px, int weight, double letterSpacing)
{
    QFont f = theme::AppTheme::bodyFont(px);
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

QFont blockFont(const QWidget* widget, double px, int weight, double letterSpacing)
{
    return blockFont(px * textScaleOf(widget), weight, letterSpacing);
}

namespace {
constexpr const char* kTextScale = "tavrinTextScale";
}

double textScaleOf(const QWidget* widget)
{
    // The nearest widget with a scale wins; scales do not multiply.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant scale = w->property(kTextScale);
        if (scale.isValid())
            return scale.toDouble();
    }
    return 1.0;
}

void setTextScale(QWidget* widget, double scale)
{
    // Zero, negative, infinite and NaN scales fall back to 1.
    widget->setProperty(kTextScale, scale > 0 && std::isfinite(scale) ? scale : 1.0);
}

} // namespace tavrin::widgets::page_blocks
