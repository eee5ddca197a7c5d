/*
 * Checks what TaskBlockX derives from a task row: decoded JSON and name columns, worked time and
 * progress, and answers about a moment that the caller passes in. Tests start from one shared task
 * on a fixed day and change the columns they are about. Since the moment is an argument and not a
 * clock reading, both sides of a boundary can be checked to the microsecond. Worked time links
 * several tests: segments are decoded, overlaps are merged, and the total feeds the progress and
 * the hero kind.
 */
#include "models/tasks/task_block_x.h"

#include "data/tables.h"
#include "platform/base/errors.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavrin;
using namespace tavrin::models;
using data::TaskBlock;

namespace {

// Keeps all times on one day, so comparisons turn on the hour-to-microsecond parts alone.
DateTime at(int h, int mi = 0, int s = 0, int ms = 0, int us = 0)
{
    return DateTime::local(2024, 5, 1, h, mi, s, ms, us);
}

// A plain one-hour task from 09:00 to 10:00 with every column at its default.
TaskBlock task()
{
    TaskBlock b;
    b.id = "t1";
    b.rootTaskId = "t1";
    b.colorValue = 0xFF3366CC;
    b.start = at(9);
    b.end = at(10);
    // Equals the span from start to end, so planned and scheduled length agree until a test
    // changes one of them.
    b.originalPlannedSeconds = 3600;
    b.createdAt = at(8);
    b.updatedAt = at(8);
    return b;
}

// Keeps the events in the order given and does not sort them by time, which matters because
// completedAt goes by list order.
QString historyWith(std::initializer_list<std::pair<DateTime, HistoryEventType>> events)
{
    QList<HistoryEvent> list;
    for (const auto& [time, type] : events)
        list.append({time, type, ""});
    return encodeHistory(list);
}

} // namespace

TEST(TaskBlockXColumns, DefaultColumnsReadEmpty)
{
    const TaskBlock b = task();
    EXPECT_TRUE(TaskBlockX::checklist(b).isEmpty());
    EXPECT_TRUE(TaskBlockX::history(b).isEmpty());
    EXPECT_TRUE(TaskBlockX::completedSegments(b).isEmpty());
    EXPECT_TRUE(TaskBlockX::attachments(b).isEmpty());
    EXPECT_TRUE(TaskBlockX::comments(b).isEmpty());
    EXPECT_EQ(TaskBlockX::blockState(b), BlockState::upcoming);
    EXPECT_EQ(TaskBlockX::taskPriority(b), TaskPriority::none);
    EXPECT_EQ(TaskBlockX::actualDuration(b), Duration::zero());
    EXPECT_EQ(TaskBlockX::completedAt(b), std::nullopt);
    // The row is its own root here; a rootTaskId that differs from the id is what marks a split
    // segment.
    EXPECT_FALSE(TaskBlockX::isSplitSegment(b));
    // The top bit is set, so a signed 32-bit result would come out negative.
    EXPECT_EQ(TaskBlockX::color(b), 0xFF3366CCu);
}

TEST(TaskBlockXColumns, DecodesEachColumn)
{
    TaskBlock b = task();
    const QList<ChecklistItem> items{{"a", "one", true, TaskEffort::low, std::nullopt, std::nullopt}};
    const QList<TaskComment> comments{{"c", "hi", at(9), std::nullopt}};
    b.checklistJson = encodeChecklist(items);
    b.commentsJson = encodeComments(comments);
    b.attachmentsJson = encodeAttachments({"/a.png"});
    b.state = "completed";
    b.priority = "anyhow";
    // Differs from the id "t1", which turns the row into a segment of another task.
    b.rootTaskId = "t0";
    EXPECT_EQ(TaskBlockX::checklist(b), items);
    EXPECT_EQ(TaskBlockX::comments(b), comments);
    EXPECT_EQ(TaskBlockX::attachments(b), QStringList{"/a.png"});
    EXPECT_EQ(TaskBlockX::blockState(b), BlockState::completed);
    EXPECT_EQ(TaskBlockX::taskPriority(b), TaskPriority::anyhow);
    EXPECT_TRUE(TaskBlockX::isSplitSegment(b));

    // State names match exactly. "Completed" is an unknown name and falls back to upcoming, just
    // as an unknown priority falls back to none.
    b.state = "Completed";
    b.priority = "urgent";
    EXPECT_EQ(TaskBlockX::blockState(b), BlockState::upcoming);
    EXPECT_EQ(TaskBlockX::taskPriority(b), TaskPriority::none);
}

