#pragma once

// A small recogniser that turns the canvas's raw contacts (mouse buttons and
// touch points) into taps, double taps, long presses and scale gestures: a
// one-pointer drag is a scale gesture of scale 1, two or more pointers pinch.
// Thresholds come from the platform's style hints. It knows nothing of
// blocks or times; its listener decides what a gesture means. Wheel and
// native-gesture events are turned into pixel deltas and scale factors here
// too.

#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QTimer>

#include <optional>

class QNativeGestureEvent;
class QWheelEvent;

namespace tavrin::widgets {

enum class PointerKind { mouse, touch, stylus, trackpad };

struct PointerThresholds {
    double slop = 10;      // px a contact travels before a drag starts
    int longPressMs = 800; // a touch held that long without moving
    int doubleTapMs = 400; // between two taps of a double tap

    static PointerThresholds fromStyleHints();
};

// A contact position, widget-local and global (screen).
struct GesturePoint {
    QPointF local;
    QPointF global;
};

struct ScaleDetails {
    GesturePoint focal;  // the centre of the contacts
    double scale = 1;    // span against the span at the start, kept across pointer changes
    int pointers = 1;
};

class PointerListener {
public:
    virtual ~PointerListener() = default;
    // Raw contact events, before any gesture is recognised.
    virtual void contactDown(PointerKind kind, const GesturePoint& at) = 0;
    virtual void contactUp() = 0;
    virtual void contactCancel() = 0;
    // Recognised gestures.
    virtual void tapUp(const GesturePoint& at) = 0;
    virtual void doubleTap(const GesturePoint& at) = 0;
    virtual void longPressStart(const GesturePoint& at) = 0;
    virtual void longPressMove(const GesturePoint& at) = 0;
    virtual void longPressEnd() = 0;
    virtual void scaleStart(const ScaleDetails& details) = 0;
    virtual void scaleUpdate(const ScaleDetails& details) = 0;
    // velocity in px/s of the focal point over the last moments.
    virtual void scaleEnd(QPointF velocity) = 0;
};

class PointerRecogniser {
public:
    explicit PointerRecogniser(PointerListener& listener,
                               PointerThresholds thresholds = PointerThresholds::fromStyleHints());

    // Contacts by id (the mouse is one contact); ms is the event's time.
    void press(int id, PointerKind kind, const GesturePoint& at, qint64 ms);
    void move(int id, const GesturePoint& at, qint64 ms);
    void release(int id, const GesturePoint& at, qint64 ms);
    // Every contact is dropped; a running gesture ends without velocity.
    void cancel();
    // The long-press timer's end (tests call it directly).
    void longPressDue();

    bool tracking() const { return !m_contacts.isEmpty(); }
    bool scaling() const { return m_phase == Phase::scaling; }
    const PointerThresholds& thresholds() const { return m_thresholds; }

    // Scroll deltas in pixels, positive toward later times and lower lanes:
    // a trackpad's own pixels, else 100 px per wheel notch (120 units).
    static QPointF scrollPixels(const QWheelEvent* event);
    // The scale factor of a trackpad zoom gesture, or none for another kind.
    static std::optional<double> nativeZoomScale(const QNativeGestureEvent* event);

private:
    enum class Phase { idle, possible, scaling, longPress, done };
    struct Contact {
        int id = 0;
        GesturePoint down;
        GesturePoint now;
    };
    struct Sample {
        QPointF at;
        qint64 ms = 0;
    };

    GesturePoint focal() const;
    double span() const;
    ScaleDetails details() const;
    void rebase(double scale);
    void sample(qint64 ms);
    QPointF velocity() const;
    int indexOf(int id) const;

    PointerListener& m_listener;
    PointerThresholds m_thresholds;
    Phase m_phase = Phase::idle;
    PointerKind m_kind = PointerKind::mouse;
    QList<Contact> m_contacts;
    double m_scaleBase = 1;
    double m_spanBase = 0;
    QList<Sample> m_samples;
    QTimer m_longPress;
    std::optional<QPointF> m_lastTapAt;
    qint64 m_lastTapMs = 0;
};

} // namespace tavrin::widgets
