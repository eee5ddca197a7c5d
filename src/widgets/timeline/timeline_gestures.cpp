/*
 * Turns mouse, touch, wheel and trackpad input over the timeline canvas into edits, selection,
 * panning and zooming. Qt events enter through the methods at the end and pass to the recogniser,
 * which calls back with contacts, taps, long presses and scales. The first contact fixes the
 * target for the whole gesture (a block, a block in a run, or the background), and the later
 * callbacks route by it. Previews live in member state and show through the canvas's build or the
 * two overlays painted here. Repository writes are coroutines started when a gesture ends, and a
 * block drag still being written keeps new block drags out.
 */
#include "widgets/timeline/timeline_gestures.h"

#include "models/tasks/task_block_x.h"
#include "models/time/gaps.h"
#include "models/time/magnets.h"
#include "models/time/time_scale.h"
#include "platform/base/debug_log.h"
#include "platform/reactive/provider_scope.h"
#include "state/companion/companion_controller.h"
#include "state/online/cospaces.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/hero_layout_provider.h"
#include "state/workspace/timeline_chrome_state.h"

#include <QEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace X = models::TaskBlockX;

namespace {

// A background drag decides between marquee and creation after this many px.
constexpr double kDecideDx = 6;
// Zoom exponent per pixel of wheel travel: a delta of -100 gives exp(0.18), a factor of about 1.2.
constexpr double kWheelZoomRate = 0.0018;
// Glide positions come from elapsed time, so this rate changes the smoothness of a fling, not its
// speed or reach.
constexpr int kFlingFps = 60;

// The lane id for a block that carries none and for a point that lies on no band.
QString defaultLane() { return QStringLiteral("default"); }

// Qt reports Command as Control and Control as Meta on macOS, so taking both makes either key
// count there.
bool additiveHeld(Qt::KeyboardModifiers m) { return m & (Qt::ControlModifier | Qt::MetaModifier); }

// A null device and types not listed count as a mouse. The kind matters later: a touch pans and
// needs a long press to drag or create, the other kinds drag at once.
PointerKind kindOf(const QInputDevice* device)
{
    if (!device)
        return PointerKind::mouse;
    switch (device->type()) {
    case QInputDevice::DeviceType::TouchScreen:
        return PointerKind::touch;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
        return PointerKind::stylus;
    case QInputDevice::DeviceType::TouchPad:
        return PointerKind::trackpad;
    default:
        return PointerKind::mouse;
    }
}

} // namespace

// The left zone is tested first and wins where the two overlap. With an edge of 8, a block 100
// wide moves from x = 50; one 10 wide resizes left at x = 5 and right at x = 9, and has no zone
// that moves.
DragMode dragModeForLocalX(double localX, double blockWidth, double edge)
{
    if (localX <= edge)
        return DragMode::resizeLeft;
    if (localX >= blockWidth - edge)
        return DragMode::resizeRight;
    return DragMode::move;
}

// The area is in lanes-area coordinates and must be normalised by the caller. Ids come back in
// placement order.
QStringList blocksInRect(const BlockPlacement& placement, const QRectF& area)
{
    QStringList ids;
    for (const PlacedBlock& b : placement.blocks) {
        const QRectF& r = b.rect;
        // Strict comparisons: a block that merely touches the area's edge is left out. An area
        // without height still takes a block it runs through: y 20 to 20 against a block from 4 to
        // 40 passes, as 40 > 20 and 20 > 4.
        if (r.right() > area.left() && area.right() > r.left() && r.bottom() > area.top() && area.bottom() > r.top())
            ids.append(b.id);
    }
    return ids;
}

// The result needs no delete: the constructor makes the canvas its QObject parent.
TimelineGestures* attachGestures(TimelineCanvas* canvas) { return new TimelineGestures(canvas); }

// Input is hooked up in two ways: mouse and wheel events come through the canvas's handler list,
// touches and native gestures through the event filter.
TimelineGestures::TimelineGestures(TimelineCanvas* canvas)
    : QObject(canvas), m_canvas(canvas), m_recogniser(*this)
{
    canvas->addInputHandler(this);
    // Without this attribute Qt would send touches as mouse events, and the touch branch of the
    // filter would stay idle.
    canvas->setAttribute(Qt::WA_AcceptTouchEvents);
    canvas->installEventFilter(this);
    // The overlay ids are not kept, since both overlays stay for as long as the canvas does.
    canvas->addOverlay(TimelineCanvas::Layer::underBlocks,
                                       [this](QPainter& p, const CanvasFrame& f) { paintUnderBlocks(p, f); });
    canvas->addOverlay(TimelineCanvas::Layer::gestures,
                                       [this](QPainter& p, const CanvasFrame& f) { paintGestures(p, f); });
}

// A child of the canvas, gone with it: the canvas's own members are already
// destroyed by then, so they are not touched here.
TimelineGestures::~TimelineGestures() { stopFling(); }

// The lookup goes through the canvas, so code that resumes after an await checks that this object
// or the canvas still exists before calling it.
ProviderContainer& TimelineGestures::container() const { return ProviderScope::of(m_canvas.data()).container(); }

// Read anew at each use: the canvas's frame holds the viewport of the last build, which can lag
// behind a pan made a moment ago.
state::TimelineViewport TimelineGestures::viewport() const { return container().read(state::timelineViewportProvider); }

// Uses the system time until the clock provider has its first value.
DateTime TimelineGestures::now() const
{
    const AsyncValue<DateTime> clock = container().read(state::clockProvider);
    return clock.hasValue() ? clock.value() : DateTime::now();
}

double TimelineGestures::edge() const { return m_canvas->frame().metrics.edgeGrab; }

// The pointer leads into the canvas's placement, so it must not be kept over a rebuild or an
// await. Null when the id is not placed now.
const PlacedBlock* TimelineGestures::placed(const QString& id) const
{
    for (const PlacedBlock& b : m_canvas->placement().blocks) {
        if (b.id == id)
            return &b;
    }
    return nullptr;
}

QPointF TimelineGestures::lanesPoint(QPointF widgetLocal) const { return m_canvas->frame().toLanes(widgetLocal); }

// Keeps the global point beside the lanes point, because the lanes point shifts when the lanes
// scroll and so cannot measure a pan.
CanvasScale TimelineGestures::toCanvas(const ScaleDetails& d) const
{
    return {d.focal.global, lanesPoint(d.focal.local), d.scale, d.pointers};
}

// ---- magnets ----

QList<DateTime> TimelineGestures::magnetCandidates(const QSet<QString>& excluded) const
{
    QList<DateTime> out;
    // Holding Alt turns the magnets off by leaving nothing to be drawn to.
    if (m_modifiers & Qt::AltModifier)
        return out;
    const QList<data::TaskBlock>& blocks = m_canvas->lastBlocks();
    // Both ends of each block plus the current time: three blocks give up to seven candidates.
    out.reserve(2 * blocks.size() + 1);
    for (const data::TaskBlock& b : blocks) {
        // Blocks that move in this drag must not attract it to the places they are leaving.
        if (excluded.contains(b.id))
            continue;
        out.append(b.start);
        out.append(b.end);
    }
    out.append(now());
    return out;
}

std::optional<DateTime> TimelineGestures::magnetFor(const DateTime& time, const QSet<QString>& excluded) const
{
    // One copy of the viewport serves the whole search, so every candidate is measured at the same
    // zoom and position.
    const state::TimelineViewport v = viewport();
    const auto hit = models::nearestMagnet(magnetCandidates(excluded), time, [&v](const DateTime& t) { return v.xFor(t); });
    return hit ? std::optional<DateTime>(hit->time) : std::nullopt;
}

