/*
 * Draws the timeline: a cached backdrop, a ruler, the lanes with their blocks and a scroll bar,
 * and passes pointer input on to handlers added from outside. rebuild() reads the watched
 * providers into one CanvasFrame, places the blocks and asks for a repaint; painting then works
 * from that stored state. At a far zoom narrow blocks are drawn together as runs, while the wide
 * ones keep their own rectangles. Costly pieces are held as images, each under a key of what it
 * was painted from. Lanes have their own coordinates, which toLanes and fromLanes convert, so hit
 * tests must convert a widget point first. Values worked out for the viewport provider go back to
 * it after the rebuild, from the event loop.
 */
#include "widgets/timeline/timeline_canvas.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/base/async.h"
#include "state/online/cospaces.h"
#include "state/read_models/day_brief_providers.h"
#include "state/read_models/statistics_providers.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "state/settings/companion_settings_provider.h"
#include "state/workspace/timeline_chrome_state.h"
#include "state/workspace/toolbar_channels.h"
#include "theme/app_colors.h"
#include "theme/theme_assets.h"
#include "theme/theme_pack_providers.h"
#include "widgets/common/named_views.h"
#include "widgets/theme/themed_surfaces.h"
#include "widgets/timeline/timeline_blur.h"
#include "widgets/timeline/timeline_chrome.h"
#include "widgets/timeline/timeline_gestures.h"
#include "widgets/timeline/timeline_painters.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

namespace tavrin::widgets {

namespace X = models::TaskBlockX;

namespace {

// Half a pulse: paintBlocks lets the value rise for this long and fall for as long again.
constexpr int kPulseMs = 1100;
// Height that must stay free between the ruler and the navigator; with less, layoutChrome hides
// the navigator.
constexpr double kNavigatorMinRoom = 48;
// Bytes of block sprites kept. It is checked after a frame is drawn, so the sprites of one frame
// may go past it.
constexpr qint64 kSpriteBudget = 48LL * 1024 * 1024;
// What a block cut at the edges of the painted range is cut in.
constexpr double kEdgeStep = 128;

// Nothing while a provider has no value, so that callers can keep the data they had or fall back
// to a default.
template <typename T>
std::optional<T> valueOf(const AsyncValue<T>& value)
{
    return value.hasValue() ? std::optional<T>(value.value()) : std::nullopt;
}

} // namespace

// ---- frame geometry ----

QRectF CanvasFrame::lanesViewport() const
{
    // In widget coordinates. The clamps give an empty area, not a negative one, when the widget is
    // smaller than its gutter or ruler.
    return QRectF(gutterWidth, rulerHeight(), std::max(0.0, size.width() - gutterWidth),
                  std::max(0.0, size.height() - rulerHeight()));
}

QPointF CanvasFrame::toLanes(const QPointF& p) const
{
    // With a gutter of 200, a ruler of 40 and a scroll of 100, the widget point (250, 60) becomes
    // (50, 120) in the lanes.
    return QPointF(p.x() - gutterWidth, p.y() - rulerHeight() + lanesScroll);
}

QPointF CanvasFrame::fromLanes(const QPointF& p) const
{
    // The exact inverse of toLanes; both must change together, or what is drawn and what is hit
    // drift apart.
    return QPointF(p.x() + gutterWidth, p.y() + rulerHeight() - lanesScroll);
}

QList<GapChip> placeGapChips(const QList<models::GapCandidate>& candidates, const state::TimelineViewport& viewport)
{
    QList<GapChip> chips;
    for (const models::GapCandidate& c : candidates) {
        // A chip begins at its gap's start and is at least kGapChipMinWidth wide, so for a short
        // gap it runs on past the gap's end. The rectangle is in lanes coordinates.
        const double x = viewport.xFor(c.start);
        const double w = std::max(viewport.xFor(c.end) - x, kGapChipMinWidth);
        chips.append({c, QRectF(x, kGapChipTop, w, kGapChipHeight)});
    }
    return chips;
}

// The alpha stays and each colour channel is flipped: 0xFF204060 becomes 0xFFDFBF9F.
quint32 invertColor(quint32 argb) { return (argb & 0xFF000000) | (~argb & 0x00FFFFFF); }

// ---- the widget ----

TimelineCanvas::TimelineCanvas(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("TimelineCanvas"));
    // The hover line follows the pointer with no button held, and Qt sends such moves only with
    // tracking on.
    setMouseTracking(true);
    // The wash is translucent, so Qt has to paint what lies behind the canvas first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_frame.metrics = theme::UiMetrics::desktop();
    // About 30 repaints a second. The value itself comes from m_pulseClock at painting, so a late
    // tick does not slow the pulse.
    m_pulseTimer.setInterval(33);
    connect(&m_pulseTimer, &QTimer::timeout, this, [this] {
        // Only the overrun parts change with the pulse.
        for (const PlacedBlock& placed : m_placement.blocks) {
            // Block rectangles are in lanes coordinates, and update() wants widget ones.
            if (placed.overrunStart)
                update(QRectF(m_frame.fromLanes(placed.rect.topLeft()), placed.rect.size()).toAlignedRect());
        }
    });
    // Runs from here on; the label's animation is told times on this one clock.
    m_labelClock.start();
    m_labelTimer.setInterval(16);
    connect(&m_labelTimer, &QTimer::timeout, this, [this] {
        // The timer stops before the update below, so the settled label still gets its last
        // repaint.
        if (!m_label.animating(m_labelClock.elapsed()))
            m_labelTimer.stop();
        // The label is painted with the ruler, so only the ruler's strip is repainted.
        update(QRect(int(m_frame.gutterWidth), 0, width(), int(m_frame.rulerHeight())));
    });
}

TimelineCanvas::~TimelineCanvas() = default;

const data::TaskBlock* TimelineCanvas::visibleBlock(const QString& id) const
{
    // m_byId holds positions in m_blocks, and rebuild() refills it whenever that list changes. The
    // pointer returned goes into the list, so it must not be kept past the next rebuild.
    const auto it = m_byId.constFind(id);
    return it == m_byId.cend() ? nullptr : &m_blocks.at(*it);
}

const PlacedBlock* TimelineCanvas::blockAt(const QPointF& widgetPoint) const
{
    // Without this test a point on the ruler would map to a lane scrolled up beneath it and hit a
    // block nobody sees.
    if (!m_frame.lanesViewport().contains(widgetPoint))
        return nullptr;
    return m_placement.blockAt(m_frame.toLanes(widgetPoint));
}