// Broken text raises in the checklist, history, segments and attachments columns, and the error
// passes through the methods built on them, such as completedAt and actualDuration. Callers of
// those have to expect FormatError even though they ask for a time or a length. Broken comments
// read as an empty list.
TEST(TaskBlockXColumns, StrictColumnsRaiseAndCommentsDoNot)
{
    TaskBlock b = task();
    // The empty text is not JSON, so it is an error here; an empty checklist is stored as "[]".
    b.checklistJson = "";
    EXPECT_THROW(TaskBlockX::checklist(b), FormatError);
    b.historyJson = R"([{"timestamp":"not a time","type":"created","detail":""}])";
    EXPECT_THROW(TaskBlockX::history(b), FormatError);
    EXPECT_THROW(TaskBlockX::completedAt(b), FormatError);
    b.completedSegmentsJson = "{}";
    EXPECT_THROW(TaskBlockX::completedSegments(b), FormatError);
    EXPECT_THROW(TaskBlockX::actualDuration(b), FormatError);
    b.attachmentsJson = "[1]";
    EXPECT_THROW(TaskBlockX::attachments(b), FormatError);
    b.commentsJson = "{broken";
    EXPECT_TRUE(TaskBlockX::comments(b).isEmpty());
}

TEST(TaskBlockXDurations, SpansAndWorkedTime)
{
    TaskBlock b = task();
    EXPECT_EQ(TaskBlockX::duration(b), Duration::fromHours(1));
    EXPECT_EQ(TaskBlockX::originalPlannedDuration(b), Duration::fromSeconds(3600));
    // The start now lies an hour after the end. The length keeps its sign and is not clamped to
    // zero, so callers can see a reversed task.
    b.start = at(11);
    EXPECT_EQ(TaskBlockX::duration(b), -Duration::fromHours(1));

    // Two separate stretches add up exactly, down to the 5 microseconds of the second.
    b.completedSegmentsJson = encodeCompletedSegments({{at(9), at(9, 30)}, {at(12), at(12, 0, 0, 0, 5)}});
    EXPECT_EQ(TaskBlockX::actualDuration(b), Duration::fromMinutes(30) + Duration::fromMicroseconds(5));
}

