#pragma once

// The Zedoz Oraz game of the run and the hub's moves between games. The
// session lives as long as the app, so a run survives closing the hub; its
// state is a small snapshot that changes every notification, so watchers
// (the board repaints each frame) hear of each one, and selections of it
// wake only on what they read.

#include "models/games/dodge_game.h"
#include "platform/reactive/reactive.h"
#include "state/workspace/shell_state.h"

#include <cstdint>
#include <memory>

namespace tavrin::state {

// What the displays read of a session; `generation` rises with every
// notification.
struct GameSessionState {
    std::uint64_t generation = 0;
    int score = 0;
    int hearts = 0;
    int lane = 0;
    int reactionCount = 0;
    bool paused = false;
    bool over = false;
    bool newBest = false;

    bool operator==(const GameSessionState&) const = default;
};

// One game played in runs: the engine, and whether the current run's score
// was handed to the high scores and beat the best.
template <typename Engine>
class GameSession : public Notifier<GameSessionState> {
public:
    explicit GameSession(std::unique_ptr<Engine> engine, GameKind kind)
        : m_engine(std::move(engine)), m_kind(kind)
    {
    }

    GameSessionState build(Ref&) override { return snapshot(0); }

    Engine& engine() { return *m_engine; }
    const Engine& engine() const { return *m_engine; }
    bool scoreRecorded() const { return m_scoreRecorded; }
    bool newBest() const { return m_newBest; }

    void togglePause()
    {
        m_engine->togglePause();
        notify();
    }
    // Pauses a running run; a paused or finished one is left alone, and
    // nobody is told.
    void pauseIfRunning()
    {
        if (m_engine->paused || m_engine->over)
            return;
        m_engine->togglePause();
        notify();
    }
    void restart()
    {
        m_engine->restart();
        m_scoreRecorded = false;
        m_newBest = false;
        ++m_run;
        notify();
    }

protected:
    // Records a finished run's score once; always tells listeners.
    void settle();
    void notify() { setStateAndNotify(snapshot(state().generation + 1)); }

private:
    GameSessionState snapshot(std::uint64_t generation) const
    {
        return {generation,          m_engine->score, m_engine->hearts.current, m_engine->lane,
                m_engine->reactionCount, m_engine->paused, m_engine->over,       m_newBest};
    }
    static Task<void> record(std::weak_ptr<int> alive, GameSession* self, int run, int score);

    std::unique_ptr<Engine> m_engine;
    GameKind m_kind;
    bool m_scoreRecorded = false;
    bool m_newBest = false;
    // Raised by a restart, so a record that completes late marks no later run.
    int m_run = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class DodgeSession final : public GameSession<models::games::DodgeGameEngine> {
public:
    explicit DodgeSession(std::uint64_t seed = models::games::freshGameSeed());

    // One frame of the engine, then the score of a finished run.
    void tick(double dt);
    void moveLeft();
    void moveRight();
};

// The one Zedoz Oraz session of the run; kept while nothing watches it.
extern const NotifierProvider<DodgeSession> dodgeSessionProvider;

// The session, read without watching.
DodgeSession& gameSessionOf(ProviderContainer& container);

// The hub's close: a running Zedoz Oraz run pauses, a Redare Dev game is
// finished (its score recorded, unawaited), then no game and no hub.
void closeGames(ProviderContainer& container);
// A game card's action: Redare Dev starts afresh; Zedoz Oraz goes on as it
// was left.
void playGame(ProviderContainer& container, GameKind kind);

} // namespace tavrin::state