std::optional<state::BlockSpan> TimelineCanvas::runBlockAt(const QPointF& widgetPoint) const
{
    constexpr double kReach = 4; // px either side, as a run's marks are thin
    // Run marks exist only at a far zoom; at a nearer one m_runs is cleared and blockAt does the
    // work.
    if (m_runs.rows().isNull() || !m_frame.lanesViewport().contains(widgetPoint))
        return std::nullopt;
    const QPointF at = m_frame.toLanes(widgetPoint);
    const TrackBands& bands = m_frame.bands;
    int band = -1;
    for (int i = 0; i < bands.bands.size(); ++i) {
        // The top edge belongs to the band and the bottom edge to the next one, so a point on a
        // shared border has one lane.
        if (at.y() >= bands.bands[i].top && at.y() < bands.bands[i].top + bands.bands[i].height)
            band = i;
    }
    if (band < 0)
        return std::nullopt;
    // Where LaneRuns marks them: at least 2 px wide.
    const state::TimelineViewport& v = m_frame.viewport;
    const double pps = v.pixelsPerSecond;
    const double startS = double(v.viewStart.millisecondsSinceEpoch()) / 1000;
    // The reach in seconds of the timeline: at 0.01 px per second, 4 px either side is 400 s, so
    // spans within 800 s are looked at.
    const double fromS = startS + (at.x() - kReach) / pps, toS = startS + (at.x() + kReach) / pps;
    std::optional<state::BlockSpan> best;
    // Starting at the reach rejects every mark farther off than that, with no test of its own.
    double bestDistance = kReach;
    forEachNarrowSpan(m_stretches, bands, pps, fromS, toS, [&](const state::BlockSpan& span, int row) {
        if (row != band)
            return;
        const double x0 = (double(span.start) - startS) * pps;
        const double x1 = std::max(x0 + 2, (double(span.end) - startS) * pps);
        // Zero inside the mark, otherwise the gap to its nearer edge: a mark from 100 to 102 and a
        // pointer at 105 give 3.
        const double distance = std::max({0.0, x0 - at.x(), at.x() - x1});
        // On a tie the later one: it is the one drawn over the others.
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = span;
        }
    });
    return best;
}

double TimelineCanvas::maxLanesScroll() const
{
    // Zero when all lanes fit, which lanesScrollBar takes as nothing to scroll.
    return std::max(0.0, m_frame.lanesHeight - m_frame.lanesViewport().height());
}

std::optional<TimelineCanvas::LanesScrollBar> TimelineCanvas::lanesScrollBar() const
{
    const double most = maxLanesScroll();
    // The bar shows only together with the navigator. Requiring a positive range also keeps the
    // division by `most` below sound.
    if (!m_navigatorShown || !(most > 0))
        return std::nullopt;
    const CanvasFrame& f = m_frame;
    const QRectF view = f.lanesViewport();
    const double thickness = f.metrics.compact ? 8 : 6;
    // The thumb is to the view as the view is to the lanes. A view of 400 over lanes of 1600 gives
    // a thumb of 100, and at half of the 1200 px scroll it sits 150 px down. It is at least 24 px
    // long, but not longer than the view itself.
    const double length = std::min(view.height(), std::max(24.0, view.height() * view.height() / f.lanesHeight));
    const double top = view.top() + (view.height() - length) * (f.lanesScroll / most);
    const QRectF thumb(view.right() - thickness - 1, top, thickness, length);
    // What a press is tested against: the full height, from 3 px left of the thumb to the edge of
    // the view, so a thin thumb is easier to catch.
    const QRectF track(thumb.left() - 3, view.top(), view.right() - thumb.left() + 3, view.height());
    return LanesScrollBar{thumb, track};
}

void TimelineCanvas::setLanesScroll(double offset)
{
    const double next = std::clamp(offset, 0.0, maxLanesScroll());
    // An offset that changes nothing emits no signal, so a listener that sets the same value back
    // starts no loop.
    if (next == m_frame.lanesScroll)
        return;
    m_frame.lanesScroll = next;
    emit lanesScrolled(next);
    update();
}

int TimelineCanvas::addOverlay(Layer layer, OverlayPainter painter)
{
    // Ids only count up, so an old id cannot remove an overlay added later.
    const int id = m_nextOverlay++;
    m_overlays.emplace(id, std::make_pair(layer, std::move(painter)));
    update();
    return id;
}

void TimelineCanvas::removeOverlay(int id)
{
    if (m_overlays.erase(id) > 0)
        update();
}

void TimelineCanvas::addInputHandler(CanvasInputHandler* handler)
{
    // The same handler is kept once, or it would be asked twice for one event. The canvas holds a
    // plain pointer and does not delete it, so a handler must be removed before it is destroyed.
    if (handler && !m_handlers.contains(handler))
        m_handlers.append(handler);
}

void TimelineCanvas::removeInputHandler(CanvasInputHandler* handler) { m_handlers.removeAll(handler); }

void TimelineCanvas::setChrome(Chrome slot, QWidget* widget)
{
    // Setting the widget the slot already holds must not delete it. Another one goes through
    // deleteLater, as it may be handling an event at this moment.
    if (QWidget* old = m_chrome.value(int(slot)); old && old != widget)
        old->deleteLater();
    // A null widget empties the slot; layoutChrome passes over empty slots.
    m_chrome.insert(int(slot), widget);
    if (widget) {
        widget->setParent(this);
        widget->show();
    }
    layoutChrome();
}

void TimelineCanvas::setBlockDrag(std::optional<BlockDrag> drag)
{
    // The dragged position goes into placeBlocks, so a repaint alone would show the blocks where
    // they were.
    m_drag = std::move(drag);
    requestRebuild();
}

void TimelineCanvas::setCutRange(std::optional<CutRange> cut)
{
    // The preview is painted over the placed blocks and moves none of them, so a repaint is enough
    // here.
    m_cut = std::move(cut);
    update();
}

void TimelineCanvas::setMiddlePanning(bool on)
{
    m_middlePan = on;
    updateCursor();
}

Task<void> TimelineCanvas::acceptGapCandidate(models::GapCandidate candidate)
{
    // The canvas may be destroyed while the scheduling is awaited, so it is looked at again only
    // through this pointer. The candidate is taken by value because a rebuild can replace the chip
    // it came from meanwhile.
    QPointer<TimelineCanvas> self(this);
    ProviderContainer& c = container();
    // The slot is given to the one selected task; without a single selection there is nothing to
    // schedule.
    const std::optional<QString> sole = c.read(state::selectionProvider).soleId();
    if (!sole)
        co_return;
    // The shared pointer is held across the wait, so the repository lives until its work is done.
    const std::shared_ptr<state::TaskRepository> repo = c.read(state::taskRepositoryProvider);
    co_await repo->scheduleBlock(*sole, candidate.start, candidate.duration());
    // Reached only when scheduling went through: a failure leaves the coroutine above and the tool
    // as it was.
    if (self)
        self->container().read(state::timelineToolProvider.notifier()).set(state::TimelineTool::select);
}

// ---- build ----

