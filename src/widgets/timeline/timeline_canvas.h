#pragma once

// The interactive timeline of the lower pane: one painted widget. Its build
// reads the workspace state, places the loaded task blocks as rectangles
// (no widget per block) and paints the layers from the drafting grid to the
// cursor line. Gesture handlers, overlays and the chrome (lane gutter,
// navigator, pings) hook in through the API below.

#include "models/time/day_planning.h"
#include "models/time/gaps.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_spans.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "theme/tavrix_colors.h"
#include "theme/ui_metrics.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/timeline/block_placement.h"
#include "widgets/timeline/image_pool.h"
#include "widgets/timeline/lane_runs.h"
#include "widgets/timeline/playhead_label_motion.h"
#include "widgets/timeline/task_block_view.h"
#include "widgets/timeline/track_bands.h"

#include <QElapsedTimer>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>

namespace tavrin::widgets {

inline constexpr double kMinCanvasWidth = 100;
inline constexpr double kAddLaneRoom = 34; // below the bands, for the gutter's "Add lane" row
inline constexpr double kGapChipTop = 6;
inline constexpr double kGapChipHeight = 32;
inline constexpr double kGapChipMinWidth = 92;

// What the last build worked out; overlays and handlers read it.
struct CanvasFrame {
    state::TimelineViewport viewport;
    theme::TavrixColors colors;
    theme::UiMetrics metrics;
    state::SelectionState selection;
    state::TimelineTool tool = state::TimelineTool::select;
    DateTime now;
    TrackBands bands;
    double gutterWidth = 0;
    double canvasWidth = 0;  // what the time area is given
    double viewWidth = 0;    // the viewport's width, which the layers use
    double lanesHeight = 0;  // the whole lanes area, scrolled part included
    double lanesScroll = 0;
    QSizeF size;             // the widget's

    double rulerHeight() const { return metrics.rulerHeight; }
    // The part of the widget the lanes area shows.
    QRectF lanesViewport() const;
    // Between widget and lanes-area coordinates (x from the time area's left,
    // y from the first band's top, scrolled part included).
    QPointF toLanes(const QPointF& widgetPoint) const;
    QPointF fromLanes(const QPointF& lanesPoint) const;
};

// A free-time chip in lanes-area coordinates.
struct GapChip {
    models::GapCandidate candidate;
    QRectF rect;
};
QList<GapChip> placeGapChips(const QList<models::GapCandidate>& candidates, const state::TimelineViewport& viewport);

// A cut drag under way over one block.
struct CutRange {
    QString blockId;
    DateTime start, end;
};
// Inverted red, green and blue; alpha kept.
quint32 invertColor(quint32 argb);

// A handler of pointer input over the canvas. Handlers are asked in the
// order they were added; the first that takes an event (answers true) ends
// the asking.
class CanvasInputHandler {
public:
    virtual ~CanvasInputHandler() = default;
    virtual bool pointerPress(QMouseEvent*) { return false; }
    virtual bool pointerMove(QMouseEvent*) { return false; }
    virtual bool pointerRelease(QMouseEvent*) { return false; }
    virtual bool pointerDoubleClick(QMouseEvent*) { return false; }
    virtual bool pointerSignal(QWheelEvent*) { return false; }
    // The cursor this handler wants over the canvas now, or none.
    virtual std::optional<Qt::CursorShape> cursor() const { return std::nullopt; }
};

class TimelineCanvas : public ConsumerWidget {
    Q_OBJECT

public:
    // Where an overlay paints, in lanes-area coordinates.
    enum class Layer {
        underBlocks, // lane drop ghost, group gap seams
        overChips,   // above the free-time chips: the cut preview is here already
        gestures,    // snap guide, creation ghost, marquee: under the playhead
        ruler,       // the pings, in ruler coordinates (x from the time area)
    };
    using OverlayPainter = std::function<void(QPainter&, const CanvasFrame&)>;

    // Widgets the chrome gives the canvas, which lays them out.
    enum class Chrome { gutterHeader, gutterBody, navigator };

    explicit TimelineCanvas(QWidget* parent = nullptr);
    ~TimelineCanvas() override;

    const CanvasFrame& frame() const { return m_frame; }
    const BlockPlacement& placement() const { return m_placement; }
    const TrackBands& bands() const { return m_frame.bands; }
    const QList<data::TaskBlock>& lastBlocks() const { return m_blocks; }
    const QList<data::Marker>& lastMarkers() const { return m_markers; }
    const QHash<QString, int>& visibleBlocksById() const { return m_byId; }
    const data::TaskBlock* visibleBlock(const QString& id) const;
    const QList<GapChip>& gapChips() const { return m_chips; }

    // The block under a widget point, or null.
    const PlacedBlock* blockAt(const QPointF& widgetPoint) const;
    // At far zooms, of the blocks drawn in runs in the lane under a widget
    // point, the nearest to it within a few pixels, or none.
    std::optional<state::BlockSpan> runBlockAt(const QPointF& widgetPoint) const;

    // Vertical scrolling of the lanes, by code (and the chrome's scroll bar).
    double lanesScroll() const { return m_frame.lanesScroll; }
    double maxLanesScroll() const;
    void setLanesScroll(double offset);

    // The lanes' scroll bar along the lanes' right edge while the navigator
    // shows and the lanes scroll: the painted thumb, and the column that
    // takes presses (a little wider than the thumb, the lanes' full height).
    struct LanesScrollBar {
        QRectF thumb;
        QRectF track;
    };
    std::optional<LanesScrollBar> lanesScrollBar() const;

    int addOverlay(Layer layer, OverlayPainter painter);
    void removeOverlay(int id);
    void addInputHandler(CanvasInputHandler* handler);
    void removeInputHandler(CanvasInputHandler* handler);
    void setChrome(Chrome slot, QWidget* widget);

