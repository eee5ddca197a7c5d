/*
 * Works out facts about a task row on request, in two layers: one-line readers that decode a
 * column through the record codecs, and rules that combine those readers with the row's plain
 * fields. Rules about completion go through blockState, where an unknown state name reads as
 * upcoming. The time to compare against comes in as an argument, and the row is only read. A
 * FormatError from a strict column passes through the rules that decode it, such as
 * computedProgress and isSealedAt.
 */
#include "models/tasks/task_block_x.h"

#include "data/tables.h"

#include <algorithm>

namespace tavrin::models::TaskBlockX {

namespace {

// Differences of two in-range times can exceed the int64 range of
// microseconds, so the time facts compare in 128 bits.
using Wide = __int128;

// Both operands are widened before the subtraction; widening the finished difference would come
// too late.
Wide microsBetween(const DateTime& later, const DateTime& earlier)
{
    return Wide(later.microsecondsSinceEpoch()) - Wide(earlier.microsecondsSinceEpoch());
}

constexpr Wide kMicrosPerMinute = 60'000'000;
constexpr Wide kMicrosPerDay = Wide(86'400) * 1'000'000;

} // namespace

QList<ChecklistItem> checklist(const TaskBlock& block) { return decodeChecklist(block.checklistJson); }

QList<HistoryEvent> history(const TaskBlock& block) { return decodeHistory(block.historyJson); }

QList<CompletedSegment> completedSegments(const TaskBlock& block)
{
    return decodeCompletedSegments(block.completedSegmentsJson);
}

QStringList attachments(const TaskBlock& block) { return decodeAttachments(block.attachmentsJson); }

QList<TaskComment> comments(const TaskBlock& block) { return decodeComments(block.commentsJson); }

BlockState blockState(const TaskBlock& block) { return BlockStateX::fromName(block.state); }

TaskPriority taskPriority(const TaskBlock& block) { return TaskPriorityX::fromName(block.priority); }

Duration duration(const TaskBlock& block) { return block.end - block.start; }

Duration originalPlannedDuration(const TaskBlock& block) { return Duration::fromSeconds(block.originalPlannedSeconds); }

Duration actualDuration(const TaskBlock& block) { return workedTime(completedSegments(block)); }

// The completed state is tested before the segments are decoded. With 3600 planned seconds, 900
// worked seconds give 0.25 and 5400 are clamped to 1.0.
double computedProgress(const TaskBlock& block)
{
    if (blockState(block) == BlockState::completed)
        return 1.0;
    const QList<CompletedSegment> segments = completedSegments(block);
    if (segments.isEmpty())
        return block.completionRatio;
    // The stored seconds are whole already; reading them directly keeps a
    // huge stored value from overflowing a Duration.
    const qint64 planned = block.originalPlannedSeconds;
    if (planned > 0)
        return std::clamp(double(workedTime(segments).inSeconds()) / double(planned), 0.0, 1.0);
    return block.completionRatio;
}

std::optional<DateTime> completedAt(const TaskBlock& block)
{
    const QList<HistoryEvent> events = history(block);
    // Position in the list decides, not the timestamps. A later reopened event does not hide the
    // completion, which is why isSealedAt also asks for the state.
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        if (it->type == HistoryEventType::completed)
            return it->timestamp;
    }
    return std::nullopt;
}

bool isSplitSegment(const TaskBlock& block) { return block.rootTaskId != block.id; }

quint32 color(const TaskBlock& block) { return static_cast<quint32>(block.colorValue); }

BoardLayout boardLayout(const TaskBlock& block) { return BoardLayout::decode(block.boardFrameJson); }

ContentFrame boardFrame(const TaskBlock& block) { return boardLayout(block).frame; }

bool isSealedAt(const TaskBlock& block, const DateTime& time)
{
    if (!block.sealCodeHash || blockState(block) != BlockState::completed)
        return false;
    const std::optional<DateTime> completed = completedAt(block);
    if (!completed)
        return false;
    // No stored delay means sealed from the moment of completion; 30 minutes become 1,800,000,000
    // microseconds.
    const Wide delay = Wide(block.sealDelayMinutes.value_or(0)) * kMicrosPerMinute;
    return microsBetween(time, *completed) >= delay;
}

bool isPast(const TaskBlock& block, const DateTime& now) { return now.isAfter(block.end); }

bool isPastDue(const TaskBlock& block, const DateTime& now)
{
    if (!block.dueAt)
        return false;
    const BlockState state = blockState(block);
    if (state == BlockState::completed || state == BlockState::cancelled)
        return false;
    return now.isAfter(*block.dueAt);
}

double elapsedFraction(const TaskBlock& block, const DateTime& now)
{
    // Whole milliseconds, truncated toward zero.
    const Wide length = microsBetween(block.end, block.start) / 1000;
    // Also catches an end before the start, and keeps zero out of the division below.
    if (length < 1)
        return 1.0;
    // 15 minutes into a 60-minute span gives 900,000 / 3,600,000 = 0.25; a time before the start
    // is negative and clamps to 0.
    const Wide elapsed = microsBetween(now, block.start) / 1000;
    return std::clamp(double(elapsed) / double(length), 0.0, 1.0);
}

bool isHardLocked(const TaskBlock& block, const DateTime& now)
{
    if (blockState(block) == BlockState::completed)
        return false;
    return microsBetween(now, block.end) >= kMicrosPerDay;
}

DateTime graceDeadline(const TaskBlock& block)
{
    // A high-priority task from 13:00 to 15:00 gets half its length as grace, so the deadline is
    // 16:00.
    return block.end + TaskPriorityX::graceDuration(taskPriority(block), duration(block));
}

TaskFlexHeroKind flexHeroKind(const TaskBlock& block)
{
    // Worked time outranks a rating; a rated task with worked time still shows the duration.
    if (actualDuration(block) > Duration::zero())
        return TaskFlexHeroKind::duration;
    return block.rating ? TaskFlexHeroKind::rating : TaskFlexHeroKind::done;
}

} // namespace tavrin::models::TaskBlockX
