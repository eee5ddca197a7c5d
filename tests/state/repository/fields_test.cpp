/*
 * Exercises completion, the setters of a block's fields, tags, custom fields, comments and the
 * companion settings through a TaskRepository subclass. A test stores blocks with put, starts an
 * operation on fields, runs it to its end with wait, then reads the stored rows back, so what is
 * checked is the database and not just the returned value. The database, the undo stack and a
 * settable clock are shared with the base fixture; the clock stands at 08:00 until a test moves
 * it, which is why so many expectations are at(8). Fakes for the sound and the learner count their
 * calls, and undo labels and step counts show what each operation recorded.
 */
#include "repository_fixture.h"

#include "models/companion/companion_settings.h"
#include "models/tasks/seal_code.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "state/repository/completion_sound.h"
#include "state/repository/task_repository_fields.h"
#include "state/repository/task_repository_insights.h"
#include "state/repository/task_repository_settings.h"
#include "state/repository/written_companion.h"

#include <QProcess>

#include <cmath>
#include <functional>
#include <utility>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::FakeLearning;
using tavrin::test::RepoTest;
using models::BlockState;
using models::HistoryEventType;
using models::TaskPriority;

namespace {

// Stands in for the completion sound and counts how often it would have played, so a test can tell
// one award from two.
class CountingSound : public CompletionSound {
public:
    void done() override { ++count; }
    int count = 0;
};

// Extends the fixture's fake learner with a running number of taught routines, which the
// repository reads through the hook.
class LessonLearning : public FakeLearning {
public:
    // Answers the count from before this call: 0 for the first lesson and 1 for the second.
    // CompletingTellsTheCompanion expects the second to be recorded as a correction.
    qint64 taughtRoutine() override { return taught++; }
    int taught = 0;
};

// Inherits the constructors and lifts _excludedFromLearning to public, so a test can call it
// directly instead of inferring it from what the learner heard.
class FieldsRepository : public TaskRepository {
public:
    using TaskRepository::TaskRepository;
    using TaskRepository::_excludedFromLearning;
};

// Adds a repository with countable fakes to the base fixture. It works on the same db and undo as
// the inherited members, so rows stored with put are visible to it and its edits land on the undo
// stack the tests inspect.
class FieldsTest : public RepoTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the repository below is built from the
        // inherited db, undo and tutor.
        RepoTest::SetUp();
        learner = std::make_shared<LessonLearning>();
        sound = std::make_shared<CountingSound>();
        // The counting id source gives new ids that differ from each other but are not random, so
        // runs repeat.
        fields = std::make_shared<FieldsRepository>(db, undo, CompanionHooks{learner, tutor}, UuidSource::counting(), 7);
        fields->setCompletionSound(sound);
    }

    // Reads the stored balance; a database with no stats row yet counts as 0 points.
    qint64 points()
    {
        const auto stats = wait(db->getAppStats());
        return stats ? stats->rewardPoints : 0;
    }

    // Decodes what is stored rather than asking fields for its cached copy, so a test sees what a
    // restart would read. With no stats row, or no companion text in it, the result is what decode
    // makes of nullopt.
    models::CompanionSettings companion()
    {
        const auto stats = wait(db->getAppStats());
        return models::CompanionSettings::decode(stats ? stats->companionJson : std::nullopt);
    }

    // A task of two parts: "a" 09:00-10:00 and "b" 11:00-12:00.
    void splitTask()
    {
        put(QStringLiteral("a"), at(9), at(10));
        auto b = block(QStringLiteral("b"), at(11), at(12));
        b.rootTaskId = QStringLiteral("a");
        put(b);
    }

    // Stores a block with the given priority and returns the value that was put, not a copy read
    // back.
    data::TaskBlock withPriority(const QString& id, TaskPriority priority, const DateTime& start,
                                 const DateTime& end)
    {
        auto b = block(id, start, end);
        b.priority = models::toName(priority);
        put(b);
        return b;
    }

    std::shared_ptr<LessonLearning> learner;
    std::shared_ptr<CountingSound> sound;
    std::shared_ptr<FieldsRepository> fields;
};

TEST_F(FieldsTest, CompletingAwardsPointsOnlyWhenTheTaskWasNotCompleted)
{
    // At 08:00 this 07:00-09:00 block is half over, so the first completion logs 07:00-08:00.
    withPriority(QStringLiteral("m"), TaskPriority::medium, at(7), at(9));

    const auto done = wait(fields->complete(QStringLiteral("m")));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->state, QStringLiteral("completed"));
    EXPECT_EQ(done->completionRatio, 1.0);
    EXPECT_EQ(done->updatedAt, at(8));
    // Medium priority earns 10 points.
    EXPECT_EQ(points(), 10);
    EXPECT_EQ(sound->count, 1);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Complete block"));
    const auto history = models::TaskBlockX::history(*done);
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.last().type, HistoryEventType::completed);
    EXPECT_EQ(history.last().detail, QStringLiteral("08:00"));

    // Again: one more entry, no points, no sound, and no second segment for
    // time already logged.
    const auto again = wait(fields->complete(QStringLiteral("m")));
    // The clock has not moved, so 07:00-08:00 is already covered and the second completion has no
    // time left to add.
    EXPECT_EQ(models::TaskBlockX::completedSegments(*again).size(), 1);
    EXPECT_EQ(models::TaskBlockX::history(*again).size(), history.size() + 1);
    EXPECT_EQ(points(), 10);
    EXPECT_EQ(sound->count, 1);

    const auto reopened = wait(fields->reopen(QStringLiteral("m")));
    EXPECT_EQ(reopened->state, QStringLiteral("upcoming"));
    EXPECT_EQ(reopened->completionRatio, 0.0);
    // Reopening resets state and ratio but keeps the logged time, since the work was still done.
    EXPECT_EQ(models::TaskBlockX::completedSegments(*reopened).size(), 1);
    EXPECT_EQ(models::TaskBlockX::history(*reopened).last().type, HistoryEventType::reopened);
    EXPECT_EQ(points(), 10); // reopening takes nothing back

    // The block is upcoming again, so this counts as a fresh completion: 10 + 10 = 20 points and a
    // second sound.
    wait(fields->complete(QStringLiteral("m")));
    EXPECT_EQ(points(), 20);
    EXPECT_EQ(sound->count, 2);
}