    // What the drag and cut handlers draw through the build.
    void setBlockDrag(std::optional<BlockDrag> drag);
    const std::optional<BlockDrag>& blockDrag() const { return m_drag; }
    void setCutRange(std::optional<CutRange> cut);
    void setMiddlePanning(bool on);
    // Asks the handlers, then the tool, for the cursor.
    void updateCursor();

    // With exactly one task selected, schedules it at the candidate and
    // goes back to the select tool; else nothing.
    Task<void> acceptGapCandidate(models::GapCandidate candidate);

    // Paints the whole canvas at its size (tests, benchmarks, paintEvent).
    void paintFrame(QPainter& p);
    // Forgets the painted blocks (benchmarks of a first frame).
    void dropBlockSprites();
    // What the painted blocks take (benchmarks).
    qint64 blockSpriteBytes() const { return m_spriteBytes; }

signals:
    void lanesScrolled(double offset);

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void reportAfterFrame();
    void layoutChrome();
    void paintRuler(QPainter& p);
    void paintLanes(QPainter& p);
    void paintBlocks(QPainter& p, const QRectF& visible);
    void paintDensity(QPainter& p, double w, double h);
    void paintPlayheadGlow(QPainter& p, double x, double h);
    void paintGapChips(QPainter& p);
    void paintCutPreview(QPainter& p);
    void paintOverlays(QPainter& p, Layer layer);
    bool hasOverrun() const;
    // At far zooms: the stretches around the view and its long blocks.
    void takeSpans(const state::SpanWindow& window);
    template <typename F>
    bool ask(F call);

    CanvasFrame m_frame;
    // Held shared with the list it came in: read it through const calls only.
    QList<data::TaskBlock> m_blocks;
    bool m_blocksChanged = true; // m_byId is of the list before
    // The rows of the window have come; once a frame shows them, the list of
    // all tasks may be read (it was held back for them).
    bool m_windowRowsIn = false;
    bool m_wholeReadsLet = false;
    QList<models::DayDensity> m_days; // of m_blocks or the stretches, for the density strip
    // At far zooms: the stretches drawn as runs, those m_days was made of,
    // and the long blocks loaded last.
    QList<state::SpansPtr> m_stretches;
    QList<state::SpansPtr> m_daysOf;
    std::optional<QList<data::TaskBlock>> m_longBlocks;
    LaneRuns m_runs;
    QList<data::Marker> m_markers;
    QList<data::Track> m_lanes;
    QHash<QString, int> m_byId;
    BlockPlacement m_placement;
    QList<GapChip> m_chips;
    std::optional<BlockDrag> m_drag;
    std::optional<CutRange> m_cut;
    BlockLook m_look;
    QSet<QString> m_withBoards;
    QSet<QString> m_unsealed;
    bool m_hasBlocks = true;
    bool m_ambient = false;                          // an ambient backdrop is set
    std::optional<theme::ThemeImageRef> m_edgeRef;   // the pack's timeline texture
    QImage m_edge;
    std::optional<DateTime> m_historyFloor;
    bool m_taskRunning = false;
    bool m_navigatorShown = false;
    bool m_middlePan = false;
    int m_sharedLanes = 0;
    bool m_reportQueued = false;
    std::optional<double> m_hoverX;
    // A drag of the scroll thumb: the pointer's y and the scroll at the press.
    struct ThumbDrag {
        double pressY;
        double scrollAtPress;
    };
    std::optional<ThumbDrag> m_thumbDrag;

    // The playhead label and its motion, stepped by its own timer.
    PlayheadLabelMotion m_label;
    QElapsedTimer m_labelClock;
    QTimer m_labelTimer;

    // The handle's head grows while the clock is open.
    bool m_handleOpen = false;
    double m_handleScale = 1;
    double m_handleFrom = 1;
    QElapsedTimer m_handleClock;

    // Layers that change only with the size, the colours or now, painted
    // once into images: a tall line is costly for the raster engine.
    struct CachedLayer {
        QImage image;
        QByteArray key;
    };
    const QImage& cached(CachedLayer& layer, const QByteArray& key, QSize size,
                         const std::function<void(QPainter&)>& paint);
    CachedLayer m_gridLayer;
    CachedLayer m_pastLayer;
    CachedLayer m_pastLayerBefore;
    CachedLayer m_glowLayer;
    CachedLayer m_densityLayer; // the loaded days at one zoom

    // Painted blocks, reused while nothing about their look changes.
    struct BlockSprite {
        QImage image;
        QPoint origin; // of the block's box in the sprite, logical pixels
        quint64 frame = 0;
        double pps = 0; // the zoom it was last drawn at
    };
    const BlockSprite& blockSprite(const TaskBlockInputs& in, double dpr);
    QHash<QByteArray, BlockSprite> m_sprites;
    qint64 m_spriteBytes = 0;
    ImagePool m_spritePool{32LL * 1024 * 1024};
    quint64 m_frameCount = 0;
    double m_spritePps = 0; // the zoom of the last painted blocks
    double m_spritePpsBefore = 0;
    theme::TavrixColors m_spriteColors;

    // The overrun pulse: 1100 ms forward, then back.
    QTimer m_pulseTimer;
    QElapsedTimer m_pulseClock;

    long long m_inputHeardUs = 0; // for the input-to-frame benchmark
    int m_nextOverlay = 1;
    std::map<int, std::pair<Layer, OverlayPainter>> m_overlays;
    QList<CanvasInputHandler*> m_handlers;
    QHash<int, QPointer<QWidget>> m_chrome;
};

// Registers "TimelineCanvas" with the named views.
void registerTimelineViews();

} // namespace tavrin::widgets