void TimelineCanvas::rebuild()
{
    // The order counts: the zoom decides where blocks come from, lanes give the bands, and placing
    // needs the blocks, the bands and the scroll range's frame. Lists still loading leave the
    // former ones in place, so a change of range does not blank the canvas.
    CanvasFrame& f = m_frame;
    f.colors = watch(theme::appColorsProvider);
    const theme::ThemePack pack = watch(theme::activeThemePackProvider);
    m_look = BlockLook::of(pack);
    if (pack.timelineEdge.image != m_edgeRef) { // decoded once per change of pack
        m_edgeRef = pack.timelineEdge.image;
        m_edge = pack.timelineEdge.hasImage() ? theme::loadThemeImage(*m_edgeRef) : QImage();
    }
    m_ambient = watch(state::ambientBackgroundProvider).has_value();
    f.viewport = watch(state::timelineViewportProvider);
    f.selection = watch(state::selectionProvider);
    f.tool = watch(state::timelineToolProvider);
    (void)watch(state::companionSettingsProvider); // the ruler's 12-hour labels
    const AsyncValue<DateTime> clock = watch(state::clockProvider);
    // Until the clock provider has its first value, the system time stands in.
    f.now = clock.hasValue() ? clock.value() : DateTime::now();
    f.metrics = theme::metricsOf(this);
    f.size = size();

    const bool collapsed = watch(state::trackGutterCollapsedProvider);
    f.gutterWidth = collapsed ? f.metrics.gutterCollapsedWidth : f.metrics.gutterWidth;
    // The width the canvas would like the viewport to have. It goes there through
    // reportAfterFrame, so after a resize viewWidth below still holds the former width for this
    // rebuild.
    f.canvasWidth = std::max(double(width()) - f.gutterWidth, kMinCanvasWidth);
    // Blocks are assumed until the answer is in.
    m_hasBlocks = valueOf(watch(state::hasAnyBlocksProvider)).value_or(true);
    m_historyFloor = watch(state::timelineHistoryFloorProvider);

    const state::BlockRangeKey key = watch(state::visibleRangeKeyProvider);
    // Two sources: at a far zoom, stretches of spans plus the long blocks; nearer, the full rows
    // of the visible range.
    const bool spans = state::drawsSpans(f.viewport.pixelsPerSecond);
    if (spans)
        takeSpans(state::spanWindowFor(f.viewport));
    else if (auto blocks = valueOf(watch(state::visibleBlocksProvider(key)))) {
        m_windowRowsIn = true;
        // A zoom or pan within the range keeps the list it was given (and
        // the days made of it, unless a far zoom put the stretches' there).
        if (!blocks->isSharedWith(m_blocks) || !m_daysOf.isEmpty()) {
            m_blocks = std::move(*blocks);
            m_days = models::buildDayDensities(m_blocks);
            m_blocksChanged = true;
        }
        m_stretches.clear();
        // An empty m_daysOf says that m_days was made from the rows; the test above reads it on
        // the next rebuild.
        m_daysOf.clear();
        // Back at a far zoom, takeSpans then waits for its own long blocks and leaves these rows
        // up until they come.
        m_longBlocks.reset();
    }
    if (auto markers = valueOf(watch(state::visibleMarkersProvider(key))))
        m_markers = std::move(*markers);
    if (auto lanes = valueOf(watch(state::canvasTracksProvider)))
        m_lanes = std::move(*lanes);
    // Set by either source above. Pans and zooms that keep the list also keep the index.
    if (m_blocksChanged) {
        m_blocksChanged = false;
        m_byId.clear();
        m_byId.reserve(m_blocks.size());
        for (int i = 0; i < m_blocks.size(); ++i)
            m_byId.insert(m_blocks.at(i).id, i);
    }

    f.bands = TrackBands::compute(m_lanes, f.metrics.laneHeight);
    // Shared lanes count only in clan mode, and here only as height above the bands' own total.
    m_sharedLanes = watch(state::inClanModeProvider) ? int(watch(state::clanMateLanesProvider).size()) : 0;
    // At least the room below the ruler, so that the grid and the playhead reach the bottom when
    // there are few lanes.
    f.lanesHeight = std::max(double(height()) - f.metrics.rulerHeight,
                             m_sharedLanes * f.metrics.laneHeight + f.bands.totalHeight + kAddLaneRoom);
    // Needs the new size and lanesHeight from above. The scroll can be too far once a lane is gone
    // or the widget has grown; reportAfterFrame tells listeners the clamped value.
    f.lanesScroll = std::clamp(f.lanesScroll, 0.0, maxLanesScroll());
    f.viewWidth = f.viewport.viewportWidth;

    m_placement = placeBlocks(m_blocks, f.bands, f.viewport, f.selection, f.metrics.laneHeight, f.now,
                              m_drag ? &*m_drag : nullptr);
    // The runs hold the narrow spans of the far zoom. Nearer, they must be cleared, or they would
    // be painted under the blocks and still answer runBlockAt.
    if (spans)
        m_runs.build(m_stretches, f.bands, f.viewport, int(std::ceil(f.viewWidth)), !f.selection.ids.isEmpty(), m_look,
                     f.colors);
    else
        m_runs.clear();
    m_chips = placeGapChips(watch(state::gapCandidatesProvider), f.viewport);
    // Until the set is loaded, no block counts as having a board.
    m_withBoards = valueOf(watch(state::blocksWithBoardsProvider)).value_or(QSet<QString>());
    m_unsealed = watch(state::unsealedForSessionProvider);
    m_taskRunning = watch(state::activeTaskProvider).has_value();
    m_navigatorShown = watch(state::navigatorPeekProvider);

    // The active task is only read here, as it is already watched a few lines up.
    const auto label = playheadLabelFor(watch(state::playheadHeldProvider), watch(state::playheadOpenProvider),
                                        watch(state::playheadNudgeProvider), f.now, f.viewport,
                                        read(state::activeTaskProvider));
    m_label.show(label, m_labelClock.elapsed());
    if (m_label.animating(m_labelClock.elapsed()) && !m_labelTimer.isActive())
        m_labelTimer.start();

    if (hasOverrun()) {
        // A running pulse is left alone: restarting its clock at each rebuild would throw the
        // value back to 0.
        if (!m_pulseTimer.isActive()) {
            m_pulseClock.start();
            m_pulseTimer.start();
        }
    } else {
        m_pulseTimer.stop();
    }
    updateCursor();
    layoutChrome();
    update();
    // The report writes to the viewport provider that this rebuild watches, so it waits for the
    // event loop. The flag lets several rebuilds in a row share one report.
    if (!m_reportQueued) {
        m_reportQueued = true;
        QTimer::singleShot(0, this, [this] { reportAfterFrame(); });
    }
}

// Fills m_stretches, m_days and m_blocks for a far zoom. Spans and long blocks load apart from
// each other, and each replaces its old data as soon as it is complete.
void TimelineCanvas::takeSpans(const state::SpanWindow& window)
{
    // While a stretch loads, the stretches shown before stay up.
    QList<state::SpansPtr> stretches;
    for (const state::SpanBucketKey& bucket : window.buckets) {
        if (auto loaded = valueOf(watch(state::blockSpansProvider(bucket))))
            stretches.append(*loaded);
    }
    // The window counts as loaded only when each of its buckets is in.
    if (stretches.size() == qsizetype(window.buckets.size()))
        m_windowRowsIn = true;
    // m_daysOf remembers the stretches the days were made from, so an unchanged set does not cost
    // another pass.
    if (stretches.size() == qsizetype(window.buckets.size()) && stretches != m_daysOf) {
        m_stretches = stretches;
        m_days = state::daysOf(m_stretches);
        m_daysOf = m_stretches;
    }
    if (auto rows = valueOf(watch(state::longBlocksProvider(window.longBlocks))))
        m_longBlocks = std::move(*rows);
    if (!m_longBlocks)
        return; // the blocks of the nearer zoom stay up meanwhile
    // Only the blocks wide enough at this zoom are drawn one by one; the
    // others are in the runs.
    const double least = state::kRunWidth / m_frame.viewport.pixelsPerSecond;
    QList<data::TaskBlock> wide;
    for (const data::TaskBlock& b : std::as_const(*m_longBlocks)) {
        if (double((b.end - b.start).inSeconds()) >= least)
            wide.append(b);
    }
    // The same blocks keep the list they are held in: what follows the
    // list's identity (the group seams) is not worked out again.
    const bool same = wide.size() == m_blocks.size() &&
                      std::equal(wide.cbegin(), wide.cend(), m_blocks.cbegin(), [](const auto& a, const auto& b) {
                          return a.id.constData() == b.id.constData() && a.start == b.start && a.end == b.end &&
                                 a.updatedAt == b.updatedAt;
                      });
    if (!same) {
        m_blocks = std::move(wide);
        m_blocksChanged = true;
    }
}