TEST_F(FieldsTest, PointsFollowThePriorityTheTaskHadBeforeCompleting)
{
    // The running balance is checked after each row: 5, 13, 23, 38, 58. A wrong award therefore
    // fails at its own priority.
    const std::pair<TaskPriority, qint64> table[] = {
        {TaskPriority::none, 5}, {TaskPriority::low, 8}, {TaskPriority::medium, 10},
        {TaskPriority::high, 15}, {TaskPriority::anyhow, 20},
    };
    qint64 total = 0;
    int hour = 9;
    for (const auto& [priority, earned] : table) {
        const QString id = models::toName(priority);
        withPriority(id, priority, at(hour), at(hour + 1));
        ++hour;
        wait(fields->complete(id));
        total += earned;
        EXPECT_EQ(points(), total) << id.toStdString();
    }
}

TEST_F(FieldsTest, TwoQuickCompletesAwardOnce)
{
    // High priority earns 15; an award for each of the two calls would give 30.
    withPriority(QStringLiteral("h"), TaskPriority::high, at(7), at(9));
    // Both completions are started before either is waited for. The second must see the block as
    // completed by the first, or points, sound and segment would come twice.
    auto first = fields->complete(QStringLiteral("h"));
    auto second = fields->complete(QStringLiteral("h"));
    wait(std::move(first));
    wait(std::move(second));
    EXPECT_EQ(points(), 15);
    EXPECT_EQ(sound->count, 1);
    EXPECT_EQ(models::TaskBlockX::completedSegments(*row(QStringLiteral("h"))).size(), 1);
}

TEST_F(FieldsTest, TheWorkedSegmentIsClampedToThePlannedRange)
{
    struct Case {
        const char* name;
        DateTime start, end;
        DateTime segmentEnd;
    };
    // The clock reads 08:00 for each case, and the segment runs from the planned start to that
    // time held inside the plan. For 09:00-10:00 the end is raised to 09:00, for 06:00-07:00 it is
    // lowered to 07:00, and for 07:00-09:00 it stays 08:00.
    const Case cases[] = {
        {"before its start", at(9), at(10), at(9)},   // zero length at the start
        {"after its end", at(6), at(7), at(7)},       // the whole planned range
        {"while it runs", at(7), at(9), at(8)},
    };
    for (const auto& c : cases) {
        const QString id = QString::fromLatin1(c.name);
        put(id, c.start, c.end);
        const auto done = wait(fields->complete(id));
        const auto segments = models::TaskBlockX::completedSegments(*done);
        ASSERT_EQ(segments.size(), 1) << c.name;
        EXPECT_EQ(segments[0].start, c.start) << c.name;
        EXPECT_EQ(segments[0].end, c.segmentEnd) << c.name;
    }
}

// A 09:00-11:00 task with time logged by hand, then completed: the stored
// segments, read back by the sqlite3 tool, add only the time not yet
// logged, and every figure counts each moment once.
TEST_F(FieldsTest, CompletingLogsOnlyTheTimeNotLoggedYet)
{
    using models::CompletedSegment;
    using Segments = QList<CompletedSegment>;
    // Reads the column from a separate process, so the segments must already be committed to the
    // database file and not just visible on the test's own connection. The sqlite3 program has to
    // be on the path. The id is pasted into the SQL text, so case names must not contain a single
    // quote.
    const auto stored = [&](const QString& id) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-batch"), dbPath(),
                 QStringLiteral("SELECT completed_segments_json FROM task_blocks WHERE id = '%1'").arg(id)});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return models::decodeCompletedSegments(QString::fromUtf8(p.readAllStandardOutput()).trimmed());
    };
    // The fields logged, completedAt and added use clock times of the base day and are shifted to
    // the case's own day in the loop.
    struct Case {
        const char* name;
        Segments logged;
        DateTime completedAt;
        Segments added;
        int workedMinutes;
    };
    // Completion fills the gaps between the planned start and the completion time. With
    // 09:30-10:00 logged and completion at 10:30, it adds 09:00-09:30 and 10:00-10:30, 90 minutes
    // in all. With 09:00-10:00 and 09:30-10:15 logged nothing is missing, and the total is 75
    // minutes where a plain sum would say 105. Time logged before the planned start still counts:
    // 08:00-09:30 is 90 minutes.
    const Case cases[] = {
        {"1 h 40 m logged from the start", {{at(9), at(10, 40)}}, at(11), {{at(10, 40), at(11)}}, 120},
        {"a stretch inside", {{at(9, 30), at(10)}}, at(10, 30), {{at(9), at(9, 30)}, {at(10), at(10, 30)}}, 90},
        {"all of it logged", {{at(9), at(11)}}, at(12), {}, 120},
        {"logged twice over", {{at(9), at(10)}, {at(9, 30), at(10, 15)}}, at(10, 15), {}, 75},
        {"logged from before the start", {{at(8), at(9, 30)}}, at(9, 15), {}, 90},
        {"nothing logged", {}, at(10), {{at(9), at(10)}}, 60},
    };
    // The first case runs one day after the base day, and the increment at the end of the loop
    // gives each later case the next day.
    int day = 11;
    for (const auto& c : cases) {
        // A day of its own, so that today's focused time is this task's.
        const auto on = [day](const DateTime& t) { return t.addDays(day - 10); };
        const QString id = QString::fromLatin1(c.name);
        put(id, on(at(9)), on(at(11)));
        for (const auto& s : c.logged)
            wait(fields->logTimeSegment(id, on(s.start), on(s.end)));
        // Has to be set before completing, because the current time decides where the worked
        // stretch ends.
        clock.fixed().set(on(c.completedAt));
        ASSERT_TRUE(wait(fields->complete(id))) << c.name;

        // Logged segments keep their place and added ones follow, without sorting by time. For the
        // stretch inside, the stored order is 09:30-10:00, 09:00-09:30, 10:00-10:30.
        Segments expected;
        for (const auto& s : c.logged + c.added)
            expected.append({on(s.start), on(s.end)});
        EXPECT_EQ(stored(id), expected) << c.name;
        const Duration worked = Duration::fromMinutes(c.workedMinutes);
        EXPECT_EQ(models::TaskBlockX::actualDuration(*row(id)), worked) << c.name;
        EXPECT_EQ(wait(fields->focusedTodayDuration()), worked) << c.name;
        const auto days = wait(fields->dailyActivity(1));
        ASSERT_EQ(days.size(), 1);
        EXPECT_EQ(days[0].focused, worked) << c.name;
        ++day;
    }
}

