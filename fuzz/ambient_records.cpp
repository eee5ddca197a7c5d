// The atmosphere's texts in the settings row: the tuning, the user's scenes
// and the generated tracks. None of the readers throws; what they give keeps
// its ranges, and writing it gives text that reads back the same.
#include "fuzz_support.h"

#include "models/atmosphere/ambient_records.h"

#include <cmath>

using namespace tavrin;
using namespace tavrin::models;

// libFuzzer calls this once before the first input, so what it sets holds for each of them.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::fixZone();
    return 0;
}

// The same text goes through all three readers, whichever record it resembles.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);

    const AmbientTuning t = decodeAmbientTuning(input);
    // A NaN fails these comparisons too, so it cannot pass as in range.
    fuzz::check(t.opacity >= 0 && t.opacity <= 1 && t.hue >= 0 && t.hue <= 360 && t.saturation >= 0 &&
                    t.saturation <= 2 && t.waveSpeed >= 0 && t.waveSpeed <= 3,
                "tuning out of range", input);
    fuzz::check(t.idleClockTimeoutSeconds >= AmbientTuning::kMinIdleTimeout &&
                    t.idleClockTimeoutSeconds <= AmbientTuning::kMaxIdleTimeout,
                "idle timeout", input);
    fuzz::check(QStringList{"minimal", "editorial", "bold", "glass"}.contains(t.clockStyle), "clock style", input);
    // An override is either absent or has text; an empty one must not count as set.
    fuzz::check(!t.particleOverride || !t.particleOverride->isEmpty(), "empty particle override", input);
    fuzz::check(!t.soundOverride || !t.soundOverride->isEmpty(), "empty sound override", input);
    // Compares values, not texts, since the input may hold things the reader dropped or corrected.
    fuzz::check(decodeAmbientTuning(encodeAmbientTuning(t)) == t, "tuning reads back differently", input);
    // The matrix is optional. Its entries are checked separately because tuning values in range do
    // not by themselves prove the computed numbers finite.
    if (const auto matrix = t.colorFilter())
        for (const double v : *matrix)
            fuzz::check(std::isfinite(v), "colour matrix", input);

    const QList<AmbientScene> scenes = decodeAmbientScenes(input);
    for (const AmbientScene& s : scenes)
        fuzz::check(!s.path.isEmpty(), "scene without a path", input);
    // List equality covers count and order as well as each scene.
    fuzz::check(decodeAmbientScenes(encodeAmbientScenes(scenes)) == scenes, "scenes read back differently", input);

    const QList<GeneratedTrack> tracks = decodeGeneratedTracks(input);
    // A NaN length would also break the comparison below, as NaN never equals itself.
    for (const GeneratedTrack& g : tracks)
        fuzz::check(!g.id.isEmpty() && !g.name.isEmpty() && std::isfinite(g.seconds), "track", input);
    fuzz::check(decodeGeneratedTracks(encodeGeneratedTracks(tracks)) == tracks, "tracks read back differently",
                input);
    return 0;
}
