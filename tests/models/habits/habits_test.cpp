#include "models/habits/habits.h"

#include "data/tables.h"
#include "models/tasks/tags_properties.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tavrin;
using namespace tavrin::models;
using data::TaskBlock;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

const DateTime kNow = DateTime::local(2024, 5, 20, 18, 0);

// A task tagged habit, starting at 08:00 the given number of days before today.
TaskBlock habit(const char* title, int daysAgo, const char* state = "completed",
                std::optional<QString> recurrence = std::nullopt)
{
    static int counter = 0;
    TaskBlock b;
    b.id = QString::number(++counter);
    b.rootTaskId = b.id;
    b.title = q(title);
    b.colorValue = 0xFF000000;
    b.start = kNow.dateOnly().addDays(-daysAgo).add(Duration::fromHours(8));
    b.end = b.start + Duration::fromMinutes(30);
    b.createdAt = b.start;
    b.updatedAt = b.start;
    b.state = q(state);
    b.recurrenceId = recurrence;
    b.tagsJson = q(R"(["habit"])");
    return b;
}

} // namespace

TEST(Habits, MarksAcceptsOnlyTheHabitTag)
{
    TaskBlock b = habit("Read", 0);
    for (const char* tags : {R"(["habit"])", R"([" Habit "])", R"(["work","HABIT"])"}) {
        b.tagsJson = q(tags);
        EXPECT_TRUE(Habits::marks(b)) << tags;
    }
    for (const char* tags : {R"(["habits"])", "[]", "not json", R"(["hab it"])"}) {
        b.tagsJson = q(tags);
        EXPECT_FALSE(Habits::marks(b)) << tags;
    }
}

TEST(Habits, GroupingByRecurrenceOrTitle)
{
    TaskBlock untagged = habit("Read", 1);
    untagged.tagsJson = q("[]");
    const QList<Habit> habits = Habits::from(
        {habit("Read", 2), habit(" read", 1), habit("   ", 1), untagged, habit("Run", 3, "completed", q("r1")),
         habit("Morning run", 0, "completed", q("r1"))},
        kNow);
    ASSERT_EQ(habits.size(), 2);
    // Sorted by streak: the series (done 3 days ago and today) has 2, Read has 2 too,
    // so the first met keeps the lead.
    EXPECT_EQ(habits[0].title, q(" read")); // the latest instance's title, untrimmed
    EXPECT_EQ(habits[1].title, q("Morning run"));
    EXPECT_EQ(habits[0].marks.size(), 70);
    EXPECT_EQ(habits[0].marks[68], HabitDay::done);
    EXPECT_EQ(habits[0].marks[69], HabitDay::notAsked);
}

TEST(Habits, DayMarksStreaksAndSpokenLines)
{
    // Done the day before yesterday and yesterday, open today.
    QList<TaskBlock> tasks{habit("Stretch", 2), habit("Stretch", 1), habit("Stretch", 0, "upcoming")};
    Habit h = Habits::from(tasks, kNow).value(0);
    EXPECT_EQ(h.streak, 0);
    EXPECT_EQ(h.best, 2);
    EXPECT_EQ(Habits::spoken(h), q("best run 2"));

    tasks[2].state = q("completed");
    h = Habits::from(tasks, kNow).value(0);
    EXPECT_EQ(h.streak, 3);
    EXPECT_EQ(Habits::spoken(h), q("3 days running"));

    // A done and a missed instance on one day: done, in either order.
    for (const auto& pair : {std::pair("missed", "completed"), std::pair("completed", "missed")}) {
        const Habit day = Habits::from({habit("Walk", 0, pair.first), habit("Walk", 0, pair.second)}, kNow).value(0);
        EXPECT_EQ(day.marks.last(), HabitDay::done);
        EXPECT_EQ(Habits::spoken(day), q("done today"));
    }

    // A day without an instance does not break a run.
    const Habit gap = Habits::from({habit("Yoga", 2), habit("Yoga", 0)}, kNow).value(0);
    EXPECT_EQ(gap.streak, 2);
    EXPECT_EQ(gap.best, 2);

    const Habit once = Habits::from({habit("Swim", 5), habit("Swim", 2, "missed")}, kNow).value(0);
    EXPECT_EQ(once.streak, 0);
    EXPECT_EQ(Habits::spoken(once), q("ready when you are"));

    // Only the 70 days count: a completion 70 days ago is outside.
    const Habit old = Habits::from({habit("Paint", 70)}, kNow).value(0);
    EXPECT_FALSE(old.everDone());
    EXPECT_EQ(Habits::spoken(old), q("not started yet"));
}

TEST(Habits, TrayInstancesAndUsualTime)
{
    TaskBlock a = habit("Journal", 1);
    TaskBlock b = habit("Journal", 0);
    a.unscheduled = true;
    b.unscheduled = true;
    const Habit tray = Habits::from({a, b}, kNow).value(0);
    EXPECT_EQ(tray.time, std::nullopt);
    EXPECT_FALSE(tray.everDone());
    EXPECT_EQ(Habits::spoken(tray), q("not started yet"));

    b.unscheduled = false;
    EXPECT_EQ(Habits::from({b, a}, kNow).value(0).time, b.start);
    EXPECT_EQ(Habits::timeOf({b, a}), b.start);
}

TEST(Habits, MarksFollowDatesAcrossDaylightSaving)
{
    test::ScopedTimeZone berlin("Europe/Berlin");
    // 31 March 2024 is the spring change; an instance at 00:30 each day around it.
    const DateTime now = DateTime::local(2024, 4, 2, 12, 0);
    QList<TaskBlock> tasks;
    for (int d : {30, 31}) {
        TaskBlock t = habit("Tea", 0);
        t.start = DateTime::local(2024, 3, d, 0, 30);
        tasks.append(t);
    }
    const Habit h = Habits::from(tasks, now).value(0);
    EXPECT_EQ(h.marks[66], HabitDay::done); // 30 March
    EXPECT_EQ(h.marks[67], HabitDay::done); // 31 March
    EXPECT_EQ(h.marks[68], HabitDay::notAsked);
    EXPECT_EQ(h.marks[69], HabitDay::notAsked);
    EXPECT_EQ(h.best, 2);
}
