#pragma once

// The live canvas's layer: the fill, the paper, the artboards and the
// finished strokes as one image of the view, kept between frames. A frame
// that changes none of it copies the image; a pan moves it and draws only
// the strips it uncovers; strokes added on top are drawn onto it; strokes
// taken away redraw the part they covered. A whole new draw (the first
// frame, a zoom) is done at once when it is small; a large one is drawn on
// worker threads in bands, and until it lands the frame shows the last
// image scaled to the new view.

#include "models/board/canvas_content.h"
#include "widgets/inspector/canvas/canvas_rules.h"

#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace tavrin::widgets::canvas {

class StrokeCache;

// What the layer shows, copied to the drawing threads.
struct LayerScene {
    QList<models::CanvasStroke> strokes;
    QList<models::Artboard> artboards;
    quint32 fill = 0;
    bool ruled = false;
    quint32 dotColor = 0;
    quint32 ruleColor = 0;
    quint32 boardPaper = 0;
    quint32 boardOutline = 0;
    quint32 boardGrid = 0;
    quint32 boardLabel = 0;

    // Everything but the strokes.
    bool sameBackdrop(const LayerScene& other) const;
};

// Where and how large: the view, the surface's size and its pixel ratio.
struct LayerFrame {
    CanvasView view;
    QSize size;
    double dpr = 1;

    bool operator==(const LayerFrame&) const = default;
    QSize pixels() const;
};

// Draws the layer into rect of image, whose pixel (0, 0) is the frame's
// device pixel origin.
void renderLayer(QImage& image, const QRect& rect, const LayerScene& scene, const LayerFrame& frame,
                 QPoint origin = {}, const std::atomic<bool>* cancelled = nullptr);

class CanvasLayer : public QObject {
    Q_OBJECT

public:
    // Strokes meeting the view with at most this many points in all are
    // drawn at once; more go to the drawing threads.
    static constexpr qsizetype kAtOncePoints = 20000;

    // landed: a draw from the threads is ready (the owner repaints).
    explicit CanvasLayer(std::function<void()> landed, QObject* parent = nullptr);
    ~CanvasLayer() override;

    // The layer for scene at frame, in surface coordinates from (0, 0).
    void paint(QPainter& p, const LayerScene& scene, const LayerFrame& frame, StrokeCache* cache);
    // A draw is on the threads.
    bool pending() const { return m_job != nullptr; }
    // Waits for it and takes it (benchmarks and tests).
    void finish();
    // What the image shows now, for tests.
    const QImage& image() const { return m_image; }

private:
    struct Job;
    // Brings the image to scene and frame, drawing only what changed;
    // false when that needs a whole draw too large to do at once.
    bool update(const LayerScene& scene, const LayerFrame& frame, StrokeCache* cache);
    bool drawWhole(const LayerScene& scene, const LayerFrame& frame, StrokeCache* cache);
    bool movePan(const LayerFrame& frame);
    bool updateStrokes(const LayerScene& scene, StrokeCache* cache);
    void start(const LayerScene& scene, const LayerFrame& frame);
    void land();
    void paintStandIn(QPainter& p, const LayerScene& scene, const LayerFrame& frame) const;

    std::function<void()> m_landed;
    QImage m_image;
    QImage m_spare;
    // What m_image shows.
    std::optional<LayerScene> m_scene;
    std::optional<LayerFrame> m_frame;
    std::shared_ptr<Job> m_job;
    QFutureWatcher<void> m_watcher;
    QList<QFuture<void>> m_running; // cancelled draws still finishing
};

} // namespace tavrin::widgets::canvas