// ---- block drags ----

void TimelineGestures::blockDragStart(const QString& id, DragMode mode, QPointF global)
{
    const data::TaskBlock* block = m_canvas->visibleBlock(id);
    // While a commit waits, the block's stored times are stale and the
    // commit's clearing would end the new drag too.
    if (!block || committing())
        return;
    ProviderContainer& c = container();
    const DateTime at = now();
    // When the drag is refused here m_drag stays empty, which turns the update and end calls that
    // still follow into no-ops.
    if (c.read(state::timelineLockedProvider) || c.read(state::timelineToolProvider) != state::TimelineTool::select ||
        X::isPast(*block, at))
        return;
    BlockDrag drag;
    drag.blockId = id;
    drag.mode = mode;
    // The preview begins equal to the stored range, so a drag that never moves is recognised as a
    // tap when it is committed.
    drag.startBefore = drag.previewStart = block->start;
    drag.endBefore = drag.previewEnd = block->end;
    drag.laneBefore = block->trackId;
    drag.targetLane = block->trackId;
    // Each update measures from this point and not from the update before, so rounding cannot pile
    // up.
    m_dragPointerStart = global;
    const auto rect = m_canvas->placement().rects.constFind(id);
    // The block's centre, not the pointer, later picks the target lane, so it makes no difference
    // where the block was grabbed.
    m_blockCentreY = rect == m_canvas->placement().rects.cend() ? 0 : rect->center().y();

    const state::SelectionState selection = c.read(state::selectionProvider);
    // Moving one block of a multiple selection moves them all; a resize stays with the one block.
    if (mode == DragMode::move && selection.isSelected(id) && selection.isMulti()) {
        for (const QString& other : selection.ids) {
            const data::TaskBlock* b = m_canvas->visibleBlock(other);
            // A selected block that is not loaded cannot be tested for being past, so it stays in
            // the group.
            if (!b || !X::isPast(*b, at))
                drag.movingGroup.insert(other);
        }
        // A group move does not ripple, even with Shift held, and leaves the selection as it is.
        m_ripple = false;
        m_drag = std::move(drag);
        showDrag();
        return;
    }
    // With Shift, the blocks that follow are moved along in the preview and kept out of the
    // magnets. The commit does not pass this set on; it hands the repository just the dragged
    // block and the delta.
    if (mode == DragMode::move && (m_modifiers & Qt::ShiftModifier)) {
        for (const QString& follower : state::TaskRepository::rippleFollowers(*block, m_canvas->lastBlocks())) {
            const data::TaskBlock* b = m_canvas->visibleBlock(follower);
            if (b && !X::isPast(*b, at))
                drag.rippleFollowers.insert(follower);
        }
    }
    // Kept apart from the follower set, which may be empty although the drag is a ripple. It is
    // settled at the start, so letting go of Shift in mid-drag changes nothing.
    m_ripple = mode == DragMode::move && (m_modifiers & Qt::ShiftModifier);
    m_drag = std::move(drag);
    // A block that is already selected keeps the selection whole, so resizing one of several does
    // not drop the others.
    if (!selection.isSelected(id))
        c.read(state::selectionProvider.notifier()).selectOnly(id);
    showDrag();
}

void TimelineGestures::blockDragUpdate(QPointF global)
{
    if (!m_drag || committing() || !m_drag->startBefore || !m_drag->endBefore)
        return;
    BlockDrag& d = *m_drag;
    const state::TimelineViewport v = viewport();
    // Written as a negation so that a NaN zoom is refused along with zero and negative ones; the
    // next step divides by it.
    if (!(v.pixelsPerSecond > 0))
        return;
    // Pixels to time: 60 px at 0.5 px per second is 120 s, or 120000 ms.
    const Duration delta =
        Duration::fromMilliseconds(std::llround((global.x() - m_dragPointerStart.x()) / v.pixelsPerSecond * 1000));
    const Duration unit = models::snapUnitForZoom(v.pixelsPerSecond);
    QSet<QString> excluded = d.movingGroup;
    excluded.unite(d.rippleFollowers);
    excluded.insert(d.blockId);
    // Collected again on each update, so pressing or releasing Alt takes effect in mid-drag.
    const QList<DateTime> magnets = magnetCandidates(excluded);
    const models::TimeToX xFor = [&v](const DateTime& t) { return v.xFor(t); };
    const models::SnapTime snap = [unit](const DateTime& t) { return models::snapDateTime(t, unit); };
    const DateTime start0 = *d.startBefore, end0 = *d.endBefore;

    switch (d.mode) {
    case DragMode::resizeRight: {
        const DateTime candidate = end0 + delta;
        // The hit is looked up apart from the resolved edge, because it alone tells whether the
        // guide line shows.
        const auto hit = models::nearestMagnet(magnets, candidate, xFor);
        DateTime end = models::resolveDragEdge(magnets, candidate, snap, xFor);
        m_snapTime = hit ? std::optional<DateTime>(hit->time) : std::nullopt;
        // The end may not reach the start; it stops one snap unit after it. With a start of 10:00
        // and a unit of 15 minutes, a pointer at 9:30 previews 10:15.
        if (!end.isAfter(start0))
            end = start0 + unit;
        d.previewStart = start0;
        d.previewEnd = end;
        break;
    }
    case DragMode::resizeLeft: {
        const DateTime candidate = start0 + delta;
        const auto hit = models::nearestMagnet(magnets, candidate, xFor);
        DateTime start = models::resolveDragEdge(magnets, candidate, snap, xFor);
        m_snapTime = hit ? std::optional<DateTime>(hit->time) : std::nullopt;
        // The mirror case: the start stops one unit before the fixed end.
        if (!start.isBefore(end0))
            start = end0 - unit;
        d.previewStart = start;
        d.previewEnd = end0;
        break;
    }
    case DragMode::move: {
        // Just the start is resolved, and the end follows by the stored duration, so a move keeps
        // the block's length.
        const Duration duration = end0 - start0;
        const models::MovedRange moved = models::resolveMovedStart(magnets, start0 + delta, duration, unit, xFor);
        m_snapTime = moved.guide;
        d.previewStart = moved.start;
        d.previewEnd = moved.start + duration;
        // Ripple and group moves shift in time alone; their target stays the lane the block came
        // from.
        if (d.movesAlone() && !m_ripple) {
            const TrackBands& bands = m_canvas->bands();
            // A centre of 60 at the press and a pointer 35 px further down give y = 95.
            const double y = m_blockCentreY + (global.y() - m_dragPointerStart.y());
            std::optional<TrackBand> band;
            // Below the bands counts as the last lane, and above them is clamped to y = 0.
            if (y >= bands.totalHeight)
                band = bands.bands.isEmpty() ? std::nullopt : std::optional<TrackBand>(bands.bands.last());
            else
                band = bands.bandForY(std::max(0.0, y));
            // With no band there is no target, and the commit falls back on the original lane.
            d.targetLane = band ? std::optional<QString>(band->lane.id) : std::nullopt;
        }
        break;
    }
    }
    showDrag();
}

// Passes on whatever m_drag holds, so the same call shows a preview and, once m_drag is empty,
// takes it away. The canvas is checked because clearDrag comes here after an await.
void TimelineGestures::showDrag()
{
    if (!m_canvas)
        return;
    m_canvas->setBlockDrag(m_drag);
    m_canvas->update();
}

void TimelineGestures::clearDrag()
{
    m_drag.reset();
    m_snapTime.reset();
    showDrag();
}

