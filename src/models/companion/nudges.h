#pragma once

// The companion's nudges when open work waits: the pure rules that decide
// whether to send one, the memory of what was sent, and the notice texts.

#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tavrin::models {

enum class NudgeKind { nothing, itsYourTime, beenAWhile, givingUp };

QString toName(NudgeKind kind);

struct NudgeMemory {
    std::optional<DateTime> last; // when the last notice was sent
    qint64 count = 0;             // notices sent, never lowered
    bool gaveUp = false;          // the "stop" notice was sent

    bool operator==(const NudgeMemory&) const = default;

    // last = now, one more notice.
    NudgeMemory sent(const DateTime& now) const;
    // last = now, given up; the count stays.
    NudgeMemory stopped(const DateTime& now) const;

    // A non-object gives the empty memory; "l" read when a readable time
    // text, "i" when an integer (a negative one counts as 0), "g" true only
    // for JSON true.
    static NudgeMemory fromJson(const json::Json& value);
    // "l" (local ISO time) when set, "i" when not 0, "g" only when true.
    json::Json toJson() const;
    // The stored column: no, empty or unreadable text gives the empty memory.
    static NudgeMemory decode(const std::optional<QString>& text);
    QString encode() const;
};

namespace Nudges {

inline constexpr qint64 kMinHoursBetween = 20;
inline constexpr qint64 kAwayHours = 48;
inline constexpr qint64 kMaxNudges = 3;
inline constexpr qint64 kWindowMinutes = 90;
inline constexpr qsizetype kMinTimesForUsualHour = 5;

// The first matching rule: nothing when nothing is open today, no open
// tasks, a task is active, muted or given up; nothing within 20 hours of
// the last nudge; givingUp after 3 nudges; beenAWhile after 48 hours away;
// itsYourTime within 90 minutes of today at the usual hour; else nothing.
NudgeKind decide(bool activeTask, bool nothingToday, const std::optional<DateTime>& lastSeen,
                 const NudgeMemory& memory, const DateTime& now, bool muted, std::optional<int> usualHour,
                 qint64 openCount);
// The memory to store after a decision.
NudgeMemory after(NudgeKind kind, const NudgeMemory& memory, const DateTime& now);
// Title and body of the notice; both empty for nothing.
std::pair<QString, QString> lines(NudgeKind kind, const std::optional<QString>& name, qint64 openCount);
// The most frequent hour of day (ties to the earlier hour); nothing with
// fewer than 5 times.
std::optional<int> usualHour(const QList<DateTime>& times);

} // namespace Nudges

} // namespace tavrin::models
