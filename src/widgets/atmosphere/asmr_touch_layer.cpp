/*
 * Draws small touch effects over the atmosphere: splashes, sparks, snow, rising bubbles and
 * lightning, started by presses or by the clock. Presses come in two ways, through the window's
 * event filter or published by the catcher through asmrTaps, and both end in tapAt, which puts the
 * effect in the field and plays its sounds. A ticker steps the field's clock, and each step
 * repaints only the boxes drawn now or last time. The field holds all effect state and knows
 * nothing of widgets; the layer decides when time runs, so effects stand still while the layer
 * cannot be seen.
 */
#include "widgets/atmosphere/asmr_touch_layer.h"

#include "platform/base/async.h"
#include "state/atmosphere/asmr_sfx.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

// Sets how often the field is stepped, not how fast things move: step takes the measured time
// between ticks.
constexpr int kFramesPerSecond = 30;
// Holds back only the bubbles that rise by themselves. A tap adds its bubble whatever the count,
// but that bubble counts here too.
constexpr int kMaxFloating = 6;
// Pixels two boxes of the update may waste when taken as one.
constexpr qint64 kMergeSlack = 48 * 48;

constexpr quint32 kPastels[] = {0xFFFFB3D1, 0xFFB8F2E6, 0xFFD7C4FF, 0xFFFFE6A3, 0xFFA9DBFF, 0xFFFFC9A8, 0xFFC6F7B0};

// Matches the whole id, case included.
bool oneOf(const QString& id, std::initializer_list<const char*> ids)
{
    for (const char* each : ids) {
        if (id == QLatin1String(each))
            return true;
    }
    return false;
}

// The layer's default for m_play. The sound is started and not waited for, so a tap never holds up
// the UI for it.
void playThroughSfx(TouchSound sound)
{
    state::AsmrSfx& sfx = state::AsmrSfx::instance();
    const QString what = QStringLiteral("playing a touch sound");
    switch (sound) {
    case TouchSound::chime:
        fireAndLog(what, sfx.chime());
        break;
    case TouchSound::crunch:
        fireAndLog(what, sfx.crunch());
        break;
    case TouchSound::crackle:
        fireAndLog(what, sfx.crackle());
        break;
    case TouchSound::drip:
        fireAndLog(what, sfx.drip());
        break;
    case TouchSound::pop:
        fireAndLog(what, sfx.pop());
        break;
    case TouchSound::thunder:
        fireAndLog(what, sfx.thunder());
        break;
    }
}

} // namespace

// The pack's id decides first and its sound only for ids not listed, so "koi" gives bubbles
// whatever sound it carries. A pack with neither a listed id nor a listed sound gets sparkles.
AsmrTouch asmrTouchFor(const theme::ThemePack& pack)
{
    const QString& id = pack.id;
    if (oneOf(id, {"koi", "mermaid", "candypop", "misscat", "mochi", "marshmallow"}))
        return AsmrTouch::bubble;
    if (oneOf(id, {"bat", "skyline", "sentinel", "storm", "mecha", "monk", "matcha"}))
        return AsmrTouch::rain;
    if (oneOf(id, {"autumn", "cozyasmr", "dragonskies", "cafelofi"}))
        return AsmrTouch::fire;
    if (id == QLatin1String("winter"))
        return AsmrTouch::snow;
    using models::AmbientSound;
    switch (pack.sound) {
    case AmbientSound::rain:
    case AmbientSound::cityRain:
    case AmbientSound::thunderstorm:
    case AmbientSound::lofiRain:
        return AsmrTouch::rain;
    case AmbientSound::fireplace:
        return AsmrTouch::fire;
    case AmbientSound::winterWind:
        return AsmrTouch::snow;
    case AmbientSound::ocean:
    case AmbientSound::koiPond:
        return AsmrTouch::bubble;
    default:
        return AsmrTouch::sparkle;
    }
}

// Storms come only where the touch kind is rain as well (see step), so an id added here has an
// effect only if asmrTouchFor gives rain for it. All four do, by their ids.
bool isStormyPack(const QString& packId)
{
    return oneOf(packId, {"bat", "skyline", "sentinel", "storm"});
}

