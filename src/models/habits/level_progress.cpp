#include "models/habits/level_progress.h"

#include <algorithm>
#include <cmath>

namespace tavrin::models {

double levelThreshold(int level)
{
    return double(level) * double(level + 1) / 2 - 1;
}

LevelProgress LevelProgress::fromXp(double xp)
{
    const double points = std::isfinite(xp) && xp > 0 ? xp : 0;
    // The solution of L(L+1)/2 − 1 = points, then corrected by a step either
    // way, since the root may land a hair off a threshold.
    const double root = std::floor((std::sqrt(8 * points + 9) - 1) / 2);
    int level = root >= kMaxLevel ? kMaxLevel : std::max(1, int(root));
    while (level > 1 && levelThreshold(level) > points)
        --level;
    while (level < kMaxLevel && levelThreshold(level + 1) <= points)
        ++level;
    LevelProgress p;
    p.level = level;
    p.intoLevel = points - levelThreshold(level);
    p.levelSpan = levelThreshold(level + 1) - levelThreshold(level);
    return p;
}

double LevelProgress::fractionToNext() const
{
    if (!(levelSpan > 0))
        return 0;
    return std::clamp(intoLevel / levelSpan, 0.0, 1.0);
}

} // namespace tavrin::models
