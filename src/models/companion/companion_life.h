#pragma once

// The animation clock of one companion view: which sequence plays and since
// when, the frame that shows and the squash at the start of every sequence.

#include "models/companion/companion_atlas.h"
#include "platform/time/date_time.h"

#include <QString>

#include <memory>
#include <utility>

namespace tavrin::models {

class CompanionLife {
public:
    static constexpr std::int64_t kSquashMicroseconds = 160000;
    static constexpr double kSquash = 0.08;

    // Starts at time 0 with `animation` when the atlas has it, else "idle".
    CompanionLife(const QString& animation, std::shared_ptr<const CompanionAtlas> atlas);

    // Ignored for the sequence already playing (returnTo stays too) and for
    // a name the atlas lacks; otherwise it starts now.
    void play(const QString& name, const QString& returnTo = QStringLiteral("idle"));
    // The view's clock moved on; a finished non-looping sequence hands over
    // to its returnTo.
    void tick(Duration time);

    // The sequence playing, else "idle".
    const CompanionSequence& sequence() const;
    const CompanionFrame& frame() const;
    // Horizontal and vertical scale: 8 % wider and lower at the start,
    // easing back to (1, 1) over 160 ms.
    std::pair<double, double> squash() const;

    const CompanionAtlas& atlas() const { return *m_atlas; }
    const QString& animation() const { return m_animation; }
    Duration startedAt() const { return m_startedAt; }
    Duration now() const { return m_now; }
    const QString& returnTo() const { return m_returnTo; }

private:
    std::shared_ptr<const CompanionAtlas> m_atlas;
    QString m_animation;
    Duration m_startedAt;
    Duration m_now;
    QString m_returnTo = QStringLiteral("idle");
};

} // namespace tavrin::models
