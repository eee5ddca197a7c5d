#pragma once

// Planning rules over the task rows: free slots where a task would fit, the
// gaps inside a task group's lane, the lines of the day-brief tile, the
// tasks running now, and the moments of a running task worth a note.

#include "data/shared_rows.h"
#include "data/tables.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

struct GapCandidate {
    DateTime start;
    DateTime end;

    bool operator==(const GapCandidate&) const = default;

    Duration duration() const { return end - start; }
};

struct GroupGap {
    DateTime start; // the earlier block's end
    DateTime end;   // the later block's start
    QString groupId;
    QString trackId;

    bool operator==(const GroupGap&) const = default;
};

enum class BriefSlot { now, ahead };

// One line of the day-brief tile.
struct DayBrief {
    BriefSlot slot = BriefSlot::now;
    QString label; // upper-case caption: "NOW", "OVERDUE", ...
    QString text;
    std::optional<QString> detail;
    std::optional<QString> taskId; // none on summary lines
    int score = 0;                 // rank in its panel, higher first

    bool operator==(const DayBrief&) const = default;
};

struct PlayheadMilestone {
    DateTime at;
    QString text;

    bool operator==(const PlayheadMilestone&) const = default;
};

// At most kMaxGapCandidates slots of the given length inside the window, in
// time order, one per free stretch: each starts on a quarter hour whose
// hour is 7 to 22 (the slot may run on past 23:00). Busy time is every
// scheduled row that is not deleted and spans a positive time. A length or
// window that is not positive gives none.
inline constexpr int kMaxGapCandidates = 6;
QList<GapCandidate> findGaps(Duration length, const DateTime& windowStart, const DateTime& windowEnd,
                             const QList<data::TaskBlock>& rows);

// The time itself when it lies exactly on a quarter hour, else the next one.
DateTime snapUp15(const DateTime& time);

// The free spaces between neighbouring blocks of one group on one lane
// (scheduled, not deleted rows only): group by group in the order the
// groups are first met, lane by lane likewise, then in time order.
QList<GroupGap> findGroupGaps(const QList<data::TaskBlock>& rows);
QList<GroupGap> findGroupGaps(const data::SharedRows<data::TaskBlock>& rows);
// The first gap on the lane that holds start..end.
std::optional<GroupGap> groupGapContaining(const QList<GroupGap>& gaps, const DateTime& start, const DateTime& end,
                                           const QString& trackId);

// The now panel's lines, then the ahead panel's, each by score (highest
// first, ties in the order made). Running tasks are listed by end, earliest
// first; overdue ones by end, latest first. Today is now's calendar day.
QList<DayBrief> buildDayBriefs(const QList<data::TaskBlock>& rows, const DateTime& now);
QList<DayBrief> buildDayBriefs(const data::SharedRows<data::TaskBlock>& rows, const DateTime& now);

// Scheduled, not deleted rows neither completed nor cancelled with start <=
// now < end, earliest end first.
QList<data::TaskBlock> currentlyActiveBlocks(const QList<data::TaskBlock>& rows, const DateTime& now);
QList<data::TaskBlock> currentlyActiveBlocks(const data::SharedRows<data::TaskBlock>& rows, const DateTime& now);

// "Started", a quarter in, "Halfway there", a quarter left and fifteen
// minutes left, in time order, thinned so that kept ones lie at least
// three minutes apart (a later one replaces an earlier one that is too
// close). None for a span that is not positive.
QList<PlayheadMilestone> milestonesFor(const DateTime& start, const DateTime& end);

} // namespace tavrin::models
