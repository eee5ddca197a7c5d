/*
 * Draws a pin in the ruler for each marker in or near the view, and turns pointer input there into
 * selecting, moving and adding markers. Pin positions come from the canvas's last markers and
 * viewport; the layer itself keeps a scale animation per marker id, the drag in progress and a
 * cache of sprites. A press on a pin opens a drag, moves hand new times to PingMoveWriter, and the
 * release settles the pin or toggles its selection. Painting rebuilds the table of animations,
 * which a timer then drives until none is running.
 */
#include "widgets/timeline/timeline_pings.h"

#include "models/time/formatting.h"
#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_chrome_state.h"
#include "state/workspace/workspace_state.h"
#include "widgets/timeline/chrome_support.h"

#include <QEasingCurve>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>
#include <tuple>
#include <utility>

namespace tavrin::widgets {

namespace {

constexpr int kPopMs = 220;
constexpr int kDragGrowMs = 120;
constexpr double kDragScale = 1.25;

} // namespace

QList<PlacedPin> placePins(const QList<data::Marker>& markers, const state::TimelineViewport& viewport,
                           double rulerHeight)
{
    QList<PlacedPin> pins;
    for (const data::Marker& m : markers) {
        const double x = viewport.xFor(m.time);
        // A pin is 12 px wide around x, 15 at drag scale, so a reach of 12 drops it only once no
        // part of it is in view.
        if (x < -kPinReach || x > viewport.viewportWidth + kPinReach)
            continue;
        // Centred on the marker's x: x 100 under a 30 px ruler gives a box from (94, 16) to (106,
        // 30).
        pins.append({m, x, QRectF(x - 6, rulerHeight - 14, kPinWidth, kPinIcon)});
    }
    return pins;
}

QString pingToolTip(const data::Marker& marker)
{
    const QString time = models::formatClock(marker.time);
    return marker.label.isEmpty() ? time : marker.label + QStringLiteral(" \u00B7 ") + time;
}

namespace {

// The pin in a box of kPinWidth × kPinIcon at the origin: a round head
// over a point, with a hole (odd-even fill, cheaper than a subtraction).
const QPainterPath& pinPath()
{
    static const QPainterPath path = [] {
        const QRectF box(0, 0, kPinWidth, kPinIcon);
        const QPointF tip(box.center().x(), box.bottom() - 1);
        const double r = box.width() * 0.42;
        const QPointF head(box.center().x(), box.top() + 1 + r);
        QPainterPath p;
        p.setFillRule(Qt::OddEvenFill);
        p.moveTo(tip);
        p.cubicTo(head + QPointF(-r * 0.55, r * 1.2), head + QPointF(-r, r * 0.6), head + QPointF(-r, 0));
        // Clockwise from the left of the head over its top to the right, joining the ends of the
        // two curves. In the 12 × 14 box r is 5.04, the head's centre (6, 6.04) and the tip (6,
        // 13).
        p.arcTo(QRectF(head.x() - r, head.y() - r, 2 * r, 2 * r), 180, -180);
        p.cubicTo(head + QPointF(r, r * 0.6), head + QPointF(r * 0.55, r * 1.2), tip);
        p.closeSubpath();
        p.addEllipse(head, r * 0.38, r * 0.38);
        return p;
    }();
    return path;
}

} // namespace

void paintPingPin(QPainter& p, const QRectF& box, quint32 color, double opacity, double scale)
{
    if (scale <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF tip(box.center().x(), box.bottom() - 1);
    // Read from the last call up: the path's tip (6, 13) goes to the origin, is scaled there, then
    // lands on the box's tip. The point thus stays on its time while the pin grows or shrinks.
    p.translate(tip);
    p.scale(scale * box.width() / kPinWidth, scale * box.height() / kPinIcon);
    p.translate(-QPointF(kPinWidth / 2, kPinIcon - 1));
    p.fillPath(pinPath(), theme::withOpacity(color, opacity));
    p.restore();
}

// ---- the writer ----

void PingMoveWriter::move(std::shared_ptr<state::TaskRepository> repo, QString id, DateTime time)
{
    m_state->repo = std::move(repo);
    if (m_state->inFlight) {
        // drain() picks this up when the current write returns. Overwriting drops a time that was
        // never sent: with 10:00 being written, 10:05 then 10:10 leaves just 10:10 to write.
        m_state->waiting = std::make_pair(std::move(id), time);
        return;
    }
    // A write that failed can leave its waiting move behind; it is older than this one, so it must
    // not be written after it.
    m_state->waiting.reset();
    m_state->inFlight = true;
    fireAndLog(QStringLiteral("moving a ping"), drain(m_state, std::move(id), time));
}

// Static, with its own share of the state, so a write in flight can finish after the writer is
// destroyed.
Task<void> PingMoveWriter::drain(std::shared_ptr<Shared> state, QString id, DateTime time)
{
    struct Done { // the next move starts a write of its own, even after a failure
        Shared& s;
        ~Done() { s.inFlight = false; }
    } done{*state};
    while (true) {
        ++state->writes;
        co_await state->repo->moveMarker(id, time);
        if (!state->waiting)
            break;
        // Taking the value empties the slot, so a move made during the next write is noticed and
        // the loop ends once none came.
        std::tie(id, time) = *std::exchange(state->waiting, std::nullopt);
    }
}

// ---- motion ----

double ScaleMotion::at(qint64 ms) const
{
    // Returns `to` itself, not an eased value near it, which lets paint() test for scale 1
    // exactly. It also gives 0 for a default motion.
    if (durationMs <= 0 || ms >= startMs + durationMs)
        return to;
    const double t = std::clamp(double(ms - startMs) / durationMs, 0.0, 1.0);
    // OutBack runs past 1 before it settles, so a pop from 0 to 1 is briefly larger than full
    // size.
    const double eased = QEasingCurve(overshoot ? QEasingCurve::OutBack : QEasingCurve::OutCubic).valueForProgress(t);
    return from + (to - from) * eased;
}

// ---- the layer ----

MarkersLayer::MarkersLayer(TimelineCanvas* canvas) : QObject(canvas), m_canvas(canvas)
{
    m_clock.start();
    m_ticker.setInterval(16);
    connect(&m_ticker, &QTimer::timeout, this, [this] { tick(); });
    m_hold = new PressAndHold([this](QPointF at) {
        fireAndLog(QStringLiteral("placing a ping"), placePing(at.x()));
    }, this);
    canvas->addOverlay(TimelineCanvas::Layer::ruler,
                                   [this](QPainter& p, const CanvasFrame& frame) { paint(p, frame); });
    canvas->addInputHandler(this);
    canvas->installEventFilter(this);
    m_selected = container().listen(state::selectedPingIdProvider, [this](const auto&) {
        if (m_canvas)
            m_canvas->update();
    });
}

ProviderContainer& MarkersLayer::container() const { return ProviderScope::of(m_canvas.data()).container(); }

QList<PlacedPin> MarkersLayer::pins() const
{
    const CanvasFrame& f = m_canvas->frame();
    return placePins(m_canvas->lastMarkers(), f.viewport, f.rulerHeight());
}

double MarkersLayer::pinScale(const QString& id) const
{
    const auto it = m_states.constFind(id);
    return it == m_states.cend() ? 0 : it->motion.at(m_clock.elapsed());
}

void MarkersLayer::animate(const QString& id, double to, int ms, bool overshoot)
{
    PinState& s = m_states[id];
    const qint64 now = m_clock.elapsed();
    // Starts from the scale shown now, so a change of target midway doesn't jump: released 60 ms
    // into the growth from 1 to 1.25, a pin sits at about 1.22 and returns from there.
    s.motion = {s.motion.at(now), to, now, ms, overshoot};
    if (!m_ticker.isActive())
        m_ticker.start();
}

void MarkersLayer::tick()
{
    const qint64 now = m_clock.elapsed();
    bool running = false;
    for (const PinState& s : std::as_const(m_states))
        running = running || s.motion.running(now);
    // The repaint below still follows the stop, and it draws the end scale.
    if (!running)
        m_ticker.stop();
    if (m_canvas) {
        const CanvasFrame& f = m_canvas->frame();
        m_canvas->update(QRectF(f.gutterWidth - kPinReach, 0, f.viewWidth + 2 * kPinReach, f.rulerHeight()).toAlignedRect());
    }
}

void MarkersLayer::paint(QPainter& p, const CanvasFrame& frame)
{
    const std::optional<QString> selected = container().read(state::selectedPingIdProvider);
    const QList<PlacedPin> placed = placePins(m_canvas->lastMarkers(), frame.viewport, frame.rulerHeight());
    const qint64 now = m_clock.elapsed();
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // States are carried over for the pins placed in this frame; apart from a dragged one the rest
    // are dropped, so a pin that scrolls back into view pops up again.
    QHash<QString, PinState> kept;
    kept.reserve(placed.size());
    bool fresh = false;
    for (const PlacedPin& pin : placed) {
        PinState s = m_states.value(pin.marker.id);
        if (!s.popped) {
            // Shown at 0 on its first frame; it pops up on the next.
            s.popped = true;
            fresh = true;
        }
        const double opacity = selected == pin.marker.id ? 1.0 : 0.72;
        const double scale = s.motion.at(now);
        if (scale == 1)
            p.drawImage(pin.rect.topLeft(), pinSprite(frame.colors.accentAlt, opacity, dpr));
        else
            paintPingPin(p, pin.rect, frame.colors.accentAlt, opacity, scale);
        kept.insert(pin.marker.id, s);
    }
    // A ping dragged out of view keeps its state until the drag ends.
    if (m_drag && !kept.contains(m_drag->id) && m_states.contains(m_drag->id))
        kept.insert(m_drag->id, m_states.value(m_drag->id));
    m_states = std::move(kept);
    if (fresh) {
        // Runs after this paint has returned, and is dropped if the layer is destroyed first. The
        // ids are already in the table, so animate() inserts nothing while the loop walks it.
        QTimer::singleShot(0, this, [this] {
            for (auto it = m_states.begin(); it != m_states.end(); ++it) {
                if (it->motion.to == 0 && !(m_drag && m_drag->id == it.key()))
                    animate(it.key(), 1, kPopMs, true);
            }
        });
    }
}

const QImage& MarkersLayer::pinSprite(quint32 color, double opacity, double dpr)
{
    const QString key = QStringLiteral("%1:%2:%3").arg(color).arg(opacity).arg(dpr);
    auto it = m_sprites.find(key);
    if (it == m_sprites.end()) {
        if (m_sprites.size() >= 8) // only after changes of theme
            m_sprites.clear();
        // Rounded up to whole device pixels: at a ratio of 1.25 the image is 15 × 18, as 17 rows
        // would cut off part of the 17.5 needed.
        QImage image(QSize(int(std::ceil(kPinWidth * dpr)), int(std::ceil(kPinIcon * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter q(&image);
        paintPingPin(q, QRectF(0, 0, kPinWidth, kPinIcon), color, opacity, 1);
        // The painter must let go of the image before it is moved into the cache.
        q.end();
        it = m_sprites.insert(key, std::move(image));
    }
    return *it;
}

bool MarkersLayer::inRuler(const QPointF& w) const
{
    const CanvasFrame& f = m_canvas->frame();
    return w.y() >= 0 && w.y() < f.rulerHeight() && w.x() >= f.gutterWidth;
}

std::optional<PlacedPin> MarkersLayer::pinAt(const QPointF& w) const
{
    if (!inRuler(w))
        return std::nullopt;
    // Pins are placed from the time area's left edge, so the gutter comes off: with a gutter of
    // 60, widget x 260 is 200 here.
    const QPointF at(w.x() - m_canvas->frame().gutterWidth, w.y());
    const QList<PlacedPin> placed = pins();
    // The last drawn is on top.
    for (auto it = placed.crbegin(); it != placed.crend(); ++it) {
        if (it->rect.contains(at))
            return *it;
    }
    return std::nullopt;
}

bool MarkersLayer::pointerPress(QMouseEvent* event)
{
    if (!m_canvas || event->button() != Qt::LeftButton)
        return false;
    const QPointF at = event->position();
    if (const std::optional<PlacedPin> pin = pinAt(at)) {
        m_hold->cancel();
        m_drag = Drag{pin->marker.id, at.x(), 0, false};
        return true;
    }
    if (inRuler(at))
        m_hold->press(QPointF(at.x() - m_canvas->frame().gutterWidth, at.y()));
    return false;
}

bool MarkersLayer::pointerMove(QMouseEvent* event)
{
    if (!m_drag) {
        if (m_hold->pending())
            m_hold->move(QPointF(event->position().x() - m_canvas->frame().gutterWidth, event->position().y()));
        return false;
    }
    const double x = event->position().x();
    ProviderContainer& c = container();
    const CanvasFrame& f = m_canvas->frame();
    if (!m_drag->started) {
        if (x == m_drag->pressX)
            return true;
        // The drag counts from where the pointer went down.
        m_drag->started = true;
        m_drag->origin = NAN;
        for (const data::Marker& m : m_canvas->lastMarkers()) {
            if (m.id == m_drag->id)
                m_drag->origin = f.viewport.xFor(m.time);
        }
        if (std::isnan(m_drag->origin)) { // gone before the drag began
            m_drag.reset();
            return true;
        }
        c.read(state::selectionProvider.notifier()).clear();
        c.read(state::selectedPingIdProvider.notifier()).set(m_drag->id);
        animate(m_drag->id, kDragScale, kDragGrowMs, false);
    }
    // pressX is in widget coordinates and origin in the time area, but just the pointer's travel
    // is added, so the gutter cancels out. A pin at 100 grabbed near its edge and pulled 20 px
    // goes to 120, not to the pointer's own x.
    const DateTime time = f.viewport.timeForX(m_drag->origin + (x - m_drag->pressX));
    // The pin isn't moved here: it is drawn where the canvas's markers put it, so it follows once
    // they carry the new time.
    m_writer.move(c.read(state::taskRepositoryProvider), m_drag->id, time);
    return true;
}

bool MarkersLayer::pointerRelease(QMouseEvent* event)
{
    m_hold->cancel();
    if (!m_drag || event->button() != Qt::LeftButton)
        return false;
    const Drag drag = *std::exchange(m_drag, std::nullopt);
    ProviderContainer& c = container();
    if (drag.started) {
        animate(drag.id, 1, kPopMs, true);
    } else {
        auto& selected = c.read(state::selectedPingIdProvider.notifier());
        selected.set(c.read(state::selectedPingIdProvider) == drag.id ? std::nullopt : std::optional<QString>(drag.id));
        c.read(state::selectionProvider.notifier()).clear();
    }
    return true;
}

Task<void> MarkersLayer::placePing(double x)
{
    // The layer can be destroyed while the write is awaited, so after it everything goes through
    // self.
    QPointer<MarkersLayer> self(this);
    if (!m_canvas)
        co_return;
    ProviderContainer* c = &container();
    // Worked out before the wait, so scrolling meanwhile doesn't shift the ping.
    const DateTime t = m_canvas->frame().viewport.timeForX(x);
    const std::shared_ptr<state::TaskRepository> repo = c->read(state::taskRepositoryProvider);
    const data::Marker marker = co_await repo->addMarker(t, QString(), true);
    if (!self || !self->m_canvas)
        co_return;
    c = &self->container();
    c->read(state::selectionProvider.notifier()).clear();
    c->read(state::selectedPingIdProvider.notifier()).set(marker.id);
    c->read(state::timelineToolProvider.notifier()).set(state::TimelineTool::select);
}

bool MarkersLayer::eventFilter(QObject* watched, QEvent* event)
{
    // The parent, as in TimelineGestures::eventFilter.
    if (watched == parent() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The position is in the canvas's own coordinates, as pinAt() expects. Off the pins the
        // event is passed on.
        if (const std::optional<PlacedPin> pin = pinAt(help->pos())) {
            showPlainToolTip(help->globalPos(), pingToolTip(pin->marker), m_canvas);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavrin::widgets
