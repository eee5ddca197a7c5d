#include "state/companion/pop_game.h"

#include "state/repository/repository_fixture.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/companion_settings_provider.h"
#include "wait.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::state;
using models::CompanionSettings;

namespace {

class PopGameTest : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo))});
    }
    void TearDown() override
    {
        container->dispose();
        RepoTest::TearDown();
    }

    PopGameState& game() { return container->read(popGameProvider.notifier()); }
    CompanionSettings stored() { return CompanionSettings::decode(test::await(db->getAppStats())->companionJson); }
    void storeBest(const QString& kind, qint64 best)
    {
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
    EXPECT_EQ(game().pop(5, 2.25), 3); // a special bubble, 0.75 s after
    EXPECT_EQ(heard, 3);
    PopGameScore now = container->read(popGameProvider);
    EXPECT_EQ(now.score, 7);
    EXPECT_EQ(now.combo, 3);
    EXPECT_EQ(now.bestCombo, 3);

    game().settle(3.05); // exactly 0.8 s after the last pop: still the streak
    EXPECT_EQ(container->read(popGameProvider).combo, 3);
    EXPECT_EQ(heard, 3);
    game().settle(3.06);
    EXPECT_EQ(container->read(popGameProvider).combo, 0);
    EXPECT_EQ(heard, 4);
    game().settle(3.5); // nothing left to settle, nobody woken
    EXPECT_EQ(heard, 4);

    EXPECT_EQ(game().pop(1, 4.0), 1); // a later pop starts over; the longest run stays
    now = container->read(popGameProvider);
    EXPECT_EQ(now.score, 8);
    EXPECT_EQ(now.bestCombo, 3);

    game().reset();
    EXPECT_EQ(container->read(popGameProvider), PopGameScore{});
    game().reset(); // a new game is told even when the state was fresh
    EXPECT_EQ(heard, 7);
}

TEST_F(PopGameTest, ABestIsStoredOnlyWhenBeatenAndPerKind)
{
    storeBest(QStringLiteral("pop"), 57);
    EXPECT_FALSE(test::await(recordGameScore(repo, GameKind::pop, 57)));
    EXPECT_FALSE(test::await(recordGameScore(repo, GameKind::pop, 0)));
    EXPECT_FALSE(test::await(recordGameScore(repo, GameKind::pop, -4)));
    EXPECT_EQ(stored().gameHighScores.value(QStringLiteral("pop")), 57);

    EXPECT_TRUE(test::await(recordGameScore(repo, GameKind::pop, 58)));
    EXPECT_EQ(stored().gameHighScores.value(QStringLiteral("pop")), 58);

    EXPECT_TRUE(test::await(recordGameScore(repo, GameKind::dodge, 3)));
    const QMap<QString, qint64> expected{{QStringLiteral("pop"), 58}, {QStringLiteral("dodge"), 3}};
    EXPECT_EQ(stored().gameHighScores, expected);
    ASSERT_TRUE(test::waitUntil([&] { return container->read(gameHighScoresProvider) == expected; }));
}

TEST_F(PopGameTest, ARecordOverAStaleCacheKeepsWhatWasStoredMeanwhile)
{
    storeBest(QStringLiteral("pop"), 20); // this repository caches 20
    // Another writer of the same file stores a higher best and another
    // setting; the cache here does not see them.
    auto other = std::make_shared<test::TestRepository>(db, undo, CompanionHooks{}, UuidSource::counting(), 7);
    test::await(other->updateCompanionSettings([](CompanionSettings& settings) {
        settings.gameHighScores.insert(QStringLiteral("pop"), 100);
        settings.edge = models::CompanionEdge::gentle;
    }));

    EXPECT_FALSE(test::await(recordGameScore(repo, GameKind::pop, 70)));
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
    Task<bool> recording = game().finish();
    EXPECT_EQ(container->read(popGameProvider), PopGameScore{}); // before the store
    EXPECT_TRUE(test::await(std::move(recording)));
    EXPECT_EQ(stored().gameHighScores.value(QStringLiteral("pop")), 6);
    EXPECT_FALSE(test::await(game().finish())); // an empty game records nothing
}

} // namespace