bool isPastelPack(const QString& packId)
{
    return oneOf(packId, {"candypop", "misscat", "mochi", "marshmallow", "sakura", "starlight", "cloudkingdom", "summer",
                          "spring", "pixelquest", "mecha", "mermaid", "bunny"});
}

// ---- published positions ----

void AsmrPoints::publish(QPointF global)
{
    // Value and sequence are set before the signal, so a slot that reads them back sees this
    // point. The sequence grows even when the same point is published twice, which the value alone
    // would not show.
    m_value = global;
    ++m_sequence;
    emit published(global);
}

AsmrPoints& asmrTaps()
{
    // Made at the first call and never deleted, so it outlives every widget connected to it,
    // whatever the order of teardown at exit.
    static auto* taps = new AsmrPoints();
    return *taps;
}

AsmrPoints& asmrHolds()
{
    static auto* holds = new AsmrPoints();
    return *holds;
}

// ---- the field ----

AsmrTouchField::AsmrTouchField(quint32 seed) : m_rng(seed)
{
    // Passes the field its own default pack: the id is the same, so nothing is cleared, but the
    // kind and the two flags are worked out from it.
    setPack(m_pack);
}

void AsmrTouchField::setPack(const theme::ThemePack& pack)
{
    // Effects do not store their kind; they are drawn with the field's current one. Those left
    // from another pack would turn into the new pack's shape, so they go. The same id with other
    // colours keeps them.
    if (pack.id != m_pack.id) {
        m_effects.clear();
        m_bubbles.clear();
    }
    m_pack = pack;
    m_kind = asmrTouchFor(pack);
    m_stormy = isStormyPack(pack.id);
    m_pastel = isPastelPack(pack.id);
}

// Used for the effects that come by themselves; what a tap makes stays kTouchWhite on pastel packs
// too.
quint32 AsmrTouchField::autoColor()
{
    return m_pastel ? kPastels[m_rng.bounded(int(std::size(kPastels)))] : kTouchWhite;
}

// Adds the effect for a press at p, in the layer's coordinates, and returns the sounds for the
// caller to play, in order. Inactive, it adds nothing and returns none.
QList<TouchSound> AsmrTouchField::tap(QPointF p)
{
    if (!m_active)
        return {};
    const double now = m_clock;
    const int seed = seed20();
    const TouchEffect plain{p, now, seed, false, kTouchWhite, 1, true};
    switch (m_kind) {
    case AsmrTouch::sparkle:
        m_effects.append(plain);
        return {TouchSound::chime};
    case AsmrTouch::snow:
        m_effects.append(plain);
        return {TouchSound::crunch};
    case AsmrTouch::fire:
        m_effects.append(plain);
        return {TouchSound::crackle};
    case AsmrTouch::rain: {
        const bool empty = !(m_size.width() > 0) || !(m_size.height() > 0);
        TouchEffect splash = plain;
        // Rings show only for drops in the lowest quarter: in a layer 800 high, below y = 600.
        // With no size yet there is no quarter to measure, so they are shown.
        splash.rings = empty || p.y() > 0.75 * m_size.height();
        m_effects.append(splash);
        QList<TouchSound> sounds{TouchSound::drip};
        m_rainTaps.append(now);
        // Three taps within 2.5 s bring thunder, at most once in 6 s. Taps at 10.0, 11.0 and 12.4
        // do: the oldest is 2.4 s old. The list is then emptied, so the next thunder needs three
        // fresh taps, the last of them after 18.4.
        m_rainTaps.removeIf([now](double at) { return now - at > 2.5; });
        if (m_rainTaps.size() >= 3 && now - m_lastTapThunder > 6) {
            m_lastTapThunder = now;
            m_rainTaps.clear();
            TouchEffect flash = plain;
            flash.thunder = true;
            m_effects.append(flash);
            sounds.append(TouchSound::thunder);
        }
        return sounds;
    }
    case AsmrTouch::bubble: {
        qsizetype hit = -1;
        for (qsizetype i = 0; i < m_bubbles.size(); ++i) {
            const TouchBubble& b = m_bubbles[i];
            // Ten pixels beyond the rim still count: a bubble of radius 12 is hit up to 22 from
            // its centre. The loop runs on after a hit, so of overlapping bubbles the newest is
            // taken.
            if (std::hypot(b.x - p.x(), b.y - p.y()) <= b.radius + 10)
                hit = i;
        }
        if (hit < 0) {
            const double r1 = r(), r2 = r(), r3 = r();
            // The last value is the height at which it pops: 40 above the top edge, so a tapped
            // bubble leaves the layer before it pops by itself.
            m_bubbles.append({p.x(), p.y(), 12 + 10 * r1, 26 + 20 * r2, 6.28 * r3, -40});
        } else {
            // Copied out as it is removed, since the pop is drawn at the bubble's centre and not
            // where the press fell.
            const TouchBubble b = m_bubbles.takeAt(hit);
            TouchEffect pop = plain;
            pop.pos = QPointF(b.x, b.y);
            m_effects.append(pop);
        }
        return {TouchSound::pop};
    }
    }
    return {};
}

