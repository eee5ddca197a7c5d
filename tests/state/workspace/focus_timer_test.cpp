// The focus timer over a real repository, with timers fired by hand.
#include "state/repository/repository_fixture.h"

#include "models/atmosphere/ambient_records.h"
#include "platform/reactive/reactive.h"
#include "platform/time/one_shot_timers.h"
#include "platform/time/ticker.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/focus_timer.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::state;
using models::AmbientSound;

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Writes each call down as text in the order made, so a test can compare the whole sequence at
// once. A start without a sound at half volume reads "start none 0.5".
class FakeEngine : public AmbientSoundEngine {
public:
    Task<void> start(std::optional<AmbientSound> sound, double volume) override
    {
        calls.append(q("start ") + (sound ? models::toName(*sound) : q("none")) + u' ' + QString::number(volume));
        co_return;
    }
    void pause() override { calls.append(q("pause")); }
    void resume() override { calls.append(q("resume")); }
    void stop() override { calls.append(q("stop")); }
    QStringList calls;
};

class FakeAnnouncer : public PomodoroNotifier {
public:
    Task<void> announce(QString title, QString body, bool allowed) override
    {
        // The permission is part of the recorded text, so a test sees whether notifications were
        // allowed as well as what was said.
        said.append(title + q(" / ") + body + (allowed ? q("") : q(" (silent)")));
        co_return;
    }
    QStringList said;
};

// Time moves only by hand here: setClock changes what the time is, and the ticker and one-shot
// timers run only when a test fires them. Tests set the clock first and fire afterwards, since the
// code under test reads the clock when fired.
class FocusTimerTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        // The theme lookup answers with a sound for any pack, so a test that sees "start none"
        // also shows that the theme is not used unless the tuning follows it.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo)),
            databaseProvider.overrideWithValue(db),
            ambientSoundEngineProvider.overrideWithValue(std::shared_ptr<AmbientSoundEngine>(engine)),
            pomodoroNotifierProvider.overrideWithValue(std::shared_ptr<PomodoroNotifier>(announcer)),
            timerTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker)),
            timerOneShotProvider.overrideWithValue(std::shared_ptr<OneShotTimers>(timers)),
            themeSoundProvider.overrideWithValue(ThemeSoundLookup(
                [](const std::optional<QString>&) -> std::optional<AmbientSound> { return AmbientSound::ocean; }))});
    }
    void TearDown() override
    {
        // The container goes first, then queued events are run while the repository is still there
        // for them, and only then is the base torn down.
        container.reset();
        test::drainEvents(20);
        RepoTest::TearDown();
    }

    TimerNotifier& timer() { return container->read(timerProvider.notifier()); }
    TavrixTimerState state() { return container->read(timerProvider); }
    void setClock(int hour, int minute, int second = 0) { clock.fixed().set(at(hour, minute).add(Duration::fromSeconds(second))); }
    // Writes the single settings row, with only the columns the caller fills in. Call it before
    // the timer starts if the session is to use the values.
    void settings(const std::function<void(data::AppStatsCompanion&)>& fill)
    {
        data::AppStatsCompanion c = data::appStatsInsert(q("singleton"));
        fill(c);
        wait(db->upsertAppStats(c));
    }
    // Each row in the table counts as a session, which holds because these tests make no other
    // tasks.
    QList<data::TaskBlock> sessions() { return rows(); }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<FakeAnnouncer> announcer = std::make_shared<FakeAnnouncer>();
    std::shared_ptr<ManualTicker> ticker = std::make_shared<ManualTicker>();
    std::shared_ptr<ManualOneShotTimers> timers = std::make_shared<ManualOneShotTimers>();
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(FocusTimerTest, ASessionBanksItsRunningTimeAndEndsAsACompletedTask)
{
    setClock(9, 0);
    wait(timer().start());
    ASSERT_EQ(sessions().size(), 1);
    const data::TaskBlock made = sessions().first();
    EXPECT_EQ(made.title, q("Focus session"));
    EXPECT_EQ(made.start, at(9, 0));
    // A new session is given one minute at first; the growth timer then moves the end along.
    EXPECT_EQ(made.end, at(9, 1));
    EXPECT_EQ(state().status, TimerStatus::running);

    // The growth timer keeps the end 30 s ahead.
    setClock(9, 5);
    ticker->fire();
    // The tick writes to the database without being awaited, so the row is polled. At 09:05 the
    // end becomes 09:05:30.
    ASSERT_TRUE(test::waitUntil([&] { return row(made.id)->end == at(9, 5) + Duration::fromSeconds(30); }));

    setClock(9, 10);
    timer().pause();
    EXPECT_EQ(state().status, TimerStatus::paused);
    EXPECT_EQ(state().accumulated, Duration::fromMinutes(10));
    setClock(9, 15);
    wait(timer().start());
    // Ten minutes banked by the pause plus two since 09:15. The five minutes of the pause do not
    // count.
    EXPECT_EQ(state().elapsedAt(at(9, 17)), Duration::fromMinutes(12));
    setClock(9, 20);
    const FocusStop stopped = timer().stop();
    // Focused time is 10 + 5 = 15 minutes, though the session spans 20.
    EXPECT_EQ(stopped, (FocusStop{Duration::fromMinutes(15), at(9, 20), at(9, 0)}));
    // The timer's state is back to its initial value as soon as stop() returns, while the task is
    // completed a little later, hence the wait below.
    EXPECT_EQ(state(), TavrixTimerState{});
    ASSERT_TRUE(test::waitUntil([&] { return row(made.id)->state == q("completed"); }));
    // The title gives the whole span from 09:00 to 09:20, not the 15 minutes focused.
    EXPECT_EQ(row(made.id)->title, q("Focus session \u00b7 20m"));
    EXPECT_EQ(row(made.id)->end, at(9, 20));
    // The second start resumes the sound instead of starting it anew.
    EXPECT_EQ(engine->calls, (QStringList{q("start none 0.5"), q("pause"), q("resume"), q("stop")}));
}

