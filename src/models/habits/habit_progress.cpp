/*
 * Computes a weekly attendance score and single spaced-repetition steps, without keeping state
 * between calls. For the score, times become local day numbers, repeats collapse in a set, days
 * are counted per Monday, and the finished weeks are walked in order while the running week is
 * reported apart. A review step scales the interval by the grade, adjusts the ease and clamps the
 * interval; feeding its result back in gives the next step.
 */
#include "models/habits/habit_progress.h"

#include "models/tasks/task_name_table.h"
#include "platform/base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

namespace tavrin::models {

namespace {

constexpr detail::NameTable<AdaptiveGrade, 4> kGradeNames{"AdaptiveGrade", {"again", "hard", "good", "easy"}};

constexpr double kMinEase = 1.3;

std::int64_t floorMod(std::int64_t a, std::int64_t b)
{
    // The % operator keeps the sign of the dividend, so days before 1970 need the correction: -1 %
    // 7 is -1 and becomes 6. It holds for a positive b only.
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// Days since 1970-01-01 of a local calendar date. Weeks are stepped on these
// numbers, so a daylight-saving change can never shift a Monday.
std::int64_t civilDay(const DateTime& time)
{
    const DateTime::Fields f = time.toLocal().fields();
    std::int64_t y = f.year;
    const int m = f.month;
    // January and February count as the end of the previous year, which puts the leap day last.
    // For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and the result is 0.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years: -1 gives era -1, keeping
    // yoe within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + f.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// 1970-01-01 was a Thursday.
std::int64_t mondayOf(std::int64_t day) { return day - floorMod(day + 3, 7); }

} // namespace

// ---- show-up score ----

int ShowUpProgress::daysStillNeeded() const { return thisWeek < kShowUpWeekTarget ? kShowUpWeekTarget - thisWeek : 0; }

bool ShowUpProgress::thisWeekSafe() const { return thisWeek >= kShowUpWeekTarget; }

DateTime weekStart(const DateTime& time)
{
    const DateTime::Fields f = time.toLocal().fields();
    // The day may drop below 1: a Wednesday the 1st asks for day -1, and DateTime::local is relied
    // on to carry that into the previous month.
    return DateTime::local(f.year, f.month, f.day - (f.weekday - 1)).dateOnly();
}

ShowUpProgress computeShowUp(const QList<DateTime>& days, const DateTime& now)
{
    const std::int64_t today = civilDay(now);
    const std::int64_t thisMonday = mondayOf(today);

    // Several times on one date count once.
    std::set<std::int64_t> dates;
    for (const DateTime& day : days) {
        const std::int64_t d = civilDay(day);
        if (d <= today)
            dates.insert(d);
    }
    if (dates.empty())
        return {};

    std::map<std::int64_t, int> perWeek;
    for (const std::int64_t d : dates)
        ++perWeek[mondayOf(d)];

    // Weeks without a single date take 1 each; runs of them are taken at once.
    std::int64_t score = 0;
    // Both bounds are Mondays, so the gap divides evenly: 21 days take 3. Clamping once equals
    // clamping week by week, because the score only falls here.
    const auto skipEmpty = [&](std::int64_t from, std::int64_t until) {
        if (until > from)
            score = std::max<std::int64_t>(0, score - (until - from) / 7);
    };
    // Starting at the first week with a date means that earlier weeks cost nothing.
    std::int64_t expected = perWeek.begin()->first;
    for (const auto& [monday, count] : perWeek) {
        // The running week is not scored yet.
        if (monday >= thisMonday)
            break;
        skipEmpty(expected, monday);
        // Weeks of 5, 6 and 2 days take the score through 1, 2 and 1.
        score = count >= kShowUpWeekTarget ? score + 1 : std::max<std::int64_t>(0, score - 1);
        expected = monday + 7;
    }
    skipEmpty(expected, thisMonday);

    ShowUpProgress out;
    out.score = static_cast<int>(score);
    out.stars = out.score / kShowUpWeekTarget;
    out.towardNext = out.score % kShowUpWeekTarget;
    const auto current = perWeek.find(thisMonday);
    out.thisWeek = current == perWeek.end() ? 0 : current->second;
    const std::int64_t daysLeft = 7 - (today - thisMonday);
    out.weekReachable = out.thisWeek + daysLeft >= kShowUpWeekTarget;
    return out;
}

// ---- adaptive reviews ----

QString toName(AdaptiveGrade value) { return kGradeNames.name(value); }
QString toDebugText(AdaptiveGrade value) { return kGradeNames.debugText(value); }

std::optional<AdaptiveGrade> AdaptiveGradeX::tryFromName(QStringView name) { return kGradeNames.find(name); }

AdaptiveReview nextAdaptiveReview(AdaptiveGrade grade, qint64 intervalDays, double easeFactor)
{
    // A NaN would pass the clamp below, where its comparisons are false, and make the cast to int
    // undefined.
    if (!std::isfinite(easeFactor))
        throw InvalidArgument(QStringLiteral("The ease factor of a review must be a finite number"));

    const double interval = static_cast<double>(intervalDays);
    double next = 1;
    double ease = easeFactor;
    // With interval 4 and ease 2.5, again gives 1, hard 5 (from 4.8), good 10 and easy 13. Only
    // good leaves the ease as it was.
    switch (grade) {
    case AdaptiveGrade::again:
        next = 1;
        ease = std::max(easeFactor - 0.2, kMinEase);
        break;
    case AdaptiveGrade::hard:
        next = std::round(interval * 1.2);
        ease = std::max(easeFactor - 0.15, kMinEase);
        break;
    case AdaptiveGrade::good: next = std::round(interval * easeFactor); break;
    case AdaptiveGrade::easy:
        next = std::round(interval * easeFactor * 1.3);
        ease = easeFactor + 0.15;
        break;
    }
    // Clamped as a real number first: the product may lie beyond any integer.
    next = std::clamp(next, 1.0, double(kMaxAdaptiveIntervalDays));
    // An incoming interval of 0 or less has become 1 by now, and the upper bound keeps the cast in
    // range.
    return {static_cast<int>(next), ease};
}

} // namespace tavrin::models
