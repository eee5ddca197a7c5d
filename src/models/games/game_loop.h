#pragma once

// The frame step of a game view: time since the previous frame, frames
// without time dropped, a long stall capped, then smoothed so one slow
// frame does not jolt the board.

#include <optional>

namespace tavrin::models::games {

class GameLoop {
public:
    static constexpr double kMaxStep = 0.05;
    static constexpr double kSmoothing = 0.25;

    // The step for a frame at `elapsed` seconds of the ticker; none for a
    // frame that brings no time.
    std::optional<double> step(double elapsed);
    // The ticker started again from 0 (its view was shown again); the
    // smoothing goes on.
    void restartClock() { m_previous = 0; }

private:
    double m_previous = 0;
    std::optional<double> m_smoothed;
};

} // namespace tavrin::models::games
