#pragma once

// Pure rules behind the habit features: the weekly show-up score and the
// spacing of adaptive reviews. The show-up days themselves are in
// show_up_days.h, challenge packs in challenge_pack.h.

#include "platform/time/date_time.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavrin::models {

// ---- show-up score ----

// Show-up days a week needs to be a good week.
inline constexpr int kShowUpWeekTarget = 5;

struct ShowUpProgress {
    int stars = 0;      // score / 5
    int score = 0;      // running score of finished weeks, never below 0
    int towardNext = 0; // score % 5
    int thisWeek = 0;   // show-up days of the current week up to today
    bool weekReachable = true;

    bool operator==(const ShowUpProgress&) const = default;

    int daysStillNeeded() const;
    bool thisWeekSafe() const;
};

// The Monday that starts the time's local week, at local midnight.
DateTime weekStart(const DateTime& time);

// Every finished week from the first one with a show-up day adds 1 when it
// had at least 5 show-up days and takes 1 away otherwise (never below 0).
// Days after today count nowhere; with none left the result is the one for
// no days at all.
ShowUpProgress computeShowUp(const QList<DateTime>& days, const DateTime& now);

// ---- adaptive reviews ----

enum class AdaptiveGrade { again, hard, good, easy };

QString toName(AdaptiveGrade value);
QString toDebugText(AdaptiveGrade value);

namespace AdaptiveGradeX {
// Exact name, or nothing.
std::optional<AdaptiveGrade> tryFromName(QStringView name);
} // namespace AdaptiveGradeX

// Longest interval a review hands out (100 years), so that a long run of easy
// answers cannot grow past what a date can hold.
inline constexpr int kMaxAdaptiveIntervalDays = 36500;

struct AdaptiveReview {
    int intervalDays = 1; // 1..kMaxAdaptiveIntervalDays
    double easeFactor = 2.5;

    bool operator==(const AdaptiveReview&) const = default;
};

// One spaced-repetition step from the current interval and ease. Throws
// InvalidArgument for an ease that is not a finite number.
AdaptiveReview nextAdaptiveReview(AdaptiveGrade grade, qint64 intervalDays, double easeFactor);

} // namespace tavrin::models