// Rows written before completing learnt this keep their overlapping
// segments; what they add up to counts each moment once.
TEST_F(FieldsTest, OverlappingStoredSegmentsCountOnce)
{
    auto b = block(QStringLiteral("w"), at(9), at(11));
    b.state = QStringLiteral("completed");
    // The two segments last 100 and 120 minutes, but the first lies wholly inside the second.
    // Summing them would give 220 minutes; their union is the 120 expected from each figure below.
    b.completedSegmentsJson = models::encodeCompletedSegments({{at(9), at(10, 40)}, {at(9), at(11)}});
    put(b);
    // Late on the same day, when both segments are over and still belong to today.
    clock.fixed().set(at(23));
    EXPECT_EQ(models::TaskBlockX::actualDuration(*row(QStringLiteral("w"))), Duration::fromHours(2));
    EXPECT_EQ(wait(fields->totalFocusedDuration()), Duration::fromHours(2));
    EXPECT_EQ(wait(fields->focusedTodayDuration()), Duration::fromHours(2));
    EXPECT_EQ(wait(fields->dailyActivity(1)).value(0).focused, Duration::fromHours(2));
    // Overlap is resolved while adding up; the stored list keeps both entries.
    EXPECT_EQ(models::TaskBlockX::completedSegments(*row(QStringLiteral("w"))).size(), 2);
}

TEST_F(FieldsTest, CompletingTellsTheCompanion)
{
    put(QStringLiteral("w"), at(7), at(9));
    // A title of spaces gives an episode nothing to name, so this completion must leave no trace
    // in the companion's episodes.
    auto blank = block(QStringLiteral("blank"), at(9), at(10));
    blank.title = QStringLiteral("   ");
    put(blank);

    wait(fields->complete(QStringLiteral("w")));
    wait(fields->complete(QStringLiteral("blank")));
    auto episodes = companion().episodes;
    // Two blocks were completed but one episode exists: the blank title was passed over.
    ASSERT_EQ(episodes.size(), 1);
    EXPECT_EQ(episodes[0].kind, models::EpisodeKind::taskCompleted);
    EXPECT_EQ(episodes[0].subject, QStringLiteral("Task w"));
    EXPECT_EQ(episodes[0].time, at(8));

    // A lesson command finishes the lesson instead; the second teaching of
    // the same routine is a correction.
    auto lesson = block(QStringLiteral("l"), at(10), at(11));
    lesson.title = QStringLiteral("/upgrade Morning");
    put(lesson);
    models::CompanionRoutine routine;
    routine.name = QStringLiteral("morning");
    models::RoutineStep step;
    step.text = QStringLiteral("Stretch");
    routine.steps = {step};
    tutor->taught = routine;
    wait(fields->complete(QStringLiteral("l")));
    wait(fields->reopen(QStringLiteral("l")));
    // The routine is supplied again before the second completion, so that lesson does not depend
    // on what the first one left in the fake tutor.
    tutor->taught = routine;
    wait(fields->complete(QStringLiteral("l")));

    const auto settings = companion();
    // Teaching a routine of the same name again must not produce a second entry.
    ASSERT_EQ(settings.routines.size(), 1);
    EXPECT_EQ(settings.routines[0].name, QStringLiteral("morning"));
    // One episode for the ordinary task and one for each lesson. The lessons add no taskCompleted
    // episode of their own, and their subject is the routine's name, not the block's title.
    ASSERT_EQ(settings.episodes.size(), 3);
    EXPECT_EQ(settings.episodes[1].kind, models::EpisodeKind::taughtRoutine);
    EXPECT_EQ(settings.episodes[2].kind, models::EpisodeKind::correctedRoutine);
    EXPECT_EQ(settings.episodes[2].subject, QStringLiteral("morning"));
    EXPECT_EQ(learner->taught, 2);
}

