#pragma once

// The board of Redare Dev: soap bubbles rise from below the bottom edge and
// pop under the pointer or the space bar, each pop leaving a burst. The
// score and streak are kept elsewhere; this holds what the board shows and
// which sound a pop makes. Lengths are board pixels, times seconds of the
// board's own clock.

#include "platform/base/random.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <algorithm>

#include <cstdint>
#include <optional>

namespace tavrin::models::games {

struct Bubble {
    double x = 0;  // centre before the sway
    double y = 0;
    double radius = 0;
    double riseSpeed = 0;  // pixels per second upward
    double phase = 0;      // radians, offsets the sway and the wobble
    double hue = 0;        // degrees
    bool special = false;  // golden, worth 5
    double age = 0;

    // The drawn (and hit-tested) centre.
    QPointF at() const;
};

struct Burst {
    QPointF at;
    double radius = 0;
    double hue = 0;
    bool special = false;
    int combo = 0;  // the streak the pop made
    int seed = 0;   // 0..999, the droplets' generator
    double age = 0;
};

enum class PopSound { none, chime, pop, drip };

class PopBoard {
public:
    static constexpr int kMaxBubbles = 26;
    static constexpr int kFirstBubbles = 12;
    static constexpr double kMaxStep = 0.05;
    static constexpr double kBurstSeconds = 0.9;
    static constexpr double kSoundGap = 0.045;
    static constexpr double kReach = 6;

    explicit PopBoard(std::uint64_t seed);

    // The board's size at a layout; the first real size places 12 bubbles
    // at random heights.
    void layout(QSizeF size);
    // One frame at `tickerSeconds`; whether the board moved (it does not
    // before it has a size).
    bool tick(double tickerSeconds);
    // The ticker started again from 0.
    void restartClock() { m_previousTicker = 0; }

    // Appends a bubble just below the bottom edge, or at `atY`.
    void spawn(std::optional<double> atY = std::nullopt);
    // The bubble under `point`: the newest whose drawn centre lies within
    // its radius + 6 px.
    std::optional<qsizetype> bubbleAt(QPointF point) const;
    // The highest bubble (of equal heights the later one).
    std::optional<qsizetype> highestBubble() const;
    // Takes the bubble out; its points are 5 for a special one, else 1.
    Bubble take(qsizetype index);
    static int pointsFor(const Bubble& bubble) { return bubble.special ? 5 : 1; }
    // Leaves the burst of a popped bubble and gives its sound: at most one
    // per 45 ms.
    PopSound burst(const Bubble& bubble, int combo);

    const QList<Bubble>& bubbles() const { return m_bubbles; }
    const QList<Burst>& bursts() const { return m_bursts; }
    QSizeF size() const { return m_size; }
    double clock() const { return m_clock; }
    std::uint64_t frame() const { return m_frame; }
    double shorterSide() const { return std::min(m_size.width(), m_size.height()); }

    // Tests set the scene by hand.
    QList<Bubble>& bubblesForTest() { return m_bubbles; }
    QList<Burst>& burstsForTest() { return m_bursts; }

private:
    static bool empty(QSizeF size) { return !(size.width() > 0) || !(size.height() > 0); }

    SeededRandom m_random;
    QList<Bubble> m_bubbles;
    QList<Burst> m_bursts;
    double m_previousTicker = 0;
    double m_clock = 0;
    double m_spawnCountdown = 0;
    double m_lastSoundAt = -1;
    QSizeF m_size;
    std::uint64_t m_frame = 0;
};

} // namespace tavrin::models::games