// Ignored while a commit runs, since that commit clears the drag itself when it is through.
void TimelineGestures::cancelBlockDrag()
{
    if (!m_drag || committing())
        return;
    clearDrag();
}

// Leaves the preview standing while the write is under way, then clears it whether the write
// worked or failed. The raised count keeps a new drag from starting in between and being cleared
// along with this one.
Task<void> TimelineGestures::blockDragEnd()
{
    if (!m_drag || committing())
        co_return;
    ++m_pendingWrites;
    // This object can be destroyed during the await, so its members may be touched afterwards only
    // if self still holds.
    QPointer<TimelineGestures> self(this);
    try {
        // The drag goes in by value, so the commit does not lean on m_drag over its own awaits.
        co_await commitDrag(*m_drag, m_ripple);
    } catch (...) {
        debugLine(QStringLiteral("moving a block"), std::current_exception());
    }
    if (!self)
        co_return;
    --m_pendingWrites;
    clearDrag();
}

// Writes the drag in one of four ways, tried in this order: resize, ripple, group move, single
// move. Where there is no room it writes nothing and says so; the block then returns to its old
// place when blockDragEnd clears the preview.
Task<void> TimelineGestures::commitDrag(BlockDrag d, bool ripple)
{
    QPointer<TimelineGestures> self(this);
    // The shared pointer keeps the repository alive over the awaits, even if this object goes.
    const std::shared_ptr<state::TaskRepository> repo = container().read(state::taskRepositoryProvider);
    const QString lane = d.laneBefore.isEmpty() ? defaultLane() : d.laneBefore;
    const DateTime start0 = *d.startBefore, end0 = *d.endBefore;
    const DateTime previewStart = d.previewStart.value_or(start0), previewEnd = d.previewEnd.value_or(end0);
    const Duration delta = previewStart - start0;
    // A drag that ended where it began (a press that never got past the
    // slop in time, a pointer moved only up and down on an edge) is a tap:
    // it writes nothing.
    if (previewStart == start0 && previewEnd == end0 && (d.mode != DragMode::move || d.targetLane.value_or(lane) == lane))
        co_return;

    // A resize changes one edge; the other is taken from the stored range, not from the preview.
    if (d.mode != DragMode::move) {
        const bool left = d.mode == DragMode::resizeLeft;
        const DateTime start = left ? previewStart : start0;
        const DateTime end = left ? end0 : previewEnd;
        // The answer can be another lane than the one asked for, or none. The comparison with the
        // old lane below decides between a resize in place and a relocation.
        const std::optional<QString> fits = co_await repo->resolveTrackForRange(start, end, lane, d.blockId);
        if (!self)
            co_return;
        if (!fits) {
            saySlotFull();
            co_return;
        }
        // Not awaited: the preview goes at once and the stream brings the new
        // size; a failure still writes its line, and no new drag starts
        // before it is through.
        auto write = [](QPointer<TimelineGestures> self, Task<std::optional<data::TaskBlock>> task) -> Task<void> {
            // Self and the task are parameters and not captures: a coroutine keeps its parameters,
            // while captures would go with the lambda when the enclosing function ends.
            try {
                co_await std::move(task);
            } catch (...) {
                debugLine(QStringLiteral("resizing a block"), std::current_exception());
            }
            if (self)
                --self->m_pendingWrites;
        };
        // Raised before the call, because the write lowers it when it ends. The count runs 1 from
        // blockDragEnd, 2 here, 1 when blockDragEnd is done and 0 after the write, so drags stay
        // barred throughout.
        ++m_pendingWrites;
        if (*fits == lane)
            write(self, left ? repo->resizeBlock(d.blockId, previewStart, std::nullopt)
                             : repo->resizeBlock(d.blockId, std::nullopt, previewEnd));
        else
            write(self, repo->relocateBlock(d.blockId, start, end, *fits));
        co_return;
    }

    // Must be tested before the group: a ripple drag has an empty movingGroup and would otherwise
    // be written as a move of one block.
    if (ripple) {
        const bool moved = co_await repo->rippleMove(d.blockId, delta);
        if (self && !moved)
            saySlotFull();
        co_return;
    }
    // Past blocks were left out at the start, so a group can hold the dragged block alone; it then
    // takes the single path below and may be put in another lane if its own is full.
    if (d.movingGroup.size() >= 2) {
        const bool moved = co_await repo->moveMany(QStringList(d.movingGroup.cbegin(), d.movingGroup.cend()), delta);
        if (self && !moved)
            saySlotFull();
        co_return;
    }
    const QString wanted = d.targetLane.value_or(lane);
    const std::optional<QString> fits = co_await repo->resolveTrackForRange(previewStart, previewEnd, wanted, d.blockId);
    if (!self)
        co_return;
    if (!fits) {
        saySlotFull();
        co_return;
    }
    // The gaps of task groups, from the loaded blocks: a gap's seam needs its
    // first block on the canvas anyway.
    const QList<models::GroupGap> gaps = models::findGroupGaps(m_canvas->lastBlocks());
    // Read before the write, as the gaps are, because the canvas's blocks may be replaced while it
    // is awaited.
    const std::optional<QString> ownGroup = [&]() -> std::optional<QString> {
        const data::TaskBlock* b = m_canvas->visibleBlock(d.blockId);
        return b ? b->groupId : std::nullopt;
    }();
    std::optional<data::TaskBlock> result;
    // In the same lane the delta is enough; a change of lane needs the full range as well.
    if (*fits == lane)
        result = co_await repo->moveBlock(d.blockId, delta);
    else
        result = co_await repo->relocateBlock(d.blockId, previewStart, previewEnd, *fits);
    if (!result)
        co_return;
    const auto gap = models::groupGapContaining(gaps, previewStart, previewEnd, *fits);
    // A block dropped into the gap of another group joins that group. One that belongs to it
    // already needs no second write.
    if (gap && gap->groupId != ownGroup)
        co_await repo->joinGroup(d.blockId, gap->groupId);
}

void TimelineGestures::saySlotFull()
{
    if (!m_canvas)
        return;
    ProviderContainer& c = container();
    // In clan mode the hint to add a lane is left out.
    const QString text = c.read(state::inClanModeProvider)
                             ? QStringLiteral("no room on your lane then. pick an open time.")
                             : QStringLiteral("no room there. pick an open time, or add a lane from the lane names.");
    c.read(state::companionProvider.notifier()).remark(text);
}

// ---- taps and tools ----

void TimelineGestures::blockTapped(const QString& id, bool additive, double localDx)
{
    switch (container().read(state::timelineToolProvider)) {
    case state::TimelineTool::select:
        blockTap(id, additive);
        return;
    case state::TimelineTool::split:
    case state::TimelineTool::ping: {
        // Without a placed rectangle there is no x to turn into a time, so the tap does nothing.
        const auto rect = m_canvas->placement().rects.constFind(id);
        if (rect == m_canvas->placement().rects.cend())
            return;
        // The offset counts from the block's left edge: a block drawn at 300 and tapped 40 px in
        // gives the time at x = 340.
        const DateTime at = viewport().timeForX(rect->left() + localDx);
        if (container().read(state::timelineToolProvider) == state::TimelineTool::split)
            razorSplit(id, at);
        else
            fireAndLog(QStringLiteral("placing a ping"), placePingAt(at));
        return;
    }
    // These two tools pick the tapped block alone, whatever keys are held.
    case state::TimelineTool::cut:
    case state::TimelineTool::gapFinder:
        blockTap(id, false);
        return;
    }
}

