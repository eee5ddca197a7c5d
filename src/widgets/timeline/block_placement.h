#pragma once

// Where the canvas puts the loaded task blocks: one rectangle per block in
// lanes-area coordinates, kept for hit tests, with what its view needs to
// know. Pure arithmetic over the viewport and the lane bands.

#include "data/tables.h"
#include "platform/time/date_time.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/timeline/track_bands.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

namespace tavrin::widgets {

// Blocks further than this outside the view are not placed.
inline constexpr double kCullMargin = 200;
inline constexpr double kMinBlockWidth = 2;
inline constexpr double kBlockInset = 3; // above and below, inside the band

enum class DragMode { move, resizeLeft, resizeRight };

// A block drag under way, as the drag handlers keep it.
struct BlockDrag {
    QString blockId;
    DragMode mode = DragMode::move;
    std::optional<DateTime> startBefore, endBefore;
    std::optional<DateTime> previewStart, previewEnd;
    QSet<QString> movingGroup;     // selected blocks that move with it
    QSet<QString> rippleFollowers; // later blocks that move with it (Shift)
    QString laneBefore;
    std::optional<QString> targetLane;

    bool movesAlone() const { return mode == DragMode::move && movingGroup.isEmpty() && rippleFollowers.isEmpty(); }
};

struct PlacedBlock {
    int index = 0; // into the list that was placed
    QString id;
    QRectF rect;
    DateTime drawnStart, drawnEnd;
    // x inside the block where the overrun of an active task begins.
    std::optional<double> overrunStart;
    bool selected = false;
    bool dimmed = false;
};

struct BlockPlacement {
    QList<PlacedBlock> blocks; // in list order
    QHash<QString, QRectF> rects;

    // The topmost block under the point (the last placed wins), or null.
    const PlacedBlock* blockAt(const QPointF& point) const;
};

// An active task that runs over is drawn to now, but not past its grace
// deadline; every other block to its end.
DateTime drawnEnd(const data::TaskBlock& block, const DateTime& now);

BlockPlacement placeBlocks(const QList<data::TaskBlock>& blocks, const TrackBands& bands,
                           const state::TimelineViewport& viewport, const state::SelectionState& selection,
                           double laneHeight, const DateTime& now, const BlockDrag* drag = nullptr);

} // namespace tavrin::widgets
