/*
 * Checks the pop game's scoring and streaks, the rule for storing a best score, and the dodge
 * session on the same fixture. A pop adds points and lengthens the streak, settle() ends a streak
 * whose window has passed, and finish() resets the game while handing back the task that records
 * its score. recordGameScore answers true only when the stored best was beaten, judged by what the
 * database holds. State is read through the container's providers, while stored bests are read
 * from the app_stats row.
 */
#include "state/companion/pop_game.h"

#include "state/companion/game_session.h"
#include "state/repository/repository_fixture.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/companion_settings_provider.h"
#include "wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::state;
using models::CompanionSettings;
using models::games::FallingPiece;

namespace {

class PopGameTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        // repo must exist before the override wraps it, so the base set-up runs first.
        RepoTest::SetUp();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo))});
    }
    void TearDown() override
    {
        // Disposing here, ahead of the base tear-down, keeps providers from outliving the
        // repository they were given.
        container->dispose();
        RepoTest::TearDown();
    }

    // Returns the notifier, which changes the game; the score itself is read from popGameProvider.
    PopGameState& game() { return container->read(popGameProvider.notifier()); }
    CompanionSettings stored() { return CompanionSettings::decode(test::await(db->getAppStats())->companionJson); }
    void storeBest(const QString& kind, qint64 best)
    {
        // Writes the figure without comparing it, so a test can put any best in place, and awaits
        // the write so that it is stored on return.
        test::await(repo->updateCompanionSettings(
            [kind, best](CompanionSettings& settings) { settings.gameHighScores.insert(kind, best); }));
    }

    std::unique_ptr<ProviderContainer> container;
};

TEST_F(PopGameTest, PopsWithinTheWindowMakeOneStreakThatSettlesOnceItPasses)
{
    int heard = 0;
    auto listening = container->listen(popGameProvider, [&](const PopGameScore&) { ++heard; });
    EXPECT_EQ(game().pop(1, 1.0), 1); // the first pop of a game starts a streak
    EXPECT_EQ(game().pop(1, 1.5), 2);
    // The gaps are 0.5 s and 0.75 s, both inside the 0.8 s window. The streak grows by one per pop
    // whatever the pop is worth, while the score adds the points: 1 + 1 + 5 = 7.
    EXPECT_EQ(game().pop(5, 2.25), 3); // a special bubble, 0.75 s after
    EXPECT_EQ(heard, 3);
    // This is a copy taken now; it does not follow the provider and has to be read again after
    // later pops.
    PopGameScore now = container->read(popGameProvider);
    EXPECT_EQ(now.score, 7);
    EXPECT_EQ(now.combo, 3);
    EXPECT_EQ(now.bestCombo, 3);

    // The limit is inclusive. As doubles, 3.05 - 2.25 comes out a hair under 0.8; other figures
    // that are 0.8 apart on paper may round to just above it and end the streak.
    game().settle(3.05); // exactly 0.8 s after the last pop: still the streak
    EXPECT_EQ(container->read(popGameProvider).combo, 3);
    EXPECT_EQ(heard, 3);
    game().settle(3.06);
    EXPECT_EQ(container->read(popGameProvider).combo, 0);
    EXPECT_EQ(heard, 4);
    game().settle(3.5); // nothing left to settle, nobody woken
    EXPECT_EQ(heard, 4);

    // 4.0 is 1.75 s after the last pop, so the streak restarts at 1, while the score goes on from
    // 7 to 8.
    EXPECT_EQ(game().pop(1, 4.0), 1); // a later pop starts over; the longest run stays
    now = container->read(popGameProvider);
    EXPECT_EQ(now.score, 8);
    EXPECT_EQ(now.bestCombo, 3);

    game().reset();
    EXPECT_EQ(container->read(popGameProvider), PopGameScore{});
    game().reset(); // a new game is told even when the state was fresh
    // Four pops, one settle that changed something and two resets make 7.
    EXPECT_EQ(heard, 7);
}

TEST_F(PopGameTest, ABestIsStoredOnlyWhenBeatenAndPerKind)
{
    storeBest(QStringLiteral("pop"), 57);
    // Equalling the best is not beating it: 57 against 57 is refused, and 58 below is the first
    // score to pass.
    EXPECT_FALSE(test::await(recordGameScore(repo, GameKind::pop, 57)));
    EXPECT_FALSE(test::await(recordGameScore(repo, GameKind::pop, 0)));
    EXPECT_FALSE(test::await(recordGameScore(repo, GameKind::pop, -4)));
    EXPECT_EQ(stored().gameHighScores.value(QStringLiteral("pop")), 57);

    EXPECT_TRUE(test::await(recordGameScore(repo, GameKind::pop, 58)));
    EXPECT_EQ(stored().gameHighScores.value(QStringLiteral("pop")), 58);

    // Dodge has no entry yet, so 3 is enough, although pop already stands at 58.
    EXPECT_TRUE(test::await(recordGameScore(repo, GameKind::dodge, 3)));
    // Comparing the whole map also shows that recording dodge left pop's entry alone and added no
    // other key.
    const QMap<QString, qint64> expected{{QStringLiteral("pop"), 58}, {QStringLiteral("dodge"), 3}};
    EXPECT_EQ(stored().gameHighScores, expected);
    // The provider catches up with the store some time after the write, so it is waited for rather
    // than read at once.
    ASSERT_TRUE(test::waitUntil([&] { return container->read(gameHighScoresProvider) == expected; }));
}

