#pragma once

// What the timeline canvas does with pointer input: block drags, resizes and
// lane moves, cuts, taps by tool, background taps, marquee, drawing out a
// new task, touch pan, pinch, fling, middle-button pan and the wheel. A
// gesture changes only this object's state (and the canvas's preview) while
// it moves, and writes once, through the repository, when it ends. The
// handlers are plain methods, so tests drive them without events; the
// recogniser feeds them from the canvas's real input.

#include "models/time/magnets.h"
#include "platform/base/async.h"
#include "platform/time/ticker.h"
#include "widgets/timeline/pointer_recogniser.h"
#include "widgets/timeline/timeline_canvas.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::widgets {

enum class BackgroundGesture { pan, marquee, undecided, none, pinch };

// The zone of a block under a pointer: the left grip wins on a narrow block.
DragMode dragModeForLocalX(double localX, double blockWidth, double edge);

// The ids of the placed blocks that overlap the rectangle with some area.
QStringList blocksInRect(const BlockPlacement& placement, const QRectF& area);

// A background scale gesture as the handlers see it: focal point in global
// and lanes-area coordinates.
struct CanvasScale {
    QPointF global;
    QPointF local;
    double scale = 1;
    int pointers = 1;
};

class TimelineGestures : public QObject, public CanvasInputHandler, private PointerListener {
    Q_OBJECT

public:
    explicit TimelineGestures(TimelineCanvas* canvas);
    ~TimelineGestures() override;

    TimelineCanvas* canvas() const { return m_canvas; }
    // The keyboard's state as the handlers read it; kept from the last input
    // event (tests set it).
    void setModifiers(Qt::KeyboardModifiers modifiers) { m_modifiers = modifiers; }
    Qt::KeyboardModifiers modifiers() const { return m_modifiers; }

    // ---- block drags ----
    void blockDragStart(const QString& id, DragMode mode, QPointF global);
    void blockDragUpdate(QPointF global);
    Task<void> blockDragEnd();
    void cancelBlockDrag();
    void saySlotFull();
    const std::optional<BlockDrag>& blockDrag() const { return m_drag; }
    bool committing() const { return m_pendingWrites > 0; }
    std::optional<DateTime> snapTime() const { return m_snapTime; }

    // ---- taps and tools ----
    // The tap of a block, by the active tool.
    void blockTapped(const QString& id, bool additive, double localDx);
    void blockTap(const QString& id, bool additive);
    void razorSplit(const QString& id, const DateTime& at);
    Task<void> placePingAt(DateTime at);
    void cutDragStart(const QString& id, QPointF global, double localX);
    void cutDragUpdate(QPointF global);
    Task<void> cutDragEnd();
    void cancelCutDrag();
    const std::optional<CutRange>& cut() const { return m_cut; }

    // ---- raw pointer input, wheel ----
    void pointerDown(PointerKind kind, QPointF global, Qt::MouseButtons buttons);
    void pointerMove(QPointF global);
    void pointerUp();
    void pointerCancel();
    // Pixel deltas, positive toward later times; x is in the time area.
    void scroll(QPointF delta, double x);
    void trackpadScale(double x, double scale);
    bool middlePanning() const { return m_middlePan; }
    PointerKind lastPointerKind() const { return m_kind; }

    // ---- background gestures (lanes-area coordinates) ----
    void backgroundTap(QPointF local);
    BackgroundGesture bgScaleStart(const CanvasScale& start);
    void bgScaleUpdate(const CanvasScale& update);
    void bgScaleEnd(std::optional<QPointF> velocity = std::nullopt);
    void bgLongPressStart(QPointF local);
    void bgLongPressMove(QPointF local);
    void startPinch();

    bool creating() const { return m_creating; }
    std::optional<DateTime> creationStart() const { return m_createStart; }
    std::optional<DateTime> creationEnd() const { return m_createEnd; }
    QString creationLane() const { return m_createLane; }
    bool marqueeOn() const { return m_marquee; }
    bool touchPan() const { return m_touchPan; }
    bool pinching() const { return m_pinching; }

    // ---- fling ----
    void startFling(QPointF velocity);
    void stopFling();
    void flingTick(double seconds);
    bool flinging() const { return m_glideX || m_glideY; }

    // Magnets: the starts and ends of the canvas's blocks not excluded, then
    // now; none while Alt is held.
    QList<DateTime> magnetCandidates(const QSet<QString>& excluded) const;
    std::optional<DateTime> magnetFor(const DateTime& time, const QSet<QString>& excluded) const;