// A block drawn in a run is known by its row, so its id is fetched first. The additive flag is
// passed in as it was at the tap, since the key may be up by the time the id comes.
Task<void> TimelineGestures::runTapped(std::int64_t row, bool additive)
{
    QPointer<TimelineGestures> self(this);
    const std::optional<QString> id = co_await state::blockIdOfSpan(container().read(state::taskRepositoryProvider), row);
    if (self && id)
        self->blockTap(*id, additive);
}

void TimelineGestures::blockTap(const QString& id, bool additive)
{
    ProviderContainer& c = container();
    // A ping, a hero tile and blocks are not left selected together: picking a block clears the
    // other two.
    c.read(state::selectedPingIdProvider.notifier()).set(std::nullopt);
    c.read(state::heroSelectedTileProvider.notifier()).set(std::nullopt);
    if (additive)
        c.read(state::selectionProvider.notifier()).toggle(id);
    else
        c.read(state::selectionProvider.notifier()).selectOnly(id);
}

void TimelineGestures::razorSplit(const QString& id, const DateTime& at)
{
    const data::TaskBlock* block = m_canvas->visibleBlock(id);
    // The time must lie strictly inside, so that neither half is empty: a block from 10:00 to
    // 11:00 splits at 10:30 but not at 10:00.
    if (!block || !at.isAfter(block->start) || !at.isBefore(block->end))
        return;
    fireAndLog(QStringLiteral("splitting a block"), container().read(state::taskRepositoryProvider)->splitBlock(id, at));
}

Task<void> TimelineGestures::placePingAt(DateTime at)
{
    QPointer<TimelineGestures> self(this);
    const std::shared_ptr<state::TaskRepository> repo = container().read(state::taskRepositoryProvider);
    const data::Marker marker = co_await repo->addMarker(at, QString(), true);
    // The ping is stored by now in any case; without the canvas just its selection is skipped.
    if (!self || !m_canvas)
        co_return;
    ProviderContainer& c = container();
    c.read(state::selectionProvider.notifier()).clear();
    c.read(state::selectedPingIdProvider.notifier()).set(marker.id);
    // The tool places one ping and then gives way to select.
    c.read(state::timelineToolProvider.notifier()).set(state::TimelineTool::select);
}

void TimelineGestures::cutDragStart(const QString& id, QPointF global, double localX)
{
    if (container().read(state::timelineLockedProvider))
        return;
    const auto rect = m_canvas->placement().rects.constFind(id);
    if (rect == m_canvas->placement().rects.cend())
        return;
    // The anchor is kept as a time, so a view that pans during the drag does not carry it along.
    const DateTime anchor = viewport().timeForX(rect->left() + localX);
    m_cut = CutRange{id, anchor, anchor};
    m_cutPointerStartX = global.x();
    m_canvas->setCutRange(m_cut);
}

void TimelineGestures::cutDragUpdate(QPointF global)
{
    if (!m_cut)
        return;
    const state::TimelineViewport v = viewport();
    if (!(v.pixelsPerSecond > 0))
        return;
    // Dragging left puts the end before the start. That is allowed here and is put in order in
    // cutDragEnd.
    m_cut->end = m_cut->start +
                 Duration::fromMilliseconds(std::llround((global.x() - m_cutPointerStartX) / v.pixelsPerSecond * 1000));
    m_canvas->setCutRange(m_cut);
}

Task<void> TimelineGestures::cutDragEnd()
{
    // Taken out at once, so the cut is over before anything is awaited and each return below
    // leaves clean state.
    const std::optional<CutRange> cut = std::exchange(m_cut, std::nullopt);
    if (!cut)
        co_return;
    m_canvas->setCutRange(std::nullopt);
    const data::TaskBlock* block = m_canvas->visibleBlock(cut->blockId);
    if (!block)
        co_return;
    const DateTime from = std::min(cut->start, cut->end), to = std::max(cut->start, cut->end);
    // Cuts under a minute are dropped, and so are those that reach either end of the block, so
    // that a piece remains on both sides. In a block from 10:00 to 11:00, 10:20 to 10:40 goes
    // through and 10:00 to 10:20 does not.
    if ((to - from).inSeconds() < 60 || !from.isAfter(block->start) || !to.isBefore(block->end))
        co_return;
    QPointer<TimelineGestures> self(this);
    co_await container().read(state::taskRepositoryProvider)->cutBlock(cut->blockId, from, to);
    if (self && m_canvas)
        container().read(state::timelineToolProvider.notifier()).set(state::TimelineTool::select);
}

void TimelineGestures::cancelCutDrag()
{
    if (!m_cut || !m_canvas)
        return;
    m_cut.reset();
    m_canvas->setCutRange(std::nullopt);
}

// ---- raw pointer input and the wheel ----

void TimelineGestures::pointerDown(PointerKind kind, QPointF global, Qt::MouseButtons buttons)
{
    m_kind = kind;
    m_downGlobal = global;
    // A new contact halts a running fling, whatever the press turns into.
    stopFling();
    // An equality and not a bit test: if another button is held as well, no pan begins.
    if (buttons == Qt::MiddleButton) {
        m_middlePan = true;
        m_middleLast = global;
        m_canvas->setMiddlePanning(true);
    }
}

void TimelineGestures::pointerMove(QPointF global)
{
    if (!m_middlePan || !m_middleLast)
        return;
    const QPointF d = global - *m_middleLast;
    m_middleLast = global;
    container().read(state::timelineViewportProvider.notifier()).panByPixels(d.x());
    // The lanes follow the pointer, so the offset goes the other way: at a scroll of 50, dragging
    // 20 px down gives 30.
    m_canvas->setLanesScroll(m_canvas->lanesScroll() - d.y());
}

void TimelineGestures::endMiddlePan()
{
    if (!m_middlePan)
        return;
    m_middlePan = false;
    m_middleLast.reset();
    m_canvas->setMiddlePanning(false);
}

void TimelineGestures::pointerUp()
{
    endMiddlePan();
    if (m_creating || m_marquee)
        finishLater();
}

void TimelineGestures::pointerCancel()
{
    endMiddlePan();
    if (m_creating || m_marquee)
        bgScaleEnd();
}

// Waits for the event loop, so that an end reported by the recogniser in the current event comes
// first. bgScaleEnd clears both flags, and the check inside then finds nothing left to do.
void TimelineGestures::finishLater()
{
    QPointer<TimelineGestures> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_canvas && (self->m_creating || self->m_marquee))
            self->bgScaleEnd();
    });
}

void TimelineGestures::scroll(QPointF delta, double x)
{
    container().read(state::navigatorPeekProvider.notifier()).poke();
    auto& v = container().read(state::timelineViewportProvider.notifier());
    if (additiveHeld(m_modifiers)) {
        // The exponential makes steps multiply out: a delta of 100 gives about 0.84, and -100
        // after it brings the zoom back to where it was. x counts from the time area's left.
        v.zoomAtPixel(x, std::exp(-delta.y() * kWheelZoomRate));
        return;
    }
    // The stronger axis wins, so an upright wheel travels along time: a delta of (3, -40) pans by
    // 40.
    const double d = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    v.panByPixels(-d);
}

void TimelineGestures::trackpadScale(double x, double scale)
{
    container().read(state::navigatorPeekProvider.notifier()).poke();
    container().read(state::timelineViewportProvider.notifier()).zoomAtPixel(x, scale);
}

// ---- background gestures ----