TEST_F(FocusTimerTest, UnderAMinuteTheSessionTaskGoes)
{
    setClock(9, 0);
    wait(timer().start());
    const QString id = sessions().first().id;
    // 59.9 seconds, just under the minute. The focused time is still returned exactly, though the
    // task is deleted.
    clock.fixed().set(at(9, 0).add(Duration::fromMilliseconds(59900)));
    EXPECT_EQ(timer().stop().focused, Duration::fromMilliseconds(59900));
    ASSERT_TRUE(test::waitUntil([&] { return !row(id).has_value(); }));
}

TEST_F(FocusTimerTest, PomodoroPhasesAnnounceAndAStartInABreakIsBanked)
{
    settings([](data::AppStatsCompanion& c) {
        c.pomodoroEnabled = true;
        c.pomodoroWorkMinutes = qint64(50);
        c.pomodoroBreakMinutes = qint64(10);
        c.notificationsEnabled = false;
    });
    setClock(9, 0);
    wait(timer().start());
    EXPECT_EQ(state().phase, std::optional(PomodoroPhase::work));
    EXPECT_EQ(state().phaseEndsAt, std::optional(at(9, 50)));
    // Ten minutes past the end of the phase gives zero, not a negative time.
    EXPECT_EQ(state().phaseRemainingAt(at(10, 0)), std::optional(Duration::zero()));

    setClock(9, 50);
    // The work phase's timer is found by its length, so this also checks that one of 50 minutes
    // was pending.
    ASSERT_TRUE(timers->fire(Duration::fromMinutes(50)));
    ASSERT_TRUE(test::waitUntil([&] { return state().phase == PomodoroPhase::breakTime; }));
    EXPECT_EQ(state().status, TimerStatus::paused);
    EXPECT_EQ(announcer->said, QStringList{q("Break time / Nice work \u2014 step away for a few minutes. (silent)")});

    setClock(9, 55);
    // Starting during the break sets the clock running but neither ends the break nor replaces its
    // timer, which is fired below at its original end.
    wait(timer().start()); // back early
    EXPECT_EQ(state().phase, std::optional(PomodoroPhase::breakTime));
    setClock(10, 0);
    ASSERT_TRUE(timers->fire(Duration::fromMinutes(10)));
    ASSERT_TRUE(test::waitUntil([&] { return state().phase == PomodoroPhase::work; }));
    EXPECT_EQ(state().status, TimerStatus::running);
    // 50 minutes of work plus the five from 09:55 to 10:00, which were run during the break.
    EXPECT_EQ(state().elapsedAt(at(10, 0)), Duration::fromMinutes(55));
    EXPECT_EQ(state().phaseEndsAt, std::optional(at(10, 50)));
    EXPECT_EQ(announcer->said.value(1), q("Back to work / Break's over. (silent)"));

    // A pause ends the rhythm.
    timer().pause();
    EXPECT_EQ(state().phase, std::nullopt);
    EXPECT_TRUE(timers->pending().isEmpty());
}

