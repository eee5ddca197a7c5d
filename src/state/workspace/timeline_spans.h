#pragma once

// What the timeline reads at zooms where a day is narrow: the blocks of a
// window of time as compact spans (times, colour, lane, state) rather than
// whole rows, read by stretches of time that a pan reuses, and the few
// blocks long enough to be drawn one by one as whole rows.

#include "data/tables.h"
#include "models/tasks/task_records.h"
#include "models/time/day_planning.h"
#include "platform/base/async.h"
#include "platform/reactive/reactive.h"

#include <QList>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin::state {

class TaskRepository;
struct TimelineViewport;

// Below this width of a day the canvas draws from spans.
inline constexpr double kSpanDayWidth = 26;
// Blocks narrower than this (px) are drawn as runs per lane and pixel
// column; wider ones one by one.
inline constexpr double kRunWidth = 3;

bool drawsSpans(double pixelsPerSecond);

struct BlockSpan {
    std::int64_t start = 0, end = 0; // seconds since the epoch
    std::int64_t row = 0;            // the block's rowid, to pick it by
    quint32 color = 0;
    quint16 lane = 0;                // into BlockSpans::lanes
    models::BlockState state = models::BlockState::upcoming;
};

// The live scheduled blocks that start in [from, to), by start.
struct BlockSpans {
    std::int64_t from = 0, to = 0; // seconds since the epoch
    QStringList lanes;
    std::vector<BlockSpan> spans;
    // The spans by the local day they start on, in day order.
    QList<models::DayDensity> days;

    std::size_t bytes() const;
};
using SpansPtr = std::shared_ptr<const BlockSpans>;

// One stretch of time: the index-th of its size, counted from the epoch.
struct SpanBucketKey {
    std::int64_t sizeMs = 0;
    std::int64_t index = 0;

    bool operator==(const SpanBucketKey&) const = default;
    std::int64_t startMs() const { return sizeMs * index; }
    std::int64_t endMs() const { return sizeMs * (index + 1); }
};
std::size_t qHash(const SpanBucketKey& key, std::size_t seed = 0) noexcept;

// The blocks at least minSeconds long that overlap [fromMs, toMs].
struct LongBlocksKey {
    std::int64_t fromMs = 0, toMs = 0;
    std::int64_t minSeconds = 0;

    bool operator==(const LongBlocksKey&) const = default;
};
std::size_t qHash(const LongBlocksKey& key, std::size_t seed = 0) noexcept;

// The stretches around the view (the one holding its start, one before,
// one after: the same buckets as the visible-range key) and the long blocks
// over them: every block kRunWidth px wide or more at this zoom, and more
// at zooms up to twice as far in.
struct SpanWindow {
    std::array<SpanBucketKey, 3> buckets;
    LongBlocksKey longBlocks;

    bool operator==(const SpanWindow&) const = default;
};
SpanWindow spanWindowFor(const TimelineViewport& viewport);

// Dropped when unwatched; rerun after every write of the tasks.
extern const StreamProviderFamily<SpansPtr, SpanBucketKey> blockSpansProvider;
extern const StreamProviderFamily<QList<data::TaskBlock>, LongBlocksKey> longBlocksProvider;

// The id of the live scheduled block a span was read from; none once it
// is gone.
Task<std::optional<QString>> blockIdOfSpan(std::shared_ptr<TaskRepository> repo, std::int64_t row);

// The days of the given stretches, in order, a day split between two merged.
QList<models::DayDensity> daysOf(const QList<SpansPtr>& stretches);

} // namespace tavrin::state