void TimelineGestures::backgroundTap(QPointF local)
{
    ProviderContainer& c = container();
    if (c.read(state::timelineToolProvider) == state::TimelineTool::ping) {
        fireAndLog(QStringLiteral("placing a ping"), placePingAt(viewport().timeForX(local.x())));
        return;
    }
    c.read(state::selectionProvider.notifier()).clear();
    c.read(state::selectedPingIdProvider.notifier()).set(std::nullopt);
    c.read(state::heroSelectedTileProvider.notifier()).set(std::nullopt);
}

// Sorts a new background gesture in a fixed order: two fingers pinch, a single touch pans, Shift
// draws a marquee, and the select tool on an unlocked timeline waits for a direction. Anything
// else is left idle.
BackgroundGesture TimelineGestures::bgScaleStart(const CanvasScale& start)
{
    if (start.pointers >= 2) {
        startPinch();
        return BackgroundGesture::pinch;
    }
    if (m_kind == PointerKind::touch) {
        m_touchPan = true;
        m_lastTouchAt = start.global;
        return BackgroundGesture::pan;
    }
    // The gesture is recognised some way after the press, so the press point is worked back from
    // the global travel: now at x = 110 after 10 px gives 100.
    const QPointF down = m_downGlobal ? start.local - (start.global - *m_downGlobal) : start.local;
    // Tested before the lock and the tool, since a marquee selects and edits nothing.
    if (m_modifiers & Qt::ShiftModifier) {
        m_marquee = true;
        m_marqueeStart = m_marqueeEnd = down;
        m_marqueeAdditive = additiveHeld(m_modifiers);
        m_canvas->update();
        return BackgroundGesture::marquee;
    }
    ProviderContainer& c = container();
    if (!c.read(state::timelineLockedProvider) && c.read(state::timelineToolProvider) == state::TimelineTool::select) {
        m_undecided = down;
        return BackgroundGesture::undecided;
    }
    return BackgroundGesture::none;
}

void TimelineGestures::resolveUndecided(QPointF o, QPointF p)
{
    m_undecided.reset();
    // Leftwards from the press draws a marquee, rightwards (or straight on) creates a block.
    if (p.x() < o.x()) {
        m_marquee = true;
        m_marqueeStart = o;
        m_marqueeEnd = p;
        m_marqueeAdditive = additiveHeld(m_modifiers);
        return;
    }
    m_creating = true;
    // The new block starts where the pointer went down, not where it is after the deciding
    // distance.
    const DateTime t = viewport().timeForX(o.x());
    const std::optional<DateTime> m = magnetFor(t, {});
    m_createStart = m_createEnd = m.value_or(t);
    m_startOnMagnet = m_endOnMagnet = m.has_value();
    m_snapTime = m;
    // The lane is fixed by the press; moving up or down later does not change it.
    const auto band = m_canvas->bands().bandForY(o.y());
    m_createLane = band ? band->lane.id : defaultLane();
}

// One mode takes each update, asked in this order: touch pan, pinch, undecided, then marquee or
// creation. Code that switches modes must clear the earlier ones, or they go on taking the
// updates.
void TimelineGestures::bgScaleUpdate(const CanvasScale& u)
{
    ProviderContainer& c = container();
    c.read(state::navigatorPeekProvider.notifier()).poke();
    auto& viewportNotifier = c.read(state::timelineViewportProvider.notifier());
    if (m_touchPan) {
        // A second finger turns the pan into a pinch; the next update then gives the pinch its
        // baseline.
        if (u.pointers >= 2) {
            m_touchPan = false;
            startPinch();
            return;
        }
        if (m_lastTouchAt) {
            const QPointF d = u.global - *m_lastTouchAt;
            if (d.x() != 0)
                viewportNotifier.panByPixels(d.x());
            if (d.y() != 0)
                m_canvas->setLanesScroll(m_canvas->lanesScroll() - d.y());
        }
        m_lastTouchAt = u.global;
        return;
    }
    if (m_pinching) {
        // The logarithm below needs a positive scale, so anything else counts as no change.
        const double scale = u.scale > 0 ? u.scale : 1;
        double cur = u.local.x();
        // The first update sets the baseline and zooms nothing, so the view does not jump by what
        // the fingers did before.
        if (!m_lastFocalX) {
            m_lastFocalX = m_smoothedFocalX = cur;
            m_previousScale = scale;
            return;
        }
        // The scale counts from the start of the gesture; the logarithm of the ratio is this
        // update's share. From 1.0 to 1.1 it is about 0.095.
        double step = std::log(scale / m_previousScale);
        m_previousScale = scale;
        if (m_kind == PointerKind::touch) {
            // Steadies the jitter of fingers: the step is damped, tiny ones are dropped, and the
            // rest is mixed with the last step. A raw 0.05 after a last step of 0.02 becomes 0.03,
            // then 0.02 * 0.35 + 0.03 * 0.65 = 0.0265.
            step *= 0.6;
            if (std::abs(step) < 0.0015)
                step = 0;
            step = m_smoothedLogScale * 0.35 + step * 0.65;
            m_smoothedLogScale = step;
            // The focal point is smoothed by the same weights: 100 before and 110 now give 106.5.
            cur = m_smoothedFocalX.value_or(cur) * 0.35 + cur * 0.65;
            m_smoothedFocalX = cur;
        }
        const double before = *m_lastFocalX;
        m_lastFocalX = cur;
        if (step == 0 && cur == before)
            return;
        // Both the former and the present focal x go in, so two fingers sliding together move the
        // view while they zoom it.
        viewportNotifier.pinchStep(before, cur, std::exp(step));
        return;
    }
    if (m_undecided) {
        // Sideways travel decides; moving straight up or down leaves the gesture open.
        if (std::abs(u.local.x() - m_undecided->x()) < kDecideDx)
            return;
        // Passed by value, because the call resets m_undecided. The code below then carries on
        // with this same update, so the preview reaches the pointer at once.
        resolveUndecided(*m_undecided, u.local);
    }
    if (m_marquee) {
        m_marqueeEnd = u.local;
    } else if (m_creating) {
        const DateTime t = viewport().timeForX(u.local.x());
        const std::optional<DateTime> m = magnetFor(t, {});
        m_createEnd = m.value_or(t);
        m_endOnMagnet = m.has_value();
        m_snapTime = m;
    }
    m_canvas->update();
}

// Finishes the running background gesture and resets the state of all of them, so it may also be
// called when none is under way.
void TimelineGestures::bgScaleEnd(std::optional<QPointF> velocity)
{
    // A touch pan with a velocity may glide on; a pinch, a creation and a marquee do not.
    if (m_touchPan && velocity)
        startFling(*velocity);
    m_touchPan = false;
    m_lastTouchAt.reset();
    ProviderContainer& c = container();
    if (m_creating && m_createStart && m_createEnd) {
        const Duration unit = models::snapUnitForZoom(viewport().pixelsPerSecond);
        // Each end carries whether it sat on a magnet. If no range comes back, nothing is created.
        const auto range = models::finishCreatedRange({*m_createStart, m_startOnMagnet}, {*m_createEnd, m_endOnMagnet},
                                                      unit, now());
        if (range) {
            state::NewBlock options;
            options.trackId = m_createLane;
            QPointer<TimelineGestures> self(this);
            auto create = [](QPointer<TimelineGestures> self, Task<data::TaskBlock> task) -> Task<void> {
                const data::TaskBlock made = co_await std::move(task);
                if (self && self->m_canvas)
                    self->container().read(state::selectionProvider.notifier()).selectOnly(made.id);
            };
            // Not awaited: the creation ghost goes at once, and the new block is selected when its
            // write is through.
            fireAndLog(QStringLiteral("creating a block"),
                       create(self, container().read(state::taskRepositoryProvider)
                                        ->createBlock(range->first, range->second, options)));
        }
    } else if (m_marquee && m_marqueeStart && m_marqueeEnd) {
        const QStringList ids =
            blocksInRect(m_canvas->placement(), QRectF(*m_marqueeStart, *m_marqueeEnd).normalized());
        auto& selection = c.read(state::selectionProvider.notifier());
        // Decided by the keys held when the marquee began, not by those at its end.
        if (m_marqueeAdditive)
            selection.addMany(ids);
        else
            selection.selectMany(ids);
    }
    m_creating = false;
    m_createStart.reset();
    m_createEnd.reset();
    m_startOnMagnet = m_endOnMagnet = false;
    m_marquee = false;
    m_marqueeStart.reset();
    m_marqueeEnd.reset();
    m_pinching = false;
    m_lastFocalX.reset();
    m_smoothedFocalX.reset();
    m_smoothedLogScale = 0;
    m_undecided.reset();
    m_snapTime.reset();
    m_canvas->update();
}