    // The recogniser the canvas's events go through (tests feed it).
    PointerRecogniser& recogniser() { return m_recogniser; }

    // CanvasInputHandler
    bool pointerPress(QMouseEvent* event) override;
    bool pointerMove(QMouseEvent* event) override;
    bool pointerRelease(QMouseEvent* event) override;
    bool pointerDoubleClick(QMouseEvent* event) override;
    bool pointerSignal(QWheelEvent* event) override;
    std::optional<Qt::CursorShape> cursor() const override { return m_cursor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class BlockGesture { none, drag, cut, pinch, pan };

    // PointerListener: routes to a block's element or to the background.
    void contactDown(PointerKind kind, const GesturePoint& at) override;
    void contactUp() override { pointerUp(); }
    void contactCancel() override { pointerCancel(); }
    void tapUp(const GesturePoint& at) override;
    void doubleTap(const GesturePoint& at) override;
    void longPressStart(const GesturePoint& at) override;
    void longPressMove(const GesturePoint& at) override;
    void longPressEnd() override;
    void scaleStart(const ScaleDetails& details) override;
    void scaleUpdate(const ScaleDetails& details) override;
    void scaleEnd(QPointF velocity) override;
    void pinchOnBlock();

    ProviderContainer& container() const;
    state::TimelineViewport viewport() const;
    DateTime now() const;
    double edge() const;
    CanvasScale toCanvas(const ScaleDetails& details) const;
    QPointF lanesPoint(QPointF widgetLocal) const;
    const PlacedBlock* placed(const QString& id) const;
    void showDrag();
    void clearDrag();
    void resolveUndecided(QPointF origin, QPointF at);
    void finishLater();
    void endMiddlePan();
    void hover(QPointF widgetLocal);
    void paintUnderBlocks(QPainter& p, const CanvasFrame& f);
    void paintGestures(QPainter& p, const CanvasFrame& f);
    void onGlideTick(std::chrono::microseconds sinceStart);
    Task<void> commitDrag(BlockDrag drag, bool ripple);
    // Selects the block a run was drawn from, once its id is read.
    Task<void> runTapped(std::int64_t row, bool additive);

    QPointer<TimelineCanvas> m_canvas;
    PointerRecogniser m_recogniser;
    Qt::KeyboardModifiers m_modifiers;
    std::optional<Qt::CursorShape> m_cursor;

    // The block drag.
    std::optional<BlockDrag> m_drag;
    QPointF m_dragPointerStart;
    double m_blockCentreY = 0;
    bool m_ripple = false; // a Shift drag: the rest of the lane moves along
    int m_pendingWrites = 0;

    // The cut drag.
    std::optional<CutRange> m_cut;
    double m_cutPointerStartX = 0;

    // Raw pointer state.
    PointerKind m_kind = PointerKind::mouse;
    std::optional<QPointF> m_downGlobal;
    bool m_middlePan = false;
    std::optional<QPointF> m_middleLast;

    // Where the current contact went down: a block (by id) or the background.
    std::optional<QString> m_target;
    std::optional<std::int64_t> m_runTarget; // the row of a block drawn in a run
    bool m_touchClaimed = false;
    BlockGesture m_blockGesture = BlockGesture::none;
    double m_downLocalX = 0; // inside the block

    // Background gesture state.
    bool m_creating = false;
    std::optional<DateTime> m_createStart, m_createEnd;
    bool m_startOnMagnet = false, m_endOnMagnet = false;
    QString m_createLane = QStringLiteral("default");
    bool m_marquee = false;
    std::optional<QPointF> m_marqueeStart, m_marqueeEnd;
    bool m_marqueeAdditive = false;
    std::optional<QPointF> m_undecided;
    bool m_pinching = false;
    double m_previousScale = 1;
    std::optional<double> m_lastFocalX;
    double m_smoothedLogScale = 0;
    std::optional<double> m_smoothedFocalX;
    bool m_touchPan = false;
    std::optional<QPointF> m_lastTouchAt;
    std::optional<DateTime> m_snapTime;

    // The group gaps of the loaded blocks, worked out again when they change.
    QList<data::TaskBlock> m_seamBlocks;
    QList<models::GroupGap> m_seamGaps;

    // The fling.
    std::unique_ptr<CappedTicker> m_flingTicker;
    std::optional<models::FrictionGlide> m_glideX, m_glideY;
    double m_lastGlideX = 0, m_lastGlideY = 0;
};

// A canvas with its gesture handlers attached; they live as long as it does.
TimelineGestures* attachGestures(TimelineCanvas* canvas);

} // namespace tavrin::widgets