// Moves the clock on by dt seconds. Inactive or without a size, nothing new appears and bubbles
// stay put, but effects still age and go, so those on screen can finish. Nothing made here has a
// sound.
void AsmrTouchField::step(double dt)
{
    const double now = m_clock + dt;
    if (m_active && m_size.width() > 0 && m_size.height() > 0) {
        if (m_kind == AsmrTouch::bubble)
            driftBubbles(now, dt);
        else if (now >= m_nextAuto)
            autoEvent(now);
        if (m_kind == AsmrTouch::rain && m_stormy && now >= m_nextStorm) {
            m_nextStorm = now + 45 + 60 * r();
            m_effects.append({QPointF(0, 0), now, 0, true, kTouchWhite, 1, true});
        }
    }
    // An effect born a little ahead of the clock, as autoEvent makes them, has a negative age and
    // stays.
    m_effects.removeIf([now](const TouchEffect& e) { return now - e.born > touchEffectLife(e); });
    m_clock = now;
}

// Sets the time of the next event, then adds one effect or a pair at a place that suits the kind:
// rain near the bottom edge, fire in the lower half, the rest higher up.
void AsmrTouchField::autoEvent(double now)
{
    double a = 1.2, b = 1.8;
    switch (m_kind) {
    case AsmrTouch::rain:
        a = 0.35, b = 0.7;
        break;
    case AsmrTouch::fire:
        a = 0.8, b = 1.4;
        break;
    case AsmrTouch::snow:
        a = 1.0, b = 1.6;
        break;
    default:
        break;
    }
    m_nextAuto = now + a + b * r();
    double x = 0, y = 0;
    switch (m_kind) {
    case AsmrTouch::rain:
        x = 0.03 + 0.94 * r();
        y = 0.93 + 0.05 * r();
        break;
    case AsmrTouch::fire:
        x = 0.05 + 0.9 * r();
        y = 0.55 + 0.38 * r();
        break;
    default:
        x = 0.05 + 0.9 * r();
        y = 0.12 + 0.6 * r();
        break;
    }
    const QPointF base(x * m_size.width(), y * m_size.height());
    const int count = r() < 0.3 ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        const double ri = r();
        TouchEffect e;
        // The first of a pair sits on the base point, as i is 0. The second is shifted and comes
        // 0.25 s later: with ri at 0.9 it lies 24 to the right and 12 down.
        e.pos = base + QPointF((ri - 0.5) * 60 * i, (ri - 0.5) * 30 * i);
        e.born = now + 0.25 * i;
        e.seed = seed20();
        e.color = autoColor();
        e.scale = 0.45 + 0.4 * r();
        e.thunder = false;
        e.rings = false;
        m_effects.append(e);
    }
}