bool TimelineCanvas::hasOverrun() const
{
    return std::any_of(m_placement.blocks.cbegin(), m_placement.blocks.cend(),
                       [](const PlacedBlock& b) { return b.overrunStart.has_value(); });
}

void TimelineCanvas::reportAfterFrame()
{
    // Cleared first, so a rebuild caused by the calls below can queue a report of its own.
    m_reportQueued = false;
    // Sent with each report, changed or not, as rebuild() may have clamped the scroll without a
    // signal.
    emit lanesScrolled(m_frame.lanesScroll);
    auto& viewport = container().read(state::timelineViewportProvider.notifier());
    viewport.setTouch(m_frame.metrics.compact);
    viewport.setViewportWidth(m_frame.canvasWidth);
    viewport.setHasBlocks(m_hasBlocks);
    viewport.setHistoryFloor(m_historyFloor);
}

void TimelineCanvas::layoutChrome()
{
    const CanvasFrame& f = m_frame;
    const int gw = int(f.gutterWidth), rh = f.metrics.rulerHeight;
    if (QWidget* w = m_chrome.value(int(Chrome::gutterHeader)))
        w->setGeometry(0, 0, gw, rh);
    if (QWidget* w = m_chrome.value(int(Chrome::gutterBody)))
        w->setGeometry(0, rh, gw, std::max(0, height() - rh));
    if (QWidget* w = m_chrome.value(int(Chrome::navigator))) {
        const int navHeight = f.metrics.compact ? 26 : 18;
        // With a ruler of 40 px and the 18 px navigator the canvas must be at least 106 px high.
        const bool room = height() >= rh + navHeight + kNavigatorMinRoom;
        w->setVisible(room);
        if (room)
            w->setGeometry(gw, height() - navHeight, std::max(0, width() - gw), navHeight);
    }
}

void TimelineCanvas::updateCursor()
{
    // A middle-button pan comes before all else, then the first handler that names a shape, then
    // the tool.
    for (const CanvasInputHandler* h : std::as_const(m_handlers)) {
        if (const std::optional<Qt::CursorShape> shape = h->cursor(); shape && !m_middlePan) {
            setCursor(*shape);
            return;
        }
    }
    if (m_middlePan)
        setCursor(Qt::ClosedHandCursor);
    else if (m_frame.tool == state::TimelineTool::select)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(Qt::CrossCursor);
}

// ---- painting ----

namespace {

// QImage::fill hands large images to worker threads; a plain clear is
// cheaper for the many small images painted here.
void clearImage(QImage& image)
{
    // Zero bytes are transparent in the premultiplied format used by cached(). A null image has no
    // memory to write to.
    if (!image.isNull())
        std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
}

// The separators keep different values apart: a size of 800 by 600 with 1 and 23 gives
// 800x600:1:23, which 12 and 3 cannot give.
QByteArray layerKey(QSize size, std::initializer_list<quint32> values)
{
    QByteArray key = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
    for (const quint32 v : values)
        key += ':' + QByteArray::number(v);
    return key;
}

} // namespace

// Repaints the layer only when its key or size differs. The key must therefore hold everything
// `paint` reads, or an old picture stays up. The reference is to the layer's own image, so the
// next call for that layer may change what it shows.
const QImage& TimelineCanvas::cached(CachedLayer& layer, const QByteArray& key, QSize size,
                                     const std::function<void(QPainter&)>& paint)
{
    if (layer.key != key || layer.image.size() != size) {
        // Painted again into the same memory when the size stays: a fresh
        // image of the whole lanes costs its pages anew.
        if (layer.image.size() != size)
            layer.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        clearImage(layer.image);
        QPainter q(&layer.image);
        paint(q);
        layer.key = key;
    }
    return layer.image;
}

namespace {

// The benchmark of input to frame reads what the canvas prints under this.
bool framesTraced()
{
    // The environment is read once per process; setting the variable later has no effect.
    static const bool traced = qEnvironmentVariableIsSet("TAVRIN_FRAME_TIMES");
    return traced;
}

// The UI thread's own time, to tell a long paint from a thread kept waiting.
long long threadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

long long steadyMicros()
{
    // Frame, begin and input times all come from this clock, so they can be subtracted and a
    // change of the system time does not disturb them.
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

} // namespace

void TimelineCanvas::paintEvent(QPaintEvent* event)
{
    const long long began = framesTraced() ? steadyMicros() : 0;
    const long long cpuBefore = framesTraced() ? threadCpuMicros() : 0;
    {
        QPainter p(this);
        paintFrame(p);
    }
    // Happens once in the canvas's life, at the first frame painted with a fully loaded window.
    if (m_windowRowsIn && !m_wholeReadsLet) {
        m_wholeReadsLet = true;
        // After this frame is on screen.
        QTimer::singleShot(0, this, [this] { state::releaseWholeReads(container()); });
    }
    if (!framesTraced())
        return;
    const long long cpu = threadCpuMicros() - cpuBefore;
    // When the frame was drawn (and begun, and the last input the canvas
    // heard), at what zoom, where the canvas is on screen and the widest
    // whole block in view.
    QRectF widest;
    const QRectF view = m_frame.lanesViewport();
    for (const PlacedBlock& placed : std::as_const(m_placement.blocks)) {
        const QRectF r(m_frame.fromLanes(placed.rect.topLeft()), placed.rect.size());
        // Blocks cut by the edge of the lanes do not count. With none whole in view, the printed
        // block is all zeros.
        if (r.width() > widest.width() && view.contains(r))
            widest = r;
    }
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const QRect region = event->rect();
    std::fprintf(stderr,
                 "timeline-frame %lld pps=%.9g origin=%d,%d lanes=%d,%d,%d,%d block=%d,%d,%d,%d region=%d,%d,%d,%d "
                 "began=%lld input=%lld cpu=%lld\n",
                 steadyMicros(), m_frame.viewport.pixelsPerSecond, origin.x(), origin.y(), int(view.x()), int(view.y()),
                 int(view.width()), int(view.height()), int(widest.x()), int(widest.y()), int(widest.width()),
                 int(widest.height()), region.x(), region.y(), region.width(), region.height(), began, m_inputHeardUs, cpu);
    std::fflush(stderr);
}

// Paints from back to front: the backdrop, the ruler, the lanes, then the scroll bar. Ruler and
// lanes each get their own clip and origin, undone before the next part.
void TimelineCanvas::paintFrame(QPainter& p)
{
    const CanvasFrame& f = m_frame;
    const QRectF all(QPointF(0, 0), f.size);
    p.save();
    // The wash (thinner over an ambient backdrop), the pack's tiled
    // texture and the drafting grid change only with the size and the look.
    const QColor wash = theme::withOpacity(f.colors.background, m_ambient ? 0.4 : 0.62);
    const DraftingGridPainter grid{f.colors.gridMinor, f.colors.gridMajor};
    const QSize whole = f.size.toSize();
    if (!whole.isEmpty()) {
        // The image's cache key has 64 bits and layerKey takes 32, so it goes in as two halves; a
        // new pack image thus repaints the layer.
        const QByteArray key = layerKey(whole, {wash.rgba(), grid.line, grid.major, quint32(m_edge.cacheKey()),
                                                quint32(quint64(m_edge.cacheKey()) >> 32)});
        p.drawImage(QPointF(0, 0), cached(m_gridLayer, key, whole, [&](QPainter& q) {
                        q.fillRect(all, wash);
                        paintTiledFromCentre(q, f.size, m_edge);
                        grid.paint(q, f.size);
                    }));
    }

    const double rh = f.rulerHeight();
    p.save();
    // The clip reaches down the whole widget, so a part of the playhead handle or label below the
    // ruler is not cut here; the lanes are painted over it afterwards.
    p.setClipRect(QRectF(f.gutterWidth, 0, std::max(0.0, f.size.width() - f.gutterWidth), std::max(rh, f.size.height())));
    p.translate(f.gutterWidth, 0);
    paintRuler(p);
    p.restore();

    p.save();
    p.setClipRect(f.lanesViewport());
    // From here y = 0 is the top of all lanes, and the part in view begins at lanesScroll.
    p.translate(f.gutterWidth, rh - f.lanesScroll);
    paintLanes(p);
    p.restore();

    if (const std::optional<LanesScrollBar> bar = lanesScrollBar()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(f.colors.textFaint, 0.35));
        p.drawRoundedRect(bar->thumb, 4, 4);
    }
    p.restore();
}