// Time logged and then logged again by a completion counts once.
TEST(TaskBlockXDurations, OverlappingSegmentsCountOnce)
{
    using Segments = QList<CompletedSegment>;
    struct Case {
        const char* name;
        Segments segments;
        Segments spans;
    };
    // In the second overlap row the stretches chain: 08:00 to 09:10 reaches into those that start
    // at 09:00, and the longest ends at 11:00. The result is one span of 3 hours, where a plain
    // sum would give 4 hours 50 minutes. Stretches that only touch are joined as well, and empty
    // or reversed ones are dropped, so they can neither add nor subtract time.
    const Case cases[] = {
        {"none", {}, {}},
        {"one inside another", {{at(9), at(11)}, {at(9, 30), at(10)}}, {{at(9), at(11)}}},
        {"overlapping, out of order", {{at(9), at(11)}, {at(9), at(10, 40)}, {at(8), at(9, 10)}}, {{at(8), at(11)}}},
        {"touching", {{at(9), at(10)}, {at(10), at(10, 30)}}, {{at(9), at(10, 30)}}},
        {"apart", {{at(12), at(13)}, {at(9), at(10)}}, {{at(9), at(10)}, {at(12), at(13)}}},
        {"empty and reversed", {{at(9), at(9)}, {at(11), at(10)}, {at(12), at(12, 5)}}, {{at(12), at(12, 5)}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(workedSpans(c.segments), c.spans) << c.name;
        // Starts at zero, which the row without segments depends on.
        Duration total;
        for (const auto& span : c.spans)
            total += span.end - span.start;
        EXPECT_EQ(workedTime(c.segments), total) << c.name;
        TaskBlock b = task();
        // Sends the same segments through the column as well, so merging must also happen on the
        // way from stored text to actualDuration.
        b.completedSegmentsJson = encodeCompletedSegments(c.segments);
        EXPECT_EQ(TaskBlockX::actualDuration(b), total) << c.name;
    }

    // What a completion from 09:00 to 11:00 still has to log.
    const struct {
        // Each row subtracts the logged stretches from the window 09:00 to 11:00. Logged time
        // outside the window has no effect: 08:00 to 09:15 and 10:50 to 12:00 leave 09:15 to
        // 10:50. A stretch in the middle splits the rest in two, and full cover leaves an empty
        // list.
        const char* name;
        Segments logged;
        Segments left;
    } gaps[] = {
        {"nothing logged", {}, {{at(9), at(11)}}},
        {"the start logged", {{at(9), at(10, 40)}}, {{at(10, 40), at(11)}}},
        {"a stretch inside", {{at(9, 30), at(10)}}, {{at(9), at(9, 30)}, {at(10), at(11)}}},
        {"before and after", {{at(8), at(9, 15)}, {at(10, 50), at(12)}}, {{at(9, 15), at(10, 50)}}},
        {"all of it", {{at(8), at(12)}}, {}},
        {"elsewhere", {{at(6), at(7)}, {at(13), at(14)}}, {{at(9), at(11)}}},
    };
    for (const auto& g : gaps)
        EXPECT_EQ(uncoveredBy(g.logged, at(9), at(11)), g.left) << g.name;
}

TEST(TaskBlockXDurations, ComputedProgress)
{
    TaskBlock b = task();
    // The stored ratio is what counts while there is no logged time to compute from.
    b.completionRatio = 0.25;
    EXPECT_DOUBLE_EQ(TaskBlockX::computedProgress(b), 0.25); // no segments

    b.completedSegmentsJson = encodeCompletedSegments({{at(9), at(9, 15)}});
    EXPECT_DOUBLE_EQ(TaskBlockX::computedProgress(b), 0.25);
    // 10 minutes and 59.999 seconds are 659.999 seconds, of which 659 count against the 3600
    // planned.
    b.completedSegmentsJson = encodeCompletedSegments({{at(9), at(9, 10, 59, 999)}});
    EXPECT_DOUBLE_EQ(TaskBlockX::computedProgress(b), 659.0 / 3600.0); // whole seconds, truncated
    b.completedSegmentsJson = encodeCompletedSegments({{at(9), at(10)}, {at(11), at(11, 30)}});
    EXPECT_DOUBLE_EQ(TaskBlockX::computedProgress(b), 1.0); // 90 of 60 minutes, clamped

    // A plan of zero cannot be divided by, so the stored ratio applies again although segments
    // exist.
    b.originalPlannedSeconds = 0;
    EXPECT_DOUBLE_EQ(TaskBlockX::computedProgress(b), 0.25);
    // So many seconds do not fit into 64 bits once turned into a finer unit; a wrapped product
    // could make the progress negative.
    b.originalPlannedSeconds = std::numeric_limits<qint64>::max();
    EXPECT_GE(TaskBlockX::computedProgress(b), 0.0);

    // The completed state overrides the arithmetic: the result is 1 with the huge plan still in
    // place, and also without segments.
    b.state = "completed";
    EXPECT_DOUBLE_EQ(TaskBlockX::computedProgress(b), 1.0);
    b.completedSegmentsJson = "[]";
    EXPECT_DOUBLE_EQ(TaskBlockX::computedProgress(b), 1.0);
}

TEST(TaskBlockXCompletion, LastCompletedEventInListOrderWins)
{
    TaskBlock b = task();
    // The completion at 11:00 stands after the one at 12:00 in the list, so it wins although its
    // time is earlier. The later reopened event does not cancel it.
    b.historyJson = historyWith({{at(8), HistoryEventType::created},
                                 {at(12), HistoryEventType::completed},
                                 {at(11), HistoryEventType::completed},
                                 {at(13), HistoryEventType::reopened}});
    EXPECT_EQ(TaskBlockX::completedAt(b), at(11));
}

TEST(TaskBlockXCompletion, SealHoldsFromCompletionPlusDelay)
{
    TaskBlock b = task();
    b.state = "completed";
    b.historyJson = historyWith({{at(10), HistoryEventType::completed}});
    // Completed at 10:00 with a delay of 30 minutes, the row is sealed from 10:30 on, that moment
    // included; one microsecond earlier it is still open.
    b.sealDelayMinutes = 30;

    EXPECT_FALSE(TaskBlockX::isSealedAt(b, at(11))); // no seal code
    b.sealCodeHash = "digest";
    EXPECT_TRUE(TaskBlockX::isSealedAt(b, at(10, 30)));
    EXPECT_FALSE(TaskBlockX::isSealedAt(b, at(10, 29, 59, 999, 999)));
    EXPECT_TRUE(TaskBlockX::isSealedAt(b, at(23)));

    b.sealDelayMinutes.reset(); // counts as 0
    EXPECT_TRUE(TaskBlockX::isSealedAt(b, at(10)));
    EXPECT_FALSE(TaskBlockX::isSealedAt(b, at(9, 59, 59, 999, 999)));

    // Stored extremes neither overflow nor throw.
    b.sealDelayMinutes = std::numeric_limits<qint64>::max();
    // The maximum number of minutes, turned into microseconds, would overflow 64 bits and could
    // wrap to a moment already gone, sealing the row at once.
    EXPECT_FALSE(TaskBlockX::isSealedAt(b, at(23)));
    b.sealDelayMinutes = std::numeric_limits<qint64>::min();
    // The smallest delay puts the seal far before the completion, so even midnight of that day
    // counts as sealed.
    EXPECT_TRUE(TaskBlockX::isSealedAt(b, at(0)));
    b.sealDelayMinutes = 0;

    // The seal needs the completed state as well as the completion event; the history still holds
    // the event here, and that is not enough.
    b.state = "active";
    EXPECT_FALSE(TaskBlockX::isSealedAt(b, at(11)));
    b.state = "completed";
    // A completed row without a completion event has no moment to count the delay from, so it
    // stays unsealed.
    b.historyJson = "[]";
    EXPECT_FALSE(TaskBlockX::isSealedAt(b, at(11)));
    // An unsealed row never reads its history.
    b.sealCodeHash.reset();
    // This text would raise FormatError if it were decoded, so a plain false shows that the
    // missing seal code is checked first.
    b.historyJson = "garbage";
    EXPECT_FALSE(TaskBlockX::isSealedAt(b, at(11)));
}

TEST(TaskBlockXTimeFacts, PastAndPastDue)
{
    TaskBlock b = task();
    // The end itself does not count as past; the first microsecond after it does. The due time
    // below follows the same rule.
    EXPECT_FALSE(TaskBlockX::isPast(b, at(10)));
    EXPECT_TRUE(TaskBlockX::isPast(b, at(10, 0, 0, 0, 1)));

    EXPECT_FALSE(TaskBlockX::isPastDue(b, at(23))); // no due time
    b.dueAt = at(12);
    EXPECT_FALSE(TaskBlockX::isPastDue(b, at(12)));
    EXPECT_TRUE(TaskBlockX::isPastDue(b, at(12, 0, 1)));
    // Tasks that are done or called off are not past due however late it is, while a missed one
    // still is.
    for (const char* state : {"completed", "cancelled"}) {
        b.state = state;
        EXPECT_FALSE(TaskBlockX::isPastDue(b, at(23))) << state;
    }
    b.state = "missed";
    EXPECT_TRUE(TaskBlockX::isPastDue(b, at(23)));
}

TEST(TaskBlockXTimeFacts, ElapsedFraction)
{
    TaskBlock b = task();
    EXPECT_DOUBLE_EQ(TaskBlockX::elapsedFraction(b, at(8)), 0.0);
    // 15 of 60 minutes have gone. Before the start the fraction stays at 0 and after the end at 1.
    EXPECT_DOUBLE_EQ(TaskBlockX::elapsedFraction(b, at(9, 15)), 0.25);
    EXPECT_DOUBLE_EQ(TaskBlockX::elapsedFraction(b, at(11)), 1.0);

    // A task without a positive length in whole milliseconds has nothing to divide by and counts
    // as fully elapsed. That holds even at midnight, nine hours before it starts.
    b.end = b.start; // zero length
    EXPECT_DOUBLE_EQ(TaskBlockX::elapsedFraction(b, at(0)), 1.0);
    b.end = b.start + Duration::fromMicroseconds(999); // under a millisecond
    EXPECT_DOUBLE_EQ(TaskBlockX::elapsedFraction(b, at(0)), 1.0);
    b.end = b.start - Duration::fromHours(1); // reversed
    EXPECT_DOUBLE_EQ(TaskBlockX::elapsedFraction(b, at(9, 30)), 1.0);

    // Whole milliseconds: 0.9 ms of 2 ms elapsed counts as 0.
    b.end = b.start + Duration::fromMilliseconds(2);
    EXPECT_DOUBLE_EQ(TaskBlockX::elapsedFraction(b, b.start + Duration::fromMicroseconds(900)), 0.0);

    // The far ends of the date-time range do not overflow.
    b = task();
    // The two ends lie 100,000,000 days either side of the epoch. The span between them fits 64
    // bits in milliseconds but not in microseconds, so a difference taken in the finer unit would
    // overflow.
    const DateTime first = DateTime::fromMillisecondsSinceEpoch(-8'640'000'000'000'000);
    const DateTime last = DateTime::fromMillisecondsSinceEpoch(8'640'000'000'000'000);
    EXPECT_DOUBLE_EQ(TaskBlockX::elapsedFraction(b, first), 0.0);
    EXPECT_DOUBLE_EQ(TaskBlockX::elapsedFraction(b, last), 1.0);
    b.start = first;
    b.end = last;
    // The middle of this span is 1970, and 2024 lies so close to it on that scale that the
    // fraction is about 0.5001, well within the tolerance.
    EXPECT_NEAR(TaskBlockX::elapsedFraction(b, at(0)), 0.5, 1e-3);
}

TEST(TaskBlockXTimeFacts, HardLockAfterAFullDay)
{
    TaskBlock b = task();
    // The lock starts exactly 24 hours after the end, 10:00 on the next day; a microsecond earlier
    // the row is still free.
    const DateTime dayAfter = b.end + Duration::fromHours(24);
    b.state = "missed";
    EXPECT_TRUE(TaskBlockX::isHardLocked(b, dayAfter));
    EXPECT_FALSE(TaskBlockX::isHardLocked(b, dayAfter - Duration::fromMicroseconds(1)));
    for (const char* state : {"upcoming", "cancelled", "partial"}) {
        b.state = state;
        EXPECT_TRUE(TaskBlockX::isHardLocked(b, dayAfter)) << state;
    }
    b.state = "completed";
    // Completion exempts a row for good: even 400 more days do not lock it.
    EXPECT_FALSE(TaskBlockX::isHardLocked(b, dayAfter + Duration::fromDays(400)));
}

TEST(TaskBlockXTimeFacts, GraceDeadlineByPriority)
{
    TaskBlock b = task();
    // With two hours as the base, medium adds a fifth, 24 minutes, and high adds half, one hour.
    // None and low add nothing, so their deadline is the end itself.
    b.end = at(11); // two hours long
    const struct {
        const char* priority;
        DateTime deadline;
    } cases[] = {
        {"none", at(11)},
        {"low", at(11)},
        {"medium", at(11, 24)},
        {"high", at(12)},
        {"anyhow", at(11) + Duration::fromHours(24)},
        {"High", at(11)}, // unknown names read as none
    };
    for (const auto& c : cases) {
        b.priority = c.priority;
        EXPECT_EQ(TaskBlockX::graceDeadline(b), c.deadline) << c.priority;
    }
    // Ten minutes long now, yet the grace for anyhow is still a full day: it does not scale with
    // the length as medium and high do.
    b.end = at(9, 10);
    b.priority = "anyhow";
    EXPECT_EQ(TaskBlockX::graceDeadline(b), at(9, 10) + Duration::fromHours(24));
}

TEST(TaskBlockXTimeFacts, FlexHeroKind)
{
    // Shows an order of preference: logged time comes before a rating, and a rating before plain
    // done.
    TaskBlock b = task();
    EXPECT_EQ(TaskBlockX::flexHeroKind(b), TaskFlexHeroKind::done);
    b.rating = 4;
    EXPECT_EQ(TaskBlockX::flexHeroKind(b), TaskFlexHeroKind::rating);
    b.completedSegmentsJson = encodeCompletedSegments({{at(9), at(9, 0, 1)}});
    EXPECT_EQ(TaskBlockX::flexHeroKind(b), TaskFlexHeroKind::duration);
    // A segment exists but its length is zero. What decides is the total worked time, not whether
    // the column has entries.
    b.completedSegmentsJson = encodeCompletedSegments({{at(9), at(9)}}); // zero logged
    EXPECT_EQ(TaskBlockX::flexHeroKind(b), TaskFlexHeroKind::rating);
}

TEST(TaskBlockXBoard, LayoutAndFrameFromTheColumn)
{
    // A missing column and an unreadable one both give the default layout, so unlike the strict
    // columns this one does not raise.
    TaskBlock b = task();
    EXPECT_EQ(TaskBlockX::boardLayout(b), BoardLayout{}); // NULL column
    b.boardFrameJson = "not json";
    EXPECT_EQ(TaskBlockX::boardLayout(b), BoardLayout{});

    BoardLayout layout;
    layout.frame.crop = CropRect{0, 0, 100.5, 80};
    layout.frame.hidden = true;
    layout.backgroundColor = 0xFF102030;
    b.boardFrameJson = layout.encode();
    EXPECT_EQ(TaskBlockX::boardLayout(b), layout);
    // The frame is one part of the layout held in the same column, so both readers must agree on
    // it.
    EXPECT_EQ(TaskBlockX::boardFrame(b), layout.frame);
}