TEST_F(PopGameTest, ARecordOverAStaleCacheKeepsWhatWasStoredMeanwhile)
{
    // This has to come before the other writer's update; otherwise the cache would not be behind
    // the database.
    storeBest(QStringLiteral("pop"), 20); // this repository caches 20
    // Another writer of the same file stores a higher best and another
    // setting; the cache here does not see them.
    auto other = std::make_shared<test::TestRepository>(db, undo, CompanionHooks{}, UuidSource::counting(), 7);
    test::await(other->updateCompanionSettings([](CompanionSettings& settings) {
        settings.gameHighScores.insert(QStringLiteral("pop"), 100);
        settings.edge = models::CompanionEdge::gentle;
    }));

    // 70 beats the cached 20 but not the stored 100, so a false answer here means the comparison
    // used the database.
    EXPECT_FALSE(test::await(recordGameScore(repo, GameKind::pop, 70)));
    // This call does write. Settings built from the stale cache would put pop back to 20 and lose
    // the other writer's edge, which the checks below would show.
    EXPECT_TRUE(test::await(recordGameScore(repo, GameKind::dodge, 9)));
    const CompanionSettings now = stored();
    EXPECT_EQ(now.gameHighScores.value(QStringLiteral("pop")), 100);
    EXPECT_EQ(now.gameHighScores.value(QStringLiteral("dodge")), 9);
    EXPECT_EQ(now.edge, models::CompanionEdge::gentle);
}

TEST_F(PopGameTest, FinishingResetsAtOnceAndRecordsTheKeptScore)
{
    game().pop(5, 1.0);
    game().pop(1, 1.2);
    // The task is held without being awaited, so that the next line can look at the game before
    // the recording is done.
    Task<bool> recording = game().finish();
    EXPECT_EQ(container->read(popGameProvider), PopGameScore{}); // before the store
    // 5 + 1 = 6 beats an empty store. The score must have been taken before the reset, or there
    // would be nothing to record.
    EXPECT_TRUE(test::await(std::move(recording)));
    EXPECT_EQ(stored().gameHighScores.value(QStringLiteral("pop")), 6);
    EXPECT_FALSE(test::await(game().finish())); // an empty game records nothing
}

// The Zedoz Oraz session over the same repository.
class GameSessionTest : public PopGameTest {
protected:
    // Reaches the session through the inherited container, so it records into the same database
    // that stored() reads.
    DodgeSession& session() { return gameSessionOf(*container); }
    // Three hits in a row end the run with `score`.
    void endRun(int score)
    {
        auto& engine = session().engine();
        // The score is set by hand and the three hits add nothing to it, so the figure passed in
        // is the one that gets recorded.
        engine.score = score;
        for (int i = 0; i < 3; ++i) {
            engine.pieces = {FallingPiece{QStringLiteral("h%1").arg(i), engine.lane, 0, 520, 1}};
            session().tick(0.001);
        }
    }
};

TEST_F(GameSessionTest, AFinishedRunIsRecordedOnceAndMarkedANewBest)
{
    // 31 against 30 is the narrowest win, so the test also pins where a new best begins.
    storeBest(QStringLiteral("dodge"), 30);
    int heard = 0;
    auto listening = container->listen(dodgeSessionProvider, [&](const GameSessionState&) { ++heard; });
    endRun(31);
    EXPECT_EQ(heard, 3); // every tick tells, so the board repaints
    EXPECT_TRUE(session().scoreRecorded());
    EXPECT_TRUE(container->read(dodgeSessionProvider).over);
    test::waitUntil([&] { return session().newBest(); });
    EXPECT_TRUE(container->read(dodgeSessionProvider).newBest);
    EXPECT_EQ(stored().gameHighScores.value(QStringLiteral("dodge")), 31);
    session().tick(0.01); // still over: recorded once
    // Awaiting an update that changes nothing gives a recording still under way time to land
    // before the row is read.
    test::await(repo->updateCompanionSettings([](CompanionSettings&) {}));
    EXPECT_EQ(stored().gameHighScores.value(QStringLiteral("dodge")), 31);

    session().restart();
    EXPECT_FALSE(session().newBest());
    EXPECT_FALSE(session().scoreRecorded());
    EXPECT_EQ(session().engine().hearts.current, 6);
}

