/*
 * Runs the cycle shared by the painted tile contents. A rebuild reads the colours, calls pull()
 * and then relayout(), which collects the tap targets afresh and drops the kept drawing, so that
 * the next paint event calls paintContent(). A resize enters the same path at relayout(), without
 * reading figures again. Pointer events go through the target list, while the hovered key, a
 * single-shot timer and the text on show together decide when a tooltip appears and goes.
 */
#include "widgets/hero/hero_painted_tile.h"

#include "theme/app_colors.h"
#include "widgets/hero/hero_grid.h"
#include "widgets/toolbar/toolbar_parts.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

namespace tavrin::widgets {

HeroPaintedTile::HeroPaintedTile(QWidget* parent) : ConsumerWidget(parent)
{
    // Without tracking, moves would arrive only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    m_tipTimer = new QTimer(this);
    m_tipTimer->setSingleShot(true);
    m_tipTimer->setInterval(kTipDelayMs);
    connect(m_tipTimer, &QTimer::timeout, this, [this] { showTip(m_hover); });
}

// The result points into the target list, which relayout() clears, so it must not be kept across
// one.
const HeroPaintedTile::Hit* HeroPaintedTile::hit(const QString& key) const { return m_hits.find(key); }

bool HeroPaintedTile::tap(const QString& key)
{
    const Hit* h = hit(key);
    if (h && !h->onTap) {
        // A tap shows what a target without an action says.
        showTip(key);
        return false;
    }
    // The tip goes before the action runs, as the action may itself rebuild the tile.
    hideTip();
    return m_hits.tap(key);
}

QString HeroPaintedTile::tooltipOf(const QString& key) const
{
    const Hit* h = hit(key);
    return h ? h->tooltip : QString();
}

void HeroPaintedTile::addHit(const QString& key, const QRectF& rect, QString tooltip, std::function<void()> onTap)
{
    m_hits.add({key, rect, std::move(tooltip), std::move(onTap)});
}

void HeroPaintedTile::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    pull();
    ++m_pulls;
    relayout();
}

void HeroPaintedTile::setTipDelay(int ms) { m_tipTimer->setInterval(ms); }

void HeroPaintedTile::relayout()
{
    // Cleared first, or layOut() would add its targets to the old ones.
    m_hits.clear();
    layOut();
    redraw();
}

void HeroPaintedTile::redraw()
{
    m_drawn.forget();
    update();
}

void HeroPaintedTile::refitTile()
{
    updateGeometry();
    // Climbs to the nearest placed tile, however many widgets lie between. Outside one, just the
    // geometry update above takes effect.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* placed = qobject_cast<HeroPlacedTile*>(w)) {
            placed->refit();
            return;
        }
    }
}

void HeroPaintedTile::paintEvent(QPaintEvent* event)
{
    // Whole: contents set clips of their own.
    m_drawn.paintWhole(*this, event->region(), [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintContent(p);
    });
}

void HeroPaintedTile::resizeEvent(QResizeEvent*) { relayout(); }

void HeroPaintedTile::mousePressEvent(QMouseEvent* event)
{
    if (!m_hits.press(event)) {
        hideTip();
        return;
    }
    const Hit* h = m_hits.at(event->position());
    if (!h->onTap) {
        // A tap shows the target's tooltip, and a tap on it again puts it away.
        if (!m_shownTip.isEmpty() && m_shownTip == h->tooltip)
            hideTip();
        else
            showTip(h->key);
    }
}

void HeroPaintedTile::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of a press the placed tile took is the placed tile's.
    if (m_hits.release(event))
        hideTip();
}

void HeroPaintedTile::mouseMoveEvent(QMouseEvent* event)
{
    m_hoverPos = event->position();
    const Hit* h = m_hits.at(event->position());
    const QString over = h ? h->key : QString();
    // Acts only when the target changes; moving about within one neither restarts the tip's delay
    // nor repaints.
    if (over != m_hover) {
        m_hover = over;
        hideTip();
        if (h && !h->tooltip.isEmpty())
            m_tipTimer->start();
        redraw();
    }
    setCursor(h && h->onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Ignored, the move goes on to the parent widget, which can follow the pointer too.
    event->ignore();
}

void HeroPaintedTile::leaveEvent(QEvent*)
{
    m_hoverPos.reset();
    hideTip();
    if (!m_hover.isEmpty()) {
        m_hover.clear();
        redraw();
    }
}

void HeroPaintedTile::showTip(const QString& key)
{
    const Hit* h = hit(key);
    if (!h || h->tooltip.isEmpty())
        return;
    m_shownTip = h->tooltip;
    // A tip asked for by key may come with the pointer elsewhere or not over the tile at all; it
    // then appears at the target's centre.
    const QPointF at = m_hoverPos && h->rect.contains(*m_hoverPos) ? *m_hoverPos : h->rect.center();
    if (isVisible())
        QToolTip::showText(mapToGlobal(at.toPoint()), plainToolTip(h->tooltip), this, h->rect.toAlignedRect());
}

void HeroPaintedTile::hideTip()
{
    // Stopping the timer also calls off a tip that is still waiting. Qt's tooltip is shared by the
    // whole application, so it is hidden only if this tile has put one up.
    m_tipTimer->stop();
    if (!m_shownTip.isEmpty()) {
        m_shownTip.clear();
        QToolTip::hideText();
    }
}

bool HeroPaintedTile::event(QEvent* event)
{
    // Tooltips come after their own delay, not the platform's.
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        // These changes alter how the content looks without any pull(), so the kept drawing no
        // longer fits.
        m_drawn.forget();
        break;
    default: break;
    }
    return ConsumerWidget::event(event);
}

} // namespace tavrin::widgets