// Drops a creation or marquee without writing or selecting anything. The empty focal x makes the
// next update the baseline.
void TimelineGestures::startPinch()
{
    m_pinching = true;
    m_previousScale = 1;
    m_lastFocalX.reset();
    m_smoothedLogScale = 0;
    m_smoothedFocalX.reset();
    m_creating = false;
    m_marquee = false;
    m_undecided.reset();
    m_canvas->update();
}

// Creation by touch: a moving finger pans at once, so holding still takes the place of the mouse's
// sideways drag.
void TimelineGestures::bgLongPressStart(QPointF local)
{
    ProviderContainer& c = container();
    if (m_kind != PointerKind::touch || c.read(state::timelineLockedProvider) ||
        c.read(state::timelineToolProvider) != state::TimelineTool::select)
        return;
    // A pan left on would take the updates first in bgScaleUpdate.
    m_touchPan = false;
    m_creating = true;
    const DateTime t = viewport().timeForX(local.x());
    const std::optional<DateTime> m = magnetFor(t, {});
    m_createStart = m_createEnd = m.value_or(t);
    m_startOnMagnet = m_endOnMagnet = m.has_value();
    m_snapTime = m;
    const auto band = m_canvas->bands().bandForY(local.y());
    m_createLane = band ? band->lane.id : defaultLane();
    m_canvas->update();
}

void TimelineGestures::bgLongPressMove(QPointF local)
{
    if (!m_creating)
        return;
    const DateTime t = viewport().timeForX(local.x());
    const std::optional<DateTime> m = magnetFor(t, {});
    // The free end alone follows the finger; the start and the lane stay as they were at the
    // press.
    m_createEnd = m.value_or(t);
    m_endOnMagnet = m.has_value();
    m_snapTime = m;
    m_canvas->update();
}

// ---- fling ----

void TimelineGestures::startFling(QPointF velocity)
{
    stopFling();
    if (!models::TimelineFling::shouldFling(velocity))
        return;
    m_glideX = models::TimelineFling::glide(velocity.x());
    m_glideY = models::TimelineFling::glide(velocity.y());
    // Each axis glides by itself, and either may have no glide; with neither there is nothing to
    // tick.
    if (!m_glideX && !m_glideY)
        return;
    // Glide positions count from the start of the fling, so the steps are taken from zero.
    m_lastGlideX = m_lastGlideY = 0;
    if (!m_flingTicker)
        m_flingTicker = std::make_unique<CappedTicker>(
            [this](std::chrono::microseconds since) { flingTick(double(since.count()) / 1e6); }, kFlingFps);
    m_flingTicker->start();
}

// Also run by the destructor, so it must stay off the canvas.
void TimelineGestures::stopFling()
{
    if (m_flingTicker && m_flingTicker->isRunning())
        m_flingTicker->stop();
    m_glideX.reset();
    m_glideY.reset();
}

void TimelineGestures::flingTick(double t)
{
    if (!m_canvas)
        return;
    if (m_glideX) {
        auto& notifier = container().read(state::timelineViewportProvider.notifier());
        const double p = m_glideX->positionAt(t);
        // The glide gives positions and the viewport wants steps: positions 12 and then 21 pan by
        // 12 and then 9.
        const double step = p - m_lastGlideX;
        m_lastGlideX = p;
        const DateTime before = viewport().viewStart;
        notifier.panByPixels(step);
        // A step of more than half a pixel that leaves the view where it was means the viewport
        // has reached its limit, so this axis is done. Smaller steps are not taken as proof.
        const bool held = step != 0 && std::abs(step) > 0.5 && viewport().viewStart == before;
        if (held || m_glideX->isDoneAt(t))
            m_glideX.reset();
    }
    if (m_glideY) {
        const double p = m_glideY->positionAt(t);
        const double step = p - m_lastGlideY;
        m_lastGlideY = p;
        const double target = std::clamp(m_canvas->lanesScroll() - step, 0.0, m_canvas->maxLanesScroll());
        // The same test for the lanes: the clamped target equals the present scroll when the top
        // or bottom is reached.
        if (step != 0 && std::abs(step) > 0.5 && target == m_canvas->lanesScroll()) {
            m_glideY.reset();
        } else {
            m_canvas->setLanesScroll(target);
            // The vertical glide goes on, so the ticker must not be stopped below, even if the
            // horizontal one is over.
            if (!m_glideY->isDoneAt(t))
                return;
            m_glideY.reset();
        }
    }
    // Reached with the vertical glide over, so the horizontal one alone decides whether ticking
    // goes on.
    if (!m_glideX)
        stopFling();
}

// ---- overlays ----

