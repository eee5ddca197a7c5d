/*
 * Tests how the companion learns a routine from the tasks a user creates, and how it counts what
 * it has seen. A lesson is opened by watch(), gathers steps through saw() and is closed by
 * finish(), which returns the routine or nothing. A separate object counts words, created tasks
 * and taught routines. The first tests drive the two objects by hand with fixed times; the store
 * tests then connect them to a repository, where creating and completing tasks makes the same
 * calls.
 */
#include "state/companion/companion_hooks.h"
#include "state/repository/task_repository_provider.h"

#include "models/companion/companion_settings.h"
#include "models/habits/lessons.h"

#include "state/repository/repository_fixture.h"

#include <gtest/gtest.h>

using namespace tavrin;
using state::CompanionLearning;
using state::CompanionTutor;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// All times fall on one fixed day, so a test can reason in hours and minutes alone.
DateTime at(int hour, int minute = 0, int second = 0) { return DateTime::local(2025, 3, 10, hour, minute, second); }

// A created task as the store reports it.
bool see(CompanionTutor& tutor, const char* title, const DateTime& start, Duration length, const DateTime& now)
{
    return tutor.saw(length, now, start, q(title));
}

// Reports a 30-minute task at the very moment it starts, so the start time also serves as the
// current time that a lesson's age is measured by.
bool see(CompanionTutor& tutor, const char* title, const DateTime& start)
{
    return see(tutor, title, start, Duration::fromMinutes(30), start);
}

QStringList textsOf(const models::CompanionRoutine& routine)
{
    QStringList out;
    for (const auto& s : routine.steps)
        out.append(s.text);
    return out;
}

} // namespace

// The bare command still counts as a command, since its parsed name is dereferenced here. The
// first step then lends its trimmed text as the name, in lower case, while the step itself keeps
// its capitals.
TEST(CompanionTutor, ALessonWithoutNameIsNamedByItsFirstStep)
{
    CompanionTutor tutor;
    tutor.watch(*models::lessonNameIn(q("/upgrade")), at(8));
    EXPECT_TRUE(see(tutor, "  Gym warm-up ", at(8, 5)));
    EXPECT_TRUE(see(tutor, "Run", at(8, 40)));
    const auto routine = tutor.finish();
    ASSERT_TRUE(routine);
    EXPECT_EQ(routine->name, q("gym warm-up"));
    EXPECT_EQ(textsOf(*routine), (QStringList{q("Gym warm-up"), q("Run")}));
    EXPECT_FALSE(tutor.lesson());
}

TEST(CompanionTutor, WatchNamesInLowerCaseAndReplacesTheRunningLesson)
{
    CompanionTutor tutor;
    tutor.watch(q("  Morning Run "), at(7));
    see(tutor, "Old step", at(7, 10));
    // A second watch() does not add to the running lesson: the name, the start time and the steps
    // are all replaced, and "Old step" is lost.
    tutor.watch(q("Evening"), at(8));
    ASSERT_TRUE(tutor.lesson());
    EXPECT_EQ(tutor.lesson()->name, q("evening"));
    EXPECT_EQ(tutor.lesson()->startedAt, at(8));
    EXPECT_TRUE(tutor.lesson()->steps.isEmpty());
}

// Goes through the refusals one by one: no lesson, a blank title, a command in either case, and a
// full lesson. None of them ends a running lesson.
TEST(CompanionTutor, StepsThatAreNotRecorded)
{
    CompanionTutor tutor;
    EXPECT_FALSE(see(tutor, "No lesson yet", at(8))); // nothing runs

    tutor.watch(q("morning"), at(8));
    EXPECT_FALSE(see(tutor, "   ", at(8, 1)));
    EXPECT_FALSE(see(tutor, "/upgrade other", at(8, 2)));
    EXPECT_FALSE(see(tutor, "/UPGRADE", at(8, 3)));
    ASSERT_TRUE(tutor.lesson());
    EXPECT_TRUE(tutor.lesson()->steps.isEmpty());

    // Twenty steps with the same title are all accepted, so duplicates are not merged. The next
    // one is refused, but the full lesson can still be finished with its 20 steps.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(see(tutor, "Step", at(9, i))) << i;
    EXPECT_FALSE(see(tutor, "The 21st", at(9, 30)));
    ASSERT_TRUE(tutor.lesson());
    EXPECT_EQ(tutor.lesson()->steps.size(), 20);
    const auto routine = tutor.finish();
    ASSERT_TRUE(routine);
    EXPECT_EQ(routine->steps.size(), 20);
}