// Adds at most one bubble a step, moves them all, then turns those that reached their height into
// pop effects. It shares m_nextAuto with autoEvent, which step does not call for this kind.
void AsmrTouchField::driftBubbles(double now, double dt)
{
    const double w = m_size.width(), h = m_size.height();
    if (m_bubbles.size() < kMaxFloating && now >= m_nextAuto) {
        m_nextAuto = now + 0.8 + 1.6 * r();
        TouchBubble b;
        b.x = w * (0.05 + 0.9 * r());
        b.y = h * (0.75 + 0.2 * r());
        b.radius = 8 + 14 * r();
        b.speed = 14 + 20 * r();
        b.phase = 6.28 * r();
        // y grows downwards, so a smaller popAt lets the bubble climb further. Bubbles start at
        // 0.75 of the height or lower, beneath it.
        b.popAt = h * (0.12 + 0.45 * r());
        m_bubbles.append(b);
    }
    for (TouchBubble& b : m_bubbles) {
        b.y -= b.speed * dt;
        // The sway is a speed of up to 8 pixels a second, which swings the bubble about 6 pixels
        // to either side.
        b.x += std::sin(b.phase + 1.3 * now) * 8 * dt;
    }
    for (qsizetype i = 0; i < m_bubbles.size();) {
        const TouchBubble& b = m_bubbles[i];
        if (b.y <= b.popAt) {
            m_effects.append({QPointF(b.x, b.y), now, seed20(), false, autoColor(), 0.8, true});
            // The index stays, since the next bubble moves into this place. The effect is added
            // first because b refers to the element removed here.
            m_bubbles.removeAt(i);
        } else {
            ++i;
        }
    }
}

// ---- the layer ----

AsmrTouchLayer::AsmrTouchLayer(const theme::ThemePack& pack, bool active, QWidget* parent)
    : QWidget(parent), m_ticker([this](std::chrono::microseconds e) { onTick(e); }, kFramesPerSecond),
      m_play(playThroughSfx)
{
    setObjectName(QStringLiteral("AsmrTouchLayer"));
    // Presses pass through to the widgets below, so the layer never gets them as its own mouse
    // events; it learns of them from the event filter and asmrTaps.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_field.setPack(pack);
    m_field.setActive(active);
    connect(&asmrTaps(), &AsmrPoints::published, this, &AsmrTouchLayer::onForwardedTap);
}

AsmrTouchLayer::~AsmrTouchLayer()
{
    // The ticker's callback holds this, so it must not fire once the members start to go.
    m_ticker.stop();
}

quint32 AsmrTouchLayer::accent() const
{
    const auto& colors = m_field.pack().colors;
    return colors ? colors->accent : kTouchWhite;
}

void AsmrTouchLayer::setPack(const theme::ThemePack& pack)
{
    const bool sameId = pack.id == m_field.pack().id;
    m_field.setPack(pack);
    if (!sameId && m_field.active())
        wake();
    // The whole layer, even for the same id: the accent may have changed under effects already
    // drawn.
    update();
}

void AsmrTouchLayer::setActive(bool active)
{
    const bool was = m_field.active();
    m_field.setActive(active);
    if (active && !was)
        wake();
}

void AsmrTouchLayer::tapAt(QPointF local)
{
    if (!m_field.active())
        return;
    for (TouchSound sound : m_field.tap(local)) {
        if (m_play)
            m_play(sound);
    }
    wake();
    m_drewLast = true;
    update();
}

void AsmrTouchLayer::onForwardedTap(QPointF global)
{
    // Not laid out, or not on screen: nothing to answer on.
    if (size().isEmpty() || !isVisible())
        return;
    // Every layer hears every published tap, so each answers only for a point inside its own
    // rectangle.
    const QPointF local = mapFromGlobal(global);
    if (local.x() >= 0 && local.y() >= 0 && local.x() < width() && local.y() < height())
        tapAt(local);
}

