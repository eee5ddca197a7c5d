#pragma once

// The playhead's handle in the ruler: a tap opens or closes the clock, a
// press holds the playhead label up until the pointer is released.

#include "theme/ui_metrics.h"
#include "widgets/timeline/timeline_canvas.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <optional>
#include <utility>

namespace tavrin::widgets {

class PressAndHold;

struct PlayheadHandleGeometry {
    QRectF head;   // the teardrop, w × 1.25 w, centred in the ruler
    QRectF target; // what takes the pointer
    // The line from the head's bottom to the ruler's bottom; none when the
    // head reaches the bottom already.
    std::optional<std::pair<double, double>> line;
};
// For now at x of a ruler `rulerHeight` tall, in ruler coordinates.
PlayheadHandleGeometry playheadHandleGeometry(double x, double rulerHeight, const theme::UiMetrics& metrics);

class PlayheadHandleInput : public QObject, public CanvasInputHandler {
    Q_OBJECT

public:
    // Lives as long as the canvas, which owns it.
    explicit PlayheadHandleInput(TimelineCanvas* canvas);

    // The handle's target in widget coordinates, or none while now is out of view.
    std::optional<QRectF> target() const;

    bool pointerPress(QMouseEvent* event) override;
    bool pointerMove(QMouseEvent* event) override;
    bool pointerRelease(QMouseEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHeld(bool held);
    void hover(const QPointF& at);

    QPointer<TimelineCanvas> m_canvas;
    PressAndHold* m_hold = nullptr;
    bool m_pressed = false;
    bool m_hovering = false;
};

} // namespace tavrin::widgets
