#pragma once

// One animated procedural scene as a widget: LiveScenePainter's two layers
// on a scene clock that a 30 fps ticker advances, with a touch boost and an
// eased pointer parallax. Hovers and presses are read from its window's
// events without taking them, so whatever lies over the scene keeps them.
//
//   auto* scene = new LiveThemeScene({LiveSceneKind::koiPond, 1.0, 0, true, true, false}, parent);

#include "platform/time/ticker.h"
#include "widgets/atmosphere/scenes/live_scene_painter.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

class QWindow;

namespace tavrin::widgets {

class LiveThemeScene : public QWidget {
    Q_OBJECT

public:
    struct Config {
        models::LiveSceneKind kind = models::LiveSceneKind::koiPond;
        double speed = 1.0;  // scene seconds per real second; 0.001 or less stands still
        double blur = 0.0;   // sigma in logical pixels; 0 or less is sharp
        bool showBackground = true; // also turns on the parallax and the touch boost
        bool showParticles = true;
        bool still = false; // painted once at its current clock
        bool operator==(const Config&) const = default;
    };

    explicit LiveThemeScene(Config config, QWidget* parent = nullptr);
    ~LiveThemeScene() override;

    void setConfig(const Config& config);
    const Config& config() const { return m_config; }
    // The caller's fade of the whole scene.
    void setOpacity(double opacity);

    double time() const { return m_time; }
    QPointF pointer() const { return m_pointer; }
    double boost() const { return m_boost; }
    bool isTicking() const { return m_ticker.isRunning(); }
    bool shouldAnimate() const;

    // One frame of the clock, given the ticker's time since its start.
    void onTick(std::chrono::microseconds sinceStart);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncTicker();
    void syncOpaque();
    void watchWindow();
    bool takesPointer() const;
    void hoverAt(QPointF local);
    // The frame at the current clock, painted unless kept; `then` runs on
    // it where it was painted.
    const QImage& frame(const std::function<void(const QImage&)>& then = {});
    void paintFrame(QSize pixels, double work);
    // Paints the background's still parts for this size and kind, unless kept.
    void keepStillParts(QSize pixels, double work);
    // Paints the layers under and over the moving part at the current drift
    // step and parallax, unless kept. Whether only a step of the drifting
    // parts changed them, beside the last step when `mark`: m_stepped then
    // marks the cells that changed.
    // When `againstShown`, only the cells of the layer over the moving
    // part are marked; paintFrame compares the rest with the screen.
    bool keepLayers(QSize pixels, double work, bool mark, bool againstShown);
    void takeStepAgainstShown();
    void takeUnderWithin(const QRegion& region);
    bool isInSight() const;
    void updateFaint();
    void updateChanged();

    Config m_config;
    double m_opacity = 1.0;
    CappedTicker m_ticker;
    double m_time = 12.4;
    QPointF m_pointer;
    QPointF m_pointerTarget;
    std::chrono::microseconds m_lastTick{0};
    double m_boost = 0.0;
    bool m_hovering = false;
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    // The last frame and what it was painted from.
    QImage m_frame;
    double m_frameTime = -1;
    QPointF m_framePointer;
    Config m_frameConfig;
    QImage m_shown;               // what the screen shows of the frame
    int m_faintTicks = 0;
    bool m_waitsForSight = false; // stopped while it could not be seen
    // The still parts of the background: under the moving part, and over
    // it (drawn only within its bounds).
    QImage m_still;
    QImage m_over;
    QRect m_overBounds;
    models::LiveSceneKind m_stillKind = models::LiveSceneKind::koiPond;
    // The still parts with the drifting ones at the current drift step,
    // moved with the parallax: all under the moving part, and all over it.
    struct LayerKey {
        QSize pixels;
        models::LiveSceneKind kind = models::LiveSceneKind::koiPond;
        double drift = 0;
        QPointF pointer;
        bool operator==(const LayerKey&) const = default;
    };
    LayerKey layerKey(QSize pixels) const;
    QImage m_under;
    QImage m_overNow;
    QRect m_overNowBounds;
    LayerKey m_layerKey;
    bool m_layersKept = false;
    // Marks, one a cell of the frame's changed cells, row by row.
    struct Cells {
        int columns = 0;
        int rows = 0;
        std::vector<char> marks;
        void clear(QSize pixels);
        void mark(const QRect& pixels);
    };
    // Where the last frame's moving boxes lay, when known and painted over
    // the kept layers with the particles: the next frame over the same
    // layers is painted only there and within its own boxes.
    LiveScenePainter::Boxes m_boxes; // this frame's
    Cells m_lastBoxes;
    Cells m_nowBoxes;
    bool m_boxesKnown = false;
    bool m_lastParticles = false;
    // Where the last paint of the frame changed it.
    Cells m_painted;
    bool m_paintedAll = true;
    Cells m_compared; // the cells a tick compares, and those that changed
    std::vector<QRect> m_repainted;
    // The cells of a repainted region copied into m_shown.
    Cells m_toShow;
    std::vector<QRect> m_showRects;
    // The layers at the step before, and where the last step changed them.
    QImage m_underBefore;
    QImage m_overBefore;
    QRect m_overBeforeBounds;
    Cells m_stepped;
    bool m_steppedPlain = false; // only the over layer's cells marked
    // Set while a tick paints the frame to compare it with m_shown.
    bool m_againstShown = false;
    // Cells where the frame holds just what m_shown holds.
    Cells m_synced;
    // The cells the layer over the moving part meets, and a step's cells
    // beyond it and beyond the moving things: those taken from m_under, and
    // those from m_shown.
    Cells m_overCells;
    Cells m_candidates;
    Cells m_takenFromShown;
    Cells m_takenFromUnder;
    bool m_plainPainted = false; // the last frame took such a step
    std::vector<QRect> m_stepRects;
    // Counts each repaint of the kept layers.
    quint64 m_layersVersion = 0;
    // The layer over the moving part blended over the one under it, for the
    // cells no moving part of the background meets: a frame repainted there
    // takes the two in one copy instead of blending the upper one again.
    QImage m_layered;
    quint64 m_layeredVersion = 0; // of the layers m_layered holds; 0 none
    void keepLayered(bool stepped);
    // The background's moving boxes alone, and the cells a frame restores.
    Cells m_nowBackground;
    Cells m_fromLayered;
    Cells m_fromUnder;
    std::vector<QRect> m_underRects;
};

} // namespace tavrin::widgets