void TimelineGestures::paintUnderBlocks(QPainter& p, const CanvasFrame& f)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The target lane lights up only while it differs from the lane the block came from.
    if (m_drag && m_drag->mode == DragMode::move && m_drag->targetLane && *m_drag->targetLane != m_drag->laneBefore) {
        if (const auto band = f.bands.bandForTrackId(*m_drag->targetLane)) {
            p.setPen(QPen(theme::withOpacity(f.colors.accent, 0.6), 1.5));
            p.setBrush(theme::withOpacity(f.colors.accent, 0.1));
            // Inset by half the 1.5 px pen, so the outline stays inside the band.
            p.drawRect(QRectF(0, band->top, f.viewWidth, band->height).adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }
    // Seams over the gaps of task groups, each beside the block that ends
    // where it begins.
    const QList<data::TaskBlock>& blocks = m_canvas->lastBlocks();
    // Lists that share data have the same pointer, so this spots a new list without comparing
    // blocks. Keeping m_seamBlocks matters: its share holds the memory, so another list cannot
    // turn up at the same address. constData does not detach.
    if (blocks.constData() != m_seamBlocks.constData() || blocks.size() != m_seamBlocks.size()) {
        m_seamBlocks = blocks;
        m_seamGaps = models::findGroupGaps(blocks);
    }
    for (const models::GroupGap& gap : std::as_const(m_seamGaps)) {
        const data::TaskBlock* before = nullptr;
        for (const data::TaskBlock& b : blocks) {
            if (b.trackId == gap.trackId && b.end == gap.start) {
                before = &b;
                break;
            }
        }
        if (!before)
            continue;
        const auto rect = m_canvas->placement().rects.constFind(before->id);
        if (rect == m_canvas->placement().rects.cend())
            continue;
        const double x0 = f.viewport.xFor(gap.start), x1 = f.viewport.xFor(gap.end);
        // At far zooms a gap under one pixel wide is not worth a seam.
        if (x1 - x0 < 1)
            continue;
        const quint32 colour = before->colorValue;
        p.setPen(QPen(theme::withOpacity(colour, 0.7), 1.5));
        p.setBrush(theme::withOpacity(colour, 0.16));
        p.drawRoundedRect(QRectF(x0, rect->top(), x1 - x0, rect->height()), 8, 8);
    }
}

void TimelineGestures::paintGestures(QPainter& p, const CanvasFrame& f)
{
    p.setRenderHint(QPainter::Antialiasing);
    if (m_snapTime) {
        const double x = f.viewport.xFor(*m_snapTime) - 0.5;
        // A soft glow, then the line.
        for (int i = 3; i >= 1; --i) {
            // Widest and faintest first: 10 px at about 0.07, 7 px at 0.1, 4 px at about 0.17.
            // Laid over each other they grow stronger towards the line.
            p.fillRect(QRectF(x - 1.5 * i, 0, 1 + 3 * i, f.lanesHeight), theme::withOpacity(f.colors.accentAlt, 0.5 / (2 * i + 1)));
        }
        p.fillRect(QRectF(x, 0, 1, f.lanesHeight), theme::color(f.colors.accentAlt));
    }
    if (m_creating && m_createStart && m_createEnd) {
        const double a = f.viewport.xFor(*m_createStart), b = f.viewport.xFor(*m_createEnd);
        const auto band = f.bands.bandForTrackId(m_createLane);
        const double top = (band ? band->top : 0) + kBlockInset;
        p.setPen(QPen(theme::color(f.colors.accent), 1.5));
        p.setBrush(theme::withOpacity(f.colors.accent, 0.35));
        // The pointer may be left of the start, hence the smaller x and the absolute width; at
        // least 1 px shows before the pointer has moved.
        p.drawRoundedRect(QRectF(std::min(a, b), top, std::max(1.0, std::abs(b - a)), f.metrics.laneHeight - 2 * kBlockInset), 8, 8);
    }
    if (m_marquee && m_marqueeStart && m_marqueeEnd) {
        p.setPen(QPen(theme::withOpacity(f.colors.accent, 0.7), 1));
        p.setBrush(theme::withOpacity(f.colors.accent, 0.12));
        p.drawRoundedRect(QRectF(*m_marqueeStart, *m_marqueeEnd).normalized(), 4, 4);
    }
}

// ---- routing of recognised gestures ----

void TimelineGestures::contactDown(PointerKind kind, const GesturePoint& at)
{
    // Passed as the left button, so a contact from the recogniser cannot begin a middle-button
    // pan.
    pointerDown(kind, at.global, Qt::LeftButton);
    if (m_recogniser.tracking())
        return; // a further finger: the gesture already has its target
    m_blockGesture = BlockGesture::none;
    m_target.reset();
    m_runTarget.reset();
    // Placed blocks come first, then the runs of far zooms, and those under the select tool alone.
    // With neither target set, the gesture belongs to the background.
    if (const PlacedBlock* b = m_canvas->blockAt(at.local)) {
        m_target = b->id;
        // Kept from the press, because the pointer may have left the edge zone by the time a drag
        // is recognised.
        m_downLocalX = lanesPoint(at.local).x() - b->rect.left();
    } else if (container().read(state::timelineToolProvider) == state::TimelineTool::select) {
        if (const std::optional<state::BlockSpan> run = m_canvas->runBlockAt(at.local))
            m_runTarget = run->row;
    }
}

void TimelineGestures::tapUp(const GesturePoint& at)
{
    if (m_target) {
        const PlacedBlock* b = placed(*m_target);
        // If the block is no longer placed, the offset of the press stands in.
        const double localX = b ? lanesPoint(at.local).x() - b->rect.left() : m_downLocalX;
        blockTapped(*m_target, additiveHeld(m_modifiers), localX);
    } else if (m_runTarget) {
        fireAndLog(QStringLiteral("picking a block"), runTapped(*m_runTarget, additiveHeld(m_modifiers)));
    } else {
        backgroundTap(lanesPoint(at.local));
    }
}

void TimelineGestures::doubleTap(const GesturePoint&)
{
    if (m_target && container().read(state::timelineToolProvider) == state::TimelineTool::select)
        container().read(state::selectionProvider.notifier()).selectOnly(*m_target);
}

void TimelineGestures::longPressStart(const GesturePoint& at)
{
    if (!m_target) {
        bgLongPressStart(lanesPoint(at.local));
        return;
    }
    if (m_kind != PointerKind::touch || container().read(state::timelineToolProvider) != state::TimelineTool::select)
        return;
    // The finger may have begun a pan before the hold was recognised. It is ended with a zero
    // velocity, so it does not glide on under the drag.
    if (m_blockGesture == BlockGesture::pan)
        bgScaleEnd(QPointF());
    m_blockGesture = BlockGesture::drag;
    const PlacedBlock* b = placed(*m_target);
    const double localX = b ? lanesPoint(at.local).x() - b->rect.left() : m_downLocalX;
    blockDragStart(*m_target, dragModeForLocalX(localX, b ? b->rect.width() : 0, edge()), at.global);
}

void TimelineGestures::longPressMove(const GesturePoint& at)
{
    if (!m_target)
        bgLongPressMove(lanesPoint(at.local));
    else if (m_blockGesture == BlockGesture::drag)
        blockDragUpdate(at.global);
}

void TimelineGestures::longPressEnd()
{
    if (!m_target) {
        bgScaleEnd();
    } else if (m_blockGesture == BlockGesture::drag) {
        // Cleared before the commit, so a scaleEnd that follows finds no drag to write a second
        // time.
        m_blockGesture = BlockGesture::none;
        fireAndLog(QStringLiteral("moving a block"), blockDragEnd());
    }
}

// A further finger on a block: what ran is broken off, the timeline zooms.
void TimelineGestures::pinchOnBlock()
{
    if (m_blockGesture == BlockGesture::drag)
        cancelBlockDrag();
    else if (m_blockGesture == BlockGesture::cut)
        cancelCutDrag();
    else if (m_blockGesture == BlockGesture::pan)
        bgScaleEnd(QPointF());
    // From here scaleUpdate sends this gesture to the background code, which does the zooming.
    m_blockGesture = BlockGesture::pinch;
    startPinch();
}

void TimelineGestures::scaleStart(const ScaleDetails& details)
{
    const CanvasScale s = toCanvas(details);
    if (!m_target) {
        bgScaleStart(s);
        return;
    }
    const state::TimelineTool tool = container().read(state::timelineToolProvider);
    if (details.pointers >= 2) {
        pinchOnBlock(); // a long-press drag may be running
    } else if (m_kind == PointerKind::touch && tool == state::TimelineTool::select) {
        // A finger moving over a block scrolls the timeline; it takes a long press to drag the
        // block.
        m_blockGesture = BlockGesture::pan;
        m_touchPan = true;
        m_lastTouchAt = details.focal.global;
    } else if (tool == state::TimelineTool::select) {
        m_blockGesture = BlockGesture::drag;
        const PlacedBlock* b = placed(*m_target);
        // Both the mode and the origin come from the press, so an edge that was pressed is the
        // edge that moves, and the way covered before recognition counts in the drag.
        blockDragStart(*m_target, dragModeForLocalX(m_downLocalX, b ? b->rect.width() : 0, edge()),
                       m_downGlobal.value_or(details.focal.global));
    } else if (tool == state::TimelineTool::cut) {
        m_blockGesture = BlockGesture::cut;
        cutDragStart(*m_target, m_downGlobal.value_or(details.focal.global), m_downLocalX);
    } else {
        m_blockGesture = BlockGesture::none;
    }
}

void TimelineGestures::scaleUpdate(const ScaleDetails& details)
{
    const CanvasScale s = toCanvas(details);
    if (!m_target) {
        bgScaleUpdate(s);
        return;
    }
    // A second finger can land at any time, so each update looks for it. Testing for a running
    // pinch keeps it from being restarted, which would reset its baseline every time.
    if (details.pointers > 1 && m_blockGesture != BlockGesture::pinch)
        pinchOnBlock();
    switch (m_blockGesture) {
    case BlockGesture::drag:
        blockDragUpdate(details.focal.global);
        break;
    case BlockGesture::cut:
        cutDragUpdate(details.focal.global);
        break;
    case BlockGesture::pinch:
    case BlockGesture::pan:
        bgScaleUpdate(s);
        break;
    case BlockGesture::none:
        break;
    }
}

void TimelineGestures::scaleEnd(QPointF velocity)
{
    if (!m_target) {
        bgScaleEnd(velocity);
        return;
    }
    switch (m_blockGesture) {
    case BlockGesture::drag:
        // Also right for a drag that was refused at its start or broken off: blockDragEnd finds no
        // m_drag and returns.
        fireAndLog(QStringLiteral("moving a block"), blockDragEnd());
        break;
    case BlockGesture::cut:
        fireAndLog(QStringLiteral("cutting a block"), cutDragEnd());
        break;
    case BlockGesture::pinch:
        bgScaleEnd();
        break;
    case BlockGesture::pan:
        // Of the gestures on a block, the pan alone hands on its velocity and may glide.
        bgScaleEnd(velocity);
        break;
    case BlockGesture::none:
        break;
    }
    m_blockGesture = BlockGesture::none;
}

// ---- Qt events ----

void TimelineGestures::hover(QPointF widgetLocal)
{
    // Left empty, it means this handler has no wish for the cursor here.
    std::optional<Qt::CursorShape> shape;
    if (m_canvas->frame().tool == state::TimelineTool::select && !m_canvas->blockAt(widgetLocal) &&
        m_canvas->runBlockAt(widgetLocal)) {
        shape = Qt::PointingHandCursor; // picks the block there, but drags nothing
    } else if (const PlacedBlock* b = m_canvas->blockAt(widgetLocal)) {
        switch (m_canvas->frame().tool) {
        case state::TimelineTool::select:
            // The same edge rule as for a press, so the cursor tells which drag mode a press here
            // would pick.
            shape = dragModeForLocalX(lanesPoint(widgetLocal).x() - b->rect.left(), b->rect.width(), edge()) ==
                            DragMode::move
                        ? Qt::OpenHandCursor
                        : Qt::SizeHorCursor;
            break;
        case state::TimelineTool::cut:
            shape = Qt::ArrowCursor;
            break;
        default:
            shape = Qt::CrossCursor;
            break;
        }
    }
    if (shape != m_cursor) {
        m_cursor = shape;
        m_canvas->updateCursor();
    }
}

bool TimelineGestures::pointerPress(QMouseEvent* event)
{
    // Kept in a member, because the recogniser's callbacks carry no modifiers.
    m_modifiers = event->modifiers();
    const QPointF at = event->position();
    const CanvasFrame& f = m_canvas->frame();
    // Presses on the ruler and the chrome are left to the handlers asked next.
    if (!f.lanesViewport().contains(at))
        return false;
    const PointerKind kind = kindOf(event->device());
    if (event->button() == Qt::LeftButton) {
        const QPointF lanes = f.toLanes(at);
        // A chip takes the press only where no block lies under the pointer.
        if (!m_canvas->blockAt(at)) {
            for (const GapChip& chip : m_canvas->gapChips()) {
                if (chip.rect.contains(lanes))
                    return false; // the canvas schedules there
            }
        }
        // The mouse is tracked as pointer 0, and moves and releases must use the same id. Points
        // stay in widget coordinates here; the callbacks convert them.
        m_recogniser.press(0, kind, {at, event->globalPosition()}, qint64(event->timestamp()));
        return true;
    }
    // Other buttons still stop a fling and note the press point, but the middle button alone is
    // claimed.
    pointerDown(kind, event->globalPosition(), event->buttons());
    return event->button() == Qt::MiddleButton;
}

bool TimelineGestures::pointerMove(QMouseEvent* event)
{
    m_modifiers = event->modifiers();
    // A middle pan goes before the recogniser, so the two never act on the same move.
    if (m_middlePan) {
        pointerMove(event->globalPosition());
        return true;
    }
    if (m_recogniser.tracking()) {
        m_recogniser.move(0, {event->position(), event->globalPosition()}, qint64(event->timestamp()));
        return true;
    }
    // Hovering sets the cursor without claiming the move, so later handlers see it too.
    if (event->buttons() == Qt::NoButton)
        hover(event->position());
    return false;
}

bool TimelineGestures::pointerRelease(QMouseEvent* event)
{
    m_modifiers = event->modifiers();
    if (event->button() == Qt::LeftButton && m_recogniser.tracking()) {
        m_recogniser.release(0, {event->position(), event->globalPosition()}, qint64(event->timestamp()));
        return true;
    }
    if (m_middlePan) {
        pointerUp();
        return true;
    }
    return false;
}

bool TimelineGestures::pointerDoubleClick(QMouseEvent* event)
{
    // Qt sends the second press of a double click as its own event.
    return pointerPress(event);
}

bool TimelineGestures::pointerSignal(QWheelEvent* event)
{
    m_modifiers = event->modifiers();
    const CanvasFrame& f = m_canvas->frame();
    // The wheel over the gutter is not taken here; elsewhere x is passed on without the gutter's
    // width.
    if (event->position().x() < f.gutterWidth)
        return false;
    scroll(PointerRecogniser::scrollPixels(event), event->position().x() - f.gutterWidth);
    return true;
}

bool TimelineGestures::eventFilter(QObject* watched, QEvent* event)
{
    // The parent, not m_canvas: QWidget's destructor still sends events here
    // after the canvas has stopped being a TimelineCanvas.
    if (watched != parent())
        return false;
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        m_modifiers = touch->modifiers();
        const qint64 ms = qint64(touch->timestamp());
        // A touch that began outside the lanes (the ruler, the chrome) is
        // left to the widgets there.
        if (event->type() == QEvent::TouchBegin)
            m_touchClaimed = m_canvas->frame().lanesViewport().contains(touch->points().first().position());
        // The claim is made at the first contact and holds until the next one, so a finger that
        // wanders out of the lanes keeps its gesture.
        if (!m_touchClaimed)
            return false;
        for (const QEventPoint& point : touch->points()) {
            const GesturePoint at{point.position(), point.globalPosition()};
            switch (point.state()) {
            case QEventPoint::Pressed:
                m_recogniser.press(point.id(), PointerKind::touch, at, ms);
                break;
            case QEventPoint::Updated:
                m_recogniser.move(point.id(), at, ms);
                break;
            case QEventPoint::Released:
                m_recogniser.release(point.id(), at, ms);
                break;
            default:
                break;
            }
        }
        // An accepted touch keeps its updates coming and is not repeated by Qt as mouse events,
        // which would run the gesture twice.
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        m_recogniser.cancel();
        event->accept();
        return true;
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (const std::optional<double> scale = PointerRecogniser::nativeZoomScale(gesture)) {
            trackpadScale(gesture->position().x() - m_canvas->frame().gutterWidth, *scale);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace tavrin::widgets
