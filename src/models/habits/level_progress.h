#pragma once

// The user's level from experience points: level L is reached at
// L(L+1)/2 − 1 points, up to level 1000.

namespace tavrin::models {

inline constexpr int kMaxLevel = 1000;

struct LevelProgress {
    int level = 1;
    double intoLevel = 0;  // points since the level's threshold
    double levelSpan = 2;  // points from this level's threshold to the next one's

    bool operator==(const LevelProgress&) const = default;

    // Points that are not finite or not above 0 count as 0.
    static LevelProgress fromXp(double xp);
    // 0..1; 0 for a span that is not positive.
    double fractionToNext() const;
};

// The points at which the level is reached.
double levelThreshold(int level);

} // namespace tavrin::models