void AsmrTouchLayer::onTick(std::chrono::microseconds sinceStart)
{
    // Covered or scrolled away: it stands still until it is painted again.
    if (m_ticker.isRunning() && !WindowWatch::inSight(this)) {
        m_ticker.stop();
        m_waitsForSight = true;
        return;
    }
    double dt = 0.016;
    // The first tick after wake has nothing to measure from and counts as 16 ms. Later a gap of 33
    // ms gives 0.033, while a stall of 400 ms is cut to 0.05 so bubbles do not jump.
    if (m_lastElapsed.count() != 0)
        dt = std::clamp(double((sinceStart - m_lastElapsed).count()) / 1e6, 0.0, 0.05);
    m_lastElapsed = sinceStart;
    m_field.step(dt);
    // An empty frame after an empty frame changes no pixel; repainting it
    // would repaint all that lies under the layer.
    const bool drawing = !m_field.effects().isEmpty() || !m_field.bubbles().isEmpty();
    // Only where an effect draws now or drew last, so the rest of what
    // lies under the layer is not repainted for it.
    const QRegion drawn = drawing ? drawnRegion() : QRegion();
    // The old area is included to wipe what was drawn there. After the last effect has gone,
    // m_drewLast brings one more repaint for that.
    if (drawing || m_drewLast)
        update(drawn + m_lastDrawn);
    m_drewLast = drawing;
    m_lastDrawn = drawn;
    // Switched off, it runs on until the last effect has faded. Bubbles do not keep it going, as
    // they do not move in an inactive field.
    if (!m_field.active() && m_field.effects().isEmpty())
        m_ticker.stop();
}

QList<QRect> AsmrTouchLayer::drawnBoxes() const
{
    // The pieces' own boxes: an effect's reach spans all its life, a frame
    // draws a few dots and a glow of it.
    QList<QRect> boxes;
    const QSizeF size(this->size());
    for (const TouchEffect& e : m_field.effects())
        boxes += touchEffectBoxes(e, m_field.kind(), m_field.clock(), size, accent());
    for (const TouchBubble& b : m_field.bubbles())
        boxes.append(touchBubbleBounds(b));
    // Neighbours taken as one box where that repaints little more: every
    // rectangle of the update costs each widget under the layer.
    const auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
    // Repeats until a pass merges nothing, since a grown box may now suit one it was too far from
    // before. Two 20 × 20 boxes with a gap of 20 make 60 × 20 = 1200, under 400 + 400 + 2304, and
    // become one; with a gap of 280 the 6400 is too much and they stay apart.
    for (bool merged = true; merged;) {
        merged = false;
        for (qsizetype i = 0; i < boxes.size(); ++i)
            for (qsizetype j = boxes.size() - 1; j > i; --j) {
                const QRect both = boxes[i] | boxes[j];
                if (area(both) <= area(boxes[i]) + area(boxes[j]) + kMergeSlack) {
                    boxes[i] = both;
                    // j counts down, so removing here does not shift the boxes still to be
                    // compared.
                    boxes.removeAt(j);
                    merged = true;
                }
            }
    }
    const QRect whole = rect();
    for (QRect& box : boxes)
        box &= whole;
    boxes.removeIf([](const QRect& box) { return box.isEmpty(); });
    return boxes;
}

QRegion AsmrTouchLayer::drawnRegion() const
{
    QRegion area;
    for (const QRect& box : drawnBoxes())
        area += box;
    return area;
}

void AsmrTouchLayer::wake()
{
    if (m_ticker.isRunning() || !m_watch.canShowMotion(this))
        return;
    // Zero marks the next tick as the first of a run; otherwise its time would be compared with
    // one from the run before.
    m_lastElapsed = std::chrono::microseconds(0);
    m_ticker.start();
}

// Not seen, it stands still: the clock waits with it.
void AsmrTouchLayer::syncTicker()
{
    // An inactive field with effects left is woken too, so that they can fade out.
    if (!m_watch.canShowMotion(this))
        m_ticker.stop();
    else if (m_field.active() || !m_field.effects().isEmpty())
        wake();
}

void AsmrTouchLayer::resizeEvent(QResizeEvent*)
{
    // Until the field has a size it makes no effects by itself.
    m_field.setSize(QSizeF(size()));
}

bool AsmrTouchLayer::event(QEvent* event)
{
    if (WindowWatch::movesWidget(event->type())) {
        // Followed first, since syncTicker asks the same watch whether motion can be shown.
        m_watch.follow(this);
        syncTicker();
    }
    return QWidget::event(event);
}