// The lesson begins at 8:00. A step seen at 11:59 is 3 hours 59 minutes on and is recorded; one
// seen at 12:00 is exactly four hours on, is refused and drops the lesson together with the step
// it already had.
TEST(CompanionTutor, ALessonExpiresWhenAStepArrivesFourHoursOn)
{
    CompanionTutor tutor;
    tutor.watch(q("morning"), at(8));
    EXPECT_TRUE(see(tutor, "Late but in time", at(11, 59), Duration::fromMinutes(10), at(11, 59)));
    EXPECT_FALSE(see(tutor, "Too late", at(12), Duration::fromMinutes(10), at(12)));
    EXPECT_FALSE(tutor.lesson());
    EXPECT_FALSE(tutor.finish());

    // Without a later step an old lesson can still be finished.
    tutor.watch(q("morning"), at(8));
    see(tutor, "Stretch", at(8, 5));
    const auto routine = tutor.finish();
    ASSERT_TRUE(routine);
    EXPECT_EQ(routine->name, q("morning"));
}

// Seconds are cut off, not rounded, so 44:50 gives 44. Where nothing positive is left, as with 30
// seconds, zero or a negative length, the step gets 15 minutes. One full minute stays 1, so 15 is
// a fallback and not a minimum.
TEST(CompanionTutor, StepLengthsInWholeMinutes)
{
    const std::pair<Duration, qint64> cases[] = {
        {Duration::fromSeconds(30), 15},
        {Duration::zero(), 15},
        {Duration::fromMinutes(-20), 15},
        {Duration::fromSeconds(44 * 60 + 50), 44},
        {Duration::fromMinutes(1), 1},
    };
    for (const auto& [length, minutes] : cases) {
        CompanionTutor tutor;
        tutor.watch(q("x"), at(8));
        ASSERT_TRUE(see(tutor, "Step", at(9, 15), length, at(8, 1)));
        EXPECT_EQ(tutor.lesson()->steps[0].minutes, minutes) << length.inSeconds();
        // The start is kept as minutes into the day, 9 × 60 + 15 = 555. It comes from the task's
        // own start and not from 8:01, when the task was seen.
        EXPECT_EQ(tutor.lesson()->steps[0].start, 9 * 60 + 15);
    }
}

// The tasks are seen in the order 9:30, 8:15, 9:00, so the order of arrival differs from the order
// in the day, and the routine must follow the latter.
TEST(CompanionTutor, FinishSortsStepsByTheirStartInTheDay)
{
    CompanionTutor tutor;
    tutor.watch(q("morning"), at(8));
    see(tutor, "Half past nine", at(9, 30), Duration::fromMinutes(10), at(8, 1));
    see(tutor, "Quarter past eight", at(8, 15), Duration::fromMinutes(10), at(8, 2));
    see(tutor, "Nine", at(9), Duration::fromMinutes(10), at(8, 3));
    const auto routine = tutor.finish();
    ASSERT_TRUE(routine);
    EXPECT_EQ(textsOf(*routine), (QStringList{q("Quarter past eight"), q("Nine"), q("Half past nine")}));
    QList<qint64> starts;
    for (const auto& s : routine->steps)
        starts.append(s.start);
    // Starts are counted from the earliest step: 8:15 is minute 495 and becomes 0, 9:00 is 540 -
    // 495 = 45, and 9:30 is 570 - 495 = 75.
    EXPECT_EQ(starts, (QList<qint64>{0, 45, 75}));
}

// finish() gives nothing both without a lesson and for a lesson without steps. In the second case
// it still closes the lesson, so the task seen afterwards is not recorded.
TEST(CompanionTutor, FinishWithoutStepsGivesNothingAndEndsTheLesson)
{
    CompanionTutor tutor;
    EXPECT_FALSE(tutor.finish());
    tutor.watch(q("morning"), at(8));
    EXPECT_FALSE(tutor.finish());
    EXPECT_FALSE(tutor.lesson());
    EXPECT_FALSE(see(tutor, "After the end", at(8, 30)));
}

