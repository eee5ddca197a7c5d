/*
 * Contacts go in through press(), move(), release() and cancel(), which drive one phase: possible
 * after the first press, then scaling or longPress, and idle again once the last contact lifts.
 * Focal point and span are computed afresh from the held contacts, while the scale is a kept base
 * times the span's growth since the contacts last changed. The listener is called from inside
 * these methods, so the order of calls and state changes matters. Event times are compared with
 * one another, so they must come from one clock.
 */
#include "widgets/timeline/pointer_recogniser.h"

#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QStyleHints>
#include <QWheelEvent>

#include <cmath>

namespace tavrin::widgets {

namespace {

// The velocity of a release is read over this last stretch of movement.
constexpr qint64 kVelocityWindowMs = 100;
constexpr double kPixelsPerNotch = 100;
constexpr double kUnitsPerNotch = 120;

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

} // namespace

PointerThresholds PointerThresholds::fromStyleHints()
{
    PointerThresholds t;
    if (const QStyleHints* hints = QGuiApplication::styleHints()) {
        t.slop = hints->startDragDistance();
        t.longPressMs = hints->mousePressAndHoldInterval();
        t.doubleTapMs = hints->mouseDoubleClickInterval();
    }
    return t;
}

PointerRecogniser::PointerRecogniser(PointerListener& listener, PointerThresholds thresholds)
    : m_listener(listener), m_thresholds(thresholds)
{
    m_longPress.setSingleShot(true);
    QObject::connect(&m_longPress, &QTimer::timeout, [this] { longPressDue(); });
}

int PointerRecogniser::indexOf(int id) const
{
    for (int i = 0; i < m_contacts.size(); ++i) {
        if (m_contacts[i].id == id)
            return i;
    }
    return -1;
}

GesturePoint PointerRecogniser::focal() const
{
    GesturePoint f;
    if (m_contacts.isEmpty())
        return f;
    for (const Contact& c : m_contacts) {
        f.local += c.now.local;
        f.global += c.now.global;
    }
    f.local /= m_contacts.size();
    f.global /= m_contacts.size();
    return f;
}

// The mean distance of the contacts from their centre, not the gap between them: two fingers 200
// px apart have a span of 100. Fewer than two contacts have none.
double PointerRecogniser::span() const
{
    if (m_contacts.size() < 2)
        return 0;
    const QPointF centre = focal().global;
    double sum = 0;
    for (const Contact& c : m_contacts)
        sum += distance(c.now.global, centre);
    return sum / m_contacts.size();
}

ScaleDetails PointerRecogniser::details() const
{
    const double s = span();
    // With a base of 1.5, a span base of 100 and a span of 120 the scale is 1.8. One contact has
    // span 0, so a drag keeps the base.
    const double scale = (m_spanBase > 0 && s > 0) ? m_scaleBase * s / m_spanBase : m_scaleBase;
    return {focal(), scale, int(m_contacts.size())};
}

// A pointer came or went: the scale so far is kept and counts on from the
// new span, so it does not jump.
void PointerRecogniser::rebase(double scale)
{
    m_scaleBase = scale;
    m_spanBase = span();
    // The focal point jumps when a contact joins or leaves; older samples would turn that jump
    // into velocity.
    m_samples.clear();
}

void PointerRecogniser::sample(qint64 ms)
{
    m_samples.append({focal().global, ms});
    // The last two samples stay whatever their age, so that velocity() still has a pair to
    // compare.
    while (m_samples.size() > 2 && ms - m_samples.first().ms > kVelocityWindowMs)
        m_samples.removeFirst();
}

QPointF PointerRecogniser::velocity() const
{
    if (m_samples.size() < 2)
        return {};
    const Sample& first = m_samples.first();
    const Sample& last = m_samples.last();
    const qint64 dt = last.ms - first.ms;
    if (dt <= 0)
        return {};
    // 30 px over 60 ms gives 500 px/s.
    return (last.at - first.at) * (1000.0 / double(dt));
}

void PointerRecogniser::press(int id, PointerKind kind, const GesturePoint& at, qint64 ms)
{
    // Sent ahead of the id check, so a repeated press of a held id reaches the listener but
    // changes no gesture state.
    m_listener.contactDown(kind, at);
    if (indexOf(id) >= 0)
        return;
    if (m_contacts.isEmpty()) {
        m_kind = kind;
        m_phase = Phase::possible;
        m_scaleBase = 1;
        m_spanBase = 0;
        m_samples.clear();
        // A held mouse button never becomes a long press: it would keep a
        // later drag from starting.
        if (kind == PointerKind::touch || kind == PointerKind::stylus)
            m_longPress.start(m_thresholds.longPressMs);
    }
    // Read before the new contact is added, while the span still belongs to the old base.
    const double scale = details().scale;
    m_contacts.append({id, at, at});
    if (m_contacts.size() > 1) {
        m_longPress.stop();
        rebase(scale);
        // A second finger starts a pinch at once, also during a long press.
        if (m_phase == Phase::possible || m_phase == Phase::longPress) {
            m_phase = Phase::scaling;
            m_listener.scaleStart(details());
        } else if (m_phase == Phase::scaling) {
            m_listener.scaleUpdate(details());
        }
    }
    sample(ms);
}

void PointerRecogniser::move(int id, const GesturePoint& at, qint64 ms)
{
    const int i = indexOf(id);
    if (i < 0)
        return;
    m_contacts[i].now = at;
    sample(ms);
    switch (m_phase) {
    case Phase::possible:
        // Measured from where this contact went down. The update follows the start at once, so the
        // movement that crossed the slop is not held back until the next event.
        if (distance(at.global, m_contacts[i].down.global) >= m_thresholds.slop) {
            m_longPress.stop();
            m_phase = Phase::scaling;
            m_listener.scaleStart(details());
            m_listener.scaleUpdate(details());
        }
        break;
    case Phase::scaling:
        m_listener.scaleUpdate(details());
        break;
    case Phase::longPress:
        m_listener.longPressMove(focal());
        break;
    case Phase::idle:
    case Phase::done:
        break;
    }
}

void PointerRecogniser::release(int id, const GesturePoint& at, qint64 ms)
{
    const int i = indexOf(id);
    m_listener.contactUp();
    if (i < 0)
        return;
    // Held still for a while before letting go: no velocity.
    const bool stale = !m_samples.isEmpty() && ms - m_samples.last().ms > kVelocityWindowMs;
    m_contacts[i].now = at;
    // Must follow the check above: the new sample carries this event's time and would make the
    // pause look like 0 ms.
    sample(ms);
    if (m_contacts.size() > 1) {
        // The scale is taken with the leaving contact still counted, then rebased on those that
        // remain. The gesture goes on, even with one finger left.
        const double scale = details().scale;
        m_contacts.removeAt(i);
        rebase(scale);
        return;
    }
    m_longPress.stop();
    // The state is reset before the final callbacks, so a listener asking tracking() or scaling()
    // from them finds the gesture over.
    const Phase phase = m_phase;
    const QPointF v = stale ? QPointF() : velocity();
    m_contacts.clear();
    m_phase = Phase::idle;
    switch (phase) {
    case Phase::possible: {
        // Near means under twice the slop: below 20 px for a slop of 10. Both taps also report
        // tapUp.
        const bool twice = m_lastTapAt && ms - m_lastTapMs <= m_thresholds.doubleTapMs &&
                           distance(*m_lastTapAt, at.global) < 2 * m_thresholds.slop;
        m_listener.tapUp(at);
        if (twice) {
            // Forgetting the position makes a third quick tap count as a first one.
            m_lastTapAt.reset();
            m_listener.doubleTap(at);
        } else {
            m_lastTapAt = at.global;
            m_lastTapMs = ms;
        }
        break;
    }
    case Phase::scaling:
        m_listener.scaleEnd(v);
        break;
    case Phase::longPress:
        m_listener.longPressEnd();
        break;
    case Phase::idle:
    case Phase::done:
        break;
    }
}

void PointerRecogniser::cancel()
{
    m_longPress.stop();
    // A contact still in the possible phase ends without a tap.
    const Phase phase = m_phase;
    m_contacts.clear();
    m_samples.clear();
    m_phase = Phase::idle;
    m_listener.contactCancel();
    if (phase == Phase::scaling)
        m_listener.scaleEnd(QPointF());
    else if (phase == Phase::longPress)
        m_listener.longPressEnd();
}

void PointerRecogniser::longPressDue()
{
    // Repeats the conditions of press(), since this can also be called without the timer.
    if (m_phase != Phase::possible || m_contacts.size() != 1 ||
        (m_kind != PointerKind::touch && m_kind != PointerKind::stylus))
        return;
    m_phase = Phase::longPress;
    m_listener.longPressStart(m_contacts.first().now);
}

QPointF PointerRecogniser::scrollPixels(const QWheelEvent* event)
{
    const QPoint pixels = event->pixelDelta();
    if (!pixels.isNull())
        return -QPointF(pixels);
    // One notch of 120 units becomes -100 px; the sign is turned as for trackpad pixels.
    return -QPointF(event->angleDelta()) * (kPixelsPerNotch / kUnitsPerNotch);
}

std::optional<double> PointerRecogniser::nativeZoomScale(const QNativeGestureEvent* event)
{
    if (event->gestureType() != Qt::ZoomNativeGesture)
        return std::nullopt;
    // The event carries a change, not a factor: 0.05 becomes 1.05.
    return 1 + event->value();
}

} // namespace tavrin::widgets