TEST_F(FieldsTest, ACompletionEpisodeSurvivesTheNextSettingsWriteFromTheCache)
{
    put(QStringLiteral("w"), at(7), at(9));
    // Writing settings first gives the repository a cached record, so the completion that follows
    // has to bring that copy up to date as well as the stored one.
    wait(fields->setCompanionSettings(models::CompanionSettings{}));
    wait(fields->complete(QStringLiteral("w")));
    ASSERT_TRUE(fields->cachedCompanionSettings());
    const auto cached = *fields->cachedCompanionSettings();
    // If the episode were missing from the cache, the write below would put back a record without
    // it and erase it from the database.
    ASSERT_EQ(cached.episodes.size(), 1);

    // A settings control writes the cached record back with one change.
    wait(fields->setCompanionSettings(cached));
    EXPECT_EQ(companion().episodes.size(), 1);
}

// Completions in a row start from the settings they wrote, until the stored
// settings are written otherwise: the next episode joins those.
TEST_F(FieldsTest, CompletionsInARowKeepEveryEpisodeAndFollowOtherWrites)
{
    // Four consecutive one-hour blocks, w0 from 07:00 to w3 from 10:00. Their titles become the
    // episode subjects checked at the end.
    for (int i = 0; i < 4; ++i)
        put(QStringLiteral("w%1").arg(i), at(7 + i), at(8 + i));
    wait(fields->complete(QStringLiteral("w0")));
    wait(fields->complete(QStringLiteral("w1")));
    EXPECT_EQ(companion().episodes.size(), 2);
    // What readers take in place of decoding is what decoding gives.
    const auto stored = wait(db->getAppStats());
    ASSERT_TRUE(stored && stored->companionJson);
    // The lookup goes by the exact stored text and must hand back the same settings that decoding
    // that text gives, or readers would disagree about the same row.
    const auto written = state::writtenCompanion(*stored->companionJson);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, companion());

    models::CompanionSettings changed = companion();
    changed.colour = 0xFF112233;
    // Drops the episode of w0, so a completion that went on from its own older copy would be
    // noticed: w0 would come back and the colour would be lost.
    changed.episodes.removeFirst();
    // Writes through the database and not through fields, so the settings the repository kept from
    // its last completion no longer match the stored text.
    wait(db->run([text = changed.encode()](sql::Executor& e) {
        e.execute(QStringLiteral("UPDATE \"app_stats\" SET \"companion_json\" = ?"), {text},
                  {QStringLiteral("app_stats")}, sql::WriteKind::UpdateOrDelete);
        return 0;
    }));
    wait(fields->complete(QStringLiteral("w2")));
    wait(fields->complete(QStringLiteral("w3")));
    const auto settings = companion();
    EXPECT_EQ(settings.colour, 0xFF112233u);
    // Two episodes less the removed one, plus w2 and w3, make three, starting with w1.
    ASSERT_EQ(settings.episodes.size(), 3);
    EXPECT_EQ(settings.episodes[0].subject, QStringLiteral("Task w1"));
    EXPECT_EQ(settings.episodes[2].subject, QStringLiteral("Task w3"));
}

TEST_F(FieldsTest, ACompanionFailureDoesNotUndoTheCompletion)
{
    put(QStringLiteral("w"), at(7), at(9));
    // Unreadable companion settings decode to defaults; a broken settings
    // write must only be logged.
    wait(db->run([](sql::Executor& e) {
        // Both kinds of write are refused, whether or not a stats row exists yet. The WHEN clause
        // lets rows without companion text through, so the points can still be stored while the
        // settings cannot. A temporary trigger belongs to the connection that created it, which is
        // why it is made through db.
        for (const char* when : {"INSERT", "UPDATE"})
            e.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_%1 BEFORE %1 ON app_stats WHEN NEW.companion_json "
                                  "IS NOT NULL BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       .arg(QLatin1String(when)));
    }));
    const auto done = wait(fields->complete(QStringLiteral("w")));
    ASSERT_TRUE(done);
    EXPECT_EQ(row(QStringLiteral("w"))->state, QStringLiteral("completed"));
    // A block without a priority earns 5 points, and these survive the refused settings write.
    EXPECT_EQ(points(), 5);
}