void TimelineCanvas::paintRuler(QPainter& p)
{
    const CanvasFrame& f = m_frame;
    const double rh = f.rulerHeight(), w = f.viewWidth;
    p.fillRect(QRectF(0, 0, w, rh), theme::withOpacity(f.colors.surface, 0.75));
    RulerPainter{f.viewport, f.colors, models::use12HourClock()}.paint(p, QSizeF(w, rh));
    paintOverlays(p, Layer::ruler);
    const double x = f.viewport.xFor(f.now);
    if (playheadVisible(x, w)) {
        const bool open = read(state::playheadOpenProvider);
        // A change of the open state starts the handle's growing or shrinking, here at painting.
        // It sets out from the scale shown now, so turning back halfway makes no jump.
        if (open != m_handleOpen) {
            m_handleOpen = open;
            m_handleFrom = m_handleScale;
            m_handleClock.start();
        }
        if (m_handleClock.isValid()) {
            m_handleScale = playheadHandleScale(m_handleFrom, open, m_handleClock.elapsed());
            // Each frame asks for the next one while the handle moves. The frame at or past the
            // end has already set the final scale, so the clock is stopped and the repaints end.
            if (m_handleClock.elapsed() < kPlayheadHandleGrowMs)
                QTimer::singleShot(16, this, [this] { update(); });
            else
                m_handleClock.invalidate();
        }
        paintPlayheadHandle(p, x, rh, f.metrics.playheadHeadWidth, f.colors.playhead, m_taskRunning || open,
                            m_handleScale);
    }
    if (m_label.visible()) {
        // One time for both calls, so the label is advanced to and drawn at the same moment.
        const qint64 ms = m_labelClock.elapsed();
        m_label.advance(ms);
        paintPlayheadLabel(p, x, m_label.look(ms), f.colors);
    }
}

// The order below is the stacking: grid, density, lane lines, runs, blocks, the shade over past
// time, chips, the cut, gestures, then the playhead and the hover line. Moving a step changes what
// covers what.
void TimelineCanvas::paintLanes(QPainter& p)
{
    const CanvasFrame& f = m_frame;
    const double w = f.viewWidth, h = f.lanesHeight;
    const QRectF visible(0, f.lanesScroll, w, f.lanesViewport().height());
    GridlinesPainter{f.viewport, f.colors}.paint(p, QSizeF(w, h));
    // paintDensity takes the first and last day, so the list must not be empty.
    if (showsDensity(f.viewport.pixelsPerSecond) && !m_days.isEmpty())
        paintDensity(p, w, h);
    const QColor divider = theme::color(f.colors.border);
    // The line takes the last pixel row inside its band.
    for (const TrackBand& band : f.bands.bands)
        p.fillRect(QRectF(0, band.top + band.height - 1, w, 1), divider);
    paintOverlays(p, Layer::underBlocks);
    m_runs.paint(p, f.bands, kBlockInset, f.metrics.laneHeight - 2 * kBlockInset);
    paintBlocks(p, visible);

    // With now left of the view this is 0 and no shade is painted; with now to the right it is the
    // full width, and the whole view is past.
    const double nowX = std::clamp(f.viewport.xFor(f.now), 0.0, w);
    const PastTimeOverlayPainter past = PastTimeOverlayPainter::forTheme(f.colors);
    const QSize pastSize(int(std::ceil(nowX)), int(std::ceil(h)));
    if (!pastSize.isEmpty()) {
        p.save();
        p.setClipRect(QRectF(0, 0, nowX, h), Qt::IntersectClip);
        // Its hatching fades towards now, so it changes with now's place:
        // the one of the place before stays for a wheel step back, and a
        // pan paints into the one before that (as wide as the view). It
        // holds the lanes in view and half a view above and below, not every
        // lane: hundreds of lanes would be an image of hundreds of MB.
        const double viewH = visible.height();
        // Whole steps keep the image while the scroll moves a little. For a view of 600 the step
        // is 300: a scroll of 1000 gives a top of 600 and a bottom of 1800, which holds the view
        // from 1000 to 1600 with room on both sides.
        const int step = std::max(64, int(std::ceil(viewH / 2)));
        const int top = std::max(0, int(std::floor((f.lanesScroll - viewH / 2) / step)) * step);
        const int bottom = std::min(pastSize.height(), top + int(std::ceil(viewH)) + 2 * step);
        // As wide as the view, not as the past, so the size stays when now moves and cached() can
        // paint into the same memory.
        const QSize room(int(std::ceil(w)), std::max(0, bottom - top));
        // Now's place is keyed in 64ths of a pixel, so smaller moves keep the image.
        const QByteArray key = layerKey(pastSize, {past.color, quint32(past.strength * 1000), quint32(nowX * 64),
                                                   quint32(top), quint32(bottom)});
        // The swap brings the earlier image forward. If its key fits, it is used as it is;
        // otherwise it is the older of the two and gets painted over, while the latest one waits
        // in m_pastLayerBefore.
        if (m_pastLayer.key != key)
            std::swap(m_pastLayer, m_pastLayerBefore);
        if (!room.isEmpty())
            p.drawImage(QPointF(0, top), cached(m_pastLayer, key, room, [&](QPainter& q) {
                            // Moves the image's top to `top`, so the painter below can go on using
                            // lanes coordinates.
                            q.translate(0, -top);
                            past.paint(q, QSizeF(nowX, h), top, bottom);
                        }));
        p.restore();
    }
    paintGapChips(p);
    paintCutPreview(p);
    paintOverlays(p, Layer::overChips);
    paintOverlays(p, Layer::gestures);

    const double x = f.viewport.xFor(f.now);
    if (playheadVisible(x, w)) {
        if (m_taskRunning)
            paintPlayheadGlow(p, x, h);
        paintPlayheadBar(p, x, h, f.colors.playhead, false);
    }
    // m_hoverX already has the gutter taken off; flooring it puts the line on whole logical
    // pixels.
    if (m_hoverX) {
        p.fillRect(QRectF(std::floor(*m_hoverX), f.lanesScroll, 1, visible.height()),
                   theme::color(f.colors.textFaint));
    }
}

