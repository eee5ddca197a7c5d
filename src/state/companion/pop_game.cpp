/*
 * Keeps the score of a running bubble game and stores each mini game's best. Pops build up a
 * streak and points, a per-frame call ends the streak, and finishing passes the score to a
 * coroutine shared by every game kind. That coroutine works through the companion settings, which
 * the high score provider then reads back.
 */
#include "state/companion/pop_game.h"

#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/companion_settings_provider.h"

namespace tavrin::state {

int PopGameState::pop(int points, double time)
{
    PopGameScore next = state();
    // Pops at 1.0, 1.5 and 2.6 seconds give streaks 1, 2 and 1, since the last gap of 1.1 exceeds
    // 0.8.
    next.combo = time - next.lastPopAt > kComboWindow ? 1 : next.combo + 1;
    next.lastPopAt = time;
    next.bestCombo = std::max(next.bestCombo, next.combo);
    next.score += points;
    setStateAndNotify(next);
    return next.combo;
}

void PopGameState::settle(double time)
{
    const PopGameScore& now = state();
    // Returning early keeps listeners from being notified on every frame while no streak has run
    // out.
    if (now.combo <= 0 || time - now.lastPopAt <= kComboWindow)
        return;
    PopGameScore next = now;
    next.combo = 0;
    setStateAndNotify(next);
}

void PopGameState::reset()
{
    setStateAndNotify(PopGameScore{});
}

Task<bool> PopGameState::finish()
{
    // Copied before the reset, which sets the score back to 0.
    const int score = state().score;
    std::shared_ptr<TaskRepository> repository = ref().read(taskRepositoryProvider);
    reset();
    return recordGameScore(std::move(repository), GameKind::pop, score);
}

const NotifierProvider<PopGameState> popGameProvider(QStringLiteral("popGame"));

Task<bool> recordGameScore(std::shared_ptr<TaskRepository> repository, GameKind kind, int score)
{
    if (score <= 0)
        co_return false;
    const QString key = toName(kind);
    const models::CompanionSettings settings =
        repository->cachedCompanionSettings().value_or(models::CompanionSettings{});
    if (score <= settings.gameHighScores.value(key, 0))
        co_return false;
    // Set on the database worker, read here once the write has ended.
    auto beaten = std::make_shared<bool>(false);
    co_await repository->updateCompanionSettings([key, score, beaten](models::CompanionSettings& stored) {
        if (score <= stored.gameHighScores.value(key, 0))
            return;
        stored.gameHighScores.insert(key, score);
        *beaten = true;
    });
    co_return *beaten;
}

const Provider<QMap<QString, qint64>> gameHighScoresProvider(
    [](Ref& ref) {
        return ref.watch(companionSettingsProvider.select(
            [](const models::CompanionSettings& settings) { return settings.gameHighScores; }));
    },
    QStringLiteral("gameHighScores"));

} // namespace tavrin::state
