/*
 * Drives the dodge session and the moves between games. A tick advances the engine and then calls
 * settle(), which starts one background score write per finished run and tells listeners; the
 * answer to that write may later mark the run as a new best. The left and right moves only steer
 * the engine and notify.
 */
#include "state/companion/game_session.h"

#include "platform/base/async.h"
#include "state/companion/pop_game.h"
#include "state/repository/task_repository_provider.h"

namespace tavrin::state {

template <typename Engine>
void GameSession<Engine>::settle()
{
    if (m_engine->over && !m_scoreRecorded) {
        // Set before the write starts, so ticks after the end do not record the score again.
        m_scoreRecorded = true;
        // A failed write is logged and leaves the run without its badge.
        fireAndLog(QStringLiteral("recording a game score"), record(m_alive, this, m_run, m_engine->score));
    }
    notify();
}

template <typename Engine>
Task<void> GameSession<Engine>::record(std::weak_ptr<int> alive, GameSession* self, int run, int score)
{
    std::shared_ptr<TaskRepository> repository = self->ref().read(taskRepositoryProvider);
    const GameKind kind = self->m_kind;
    const bool best = co_await recordGameScore(std::move(repository), kind, score);
    // After the wait, self is touched only if alive still holds. A restart meanwhile, say from run
    // 0 to 1, keeps the badge off the new run.
    if (!best || alive.expired() || self->m_run != run)
        co_return;
    self->m_newBest = true;
    self->notify();
}

// The template bodies above are visible only in this .cpp, so an engine needs its own line here to
// link.
template class GameSession<models::games::DodgeGameEngine>;

DodgeSession::DodgeSession(std::uint64_t seed)
    : GameSession(std::make_unique<models::games::DodgeGameEngine>(seed), GameKind::dodge)
{
}

void DodgeSession::tick(double dt)
{
    engine().tick(dt);
    settle();
}

void DodgeSession::moveLeft()
{
    engine().moveLeft();
    notify();
}

void DodgeSession::moveRight()
{
    engine().moveRight();
    notify();
}

const NotifierProvider<DodgeSession> dodgeSessionProvider(QStringLiteral("dodgeSession"));

DodgeSession& gameSessionOf(ProviderContainer& container) { return container.read(dodgeSessionProvider.notifier()); }

void closeGames(ProviderContainer& container)
{
    gameSessionOf(container).pauseIfRunning();
    // Asked before activeGameProvider is cleared, since its value decides whether the bubble game
    // must be finished.
    if (container.read(activeGameProvider) == GameKind::pop)
        fireAndLog(QStringLiteral("recording the bubble game's score"), container.read(popGameProvider.notifier()).finish());
    container.read(activeGameProvider.notifier()).set(std::nullopt);
    container.read(gameHubOpenProvider.notifier()).set(false);
}

void playGame(ProviderContainer& container, GameKind kind)
{
    if (kind == GameKind::pop)
        container.read(popGameProvider.notifier()).reset();
    container.read(activeGameProvider.notifier()).set(kind);
}

} // namespace tavrin::state