TEST_F(FieldsTest, SettersOfOneRowAndOfAllParts)
{
    splitTask();
    // The label serves both as the expected undo label and as the failure message. The predicate
    // changed must be false for the untouched block, because it is also used to prove that undo
    // worked. allParts says whether part "b" must change when the call names "a".
    struct Case {
        const char* label;
        std::function<Task<std::optional<data::TaskBlock>>(const QString&)> call;
        std::function<bool(const data::TaskBlock&)> changed;
        bool allParts;
    };
    // What describes the task as a whole spreads to both parts, while rating, expiry, logged time
    // and state belong to the single block. A title keeps its outer spaces, but an icon is
    // trimmed.
    const Case cases[] = {
        {"Rename block", [&](const QString& id) { return fields->setTitle(id, QStringLiteral(" Draft ")); },
         [](const data::TaskBlock& r) { return r.title == QStringLiteral(" Draft "); }, true},
        {"Change color", [&](const QString& id) { return fields->setColor(id, 0xFF00FF00); },
         [](const data::TaskBlock& r) { return r.colorValue == 0xFF00FF00; }, true},
        {"Set priority", [&](const QString& id) { return fields->setPriority(id, TaskPriority::high); },
         [](const data::TaskBlock& r) { return r.priority == QStringLiteral("high"); }, true},
        {"Toggle focus", [&](const QString& id) { return fields->setHighFocus(id, true); },
         [](const data::TaskBlock& r) { return r.highFocus; }, true},
        {"Set due date", [&](const QString& id) { return fields->setDueDate(id, DateTime::local(2025, 3, 12, 17, 0)); },
         [](const data::TaskBlock& r) { return r.dueAt == DateTime::local(2025, 3, 12, 17, 0); }, true},
        {"Set icon", [&](const QString& id) { return fields->setIcon(id, QStringLiteral("  ★ ")); },
         [](const data::TaskBlock& r) { return r.icon == QStringLiteral("★"); }, true},
        {"Rate block", [&](const QString& id) { return fields->setRating(id, 4); },
         [](const data::TaskBlock& r) { return r.rating == 4; }, false},
        {"Never expires", [&](const QString& id) { return fields->setNeverExpires(id, true); },
         [](const data::TaskBlock& r) { return r.neverExpires; }, false},
        {"Log time", [&](const QString& id) { return fields->logTimeSegment(id, at(9, 10), at(9, 40)); },
         [](const data::TaskBlock& r) { return models::TaskBlockX::completedSegments(r).size() == 1; }, false},
        {"Cancel block", [&](const QString& id) { return fields->cancel(id); },
         [](const data::TaskBlock& r) { return r.state == QStringLiteral("cancelled"); }, false},
        {"Mark missed", [&](const QString& id) { return fields->markMissed(id); },
         [](const data::TaskBlock& r) { return r.state == QStringLiteral("missed"); }, false},
    };
    for (const auto& c : cases) {
        const QString label = QString::fromLatin1(c.label);
        const qsizetype steps = undo->undoCount();
        // An unknown id gives an empty result and must not leave an undo step that would do
        // nothing.
        EXPECT_FALSE(wait(c.call(QStringLiteral("nope")))) << c.label;
        EXPECT_EQ(undo->undoCount(), steps) << c.label;

        const auto before = rows();
        const auto changed = wait(c.call(QStringLiteral("a")));
        ASSERT_TRUE(changed) << c.label;
        EXPECT_TRUE(c.changed(*changed)) << c.label;
        // The returned block must equal the stored row in full, not just in the field that was
        // set.
        EXPECT_EQ(row(QStringLiteral("a")), changed) << c.label;
        // Checks both directions: "b" has to change for a setter of the whole task and has to stay
        // as it was for the others.
        EXPECT_EQ(c.changed(*row(QStringLiteral("b"))), c.allParts) << c.label;
        EXPECT_EQ(undo->state().undoLabel, label) << c.label;

        // One step puts every part back.
        wait(undo->undo());
        // Comparing all rows catches a part that undo left behind. It also gives the next case the
        // same starting rows.
        EXPECT_EQ(rows(), before) << c.label;
        EXPECT_FALSE(c.changed(*row(QStringLiteral("a")))) << c.label;
    }
}

TEST_F(FieldsTest, HistoryEntriesOfTheSetters)
{
    put(QStringLiteral("a"), at(9), at(10));
    const auto rated = wait(fields->setRating(QStringLiteral("a"), 4));
    EXPECT_EQ(models::TaskBlockX::history(*rated).last().detail, QStringLiteral("4★"));
    // Clearing a rating is recorded as a rating event too, with "Cleared" in place of the stars.
    const auto cleared = wait(fields->setRating(QStringLiteral("a"), std::nullopt));
    EXPECT_FALSE(cleared->rating);
    EXPECT_EQ(models::TaskBlockX::history(*cleared).last().type, HistoryEventType::ratingSet);
    EXPECT_EQ(models::TaskBlockX::history(*cleared).last().detail, QStringLiteral("Cleared"));

    const auto renamed = wait(fields->setTitle(QStringLiteral("a"), QStringLiteral("Report")));
    EXPECT_EQ(models::TaskBlockX::history(*renamed).last().type, HistoryEventType::titleChanged);
    EXPECT_EQ(models::TaskBlockX::history(*renamed).last().detail, QStringLiteral("Report"));

    // The block did not have the flag, yet the call still records a step, labelled for the
    // direction asked for.
    const auto expires = wait(fields->setNeverExpires(QStringLiteral("a"), false));
    EXPECT_FALSE(expires->neverExpires);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Expires again"));
}

// An edit of a task that has gathered a long history adds its one event
// after every stored one, in order, and undo and redo put back each text.
TEST_F(FieldsTest, AnEditAppendsToALongHistoryAndKeepsEveryEvent)
{
    auto b = block(QStringLiteral("long"), at(9), at(10));
    QList<models::HistoryEvent> events;
    const QList<HistoryEventType> types = {HistoryEventType::moved, HistoryEventType::titleChanged,
                                           HistoryEventType::ratingSet, HistoryEventType::resized};
    // Events lie one second apart, from 05:13:20 to 07:59:59, so they are in order and all before
    // the clock's 08:00. Each seventh detail, starting with the first, contains characters that
    // look like the end of a JSON entry, which would mislead an append that searched the text for
    // its closing bracket.
    for (int i = 0; i < 10000; ++i)
        events.append({at(8) - Duration::fromSeconds(10000 - i), types[i % types.size()],
                       // Quotes, brackets and text beyond Latin-1 inside the details.
                       i % 7 ? QStringLiteral("step %1").arg(i) : QStringLiteral("\"]},{[ %1 – ✓").arg(i)});
    b.historyJson = models::encodeHistory(events);
    const QString stored = b.historyJson;
    put(b);

    const auto renamed = wait(fields->setTitle(b.id, QStringLiteral("Report")));
    ASSERT_TRUE(renamed);
    // Goes through the fixture's own repo, whose edits share the undo stack with fields; the two
    // undo calls below take back the move and then the rename.
    const auto moved = wait(repo->moveBlock(b.id, Duration::fromMinutes(30)));
    ASSERT_TRUE(moved);
    const auto history = models::TaskBlockX::history(*row(b.id));
    ASSERT_EQ(history.size(), events.size() + 2);
    // The old events are compared one by one, so a lost, reordered or altered entry shows up and
    // not just a wrong count.
    EXPECT_EQ(history.mid(0, events.size()), events);
    EXPECT_EQ(history[events.size()].type, HistoryEventType::titleChanged);
    EXPECT_EQ(history[events.size()].detail, QStringLiteral("Report"));
    EXPECT_EQ(history.last().type, HistoryEventType::moved);
    EXPECT_EQ(models::TaskBlockX::history(*moved), history);

    const QString after = row(b.id)->historyJson;
    wait(undo->undo());
    wait(undo->undo());
    // Compares the raw text and not the decoded events: undo has to restore the column exactly.
    EXPECT_EQ(row(b.id)->historyJson, stored);
    wait(undo->redo());
    wait(undo->redo());
    EXPECT_EQ(row(b.id)->historyJson, after);
}