// A press reaches the layer itself when nothing that takes presses lies
// over it there: it lands on the layer's parent, or on a sibling stacked
// under the layer. A catcher or a tile over the layer keeps the press (the
// catcher forwards it through asmrTaps, so one press is one tap).
bool AsmrTouchLayer::pressReachesLayer(QPointF global) const
{
    QWidget* top = window();
    QWidget* parent = parentWidget();
    if (!top || !parent)
        return false;
    // childAt passes over widgets transparent to the mouse, this layer among them, and gives null
    // where only the window itself lies.
    QWidget* hit = top->childAt(top->mapFromGlobal(global).toPoint());
    if (!hit)
        hit = top;
    if (hit == parent)
        return true;
    QWidget* sibling = hit;
    // Climbs from the widget hit to the child of our parent that holds it, as only siblings can be
    // compared in stacking order. A press outside the parent's tree runs out of ancestors and is
    // not ours.
    while (sibling && sibling->parentWidget() != parent)
        sibling = sibling->parentWidget();
    if (!sibling)
        return false;
    const QObjectList& order = parent->children();
    // Qt keeps children in stacking order, the topmost last, so a lower index lies under the
    // layer.
    return order.indexOf(sibling) < order.indexOf(const_cast<AsmrTouchLayer*>(this));
}

bool AsmrTouchLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (m_watch.watches(watched) && WindowWatch::changesSight(event->type())) {
        m_watch.follow(this);
        syncTicker();
    }
    if (watched == m_watch.handle() && event->type() == QEvent::MouseButtonPress && m_field.active() && isVisible()) {
        const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
        const QPointF local = mapFromGlobal(global);
        if (QRectF(rect()).contains(local) && pressReachesLayer(global))
            tapAt(local);
    }
    // False in every case: the layer only listens, and the press goes on to the widget it was
    // meant for.
    return false;
}

void AsmrTouchLayer::paintEvent(QPaintEvent* event)
{
    // Being painted is the sign that the layer is in sight again after onTick stopped the ticker.
    if (m_waitsForSight) {
        m_waitsForSight = false;
        syncTicker();
    }
    // Repainted with all under it (the backdrop's frames): nothing to do
    // where no effect reaches.
    const QRegion& region = event->region();
    const QList<QRect> drawn = drawnBoxes();
    if (std::none_of(drawn.begin(), drawn.end(), [&](const QRect& box) { return region.intersects(box); }))
        return;
    // And of what does, only the effects that reach the part repainted.
    QPainter p(this);
    // Clipped to it, the painter leaves out the pieces that miss it.
    p.setClipRegion(region);
    TouchPainter{m_field.clock(), m_field.kind(), &m_field.effects(), &m_field.bubbles(), accent(), &region}.paint(
        p, QSizeF(size()));
}

// ---- the catcher ----

AsmrTapCatcher::AsmrTapCatcher(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AsmrTapCatcher"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(kHoldMs);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        // Publishes the place of the press, not where the pointer has drifted to since. The tap
        // has already gone out at the press, so a hold comes in addition to it.
        if (m_downAt)
            asmrHolds().publish(*m_downAt);
    });
}

void AsmrTapCatcher::mousePressEvent(QMouseEvent* event)
{
    m_downAt = event->globalPosition();
    m_holdTimer.stop();
    m_holdTimer.start();
    event->accept();
    // Published last, when the press is fully recorded, because slots connected directly run
    // inside this call.
    asmrTaps().publish(*m_downAt);
}

void AsmrTapCatcher::mouseMoveEvent(QMouseEvent* event)
{
    if (m_downAt) {
        const QPointF d = event->globalPosition() - *m_downAt;
        // Measured from the press, not from the last move, so a slow drift ends the hold as well.
        // Coming back does not revive it, as m_downAt is empty by then.
        if (std::hypot(d.x(), d.y()) > kHoldSlop)
            endPress();
    }
    event->accept();
}

void AsmrTapCatcher::mouseReleaseEvent(QMouseEvent* event)
{
    endPress();
    event->accept();
}

// May run twice for one press, after a drift and again at the release; the second time changes
// nothing.
void AsmrTapCatcher::endPress()
{
    m_holdTimer.stop();
    m_downAt.reset();
}

} // namespace tavrin::widgets
