/*
 * Derives each frame's step from the previous ticker reading and a running average.
 */
#include "models/games/game_loop.h"

#include <algorithm>

namespace tavrin::models::games {

std::optional<double> GameLoop::step(double elapsed)
{
    double step = elapsed - m_previous;
    m_previous = elapsed;
    if (!(step > 0))
        return std::nullopt;
    step = std::min(step, kMaxStep);
    // A first step of 0.02 is taken whole; 0.04 after it gives 0.025.
    m_smoothed = m_smoothed ? *m_smoothed + (step - *m_smoothed) * kSmoothing : step;
    return m_smoothed;
}

} // namespace tavrin::models::games