TEST_F(FieldsTest, MarkPartialClampsAndLeavesTheHistoryAlone)
{
    auto b = block(QStringLiteral("p"), at(9), at(10));
    // An hour behind the clock, so a setter that stamped the row would show up as 08:00.
    b.updatedAt = at(7);
    put(b);
    // The ratio is held within 0 to 1: 1.7 becomes 1.0 and -0.5 becomes 0.0. The value already in
    // range comes last, because the check after the loop expects 0.25 to be still stored.
    const std::pair<double, double> table[] = {{1.7, 1.0}, {-0.5, 0.0}, {0.25, 0.25}};
    for (const auto& [given, stored] : table) {
        const auto marked = wait(fields->markPartial(QStringLiteral("p"), given));
        EXPECT_EQ(marked->state, QStringLiteral("partial"));
        EXPECT_EQ(marked->completionRatio, stored) << given;
        EXPECT_EQ(marked->updatedAt, at(7));
        EXPECT_EQ(marked->historyJson, b.historyJson);
    }
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Mark partial"));
    // NaN compares false with both limits, so clamping could let it through. It is refused with an
    // exception, and the stored ratio stays as it was.
    EXPECT_THROW(wait(fields->markPartial(QStringLiteral("p"), std::nan(""))), InvalidArgument);
    EXPECT_EQ(row(QStringLiteral("p"))->completionRatio, 0.25);
}

TEST_F(FieldsTest, CancellingKeepsTheRatio)
{
    put(QStringLiteral("c"), at(9), at(10));
    // A ratio other than 0 or 1 shows that cancelling keeps it, unlike completing, which sets 1,
    // and reopening, which sets 0.
    wait(fields->markPartial(QStringLiteral("c"), 0.4));
    const auto cancelled = wait(fields->cancel(QStringLiteral("c")));
    EXPECT_EQ(cancelled->completionRatio, 0.4);
    EXPECT_EQ(models::TaskBlockX::history(*cancelled).last().type, HistoryEventType::cancelled);
}

TEST_F(FieldsTest, BlankIconsClear)
{
    put(QStringLiteral("i"), at(9), at(10));
    wait(fields->setIcon(QStringLiteral("i"), QStringLiteral("🔥")));
    EXPECT_FALSE(wait(fields->setIcon(QStringLiteral("i"), QStringLiteral("   ")))->icon);
    // Set again so that the second way of clearing, with no value at all, has an icon to remove.
    wait(fields->setIcon(QStringLiteral("i"), QStringLiteral("🔥")));
    EXPECT_FALSE(wait(fields->setIcon(QStringLiteral("i"), std::nullopt))->icon);
}

TEST_F(FieldsTest, ASealStoresOnlyTheHashOfItsCode)
{
    auto b = block(QStringLiteral("s"), at(9), at(10));
    b.updatedAt = at(7);
    put(b);
    // A block without a seal matches neither the empty code nor a real one, so a missing hash must
    // not compare equal to empty input.
    EXPECT_FALSE(TaskRepository::checkSealCode(b, QString()));
    EXPECT_FALSE(TaskRepository::checkSealCode(b, QStringLiteral("1234")));

    const auto sealed = wait(fields->setSeal(QStringLiteral("s"), QStringLiteral("1234"), 30));
    EXPECT_EQ(sealed->sealCodeHash, models::hashSealCode(QStringLiteral("1234")));
    EXPECT_NE(sealed->sealCodeHash, QStringLiteral("1234"));
    EXPECT_EQ(sealed->sealDelayMinutes, 30);
    // Sealing leaves the time of the last edit at 07:00 although the clock says 08:00.
    EXPECT_EQ(sealed->updatedAt, at(7));
    EXPECT_TRUE(TaskRepository::checkSealCode(*sealed, QStringLiteral("1234")));
    EXPECT_FALSE(TaskRepository::checkSealCode(*sealed, QStringLiteral("1235")));

    const auto open = wait(fields->clearSeal(QStringLiteral("s")));
    // Hash and delay go together; a delay left behind would belong to no seal.
    EXPECT_FALSE(open->sealCodeHash);
    EXPECT_FALSE(open->sealDelayMinutes);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Remove seal"));
}

TEST_F(FieldsTest, TheCompanionLearnsTitlesAndCommentsUnlessExcluded)
{
    put(QStringLiteral("a"), at(9), at(10));
    auto hidden = block(QStringLiteral("x"), at(11), at(12));
    hidden.excludeFromLearning = true;
    put(hidden);

    EXPECT_FALSE(wait(fields->_excludedFromLearning(QStringLiteral("a"))));
    EXPECT_TRUE(wait(fields->_excludedFromLearning(QStringLiteral("x"))));
    // An id with no row counts as not excluded.
    EXPECT_FALSE(wait(fields->_excludedFromLearning(QStringLiteral("nope"))));

    for (const QString& id : {QStringLiteral("a"), QStringLiteral("x")}) {
        wait(fields->setTitle(id, QStringLiteral("Plan")));
        wait(fields->addComment(id, QStringLiteral("  Good  ")));
    }
    // Four edits were made but two texts arrived, both from "a"; the same edits on "x" stayed
    // private to the block.
    ASSERT_EQ(learner->texts.size(), 2);
    EXPECT_EQ(learner->texts[0], QStringLiteral("title:a=Plan"));
    EXPECT_TRUE(learner->texts[1].startsWith(QStringLiteral("comment:a:")));
    // The learner gets the trimmed comment, without the spaces that were typed around it.
    EXPECT_TRUE(learner->texts[1].endsWith(QStringLiteral("=Good")));
}

