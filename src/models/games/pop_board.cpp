/*
 * Simulates bubbles that rise, sway and burst. layout() must supply a usable size before tick()
 * moves anything, as radii and start positions derive from it. Popping takes separate calls:
 * bubbleAt() or highestBubble() finds an index, take() removes that bubble, and burst() records
 * the effect and chooses a sound.
 */
#include "models/games/pop_board.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::models::games {

QPointF Bubble::at() const { return {x + std::sin(0.9 * age + phase) * radius * 0.35, y}; }

PopBoard::PopBoard(std::uint64_t seed) : m_random(seed) {}

void PopBoard::layout(QSizeF size)
{
    // True only when the size turns from empty to usable; a plain resize leaves the bubbles as
    // they are.
    const bool first = empty(m_size) && !empty(size);
    m_size = size;
    if (!first)
        return;
    // The first bubbles start between 15% and 95% of the height, so the board does not open bare.
    for (int i = 0; i < kFirstBubbles; ++i)
        spawn(size.height() * (0.15 + 0.8 * m_random.nextDouble()));
}

bool PopBoard::tick(double tickerSeconds)
{
    // A ticker that restarts from 0 would give a negative step; the clamp makes it 0.
    const double dt = std::clamp(tickerSeconds - m_previousTicker, 0.0, kMaxStep);
    m_previousTicker = tickerSeconds;
    m_clock += dt;
    if (empty(m_size))
        return false;
    m_spawnCountdown -= dt;
    // On a full board the countdown keeps falling, so a replacement spawns on the first tick that
    // has room.
    if (m_spawnCountdown <= 0 && m_bubbles.size() < kMaxBubbles) {
        spawn();
        m_spawnCountdown = 0.35 + 0.55 * m_random.nextDouble();
    }
    for (Bubble& b : m_bubbles) {
        b.age += dt;
        b.y -= b.riseSpeed * dt;
    }
    m_bubbles.removeIf([](const Bubble& b) { return b.y < -2 * b.radius; });
    for (Burst& b : m_bursts)
        b.age += dt;
    m_bursts.removeIf([](const Burst& b) { return b.age > kBurstSeconds; });
    ++m_frame;
    return true;
}

void PopBoard::spawn(std::optional<double> atY)
{
    const double s = shorterSide();
    Bubble b;
    b.special = m_random.nextDouble() < 0.06;
    b.radius = b.special ? 0.07 * s : (0.045 + 0.085 * m_random.nextDouble()) * s;
    b.x = b.radius + m_random.nextDouble() * (m_size.width() - 2 * b.radius);
    b.y = atY.value_or(m_size.height() + b.radius);
    // Smaller bubbles rise faster: the largest radius, 0.13 of the shorter side, gives 26 to 38
    // units a second, the smallest, 0.045, about 52 to 64.
    b.riseSpeed = 26 + 40 * (1 - b.radius / (0.13 * s)) + 12 * m_random.nextDouble();
    b.phase = 2 * std::numbers::pi * m_random.nextDouble();
    b.hue = 360 * m_random.nextDouble();
    m_bubbles.append(b);
}

std::optional<qsizetype> PopBoard::bubbleAt(QPointF point) const
{
    // Searching from the end lets the newest bubble win where several overlap.
    for (qsizetype i = m_bubbles.size() - 1; i >= 0; --i) {
        const Bubble& b = m_bubbles[i];
        const QPointF d = b.at() - point;
        if (std::hypot(d.x(), d.y()) <= b.radius + kReach)
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> PopBoard::highestBubble() const
{
    std::optional<qsizetype> best;
    for (qsizetype i = 0; i < m_bubbles.size(); ++i)
        if (!best || m_bubbles[i].y <= m_bubbles[*best].y)
            best = i;
    return best;
}

// The index must be current, since a tick or an earlier take can shift the list.
Bubble PopBoard::take(qsizetype index) { return m_bubbles.takeAt(index); }

PopSound PopBoard::burst(const Bubble& bubble, int combo)
{
    m_bursts.append({bubble.at(), bubble.radius, bubble.hue, bubble.special, combo, int(m_random.nextInt(1000)), 0});
    // Bursts too close together stay silent, but their effect is already recorded above.
    if (!(m_clock - m_lastSoundAt > kSoundGap))
        return PopSound::none;
    m_lastSoundAt = m_clock;
    if (bubble.special || (combo > 0 && combo % 10 == 0))
        return PopSound::chime;
    return bubble.radius >= 0.06 * shorterSide() ? PopSound::pop : PopSound::drip;
}

} // namespace tavrin::models::games