// Blurred once for the colour, for a short bar whose middle row is drawn
// over the lanes' height, then copied to where the playhead stands: blurred
// anew in every frame it cost a tenth of the UI thread while a task ran, and
// blurred anew for each height, as much again while lanes were being added.
void TimelineCanvas::paintPlayheadGlow(QPainter& p, double x, double h)
{
    const quint32 color = m_frame.colors.playhead;
    const QMargins reach = boxShadowReach(kPlayheadGlowBlur, {}, 0);
    const int barWidth = int(std::ceil(kPlayheadWidth));
    // Lanes lower than the core are blurred at their own height and drawn as they are; higher ones
    // share the one short bar.
    const double bar = std::min<double>(h, playheadGlowCore());
    // The blur spreads past the bar, so the image has its reach as room on all four sides; the
    // translate below and the position at drawing take the same room into account.
    const QSize size(barWidth + reach.left() + reach.right(), int(std::ceil(bar)) + reach.top() + reach.bottom());
    const QImage& glow = cached(m_glowLayer, layerKey(size, {color}), size, [&](QPainter& q) {
        q.translate(reach.left(), reach.top());
        widgets::paintPlayheadGlow(q, kPlayheadWidth / 2, bar, color);
    });
    const double left = x - kPlayheadWidth / 2 - reach.left();
    if (h > playheadGlowCore())
        drawPlayheadGlow(p, glow, left, h);
    else
        p.drawImage(QPointF(left, -reach.top()), glow);
}

void TimelineCanvas::paintDensity(QPainter& p, double w, double h)
{
    const CanvasFrame& f = m_frame;
    const double pps = f.viewport.pixelsPerSecond;
    // The strip of every loaded day is painted once per zoom, from the
    // first day on, and a pan moves it: years of days are thousands of bars.
    constexpr double kPad = 64;
    // The widest strip held as an image, in pixels. A longer range is painted straight into the
    // view in every frame.
    constexpr double kWidest = 16384;
    const DateTime first = m_days.first().day;
    // For example, 30 days at 0.002 px per second are 5184 px, and with the padding 5312, which
    // still fits the limit.
    const double width = double((m_days.last().day - first).inMilliseconds()) / 1000 * pps + 2 * kPad;
    const double tall = std::min(h, 20.0);
    if (width > kWidest || tall <= 0) {
        DensityPainter{f.viewport, m_days, f.colors.accent, f.colors.success}.paint(p, QSizeF(w, h));
        return;
    }
    const QSize size(int(std::ceil(width)), int(std::ceil(tall)));
    // The zoom goes in as its raw bytes: a number written out could round two close zooms to one
    // key.
    QByteArray key(reinterpret_cast<const char*>(&pps), sizeof pps);
    key += layerKey(size, {f.colors.accent, f.colors.success, quint32(quintptr(m_days.constData())),
                           quint32(quint64(quintptr(m_days.constData())) >> 32), quint32(m_days.size())});
    state::TimelineViewport strip = f.viewport;
    // Starts the strip's viewport kPad pixels before the first day: at 0.002 px per second that is
    // 32000 s earlier.
    strip.viewStart = first - Duration::fromMilliseconds(qint64(kPad / pps * 1000));
    const QImage& image = cached(m_densityLayer, key, size, [&](QPainter& q) {
        DensityPainter{strip, m_days, f.colors.accent, f.colors.success}.paint(q, QSizeF(size.width(), tall));
    });
    // Rounded, so that the strip is copied pixel by pixel and not resampled during a pan. It
    // stands at the bottom of all lanes, not of the view.
    p.drawImage(QPointF(std::round(f.viewport.xFor(strip.viewStart)), h - tall), image);
}