TEST_F(FocusTimerTest, AStepThatAwaitedSeesWhatHappenedMeanwhile)
{
    setClock(9, 0);
    // Stopped while the task is being made: the task goes, nothing plays.
    Task<void> starting = timer().start();
    (void)timer().stop();
    // Awaited only after stop() has been called, so the start carries on in a session that is
    // already over. It has to check that when it resumes, or the task would stay and the sound
    // would play.
    wait(std::move(starting));
    ASSERT_TRUE(test::waitUntil([&] { return sessions().isEmpty(); }));
    EXPECT_EQ(engine->calls, QStringList{q("stop")});

    // Paused meanwhile: the task stays, and the next start starts the sound.
    engine->calls.clear();
    starting = timer().start();
    setClock(9, 3);
    timer().pause();
    wait(std::move(starting));
    ASSERT_EQ(sessions().size(), 1);
    EXPECT_EQ(timer().sessionTaskId(), std::optional(sessions().first().id));
    // The sound was never started, so the start that was overtaken by the pause has left no
    // "start" in the list. That is why the next one must start the sound and not resume it.
    EXPECT_EQ(engine->calls, QStringList{q("pause")});
    wait(timer().start());
    EXPECT_EQ(engine->calls.value(1), q("start none 0.5"));
}

// Needs no repository: the choice is made from a settings row and a theme lookup handed in
// directly.
TEST(FocusSound, TheChosenSoundElseTheThemesWhenTheTuningFollowsIt)
{
    const ThemeSoundLookup theme = [](const std::optional<QString>& id) -> std::optional<AmbientSound> {
        return id == q("forest-pack") ? std::optional(AmbientSound::koiPond) : std::nullopt;
    };
    // Volume and theme pack are the same in each row, so the cases differ only in the chosen sound
    // and the tuning.
    auto stats = [](std::optional<QString> sound, std::optional<QString> tuning) {
        data::AppStat s;
        s.ambientSoundId = sound;
        s.ambientTuningJson = tuning;
        s.ambientVolume = 0.3;
        s.themePackId = q("forest-pack");
        return s;
    };
    models::AmbientTuning follow;
    follow.useThemeSound = true;
    models::AmbientTuning overridden = follow;
    overridden.soundOverride = q("forest");
    struct Case {
        const char* name;
        std::optional<data::AppStat> row;
        FocusSound sound;
    };
    // Tried in order: the chosen sound, then the tuning's override, then the pack's own. An id
    // that names no sound, such as "nope", counts as no choice and falls through to the theme.
    // Without a row the volume is 0.5; with one it is the row's 0.3, even when there is no sound.
    const QList<Case> cases{
        {"no row", std::nullopt, {std::nullopt, 0.5}},
        {"chosen", stats(q("rain"), std::nullopt), {AmbientSound::rain, 0.3}},
        {"chosen wins over the theme", stats(q("rain"), models::encodeAmbientTuning(overridden)), {AmbientSound::rain, 0.3}},
        {"theme's override", stats(std::nullopt, models::encodeAmbientTuning(overridden)), {AmbientSound::forest, 0.3}},
        {"theme pack's own", stats(q("nope"), models::encodeAmbientTuning(follow)), {AmbientSound::koiPond, 0.3}},
        {"tuning does not follow", stats(std::nullopt, std::nullopt), {std::nullopt, 0.3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseFocusSound(c.row, theme), c.sound) << c.name;
}

} // namespace
