/*
 * Advances a lane-dodging run frame by frame. tick() spawns through the subclass, moves the
 * pieces, settles hits and exits, then scores what left the board and lets the subclass adjust the
 * pace. The hit ids link the last stages, telling struck pieces from dodged ones.
 */
#include "models/games/lane_faller_engine.h"

#include <QRandomGenerator>

#include <algorithm>

namespace tavrin::models::games {

std::uint64_t freshGameSeed() { return QRandomGenerator::global()->generate64(); }

// A hit costs two half-hearts, so a full 6 lasts three hits.
void GameHearts::damage() { current = std::clamp(current - 2, 0, max); }

LaneFallerEngine::LaneFallerEngine(std::uint64_t seed) : random(seed) {}

void LaneFallerEngine::tick(double dt)
{
    if (paused || over)
        return;
    spawnTimer += dt;
    if (spawnTimer >= spawnInterval) {
        // The timer restarts from 0 and drops any excess, so a long frame still spawns only one
        // piece.
        spawnTimer = 0;
        pieces.append(spawnPiece());
    }
    for (FallingPiece& piece : pieces) {
        // At speed 460, a 0.05 s step moves 23 units, well inside the 52-unit hit zone; a step
        // longer than the zone could jump over it.
        piece.position += speed * dt;
        if (piece.appear < 1)
            piece.appear = std::clamp(piece.appear + dt / kAppearSeconds, 0.0, 1.0);
    }
    for (PieceBurst& burst : bursts)
        burst.life -= dt / kBurstSeconds;
    bursts.removeIf([](const PieceBurst& b) { return b.life <= 0; });

    QList<FallingPiece> removed;
    for (qsizetype i = 0; i < pieces.size();) {
        const FallingPiece& piece = pieces[i];
        const bool hit = piece.position > kHitFrom && piece.position < kHitTo && piece.lane == lane &&
                         !hitIds.contains(piece.id);
        if (hit) {
            hitIds.insert(piece.id);
            hearts.damage();
            react(GameReaction::bad);
            bursts.append({piece.lane, piece.colorIndex, piece.position, false, 1});
            if (hearts.current < 1)
                over = true;
        }
        if (hit || piece.position > kExitAt) {
            removed.append(pieces.takeAt(i));
            // takeAt() shifts the next piece into index i, so i must not advance here.
            continue;
        }
        ++i;
    }
    for (const FallingPiece& piece : removed) {
        // remove() is true for a struck piece: it earns no point and its id is cleared. Dodged
        // pieces score even in the tick that ends the run.
        if (hitIds.remove(piece.id))
            continue;
        ++score;
        if (score % 25 == 0)
            react(GameReaction::great);
    }
    if (!over)
        onTickEnd();
}

void LaneFallerEngine::moveLeft()
{
    if (!paused && !over && lane > 0)
        --lane;
}

void LaneFallerEngine::moveRight()
{
    if (!paused && !over && lane < laneCount - 1)
        ++lane;
}

void LaneFallerEngine::restart()
{
    pieces.clear();
    bursts.clear();
    hitIds.clear();
    clearReactions();
    hearts.reset();
    score = 0;
    over = false;
    paused = false;
    speed = baseSpeed;
    spawnInterval = baseSpawnInterval;
    spawnTimer = 0;
    lane = 2;
}

void LaneFallerEngine::togglePause()
{
    if (!over)
        paused = !paused;
}

QString LaneFallerEngine::nextId() { return QString::number(idCounter++); }

} // namespace tavrin::models::games
