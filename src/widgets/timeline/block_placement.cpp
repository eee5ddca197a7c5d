/*
 * Turns task blocks, lane bands and a viewport into rectangles for the blocks near the view, and
 * finds the block under a point. Each block first gets its times, from the drag preview, the
 * drag's shift or its own drawn end; the viewport turns those times into x, and the lane's band
 * gives y. Results keep the input order, which the hit test relies on when it searches from the
 * back.
 */
#include "widgets/timeline/block_placement.h"

#include "models/tasks/task_block_x.h"

#include <algorithm>

namespace tavrin::widgets {

namespace X = models::TaskBlockX;

DateTime drawnEnd(const data::TaskBlock& block, const DateTime& now)
{
    if (X::blockState(block) != models::BlockState::active || !now.isAfter(block.end))
        return block.end;
    const DateTime grace = X::graceDeadline(block);
    // The overrun stops at the earlier of now and the deadline: for an end of 10:00 and a deadline
    // of 10:15, now at 10:05 gives 10:05 and now at 10:40 gives 10:15.
    const DateTime limit = now.isBefore(grace) ? now : grace;
    // A deadline earlier than the planned end must not shorten the block.
    return limit.isAfter(block.end) ? limit : block.end;
}

const PlacedBlock* BlockPlacement::blockAt(const QPointF& point) const
{
    for (auto it = blocks.crbegin(); it != blocks.crend(); ++it) {
        if (it->rect.contains(point))
            return &*it;
    }
    return nullptr;
}

BlockPlacement placeBlocks(const QList<data::TaskBlock>& blocks, const TrackBands& bands,
                           const state::TimelineViewport& viewport, const state::SelectionState& selection,
                           double laneHeight, const DateTime& now, const BlockDrag* drag)
{
    BlockPlacement placement;
    if (bands.bands.isEmpty())
        return placement;

    QHash<QString, int> bandOf;
    bandOf.reserve(bands.bands.size());
    for (int i = 0; i < bands.bands.size(); ++i)
        bandOf.insert(bands.bands[i].lane.id, i);
    const QSet<QString> selected(selection.ids.cbegin(), selection.ids.cend());

    // Set only for a move with both starts known: from 10:00 to a preview of 10:30, companions
    // shift by 30 minutes. In a resize it stays empty, so they keep their own times.
    std::optional<Duration> offset;
    if (drag && drag->mode == DragMode::move && drag->previewStart && drag->startBefore)
        offset = *drag->previewStart - *drag->startBefore;

    const double right = viewport.viewportWidth + kCullMargin;
    const double height = laneHeight - 2 * kBlockInset;
    for (int i = 0; i < blocks.size(); ++i) {
        const data::TaskBlock& block = blocks[i];
        DateTime start = block.start;
        DateTime end;
        bool ownTimes = false;
        const bool dragged = drag && drag->blockId == block.id;
        if (dragged) {
            start = drag->previewStart.value_or(block.start);
            end = drag->previewEnd.value_or(block.end);
        } else if (offset && (drag->movingGroup.contains(block.id) || drag->rippleFollowers.contains(block.id))) {
            start = block.start + *offset;
            end = block.end + *offset;
        } else {
            end = drawnEnd(block, now);
            ownTimes = true;
        }
        const double x = viewport.xFor(start);
        const double xEnd = viewport.xFor(end);
        // In an 800 px view, a block ending left of -200 or starting right of 1000 gets no
        // rectangle, so hit tests can't find it either.
        if (xEnd < -kCullMargin || x > right)
            continue;
        const double width = std::max(xEnd - x, kMinBlockWidth);

        PlacedBlock placed;
        // A drag preview moves the end: only a running block's own end overruns.
        if (ownTimes && block.end.isBefore(end))
            placed.overrunStart = std::clamp(viewport.xFor(block.end) - x, 0.0, width);

        // A block whose lane has no band falls into the first one, which exists because empty
        // bands returned early.
        const int band = bandOf.value(block.trackId, 0);
        double top = bands.bands[band].top;
        if (dragged && drag->movesAlone() && drag->targetLane && *drag->targetLane != block.trackId) {
            // A target lane without a band leaves the block in the band it had.
            const int target = bandOf.value(*drag->targetLane, -1);
            if (target >= 0)
                top = bands.bands[target].top;
        }
        // Counts skipped blocks too, so it indexes the input list and not the placed one.
        placed.index = i;
        placed.id = block.id;
        placed.rect = QRectF(x, top + kBlockInset, width, height);
        placed.drawnStart = start;
        placed.drawnEnd = end;
        placed.selected = selected.contains(block.id);
        placed.dimmed = !selected.isEmpty() && !placed.selected;
        placement.rects.insert(block.id, placed.rect);
        placement.blocks.append(std::move(placed));
    }
    return placement;
}

} // namespace tavrin::widgets