// Draws each placed block near the view, from its sprite or, with an overrun, directly; then lets
// go of sprites no longer wanted. The frame count marks which sprites this frame used.
void TimelineCanvas::paintBlocks(QPainter& p, const QRectF& visible)
{
    const CanvasFrame& f = m_frame;
    const double pulseMs = m_pulseClock.isValid() ? double(m_pulseClock.elapsed() % (2 * kPulseMs)) : 0;
    // Up and down again in a straight line: 0.5 at 550 ms, 1 at 1100 ms and 0.5 again at 1650 ms.
    const double pulse = pulseMs <= kPulseMs ? pulseMs / kPulseMs : 2 - pulseMs / kPulseMs;
    const double left = -kCullMargin, right = f.viewWidth + kCullMargin;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    ++m_frameCount;
    // The sprite keys do not hold the theme's colours, so a change of them has to empty the whole
    // cache.
    if (!(m_spriteColors == f.colors)) {
        dropBlockSprites();
        m_spriteColors = f.colors;
    }
    TaskBlockInputs in;
    in.look = m_look;
    for (const PlacedBlock& placed : m_placement.blocks) {
        const QRectF& r = placed.rect;
        if (r.bottom() < visible.top() || r.top() > visible.bottom())
            continue;
        const data::TaskBlock& block = m_blocks.at(placed.index);
        // A block far wider than the view paints only its part near the view,
        // cut in steps of its own so that a pan reuses the painted part.
        const auto step = [&](double edge, bool up) {
            // Steps are counted from the block's own left edge. With that at -1000 and the limit
            // at -200, n is 6.25; rounded down to 6, the cut falls at -232. It stays at the same
            // place within the block until the pan has gone a whole step.
            const double n = (edge - r.left()) / kEdgeStep;
            return r.left() + (up ? std::ceil(n) : std::floor(n)) * kEdgeStep;
        };
        const double x0 = r.left() < left ? step(left, false) : r.left();
        const double x1 = r.right() > right ? std::min(r.right(), step(right, true)) : r.right();
        // For a block wholly right of the range the step count is zero or less, so x1 is not past
        // x0 and the block is skipped here.
        if (x1 <= x0)
            continue;
        in.block = &block;
        in.width = x1 - x0;
        in.height = r.height();
        in.selected = placed.selected;
        in.dimmed = placed.dimmed;
        in.hasBoard = m_withBoards.contains(block.id);
        in.pastDue = X::isPastDue(block, f.now);
        // The overrun's start counts from the block's left edge, and the inputs want it from the
        // cut: 900 in a block cut at 768 becomes 132.
        in.plannedEndX = placed.overrunStart ? std::optional<double>(*placed.overrunStart - (x0 - r.left()))
                                             : std::nullopt;
        in.sealedHidden = block.sealCodeHash && X::isSealedAt(block, f.now) && !m_unsealed.contains(block.id);
        if (in.plannedEndX) { // the overrun pulses: painted afresh
            p.save();
            p.translate(x0, r.top());
            paintTaskBlock(p, in, f.colors, pulse);
            p.restore();
        } else {
            // Only blocks without an overrun may come here, as the sprite's key has neither
            // plannedEndX nor the pulse.
            const BlockSprite& sprite = blockSprite(in, dpr);
            // The origin is the room for shadows inside the sprite; taking it off puts the block
            // itself, not its shadow, at x0.
            p.drawImage(QPointF(std::round(x0) - sprite.origin.x(), r.top() - sprite.origin.y()), sprite.image);
        }
    }
    // Sprites not drawn in this frame go once the cache is over its budget.
    // At a change of zoom those of the zoom just left stay, as a wheel step
    // back finds them again; older zooms' go: their widths fit no longer.
    const double pps = f.viewport.pixelsPerSecond;
    const bool zoomed = pps != m_spritePps;
    if (zoomed) {
        // Must be moved on before the loop below, which compares each sprite's zoom with it.
        m_spritePpsBefore = m_spritePps;
        m_spritePps = pps;
    }
    const bool over = m_spriteBytes > kSpriteBudget;
    if (over || zoomed) {
        for (auto it = m_sprites.begin(); it != m_sprites.end();) {
            // A sprite drawn in this frame stays even when over budget. When over, the sprites of
            // the zoom before go too; without that, only older zooms' do.
            if (it->frame != m_frameCount && (over || it->pps != m_spritePpsBefore)) {
                // Taken off before the image is moved away, as a moved-from image no longer has
                // its size.
                m_spriteBytes -= it->image.sizeInBytes();
                m_spritePool.give(std::move(it->image));
                it = m_sprites.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void TimelineCanvas::dropBlockSprites()
{
    // The images go back to the pool, where blockSprite can take them up again, and the byte count
    // starts over with the empty cache.
    for (BlockSprite& sprite : m_sprites)
        m_spritePool.give(std::move(sprite.image));
    m_sprites.clear();
    m_spriteBytes = 0;
}

// Finds the block's sprite or paints one. Whatever the block's painting reads must be in the key
// or, like the colours, empty the cache when it changes; a field left out would show a stale
// block. The reference is into m_sprites, so it is to be used before the cache changes.
const TimelineCanvas::BlockSprite& TimelineCanvas::blockSprite(const TaskBlockInputs& in, double dpr)
{
    const data::TaskBlock& b = *in.block;
    QByteArray key;
    key.reserve(320);
    // Texts as they are held, each after its length: no conversion, and no
    // two different lists of texts give one key.
    const auto add = [&key](const QString& text) {
        // Without the length, "ab" then "c" and "a" then "bc" would run into the same bytes.
        const qsizetype n = text.size();
        key.append(reinterpret_cast<const char*>(&n), sizeof n);
        key.append(reinterpret_cast<const char*>(text.utf16()), n * qsizetype(sizeof(char16_t)));
    };
    add(b.id); // picks the texture
    add(b.title);
    add(b.icon.value_or(QString()));
    add(b.state);
    add(b.priority);
    add(b.checklistJson);
    add(b.tagsJson);
    add(b.groupId.value_or(QString()));
    // Sizes count in quarter pixels, so widths of 100.0 and 100.1 share a sprite and 100.2 gets
    // another.
    key += QByteArray::number(b.colorValue) + ':' + QByteArray::number(b.start.microsecondsSinceEpoch()) + ':' +
           QByteArray::number(b.end.microsecondsSinceEpoch()) + ':' + QByteArray::number(qRound(in.width * 4)) + ':' +
           QByteArray::number(qRound(in.height * 4)) + ':' + QByteArray::number(dpr) + ':';
    // Six flags in one character, each with a bit of its own: high focus and selected together
    // give '3'.
    key += char('0' + (b.highFocus ? 1 : 0) + (in.selected ? 2 : 0) + (in.dimmed ? 4 : 0) + (in.hasBoard ? 8 : 0) +
                 (in.pastDue ? 16 : 0) + (in.sealedHidden ? 32 : 0));
    const BlockLook& look = in.look;
    // The count of textures is -1 when the pack names none, so the default kinds and an empty list
    // have different keys.
    key += QByteArray::number(look.textureTint.value_or(0)) + ':' + QByteArray::number(look.textureAlpha) + ':' +
           QByteArray::number(look.baseColor.value_or(0)) + ':' + QByteArray::number(look.baseStrength) + ':' +
           QByteArray::number(look.accent.value_or(0)) + ':' + QByteArray::number(look.textures ? look.textures->size() : -1);
    if (look.textures) {
        for (const theme::BlockTextureKind kind : *look.textures)
            key += char('a' + int(kind));
    }
    key += ':' + QByteArray::number(int(look.style)) + ':' + QByteArray::number(b.completionRatio) + ':';
    add(b.completedSegmentsJson);
    auto it = m_sprites.find(key);
    if (it == m_sprites.end()) {
        // Only as much room around the block as its shadows reach; widths
        // in steps of 8 px, so that pooled images fit blocks of other zooms.
        const QMargins room = blockSpriteMargins(in, m_frame.colors, dpr);
        // Rounded up in device pixels: 203 becomes 208.
        const int width = (int(std::ceil((in.width + room.left() + room.right()) * dpr)) + 7) / 8 * 8;
        const QSize size(width, int(std::ceil((in.height + room.top() + room.bottom()) * dpr)));
        QImage image = m_spritePool.take(size);
        // A pooled image may come from a screen with another ratio, so it is set each time, before
        // painting.
        image.setDevicePixelRatio(dpr);
        const QPoint origin(room.left(), room.top());
        paintTaskBlockSprite(image, origin, in, m_frame.colors);
        // Counted before the image is moved into the cache, and by the same measure that is taken
        // off when it leaves.
        m_spriteBytes += image.sizeInBytes();
        it = m_sprites.insert(key, {std::move(image), origin, 0});
    }
    // Both marks are renewed on a hit too: the first keeps the sprite through this frame's
    // clean-up, the second makes it belong to the zoom it is now used at.
    it->frame = m_frameCount;
    it->pps = m_frame.viewport.pixelsPerSecond;
    return *it;
}

void TimelineCanvas::paintGapChips(QPainter& p)
{
    if (m_chips.isEmpty())
        return;
    const theme::TavrixColors& c = m_frame.colors;
    const QFont font = timelineFont(12, 600);
    const QFontMetricsF metrics(font);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const GapChip& chip : m_chips) {
        const QRectF r = chip.rect;
        p.setPen(QPen(theme::withOpacity(c.accentAlt, 0.55), 1));
        p.setBrush(theme::withOpacity(c.accentAlt, 0.12));
        // Half a pixel in, so the 1 px outline stays within the chip's rectangle.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        // The clock sign sits in a 13 px square, 8 px from the left edge: 8 + 6.5 is its centre.
        const QPointF centre(r.left() + 8 + 6.5, r.center().y());
        p.setPen(QPen(theme::color(c.accentAlt), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 5.5, 5.5);
        p.drawLine(centre - QPointF(3, 0), centre + QPointF(3, 0));
        p.drawLine(centre - QPointF(0, 3), centre + QPointF(0, 3));
        p.setFont(font);
        // Past the padding, the 13 px sign and a gap of 5. In a chip 100 px wide the text has 100
        // - 8 - 26 = 66 px before it is elided.
        const double textLeft = r.left() + 8 + 13 + 5;
        const QString text =
            metrics.elidedText(models::formatClock(chip.candidate.start), Qt::ElideRight, r.right() - 8 - textLeft);
        // drawText places the baseline, so the ascent is added to the top of the centred line.
        p.drawText(QPointF(textLeft, r.center().y() - metrics.height() / 2 + metrics.ascent()), text);
    }
    p.restore();
}

void TimelineCanvas::paintCutPreview(QPainter& p)
{
    if (!m_cut)
        return;
    const auto rect = m_placement.rects.constFind(m_cut->blockId);
    const data::TaskBlock* block = visibleBlock(m_cut->blockId);
    // The block may have left the loaded range, or not be placed, while the cut is still set; then
    // no preview is drawn.
    if (rect == m_placement.rects.cend() || !block)
        return;
    const state::TimelineViewport& v = m_frame.viewport;
    const double a = v.xFor(m_cut->start), b = v.xFor(m_cut->end);
    // Start and end may come in either order and reach past the block: ends at 350 and 200 on a
    // block from 100 to 300 give 200 to 300.
    const double left = std::clamp(std::min(a, b), rect->left(), rect->right());
    const double right = std::clamp(std::max(a, b), rect->left(), rect->right());
    if (right - left < 1)
        return;
    // The inverse of the block's own colour, so the cut stands out on whatever colour the block
    // has.
    const quint32 inverted = invertColor(X::color(*block));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::color(inverted), 1.5));
    p.setBrush(theme::withOpacity(inverted, 0.35));
    p.drawRoundedRect(QRectF(left, rect->top(), right - left, rect->height()), 8, 8);
    p.restore();
}

void TimelineCanvas::paintOverlays(QPainter& p, Layer layer)
{
    // Each overlay's changes to the painter are undone after it. It paints in the coordinates of
    // its caller, the ruler's or the lanes'. It must not add or remove overlays while it paints,
    // as this loop is walking through them.
    for (const auto& [id, entry] : m_overlays) {
        if (entry.first != layer)
            continue;
        p.save();
        entry.second(p, m_frame);
        p.restore();
    }
}

// ---- input ----

template <typename F>
bool TimelineCanvas::ask(F call)
{
    // A copy, so a handler may add or remove handlers while it is asked. One removed on the way is
    // still in the copy and must live until the round ends. The first to return true ends the
    // round.
    const QList<CanvasInputHandler*> handlers = m_handlers;
    for (CanvasInputHandler* h : handlers) {
        if (call(h))
            return true;
    }
    return false;
}

void TimelineCanvas::resizeEvent(QResizeEvent* event)
{
    ConsumerWidget::resizeEvent(event);
    // The size goes into the frame, the lanes' height and the chrome, so a repaint alone would not
    // do.
    requestRebuild();
}

void TimelineCanvas::mousePressEvent(QMouseEvent* event)
{
    // The scroll bar is asked first: a press on it never reaches a block.
    if (event->button() == Qt::LeftButton) {
        if (const std::optional<LanesScrollBar> bar = lanesScrollBar(); bar && bar->track.contains(event->position())) {
            const double y = event->position().y();
            // The bar is shown only while m_navigatorShown is set, which follows this provider.
            container().read(state::navigatorPeekProvider.notifier()).poke();
            if (y >= bar->thumb.top() && y <= bar->thumb.bottom()) {
                // Keeps the pointer and the scroll as they were at the press; mouseMoveEvent works
                // from these two.
                m_thumbDrag = ThumbDrag{y, m_frame.lanesScroll};
            } else {
                // A press beside the thumb goes one view up or down; setLanesScroll keeps it
                // within range.
                const double page = m_frame.lanesViewport().height();
                setLanesScroll(m_frame.lanesScroll + (y > bar->thumb.bottom() ? page : -page));
            }
            event->accept();
            return;
        }
    }
    // Handlers come before the gap chips, so a press that a handler takes does not schedule
    // anything.
    if (ask([event](CanvasInputHandler* h) { return h->pointerPress(event); }))
        return;
    if (event->button() == Qt::LeftButton && m_frame.lanesViewport().contains(event->position())) {
        const QPointF at = m_frame.toLanes(event->position());
        for (const GapChip& chip : m_chips) {
            if (chip.rect.contains(at)) {
                fireAndLog(QStringLiteral("scheduling in a free slot"), acceptGapCandidate(chip.candidate));
                return;
            }
        }
    }
    ConsumerWidget::mousePressEvent(event);
}

void TimelineCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // While the thumb is held, moves reach neither the hover line nor the handlers.
    if (m_thumbDrag) {
        // The thumb follows the pointer: its travel spans the whole scroll.
        container().read(state::navigatorPeekProvider.notifier()).poke();
        if (const std::optional<LanesScrollBar> bar = lanesScrollBar()) {
            // With a view of 400, a thumb of 100 and 1200 px to scroll, 30 px of pointer make 120
            // px of scroll. It is worked out from the press each time, so no rounding adds up and
            // a pointer that overshoots the end finds its place again.
            const double travel = m_frame.lanesViewport().height() - bar->thumb.height();
            if (travel > 0)
                setLanesScroll(m_thumbDrag->scrollAtPress +
                               (event->position().y() - m_thumbDrag->pressY) * maxLanesScroll() / travel);
        }
        event->accept();
        return;
    }
    const QRectF lanes = m_frame.lanesViewport();
    // In lanes coordinates, and none outside the lanes, so moving onto the ruler or the gutter
    // takes the line away.
    const std::optional<double> hover =
        lanes.contains(event->position()) ? std::optional<double>(event->position().x() - m_frame.gutterWidth)
                                          : std::nullopt;
    if (hover != m_hoverX) {
        m_hoverX = hover;
        update(lanes.toAlignedRect());
    }
    if (!ask([event](CanvasInputHandler* h) { return h->pointerMove(event); }))
        ConsumerWidget::mouseMoveEvent(event);
}

void TimelineCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button ends the drag. Its release is kept from the handlers, as they did not
    // get the press either.
    if (m_thumbDrag && event->button() == Qt::LeftButton) {
        m_thumbDrag.reset();
        event->accept();
        return;
    }
    if (!ask([event](CanvasInputHandler* h) { return h->pointerRelease(event); }))
        ConsumerWidget::mouseReleaseEvent(event);
}

void TimelineCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!ask([event](CanvasInputHandler* h) { return h->pointerDoubleClick(event); }))
        ConsumerWidget::mouseDoubleClickEvent(event);
}

void TimelineCanvas::wheelEvent(QWheelEvent* event)
{
    // The canvas itself does not scroll or zoom on a wheel; that is left to the handlers.
    if (!ask([event](CanvasInputHandler* h) { return h->pointerSignal(event); }))
        ConsumerWidget::wheelEvent(event);
}

void TimelineCanvas::leaveEvent(QEvent* event)
{
    // No move event follows once the pointer is gone, so the hover line has to be taken away here.
    if (m_hoverX) {
        m_hoverX.reset();
        update();
    }
    ConsumerWidget::leaveEvent(event);
}

bool TimelineCanvas::event(QEvent* event)
{
    // Noted before the event is handed on, so the time until the frame includes the handlers' own
    // work.
    if (framesTraced() && (event->type() == QEvent::Wheel || event->type() == QEvent::MouseMove ||
                           event->type() == QEvent::MouseButtonPress))
        m_inputHeardUs = steadyMicros();
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPointF at = m_frame.toLanes(help->pos());
        // Keeps a chip scrolled under the ruler from answering there.
        if (m_frame.lanesViewport().contains(help->pos())) {
            for (const GapChip& chip : m_chips) {
                if (chip.rect.contains(at)) {
                    QToolTip::showText(help->globalPos(),
                                       QStringLiteral("Schedule here \u2014 ") + models::formatClock(chip.candidate.start),
                                       this);
                    return true;
                }
            }
        }
        // Away from the chips an earlier tip is taken down. Returning true keeps the base class
        // from handling the event as well.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return ConsumerWidget::event(event);
}

void registerTimelineViews()
{
    registerView(QStringLiteral("TimelineCanvas"),
                 [](const ViewArgs&, QWidget* parent) -> QWidget* {
                     // The parent owns the canvas. Chrome and gestures are attached here and not
                     // in the constructor, so a canvas made directly has neither.
                     auto* canvas = new TimelineCanvas(parent);
                     installTimelineChrome(canvas);
                     attachGestures(canvas);
                     return canvas;
                 });
}

} // namespace tavrin::widgets
