/*
 * Plays the dodge session and the game hub against a real repository and checks what ends up in
 * the database. The fixture puts the repository behind taskRepositoryProvider, so a finished run's
 * score travels from the engine through the session into app_stats, and stored() decodes it from
 * there. Recording finishes some time after the tick that ends the run. The tests therefore wait
 * for its effect, or await a settings update that changes nothing, before they look at the result.
 */
#include "state/companion/game_session.h"
#include "state/companion/pop_game.h"

#include "models/companion/companion_settings.h"
#include "state/repository/repository_fixture.h"
#include "state/repository/task_repository_provider.h"
#include "wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::state;
using models::CompanionSettings;
using models::games::FallingPiece;

namespace {

class GameSessionTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the override below is built from repo.
        RepoTest::SetUp();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo))});
    }
    void TearDown() override
    {
        // The container goes before the base tear-down, so its providers are disposed while the
        // repository and database are still there.
        container->dispose();
        RepoTest::TearDown();
    }

    DodgeSession& session() { return gameSessionOf(*container); }
    // Reads the row from the database rather than asking the repository, so a value that is merely
    // cached cannot satisfy a check.
    CompanionSettings stored() { return CompanionSettings::decode(test::await(db->getAppStats())->companionJson); }
    void storeBest(const QString& kind, qint64 best)
    {
        test::await(repo->updateCompanionSettings(
            [kind, best](CompanionSettings& settings) { settings.gameHighScores.insert(kind, best); }));
    }
    // Three hits in a row end the run with `score`.
    void endRun(int score)
    {
        auto& engine = session().engine();
        engine.score = score;
        for (int i = 0; i < 3; ++i) {
            // Assigning replaces the whole list, so each tick meets exactly one piece, in the
            // engine's current lane, and the three hits carry different ids: h0, h1 and h2.
            engine.pieces = {FallingPiece{QStringLiteral("h%1").arg(i), engine.lane, 0, 520, 1}};
            session().tick(0.001);
        }
    }

    std::unique_ptr<ProviderContainer> container;
};

TEST_F(GameSessionTest, AFinishedRunIsRecordedOnceAndMarkedANewBest)
{
    storeBest(QStringLiteral("dodge"), 30);
    int heard = 0;
    auto listening = container->listen(dodgeSessionProvider, [&](const GameSessionState&) { ++heard; });
    endRun(31);
    // Three ticks give a count of exactly 3, so listening does not itself deliver the current
    // state.
    EXPECT_EQ(heard, 3); // every tick tells, so the board repaints
    EXPECT_TRUE(session().scoreRecorded());
    EXPECT_TRUE(container->read(dodgeSessionProvider).over);
    // scoreRecorded() is already true when the last tick returns, but newBest() turns true only
    // once the store has answered, hence the wait.
    test::waitUntil([&] { return session().newBest(); });
    EXPECT_TRUE(container->read(dodgeSessionProvider).newBest);
    EXPECT_EQ(stored().gameHighScores.value(QStringLiteral("dodge")), 31);
    session().tick(0.01); // still over: recorded once
    test::await(repo->updateCompanionSettings([](CompanionSettings&) {}));
    EXPECT_EQ(stored().gameHighScores.value(QStringLiteral("dodge")), 31);

    // A restart clears both flags as well as the engine, so the next run can be recorded in its
    // turn.
    session().restart();
    EXPECT_FALSE(session().newBest());
    EXPECT_FALSE(session().scoreRecorded());
    EXPECT_EQ(session().engine().hearts.current, 6);
}

TEST_F(GameSessionTest, AFailedOrLowerRecordLeavesNewBestFalse)
{
    // 12 loses to 50 on merit; later 80 would win, but its write is refused. Both must look the
    // same to the session.
    storeBest(QStringLiteral("dodge"), 50);
    endRun(12);
    test::await(repo->updateCompanionSettings([](CompanionSettings&) {}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(session().newBest());

    session().restart();
    // The triggers abort any write to app_stats, whichever of the three statements is used. They
    // come after storeBest, which still has to write, and being TEMP they vanish with the
    // connection.
    wait(db->run([](sql::Executor& e) {
        for (const char* what : {"INSERT", "UPDATE", "DELETE"})
            e.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_%1 BEFORE %1 ON app_stats BEGIN SELECT RAISE(ABORT, "
                                  "'refused'); END")
                       .arg(QLatin1String(what)));
    }));
    endRun(80);
    // A refused write leaves no success to wait for, so the event loop is turned 50 times, each
    // turn capped at 5 ms, to let the failure arrive.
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
    session().moveLeft();
    EXPECT_EQ(container->read(dodgeSessionProvider).lane, 1);
    // One notice each for the pause, the toggle and the move.
    EXPECT_EQ(heard, 3);

    endRun(0); // a score of 0 is no best
    // The ticks in endRun notify too, so the count starts again from zero.
    heard = 0;
    session().pauseIfRunning(); // over: left over and unpaused, nobody told
    EXPECT_FALSE(session().engine().paused);
    EXPECT_EQ(heard, 0);
    session().togglePause(); // changes nothing, but listeners hear of it
    EXPECT_FALSE(session().engine().paused);
    EXPECT_EQ(heard, 1);
    test::await(repo->updateCompanionSettings([](CompanionSettings&) {}));
    // value() would give 0 for a missing key as well as for a stored 0; contains() tells them
    // apart.
    EXPECT_FALSE(stored().gameHighScores.contains(QStringLiteral("dodge")));
}

TEST_F(GameSessionTest, TheHubsCloseAndPlayMoves)
{
    auto hubOpen = [&] { return container->read(gameHubOpenProvider); };
    auto active = [&] { return container->read(activeGameProvider); };
    container->read(gameHubOpenProvider.notifier()).set(true);

    // From the title card: a running run pauses, nothing is finished.
    container->read(popGameProvider.notifier()).pop(3, 1);
    // No game has been chosen yet, so closing pauses the dodge run and leaves the pop score of 3
    // alone.
    closeGames(*container);
    EXPECT_TRUE(session().engine().paused);
    EXPECT_FALSE(hubOpen());
    EXPECT_EQ(container->read(popGameProvider).score, 3);

    // Redare Dev: reset when chosen, recorded and reset at once on close.
    storeBest(QStringLiteral("pop"), 10);
    container->read(gameHubOpenProvider.notifier()).set(true);
    // Choosing pop throws away the 3 points left from before, so the 12 counted below come from
    // the new game alone.
    playGame(*container, GameKind::pop);
    EXPECT_EQ(container->read(popGameProvider).score, 0);
    EXPECT_EQ(active(), GameKind::pop);
    for (int i = 0; i < 12; ++i)
        container->read(popGameProvider.notifier()).pop(1, i * 2.0);
    closeGames(*container);
    EXPECT_EQ(container->read(popGameProvider).score, 0);
    EXPECT_FALSE(active());
    // The score is back at 0 before the record is stored, so the database has to be waited for
    // separately.
    test::waitUntil([&] { return stored().gameHighScores.value(QStringLiteral("pop")) == 12; });
    EXPECT_EQ(stored().gameHighScores.value(QStringLiteral("pop")), 12);

    // Zedoz Oraz goes on as it was left: the same run, paused.
    session().engine().score = 9;
    // Choosing dodge neither restarts nor resumes: the pause set by the first closeGames is still
    // in force.
    playGame(*container, GameKind::dodge);
    EXPECT_EQ(active(), GameKind::dodge);
    EXPECT_TRUE(session().engine().paused);
    EXPECT_EQ(session().engine().score, 9);
}

} // namespace
