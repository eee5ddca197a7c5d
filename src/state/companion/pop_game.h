#pragma once

// Score keeping of the mini games: the bubble game's score and streak for
// the current game, and each game's best score in the companion settings.

#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "state/workspace/shell_state.h"

#include <QMap>
#include <QString>

#include <memory>

namespace tavrin::state {

class TaskRepository;

struct PopGameScore {
    int score = 0;           // 1 a bubble, 5 a special one
    int combo = 0;           // pops in the current streak
    int bestCombo = 0;       // longest streak of this game
    double lastPopAt = -10;  // seconds of the board's clock; far back, so the first pop starts a streak

    bool operator==(const PopGameScore&) const = default;
};

class PopGameState : public Notifier<PopGameScore> {
public:
    // A pop this long or less after the one before extends the streak.
    static constexpr double kComboWindow = 0.8;

    PopGameScore build(Ref&) override { return {}; }

    // Adds the points at `time` (seconds) and gives the streak it makes.
    int pop(int points, double time);
    // Ends a streak whose window has passed; run every frame.
    void settle(double time);
    // A new game; listeners hear of it even when nothing changed.
    void reset();
    // Resets at once, then records the game's score; whether it became the
    // best.
    Task<bool> finish();
};

// The one bubble game state of the run.
extern const NotifierProvider<PopGameState> popGameProvider;

// Stores `score` as the kind's best when it beats the one stored; whether
// it did. Nothing is written unless the cached best is beaten, and the
// stored record is checked again inside the write, so a best stored
// meanwhile is never lowered and no other setting is written back stale.
Task<bool> recordGameScore(std::shared_ptr<TaskRepository> repository, GameKind kind, int score);

// Game kind name ("pop", "dodge") to best score.
extern const Provider<QMap<QString, qint64>> gameHighScoresProvider;

} // namespace tavrin::state
