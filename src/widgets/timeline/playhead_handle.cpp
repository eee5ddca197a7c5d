/*
 * Places the playhead's handle in the ruler and turns mouse input on it into provider state. A
 * left press on the target sets playheadHeldProvider and the release clears it; a release still on
 * the target flips playheadOpenProvider, unless the press had become a long one. Moves without a
 * press only switch the canvas's cursor. The hit tests go through target(), worked out afresh from
 * the canvas's current frame, since the handle moves with now and the view.
 */
#include "widgets/timeline/playhead_handle.h"

#include "platform/reactive/provider_scope.h"
#include "state/workspace/timeline_viewport.h"
#include "widgets/timeline/chrome_support.h"
#include "widgets/timeline/timeline_painters.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>

namespace tavrin::widgets {

// For a head 12 wide, a ruler 24 tall and a hitTarget of 32, the head runs from y = 4.5 to 19.5,
// the target is 32 by 21 from y = 1.5, and the line goes from 19.5 to 24.
PlayheadHandleGeometry playheadHandleGeometry(double x, double rulerHeight, const theme::UiMetrics& metrics)
{
    const double w = metrics.playheadHeadWidth, h = w * 1.25;
    const double top = (rulerHeight - h) / 2;
    const double targetW = std::max(w + 6, double(metrics.hitTarget)), targetH = h + 6;
    PlayheadHandleGeometry g;
    g.head = QRectF(x - w / 2, top, w, h);
    g.target = QRectF(x - targetW / 2, top - 3, targetW, targetH);
    if (top + h < rulerHeight)
        g.line = std::make_pair(top + h, rulerHeight);
    return g;
}

PlayheadHandleInput::PlayheadHandleInput(TimelineCanvas* canvas) : QObject(canvas), m_canvas(canvas)
{
    // A long press is the handle's and does nothing: no toggle, no ping.
    m_hold = new PressAndHold([](QPointF) {}, this);
    canvas->addInputHandler(this);
    // Presses, moves and releases come through the handler; the filter is there for the tool tip
    // event.
    canvas->installEventFilter(this);
}

std::optional<QRectF> PlayheadHandleInput::target() const
{
    if (!m_canvas)
        return std::nullopt;
    const CanvasFrame& f = m_canvas->frame();
    const double x = f.viewport.xFor(f.now);
    // 2 px of slack keep the handle usable when now lies just past either edge of the view.
    if (x < -2 || x > f.viewWidth + 2)
        return std::nullopt;
    const QRectF t = playheadHandleGeometry(x, f.rulerHeight(), f.metrics).target;
    return t.translated(f.gutterWidth, 0);
}

void PlayheadHandleInput::setHeld(bool held)
{
    if (m_canvas)
        ProviderScope::of(m_canvas.data()).container().read(state::playheadHeldProvider.notifier()).set(held);
}

bool PlayheadHandleInput::pointerPress(QMouseEvent* event)
{
    const std::optional<QRectF> t = target();
    if (event->button() != Qt::LeftButton || !t || !t->contains(event->position()))
        return false;
    m_pressed = true;
    m_hold->press(event->position());
    setHeld(true);
    return true;
}

bool PlayheadHandleInput::pointerMove(QMouseEvent* event)
{
    // The cursor follows the pointer only between presses; during one, moves go to the hold alone.
    if (!m_pressed) {
        hover(event->position());
        return false;
    }
    m_hold->move(event->position());
    return true;
}

bool PlayheadHandleInput::pointerRelease(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return false;
    m_pressed = false;
    // Read before the cancel, so that ending the hold can't affect the answer.
    const bool held = m_hold->fired();
    m_hold->cancel();
    setHeld(false);
    // Looked up again, because now or the view may have moved since the press. Held is cleared
    // above in either case, even when the release falls outside or the handle has left the view.
    const std::optional<QRectF> t = target();
    if (!held && t && t->contains(event->position())) {
        auto& open = ProviderScope::of(m_canvas.data()).container().read(state::playheadOpenProvider.notifier());
        open.set(!open.state());
    }
    return true;
}

void PlayheadHandleInput::hover(const QPointF& at)
{
    const std::optional<QRectF> t = target();
    const bool over = t && t->contains(at);
    // The cursor is set only on entering or leaving the target, so moves elsewhere on the canvas
    // don't override a cursor set by other code.
    if (over == m_hovering)
        return;
    m_hovering = over;
    if (over)
        m_canvas->setCursor(Qt::PointingHandCursor);
    else
        m_canvas->setCursor(m_canvas->frame().tool == state::TimelineTool::select ? Qt::ArrowCursor : Qt::CrossCursor);
}

bool PlayheadHandleInput::eventFilter(QObject* watched, QEvent* event)
{
    // The parent, as in TimelineGestures::eventFilter.
    if (watched == parent() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<QRectF> t = target();
        if (t && t->contains(help->pos())) {
            const bool open = ProviderScope::of(m_canvas.data()).container().read(state::playheadOpenProvider);
            QToolTip::showText(help->globalPos(), open ? QStringLiteral("Close the clock") : QStringLiteral("Show the clock"),
                               m_canvas);
            // True stops the event here, so the canvas doesn't handle the tool tip as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavrin::widgets