TEST_F(GameSessionTest, AFailedOrLowerRecordLeavesNewBestFalse)
{
    storeBest(QStringLiteral("dodge"), 50);
    endRun(12);
    test::await(repo->updateCompanionSettings([](CompanionSettings&) {}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(session().newBest());

    session().restart();
    // RAISE(ABORT) makes the statement fail and undoes what it did, so the session sees an error
    // from the store and the 50 stays in place.
    wait(db->run([](sql::Executor& e) {
        for (const char* what : {"INSERT", "UPDATE", "DELETE"})
            e.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_%1 BEFORE %1 ON app_stats BEGIN SELECT RAISE(ABORT, "
                                  "'refused'); END")
                       .arg(QLatin1String(what)));
    }));
    // 80 would be a new best if the write went through, so only the refusal can keep newBest()
    // false.
    endRun(80);
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(session().newBest());
    EXPECT_EQ(stored().gameHighScores.value(QStringLiteral("dodge")), 50);
}

TEST_F(GameSessionTest, PausingFollowsTheRunsState)
{
    int heard = 0;
    auto listening = container->listen(dodgeSessionProvider, [&](const GameSessionState&) { ++heard; });
    session().pauseIfRunning();
    EXPECT_TRUE(session().engine().paused);
    EXPECT_EQ(heard, 1);
    session().pauseIfRunning(); // already paused: nobody told
    EXPECT_EQ(heard, 1);
    session().togglePause();
    EXPECT_FALSE(session().engine().paused);
    // The move is made after the toggle has resumed the run, and it notifies like the other two
    // changes.
    session().moveLeft();
    EXPECT_EQ(container->read(dodgeSessionProvider).lane, 1);
    EXPECT_EQ(heard, 3);

    // With nothing stored for dodge, 0 does not count as beating an absent best, and no entry is
    // created.
    endRun(0); // a score of 0 is no best
    heard = 0;
    session().pauseIfRunning(); // over: left over and unpaused, nobody told
    EXPECT_FALSE(session().engine().paused);
    EXPECT_EQ(heard, 0);
    session().togglePause(); // changes nothing, but listeners hear of it
    EXPECT_FALSE(session().engine().paused);
    EXPECT_EQ(heard, 1);
    test::await(repo->updateCompanionSettings([](CompanionSettings&) {}));
    EXPECT_FALSE(stored().gameHighScores.contains(QStringLiteral("dodge")));
}

TEST_F(GameSessionTest, TheHubsCloseAndPlayMoves)
{
    // Both lambdas read the provider on each call, so they give the state at the moment of the
    // check.
    auto hubOpen = [&] { return container->read(gameHubOpenProvider); };
    auto active = [&] { return container->read(activeGameProvider); };
    container->read(gameHubOpenProvider.notifier()).set(true);

    // From the title card: a running run pauses, nothing is finished.
    container->read(popGameProvider.notifier()).pop(3, 1);
    closeGames(*container);
    EXPECT_TRUE(session().engine().paused);
    EXPECT_FALSE(hubOpen());
    EXPECT_EQ(container->read(popGameProvider).score, 3);

    // Redare Dev: reset when chosen, recorded and reset at once on close.
    storeBest(QStringLiteral("pop"), 10);
    container->read(gameHubOpenProvider.notifier()).set(true);
    playGame(*container, GameKind::pop);
    EXPECT_EQ(container->read(popGameProvider).score, 0);
    EXPECT_EQ(active(), GameKind::pop);
    // The pops are 2 s apart, so no streak forms. Twelve pops of one point give 12, which beats
    // the stored 10.
    for (int i = 0; i < 12; ++i)
        container->read(popGameProvider.notifier()).pop(1, i * 2.0);
    closeGames(*container);
    EXPECT_EQ(container->read(popGameProvider).score, 0);
    // Closing also clears the chosen game, which is an empty optional from here on.
    EXPECT_FALSE(active());
    test::waitUntil([&] { return stored().gameHighScores.value(QStringLiteral("pop")) == 12; });
    EXPECT_EQ(stored().gameHighScores.value(QStringLiteral("pop")), 12);

    // Zedoz Oraz goes on as it was left: the same run, paused.
    session().engine().score = 9;
    playGame(*container, GameKind::dodge);
    EXPECT_EQ(active(), GameKind::dodge);
    EXPECT_TRUE(session().engine().paused);
    EXPECT_EQ(session().engine().score, 9);
}

} // namespace
