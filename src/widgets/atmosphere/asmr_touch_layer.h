#pragma once

// The dashboard scene's answer to touch: a tap on empty space leaves an
// effect and plays its sound, by the theme pack's touch kind; without
// touch, small effects of its own, floating bubbles and, for stormy packs,
// lightning. AsmrTouchField holds the rules; AsmrTouchLayer paints it over
// the scene, transparent to the pointer; AsmrTapCatcher catches presses on
// empty space and publishes them through asmrTaps and asmrHolds.
//
//   auto* layer = new AsmrTouchLayer(pack, true, dashboard);   // over the scene
//   auto* catcher = new AsmrTapCatcher(foreground);           // under the tiles

#include "platform/time/ticker.h"
#include "theme/theme_pack.h"
#include "widgets/atmosphere/touch_painter.h"
#include "widgets/atmosphere/window_watch.h"

#include <QObject>
#include <QRandomGenerator>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace tavrin::widgets {

AsmrTouch asmrTouchFor(const theme::ThemePack& pack);
bool isStormyPack(const QString& packId);
bool isPastelPack(const QString& packId);

// A global position published by the catcher. Each publication counts, so
// two taps on one spot notify twice.
class AsmrPoints : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    std::optional<QPointF> value() const { return m_value; }
    quint64 sequence() const { return m_sequence; }
    void publish(QPointF global);

signals:
    void published(QPointF global);

private:
    std::optional<QPointF> m_value;
    quint64 m_sequence = 0;
};

// The taps and the holds on empty dashboard space, for the whole run.
AsmrPoints& asmrTaps();
AsmrPoints& asmrHolds();

enum class TouchSound { chime, crunch, crackle, drip, pop, thunder };

// The touch effects' state and rules, without a widget: taps, frame steps,
// the automatic events and the floating bubbles.
class AsmrTouchField {
public:
    explicit AsmrTouchField(quint32 seed = QRandomGenerator::global()->generate());

    // A pack with another id empties the screen; the clock and the
    // schedules carry over.
    void setPack(const theme::ThemePack& pack);
    const theme::ThemePack& pack() const { return m_pack; }
    AsmrTouch kind() const { return m_kind; }
    bool stormy() const { return m_stormy; }
    void setActive(bool active) { m_active = active; }
    bool active() const { return m_active; }
    void setSize(QSizeF size) { m_size = size; }
    QSizeF size() const { return m_size; }

    // A tap at a local position; the sounds it asks for, in order.
    QList<TouchSound> tap(QPointF p);
    // One frame of dt seconds (already clamped by the caller).
    void step(double dt);

    double clock() const { return m_clock; }
    void setClock(double clock) { m_clock = clock; }
    double nextAuto() const { return m_nextAuto; }
    double nextStorm() const { return m_nextStorm; }
    const QList<TouchEffect>& effects() const { return m_effects; }
    QList<TouchEffect>& effects() { return m_effects; }
    const QList<TouchBubble>& bubbles() const { return m_bubbles; }
    QList<TouchBubble>& bubbles() { return m_bubbles; }

private:
    double r() { return m_rng.generateDouble(); }
    int seed20() { return int(m_rng.bounded(1u << 20)); }
    quint32 autoColor();
    void autoEvent(double now);
    void driftBubbles(double now, double dt);

    theme::ThemePack m_pack;
    AsmrTouch m_kind = AsmrTouch::sparkle;
    bool m_stormy = false;
    bool m_pastel = false;
    bool m_active = false;
    QSizeF m_size;
    double m_clock = 0;
    QList<TouchEffect> m_effects;
    QList<TouchBubble> m_bubbles;
    QRandomGenerator m_rng;
    QList<double> m_rainTaps;
    double m_lastTapThunder = -10;
    double m_nextAuto = 1.5;
    double m_nextStorm = 40;
};

class AsmrTouchLayer : public QWidget {
    Q_OBJECT

public:
    using PlaySound = std::function<void(TouchSound)>;

    AsmrTouchLayer(const theme::ThemePack& pack, bool active, QWidget* parent = nullptr);
    ~AsmrTouchLayer() override;

    void setPack(const theme::ThemePack& pack);
    void setActive(bool active);
    // Where the sounds go; the app's touch sound player by default.
    void setSoundSink(PlaySound play) { m_play = std::move(play); }

    const AsmrTouchField& field() const { return m_field; }
    AsmrTouchField& field() { return m_field; }
    bool isTicking() const { return m_ticker.isRunning(); }
    quint32 accent() const;

    // A tap at a local position, as a press that reaches the layer gives.
    void tapAt(QPointF local);
    // One frame, given the ticker's time since its start.
    void onTick(std::chrono::microseconds sinceStart);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onForwardedTap(QPointF global);
    void wake();
    void syncTicker();
    bool pressReachesLayer(QPointF global) const;
    // Where the running effects and bubbles may draw this frame.
    QList<QRect> drawnBoxes() const;
    QRegion drawnRegion() const;

    AsmrTouchField m_field;
    CappedTicker m_ticker;
    std::chrono::microseconds m_lastElapsed{0};
    bool m_drewLast = false;
    QRegion m_lastDrawn;
    bool m_waitsForSight = false; // stopped while it could not be seen
    PlaySound m_play;
    WindowWatch m_watch{this};
};

// Invisible and full size: every press on it is a tap at once, and a press
// held 480 ms within 12 px is also a hold.
class AsmrTapCatcher : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHoldMs = 480;
    static constexpr double kHoldSlop = 12;

    explicit AsmrTapCatcher(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void endPress();

    QTimer m_holdTimer;
    std::optional<QPointF> m_downAt;
};

} // namespace tavrin::widgets