TEST_F(FieldsTest, ManyRowsAtOnceAreOneStepCountingTheRowsWritten)
{
    splitTask();
    put(QStringLiteral("c"), at(13), at(14));
    // "missing" matches no row, so the label counts the 2 rows written and not the 3 ids given.
    wait(fields->setPriorityMany({QStringLiteral("a"), QStringLiteral("missing"), QStringLiteral("c")},
                                 TaskPriority::high));
    EXPECT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Set priority on 2 blocks"));
    EXPECT_EQ(row(QStringLiteral("a"))->priority, QStringLiteral("high"));
    EXPECT_EQ(row(QStringLiteral("c"))->priority, QStringLiteral("high"));
    EXPECT_EQ(row(QStringLiteral("b"))->priority, QStringLiteral("none")); // only the rows named
    EXPECT_EQ(row(QStringLiteral("a"))->historyJson, QStringLiteral("[]")); // no history entry

    wait(fields->setColorMany({QStringLiteral("b")}, 0xFF010203));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Recolor 1 blocks"));
    // Neither id exists, so the count stays at 2: the priority change and the recolouring.
    wait(fields->setColorMany({QStringLiteral("none"), QStringLiteral("zero")}, 0xFF010203));
    EXPECT_EQ(undo->undoCount(), 2); // nothing written, nothing recorded

    // The first undo takes back the recolouring of "b", the second restores both priorities in one
    // step.
    wait(undo->undo());
    wait(undo->undo());
    EXPECT_EQ(row(QStringLiteral("a"))->priority, QStringLiteral("none"));
    EXPECT_EQ(row(QStringLiteral("c"))->priority, QStringLiteral("none"));
}

TEST_F(FieldsTest, TagsAreStoredInNormalFormOnEveryPart)
{
    splitTask();
    // The normal form is lower case, with a hyphen for the space and the exclamation mark dropped.
    const auto tagged = wait(fields->addTag(QStringLiteral("a"), QStringLiteral("Deep Work!")));
    EXPECT_EQ(tagged->tagsJson, QStringLiteral("[\"deep-work\"]"));
    EXPECT_EQ(row(QStringLiteral("b"))->tagsJson, QStringLiteral("[\"deep-work\"]"));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Set tags"));

    // Has the same normal form as the tag already there, so no duplicate appears. The next tag is
    // added through "b" and must reach "a" as well.
    wait(fields->addTag(QStringLiteral("a"), QStringLiteral("deep work")));
    wait(fields->addTag(QStringLiteral("b"), QStringLiteral("Admin")));
    EXPECT_EQ(models::TaskBlockX::tags(*row(QStringLiteral("a"))),
              (QStringList{QStringLiteral("admin"), QStringLiteral("deep-work")}));

    // Removal normalises its argument too: outer spaces go, case is ignored, and the underscore
    // becomes a hyphen, giving deep-work.
    wait(fields->removeTag(QStringLiteral("a"), QStringLiteral(" DEEP_work ")));
    EXPECT_EQ(models::TaskBlockX::tags(*row(QStringLiteral("b"))), QStringList{QStringLiteral("admin")});

    EXPECT_FALSE(wait(fields->addTag(QStringLiteral("nope"), QStringLiteral("x"))));
    // setTags replaces the whole list, so admin disappears. "A" becomes a, "!!" has nothing left
    // after normalising and is dropped, and the rest is stored sorted.
    EXPECT_EQ(wait(fields->setTags(QStringLiteral("a"), {QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("!!")}))
                  ->tagsJson,
              QStringLiteral("[\"a\",\"b\"]"));
}

TEST_F(FieldsTest, TagsAndFieldsInUseCountRowsMostUsedFirst)
{
    auto one = block(QStringLiteral("1"), at(11), at(12));
    one.tagsJson = QStringLiteral("[\"a\",\"b\"]");
    one.propertiesJson = QStringLiteral("[{\"name\":\"zone\",\"value\":\"x\"}]");
    put(one);
    auto two = block(QStringLiteral("2"), at(9), at(10));
    two.tagsJson = QStringLiteral("[\"b\"]");
    two.propertiesJson = QStringLiteral("[{\"name\":\"area\",\"value\":\"y\"},{\"name\":\"zone\",\"value\":\"z\"}]");
    put(two);
    // Has both tags but lies in the trash. If it were counted, b would stand at 3 and a at 2.
    auto trashed = block(QStringLiteral("3"), at(13), at(14));
    trashed.tagsJson = QStringLiteral("[\"a\",\"b\"]");
    trashed.deleted = true;
    put(trashed);

    using Counts = QList<std::pair<int, QString>>;
    EXPECT_EQ(wait(fields->tagsInUse()), (Counts{{2, QStringLiteral("b")}, {1, QStringLiteral("a")}}));
    EXPECT_EQ(wait(fields->propertyNamesInUse()), (Counts{{2, QStringLiteral("zone")}, {1, QStringLiteral("area")}}));

    const auto tagged = wait(fields->tasksTagged(QStringLiteral(" B ")));
    ASSERT_EQ(tagged.size(), 2);
    // Row 1 was stored first but starts at 11:00; row 2 starts at 09:00 and so comes before it.
    EXPECT_EQ(tagged[0].id, QStringLiteral("2")); // by start
    EXPECT_EQ(tagged[1].id, QStringLiteral("1"));
    // A tag that normalises to nothing finds no tasks, rather than every task or the untagged
    // ones.
    EXPECT_TRUE(wait(fields->tasksTagged(QStringLiteral("!!"))).isEmpty());
}

