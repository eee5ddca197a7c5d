#pragma once

// The pings in the ruler strip: a pin per ping in view, tapped to select
// it and dragged to move it; a long press on the ruler drops a new ping.

#include "data/tables.h"
#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "state/workspace/timeline_viewport.h"
#include "widgets/timeline/timeline_canvas.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>

#include <memory>
#include <optional>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::widgets {

class PressAndHold;

inline constexpr double kPinReach = 12; // drawn this far outside the view
inline constexpr double kPinIcon = 14;
inline constexpr double kPinWidth = 12;

struct PlacedPin {
    data::Marker marker;
    double x = 0;
    QRectF rect; // in ruler coordinates (x from the time area's left)
};
// The pins of the markers whose x lies within the view, `kPinReach` either
// side, in the given order: left at x − 6, top 14 px above the ruler's
// bottom.
QList<PlacedPin> placePins(const QList<data::Marker>& markers, const state::TimelineViewport& viewport,
                           double rulerHeight);

// "Standup · 09:30", or the time alone for an empty label.
QString pingToolTip(const data::Marker& marker);

// The pin's icon, a map pin, in a box of kPinWidth × kPinIcon at the
// painter's origin, at `scale` about its tip.
void paintPingPin(QPainter& p, const QRectF& box, quint32 color, double opacity, double scale);

// Writes a dragged ping's time with at most one write in flight: a newer
// time replaces the one waiting, so the last position is always the one
// stored and a fast drag never queues writes without bound.
class PingMoveWriter {
public:
    void move(std::shared_ptr<state::TaskRepository> repo, QString id, DateTime time);
    bool busy() const { return m_state->inFlight; }
    int writes() const { return m_state->writes; }

private:
    struct Shared {
        bool inFlight = false;
        std::optional<std::pair<QString, DateTime>> waiting;
        std::shared_ptr<state::TaskRepository> repo;
        int writes = 0;
    };
    static Task<void> drain(std::shared_ptr<Shared> state, QString id, DateTime time);
    std::shared_ptr<Shared> m_state = std::make_shared<Shared>();
};

// A value eased from one scale to another over a time.
struct ScaleMotion {
    double from = 0, to = 0;
    qint64 startMs = 0;
    int durationMs = 0;
    bool overshoot = false;

    double at(qint64 ms) const;
    bool running(qint64 ms) const { return ms < startMs + durationMs; }
};

class MarkersLayer : public QObject, public CanvasInputHandler {
    Q_OBJECT

public:
    // Lives as long as the canvas, which owns it.
    explicit MarkersLayer(TimelineCanvas* canvas);

    // The pins the canvas's last build shows.
    QList<PlacedPin> pins() const;
    // The scale a pin is drawn at now (0 before its first frame).
    double pinScale(const QString& id) const;
    bool dragging() const { return m_drag && m_drag->started; }
    const PingMoveWriter& writer() const { return m_writer; }

    // Drops a ping at x of the ruler, selects it, and goes back to the
    // select tool.
    Task<void> placePing(double x);

    bool pointerPress(QMouseEvent* event) override;
    bool pointerMove(QMouseEvent* event) override;
    bool pointerRelease(QMouseEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PinState {
        ScaleMotion motion;
        bool popped = false;
    };
    struct Drag {
        QString id;
        double pressX = 0;
        double origin = 0;
        bool started = false;
    };

    void paint(QPainter& p, const CanvasFrame& frame);
    // A pin at full size, painted once per look (a few: selected or not).
    const QImage& pinSprite(quint32 color, double opacity, double dpr);
    std::optional<PlacedPin> pinAt(const QPointF& widgetPoint) const;
    bool inRuler(const QPointF& widgetPoint) const;
    void animate(const QString& id, double to, int ms, bool overshoot);
    void tick();
    ProviderContainer& container() const;

    QPointer<TimelineCanvas> m_canvas;
    QHash<QString, PinState> m_states;
    QHash<QString, QImage> m_sprites;
    std::optional<Drag> m_drag;
    PingMoveWriter m_writer;
    PressAndHold* m_hold = nullptr;
    QElapsedTimer m_clock;
    QTimer m_ticker;
    Subscription m_selected;
};

} // namespace tavrin::widgets
