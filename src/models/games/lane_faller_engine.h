#pragma once

// The rules of a game in which pieces travel along horizontal lanes toward
// the player, who switches lanes to dodge them. Positions are track units,
// 600 across the board, growing from -40 at the right edge toward the
// left; times are seconds.

#include "platform/base/random.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrin::models::games {

// A seed from the system for a game of the app; tests pass their own.
std::uint64_t freshGameSeed();

// The empty base of game engines.
class PlayableGame {
public:
    virtual ~PlayableGame() = default;
};

// What the companion beside the board shows.
enum class GameReaction { good, great, bad };

// The latest reaction and a counter raised with each, so that the same
// reaction twice is shown twice.
struct GameReactions {
    std::optional<GameReaction> reaction;
    int reactionCount = 0;

    void react(GameReaction value)
    {
        reaction = value;
        ++reactionCount;
    }
    void clearReactions()
    {
        reaction.reset();
        reactionCount = 0;
    }
};

// Lives in half-hearts.
struct GameHearts {
    int max = 6;
    int current = 6;

    bool hasHalfHeart() const { return current % 2 != 0; }
    void damage();
    void reset() { current = max; }
    bool operator==(const GameHearts&) const = default;
};

struct FallingPiece {
    QString id;          // unique within a run
    int lane = 0;        // 0 (top) .. 4
    int colorIndex = 0;  // into the game palette
    double position = -40;
    double appear = 0;   // 0 .. 1 over the first 0.18 s
    bool operator==(const FallingPiece&) const = default;
};

// Where a piece hit the player.
struct PieceBurst {
    int lane = 0;
    int colorIndex = 0;
    double position = 0;
    bool good = false;
    double life = 1;  // falls to 0 within 0.28 s
    bool operator==(const PieceBurst&) const = default;
};

class LaneFallerEngine : public PlayableGame, public GameReactions {
public:
    // The hit zone, exclusive at both ends, and where a piece leaves.
    static constexpr double kHitFrom = 504;
    static constexpr double kHitTo = 556;
    static constexpr double kExitAt = 640;
    static constexpr double kAppearSeconds = 0.18;
    static constexpr double kBurstSeconds = 0.28;

    explicit LaneFallerEngine(std::uint64_t seed);

    int laneCount = 5;
    double trackLength = 600;
    int lane = 2;
    GameHearts hearts;
    int score = 0;
    double speed = 140;
    double baseSpeed = 140;
    bool paused = false;
    bool over = false;
    QList<FallingPiece> pieces;
    QList<PieceBurst> bursts;
    QSet<QString> hitIds;
    double spawnTimer = 0;
    double spawnInterval = 0.85;
    double baseSpawnInterval = 0.85;
    SeededRandom random;
    int idCounter = 0;

    // One frame of `dt` seconds; nothing while paused or over.
    void tick(double dt);
    // One lane up (toward 0) or down, ignored while paused or over.
    void moveLeft();
    void moveRight();
    // A fresh run; the random generator and the id counter go on, so ids
    // stay unique for the whole life of the engine.
    void restart();
    // Flips the pause unless the run is over.
    void togglePause();
    // The id counter in decimal, then the counter raised.
    QString nextId();

protected:
    virtual FallingPiece spawnPiece() = 0;
    virtual void onTickEnd() {}
};

} // namespace tavrin::models::games
