/*
 * Supplies the new pieces and the score-driven difficulty for the base engine's tick().
 */
#include "models/games/dodge_game.h"

#include <algorithm>

namespace tavrin::models::games {

FallingPiece DodgeGameEngine::spawnPiece()
{
    FallingPiece piece;
    piece.id = nextId();
    piece.lane = int(random.nextInt(laneCount));
    piece.colorIndex = int(random.nextInt(8));
    piece.position = -40;
    piece.appear = 0;
    return piece;
}

void DodgeGameEngine::onTickEnd()
{
    // From the default bases, speed peaks at 460 from score 107 and the interval bottoms at 0.32
    // from 76.
    speed = baseSpeed + std::clamp(3.0 * score, 0.0, 320.0);
    spawnInterval = std::clamp(baseSpawnInterval - 0.007 * score, 0.32, baseSpawnInterval);
}

} // namespace tavrin::models::games
