/*
 * Checks when a stored marker next occurs and whether it is listed on a given day, either as due
 * that day or as coming up within its lead days. Most tests are tables of a marker, a current time
 * and the expected answers, run through one helper that asks for the next occurrence and the due
 * list and requires them to agree. Comparisons go by calendar day, so an occasion stays due until
 * its day ends, even after its hour.
 */
#include "models/time/occasions.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tavrin;
using namespace tavrin::models;

namespace tavrin {
// GoogleTest finds this by the namespace of the argument, so it has to sit in tavrin beside
// DateTime. Failures then show ISO text.
static void PrintTo(const DateTime& t, std::ostream* os) { *os << t.toIso8601().toStdString(); }
} // namespace tavrin

namespace {

// Only the fields that affect the outcome are parameters. The recurrence is passed as text so that
// a test can also supply an unknown one.
data::Marker marker(const DateTime& time, const char* recurrence, qint64 leadDays, const char* id = "m")
{
    data::Marker m;
    m.id = QString::fromLatin1(id);
    m.time = time;
    m.label = QStringLiteral("Label");
    m.notify = false;
    m.createdAt = DateTime::local(2020, 1, 1);
    m.recurrence = QString::fromLatin1(recurrence);
    m.leadDays = leadDays;
    return m;
}

// A case that is listed must also give a next occurrence, because check dereferences it.
struct Case {
    const char* what;
    data::Marker marker;
    DateTime now;
    std::optional<DateTime> next;
    std::optional<bool> listedAsLeadUp; // none: not listed
};

void check(const Case& c)
{
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Occasions::nextOccurrenceOf(c.marker, c.now), c.next);
    const auto due = Occasions::due({c.marker}, c.now);
    // Not being listed is independent of the next occurrence, which may still exist beyond the
    // lead days.
    if (!c.listedAsLeadUp) {
        EXPECT_TRUE(due.isEmpty());
        return;
    }
    // Stops before due[0] is read from an empty list.
    ASSERT_EQ(due.size(), 1);
    EXPECT_EQ(due[0].due, *c.next);
    EXPECT_EQ(due[0].isLeadUp, *c.listedAsLeadUp);
    EXPECT_EQ(due[0].marker, c.marker);
}

} // namespace

