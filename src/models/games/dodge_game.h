#pragma once

// Zedoz Oraz: blocks fly in from the right, one lane each, faster and more
// often as the score grows.

#include "models/games/lane_faller_engine.h"

namespace tavrin::models::games {

class DodgeGameEngine final : public LaneFallerEngine {
public:
    explicit DodgeGameEngine(std::uint64_t seed = freshGameSeed()) : LaneFallerEngine(seed) {}

    // A new piece at the right edge: lane, then colour, drawn in that order.
    FallingPiece spawnPiece() override;
    // The speed-up of the run's score.
    void onTickEnd() override;
};

} // namespace tavrin::models::games
