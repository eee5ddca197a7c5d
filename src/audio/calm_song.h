#pragma once

// The heartbeat focus sound and the meditation bed: a pulse pattern composed
// from a seed and two renderers of 92-second seamless loops.

#include <QByteArray>
#include <QList>

namespace tavrin::audio {

// The two thumps take indexes 0 and 1 and pick their pitch glide by index.
enum class PulseKind { lub, dub, bubble };

struct Pulse {
    double at = 0; // seconds from the start of the loop
    PulseKind kind = PulseKind::lub;
    double gain = 0;

    bool operator==(const Pulse&) const = default;
};

struct CalmBeat {
    QList<Pulse> pulses; // in the order composed
    double seconds = 0;

    bool operator==(const CalmBeat&) const = default;
};

inline constexpr int kCalmBeats = 80;
// Longest pattern composed and longest loop rendered (500 beats of 1.15 s),
// so that no stored or passed-in value allocates without bound.
inline constexpr int kMaxCalmBeats = 500;
inline constexpr double kMaxCalmSeconds = 575.0;

// A beat every 1.15 s: a lub, a dub 0.29 s later, now and then a bubble.
// Beats are clamped to 0..500.
CalmBeat composeCalm(int seed, int beats = kCalmBeats);

// The pulses as sine thumps, the 0.6 s tail folded onto the start, mastered
// at 420 Hz. The length (seconds) is clamped to 0..575.
QByteArray renderCalm(const CalmBeat& beat);

// The heartbeat of composeCalm(seed) at lower gain over a breathing noise
// bed, ten breaths per 92 s loop, mastered with a warm-up pass.
QByteArray renderMeditation(int seed);

} // namespace tavrin::audio