// The highest count seen is kept for each key, and just the amount above it is added to the total,
// so editing a title again and again does not count its words twice.
TEST(CompanionLearning, CountsOnlyTheGrowthOfEachKey)
{
    CompanionLearning learning;
    const QString key = q("title:t1");
    learning.sawText(q("it's 9am — l'été"), key); // it's, 9am, l', t
    EXPECT_EQ(learning.wordsLearned(), 4);
    learning.sawText(q("it's"), key);
    EXPECT_EQ(learning.wordsLearned(), 4);
    learning.sawText(q("one two three four five six"), key);
    // The key stays at 4 although the text had shrunk to one word, so six words add 2. Had the
    // shrink been stored, they would have added 5 and made 9.
    EXPECT_EQ(learning.wordsLearned(), 6);
    EXPECT_EQ(learning.wordsByKey().value(key), 6);

    learning.sawText(q("Don't stop—now"), q("desc:t1")); // a new key counts from 0
    EXPECT_EQ(learning.wordsLearned(), 9);

    for (const char* nothing : {"", "    ", "é", "🐇 ☆", "— …"}) {
        learning.sawText(q(nothing), q("note:2025-03-10"));
        EXPECT_EQ(learning.wordsLearned(), 9) << nothing;
    }
    // Text without a countable word does not even create an entry for its key.
    EXPECT_FALSE(learning.wordsByKey().contains(q("note:2025-03-10")));
}

TEST(CompanionLearning, CountersRiseByOne)
{
    CompanionLearning learning;
    learning.countCreatedTask();
    learning.countCreatedTask();
    EXPECT_EQ(learning.tasksCreated(), 2);
    // taughtRoutine() returns the count from before the call and then raises it, so two calls give
    // 0 and 1 and leave 2.
    EXPECT_EQ(learning.taughtRoutine(), 0);
    EXPECT_EQ(learning.taughtRoutine(), 1);
    EXPECT_EQ(learning.routinesTaught(), 2);
}

// Any other character ends a word, including an underscore and an accented letter. "ÀBC déf"
// therefore gives BC, d and f, while apostrophes on their own still make one word.
TEST(CompanionLearning, WordsAreRunsOfAsciiLettersDigitsAndApostrophes)
{
    const std::pair<const char*, qsizetype> cases[] = {
        {"Don't stop—now", 3}, {"a_b", 2},  {"l'été", 2},      {"'''", 1},
        {"tab\tsplit", 2},     {"x1y2", 1}, {"ÀBC déf", 3}, {"", 0},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(CompanionLearning::countWords(q(text)), words) << text;
}

// The store with the real tutor and counters: a taught lesson lands in the
// settings and raises the count.
class CompanionStoreTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        // Comes first because the store below is built from the base fixture's db and undo.
        RepoTest::SetUp();
        realLearning = std::make_shared<CompanionLearning>();
        realTutor = std::make_shared<CompanionTutor>();
        store = std::make_shared<test::TestRepository>(db, undo, state::CompanionHooks{realLearning, realTutor},
                                                       UuidSource::counting(), 7);
    }

    std::shared_ptr<CompanionLearning> realLearning;
    std::shared_ptr<CompanionTutor> realTutor;
    std::shared_ptr<test::TestRepository> store;
};

// The task that carries the command opens the lesson but does not become a step. It still counts
// as a created task, and its words are learned too.
TEST_F(CompanionStoreTest, CreatedTasksTeachARoutine)
{
    const auto command = wait(store->createBlock(at(8), at(8, 15), {.title = q("/upgrade Morning")}));
    wait(store->createBlock(at(8, 30), at(9), {.title = q("Stretch")}));
    wait(store->createBlock(at(9), at(9, 20), {.title = q("Coffee beans")}));
    EXPECT_EQ(realLearning->tasksCreated(), 3);
    EXPECT_EQ(realLearning->wordsLearned(), 5); // upgrade, Morning, Stretch, Coffee, beans

    // Completing the command's own task is what ends the lesson. The routine is then saved, so it
    // is read back from the database and not from the tutor.
    wait(store->complete(command.id));
    EXPECT_FALSE(realTutor->lesson());
    EXPECT_EQ(realLearning->routinesTaught(), 1);
    const auto stats = wait(db->getAppStats());
    const auto settings = models::CompanionSettings::decode(stats ? stats->companionJson : std::nullopt);
    ASSERT_EQ(settings.routines.size(), 1);
    EXPECT_EQ(settings.routines[0].name, q("morning"));
    EXPECT_EQ(textsOf(settings.routines[0]), (QStringList{q("Stretch"), q("Coffee beans")}));
}

// The provider must hand out the shared objects, so that code outside the container sees the same
// lesson and counts. Hooks built by default carry a different tutor, which keeps them apart from
// that shared state.
TEST(CompanionHooks, TheProviderInstallsTheProcessWidePair)
{
    ProviderContainer container;
    const state::CompanionHooks hooks = container.read(state::companionHooksProvider);
    EXPECT_EQ(hooks.learning, CompanionLearning::instance());
    EXPECT_EQ(hooks.tutor, CompanionTutor::instance());
    EXPECT_NE(state::CompanionHooks{}.tutor, CompanionTutor::instance());
}
