/*
 * Runs a companion's animation on a clock the caller supplies. tick stores the time and, once the
 * current sequence is complete, goes through play to the return sequence; frame and squash are
 * computed from the time elapsed since the last start. The clock stands still between ticks, so
 * play starts a sequence at the time of the latest tick.
 */
#include "models/companion/companion_life.h"

namespace tavrin::models {

CompanionLife::CompanionLife(const QString& animation, std::shared_ptr<const CompanionAtlas> atlas)
    : m_atlas(std::move(atlas)),
      m_animation(m_atlas->sequence(animation) ? animation : QStringLiteral("idle"))
{
}

void CompanionLife::play(const QString& name, const QString& returnTo)
{
    if (name == m_animation || !m_atlas->sequence(name))
        return;
    // When tick calls this, name refers to m_returnTo itself, so it must be copied before
    // m_returnTo is overwritten.
    m_animation = name;
    m_startedAt = m_now;
    m_returnTo = returnTo;
}

void CompanionLife::tick(Duration time)
{
    m_now = time;
    const CompanionSequence* current = m_atlas->sequence(m_animation);
    if (current && current->isComplete(m_now - m_startedAt))
        play(m_returnTo);
}

const CompanionSequence& CompanionLife::sequence() const
{
    const CompanionSequence* current = m_atlas->sequence(m_animation);
    return current ? *current : m_atlas->idle();
}

const CompanionFrame& CompanionLife::frame() const
{
    return sequence().frameAt(m_now - m_startedAt);
}

std::pair<double, double> CompanionLife::squash() const
{
    const std::int64_t d = (m_now - m_startedAt).inMicroseconds();
    if (d <= 0)
        return {1 + kSquash, 1 - kSquash};
    const double t = double(d) / double(kSquashMicroseconds);
    if (t >= 1)
        return {1, 1};
    // Halfway, at 80 ms, k is 0.125 and the scale is (1.01, 0.99).
    const double k = (1 - t) * (1 - t) * (1 - t);
    return {1 + kSquash * k, 1 - kSquash * k};
}

} // namespace tavrin::models