TEST(Occasions, YearlyOccasionWithLeadDays)
{
    const auto birthday = marker(DateTime::local(1990, 7, 4, 9, 0), "yearly", 3);
    const DateTime occurrence = DateTime::local(2025, 7, 4, 9, 0);
    // With 3 lead days, 30 June is four days off and unlisted, while 2 July is two days off and
    // listed. At 22:00 on the day the 09:00 occurrence is still the next one; it moves to 2026
    // only on 5 July.
    const Case cases[] = {
        {"four days ahead", birthday, DateTime::local(2025, 6, 30, 12), occurrence, std::nullopt},
        {"two days ahead", birthday, DateTime::local(2025, 7, 2, 8), occurrence, true},
        {"the day, after its hour", birthday, DateTime::local(2025, 7, 4, 22), occurrence, false},
        {"the day after", birthday, DateTime::local(2025, 7, 5, 8), DateTime::local(2026, 7, 4, 9, 0), std::nullopt},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(Occasions, CalendarRollOverAndSeconds)
{
    const auto salary = marker(DateTime::local(2024, 1, 31, 10, 0), "monthly", 0);
    auto salaryWithLead = salary;
    // From 10 April to 1 May is 21 days, which 25 lead days cover.
    salaryWithLead.leadDays = 25;
    const auto leap = marker(DateTime::local(2024, 2, 29, 7, 0), "yearly", 1);
    const auto midMonth = marker(DateTime::local(2024, 1, 15, 6, 30), "monthly", 0);
    const auto withSeconds = marker(DateTime::local(2000, 5, 1, 9, 0, 45), "yearly", 0);

    // A day the month lacks rolls into the next month. On 1 May the occurrence due is therefore
    // April's, and a search starting with May would miss it and answer 31 May. The same holds for
    // 29 February, which falls on 1 March in 2025. A search from late December has to carry into
    // the next year.
    const Case cases[] = {
        {"31 April is 1 May", salary, DateTime::local(2025, 4, 10, 9), DateTime::local(2025, 5, 1, 10), std::nullopt},
        {"1 May within the lead days", salaryWithLead, DateTime::local(2025, 4, 10, 9), DateTime::local(2025, 5, 1, 10),
         true},
        {"the 31st of March itself", salary, DateTime::local(2025, 3, 31, 23), DateTime::local(2025, 3, 31, 10), false},
        // April's rolled day is still due on 1 May; the next one is 31 May.
        {"the rolled day itself", salary, DateTime::local(2025, 5, 1, 12), DateTime::local(2025, 5, 1, 10), false},
        {"after the rolled day", salary, DateTime::local(2025, 5, 2, 8), DateTime::local(2025, 5, 31, 10),
         std::nullopt},
        {"December into January", midMonth, DateTime::local(2025, 12, 20), DateTime::local(2026, 1, 15, 6, 30),
         std::nullopt},
        {"29 February in a common year", leap, DateTime::local(2025, 2, 28, 9), DateTime::local(2025, 3, 1, 7), true},
        {"its rolled day", leap, DateTime::local(2025, 3, 1, 9), DateTime::local(2025, 3, 1, 7), false},
        {"seconds dropped", withSeconds, DateTime::local(2025, 5, 1, 6), DateTime::local(2025, 5, 1, 9, 0, 0), false},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(Occasions, OneOffMarkers)
{
    const auto morning = marker(DateTime::local(2025, 3, 10, 8, 0), "none", 0);
    const auto ahead = marker(DateTime::local(2025, 3, 13, 8, 0), "none", 0);
    auto aheadWithLead = ahead;
    // The lead limit is inclusive: 13 March is exactly three days after 10 March.
    aheadWithLead.leadDays = 3;
    // If "weekly" were honoured, the next occurrence would be 17 March; as a one-off it is over by
    // 11 March.
    const auto unknown = marker(DateTime::local(2025, 3, 10, 8, 0), "weekly", 0);

    // A one-off at 08:00 is still due at 23:59 that day and gone at 00:01, two minutes later.
    // Without lead days a future marker has a next occurrence but is not listed.
    const Case cases[] = {
        {"earlier today", morning, DateTime::local(2025, 3, 10, 23, 59), morning.time, false},
        {"tomorrow", morning, DateTime::local(2025, 3, 11, 0, 1), std::nullopt, std::nullopt},
        {"three days ahead, no lead", ahead, DateTime::local(2025, 3, 10, 9), ahead.time, std::nullopt},
        {"three days ahead, lead 3", aheadWithLead, DateTime::local(2025, 3, 10, 9), ahead.time, true},
        {"an unknown recurrence is none", unknown, DateTime::local(2025, 3, 11, 9), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(Occasions, DaysAreCalendarDaysAcrossDaylightSaving)
{
    // Set before the marker and the current time are built, as both are local times.
    test::ScopedTimeZone berlin("Europe/Berlin");
    // The clocks go forward on 30 March 2025: 31 March 00:00 is 59 hours
    // after 29 March 12:00, yet two calendar days away.
    const auto m = marker(DateTime::local(1990, 3, 31, 0, 0), "yearly", 2);
    // From the 29th to the 31st is exactly the 2 lead days, so the marker is only just listed. The
    // noon start must not change the count.
    const auto due = Occasions::due({m}, DateTime::local(2025, 3, 29, 12, 0));
    ASSERT_EQ(due.size(), 1);
    EXPECT_EQ(due[0].due, DateTime::local(2025, 3, 31, 0, 0));
    EXPECT_TRUE(due[0].isLeadUp);
}

TEST(Occasions, DueKeepsMarkerOrderAndIgnoresNotify)
{
    // Against 10 March 09:00, a is due today although its hour has passed, b is two days off
    // within 5 lead days, and c is over and drops out.
    auto a = marker(DateTime::local(2025, 3, 10, 7, 0), "none", 0, "a");
    auto b = marker(DateTime::local(2020, 3, 12, 7, 0), "yearly", 5, "b");
    auto c = marker(DateTime::local(2025, 3, 1, 7, 0), "none", 0, "c");
    // Only a asks for notification, yet b is listed as well.
    a.notify = true;
    const auto due = Occasions::due({a, b, c}, DateTime::local(2025, 3, 10, 9));
    // Both entries must exist before they are read by index.
    ASSERT_EQ(due.size(), 2);
    EXPECT_EQ(due[0].marker.id, QStringLiteral("a"));
    EXPECT_FALSE(due[0].isLeadUp);
    EXPECT_EQ(due[1].marker.id, QStringLiteral("b"));
    EXPECT_TRUE(due[1].isLeadUp);
}