TEST_F(FieldsTest, CustomFieldsUseTheNormalNameAndABlankValueRemovesThem)
{
    splitTask();
    // The name loses its outer spaces, its inner runs shrink to one space and it becomes lower
    // case. The value is trimmed but keeps its capitals.
    const auto set = wait(fields->setProperty(QStringLiteral("a"), QStringLiteral("  Due   Soon "), QStringLiteral(" Friday ")));
    EXPECT_EQ(set->propertiesJson, QStringLiteral("[{\"name\":\"due soon\",\"value\":\"Friday\"}]"));
    EXPECT_EQ(row(QStringLiteral("b"))->propertiesJson, set->propertiesJson);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Set field"));

    wait(fields->setProperty(QStringLiteral("b"), QStringLiteral("Area"), QStringLiteral("home")));
    wait(fields->setProperty(QStringLiteral("a"), QStringLiteral("due soon"), QStringLiteral("Monday")));
    EXPECT_EQ(models::TaskBlockX::property(*row(QStringLiteral("b")), u"Due Soon")->value, QStringLiteral("Monday"));
    // Setting an existing name replaces its value, so there are two fields, due soon and area, and
    // not three.
    EXPECT_EQ(models::TaskBlockX::properties(*row(QStringLiteral("b"))).size(), 2);

    // A value of spaces removes the field, and the name matches regardless of case. The removal
    // reaches "b" although the call named "a".
    wait(fields->setProperty(QStringLiteral("a"), QStringLiteral("DUE SOON"), QStringLiteral("   ")));
    EXPECT_FALSE(models::TaskBlockX::property(*row(QStringLiteral("b")), u"due soon"));
    wait(fields->removeProperty(QStringLiteral("b"), QStringLiteral("area")));
    EXPECT_EQ(row(QStringLiteral("a"))->propertiesJson, QStringLiteral("[]"));

    const qsizetype steps = undo->undoCount();
    // A name with nothing in it is turned down like an unknown block: empty result, no undo step.
    EXPECT_FALSE(wait(fields->setProperty(QStringLiteral("a"), QStringLiteral("   "), QStringLiteral("x"))));
    EXPECT_FALSE(wait(fields->setProperty(QStringLiteral("nope"), QStringLiteral("n"), QStringLiteral("x"))));
    EXPECT_EQ(undo->undoCount(), steps);
}

TEST_F(FieldsTest, CommentsOnASplitTask)
{
    splitTask();
    const auto added = wait(fields->addComment(QStringLiteral("a"), QStringLiteral("  Call back  ")));
    const auto onA = models::TaskBlockX::comments(*added);
    const auto onB = models::TaskBlockX::comments(*row(QStringLiteral("b")));
    ASSERT_EQ(onA.size(), 1);
    ASSERT_EQ(onB.size(), 1);
    EXPECT_EQ(onA[0].text, QStringLiteral("Call back"));
    EXPECT_EQ(onB[0].text, QStringLiteral("Call back"));
    EXPECT_EQ(onA[0].at, at(8));
    // Each part holds its own copy of the comment under its own id. That is what lets a later edit
    // or delete address one copy, as the calls below do.
    EXPECT_NE(onA[0].id, onB[0].id);
    EXPECT_EQ(undo->undoCount(), 1);

    // A blank text changes nothing and answers the row as stored.
    const auto blank = wait(fields->addComment(QStringLiteral("a"), QStringLiteral("   ")));
    EXPECT_EQ(blank, row(QStringLiteral("a")));
    EXPECT_EQ(undo->undoCount(), 1);

    clock.fixed().advance(Duration::fromMinutes(5));
    // Names block "b" but passes the id of the copy on "a". The comment id decides which copy
    // changes, so "a" gets the new text and "b" keeps its own.
    wait(fields->editComment(QStringLiteral("b"), onA[0].id, QStringLiteral(" Called ")));
    const auto editedA = models::TaskBlockX::comments(*row(QStringLiteral("a")));
    const auto keptB = models::TaskBlockX::comments(*row(QStringLiteral("b")));
    EXPECT_EQ(editedA[0].text, QStringLiteral("Called"));
    // The edit time is stored next to the original time: written at 08:00, edited at 08:05, with
    // the id unchanged.
    EXPECT_EQ(editedA[0].edited, at(8, 5));
    EXPECT_EQ(editedA[0].at, at(8));
    EXPECT_EQ(editedA[0].id, onA[0].id);
    EXPECT_EQ(keptB[0], onB[0]);
    // The row of "b" is stamped as well, although its comment did not change.
    EXPECT_EQ(row(QStringLiteral("b"))->updatedAt, at(8, 5));

    // The reverse of the edit above: called on "a" with the id of the copy on "b", it removes that
    // copy and leaves the one on "a".
    wait(fields->deleteComment(QStringLiteral("a"), onB[0].id));
    EXPECT_EQ(models::TaskBlockX::comments(*row(QStringLiteral("a"))).size(), 1);
    EXPECT_TRUE(models::TaskBlockX::comments(*row(QStringLiteral("b"))).isEmpty());
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Delete comment"));

    wait(undo->undo());
    EXPECT_EQ(models::TaskBlockX::comments(*row(QStringLiteral("b"))), keptB);
}

} // namespace
