/*
 * Derives the bunny's coat, its presence and its hue shift as reactive values, with the arithmetic
 * kept in plain functions below the providers. The trial colour wins over the stored one and
 * reaches the hue shift through bunnyCoatProvider. companionCoatProvider reads the stored colour
 * directly, so a trial colour leaves it unchanged. The game's score tints stand apart and depend
 * on the score alone.
 */
#include "theme/bunny_coat.h"

#include "models/atmosphere/ambient_records.h"
#include "state/settings/atmosphere_providers.h"
#include "state/settings/companion_settings_provider.h"
#include "theme/coat_tint.h"
#include "theme/theme_pack_providers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::theme {

namespace {

// HSL hue in degrees, in full precision (QColor keeps hundredths).
double hslHue(quint32 argb)
{
    const double r = ((argb >> 16) & 0xFF) / 255.0;
    const double g = ((argb >> 8) & 0xFF) / 255.0;
    const double b = (argb & 0xFF) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double span = max - min;
    // A grey has no hue and would divide by zero below.
    if (span <= 0)
        return 0;
    double hue = 0;
    if (max == r)
        hue = std::fmod((g - b) / span, 6.0);
    else if (max == g)
        hue = (b - r) / span + 2;
    else
        hue = (r - g) / span + 4;
    // Sixths of the circle to degrees; red 255, green 0, blue 128 gives -0.50 sixths, -30.1
    // degrees, and so 329.9.
    hue *= 60;
    return hue < 0 ? hue + 360 : hue;
}

} // namespace

const StateProvider<std::optional<quint32>> bunnyCoatPreviewProvider(std::optional<quint32>(),
                                                                      QStringLiteral("bunnyCoatPreview"));

const Provider<quint32> bunnyCoatProvider(
    [](Ref& ref) -> quint32 {
        if (const std::optional<quint32> preview = ref.watch(bunnyCoatPreviewProvider))
            return *preview;
        return ref.watch(state::companionSettingsProvider.select(
            [](const models::CompanionSettings& settings) { return settings.colour; }));
    },
    QStringLiteral("bunnyCoat"));

const Provider<bool> bunnyOnProvider(
    [](Ref& ref) {
        const std::optional<bool> tuned = ref.watch(
            state::ambientTuningProvider.select([](const models::AmbientTuning& tuning) { return tuning.bunny; }));
        // A switch set to off counts as set, so it wins even over an active bunny pack.
        if (tuned)
            return *tuned;
        return ref.watch(activeThemePackProvider.select([](const ThemePack& pack) { return pack.id; })) ==
               QStringLiteral("bunny");
    },
    QStringLiteral("bunnyOn"));

const Provider<double> bunnyHueShiftProvider(
    [](Ref& ref) {
        // Leaves before the coat is watched, so no hue is worked while the bunny is off.
        if (!ref.watch(bunnyOnProvider))
            return 0.0;
        const quint32 coat = ref.watch(bunnyCoatProvider);
        const quint32 reference = ref.watch(activeThemePackProvider.select([](const ThemePack& pack) {
            return pack.colors ? pack.colors->accent : kCoatReferenceAccent;
        }));
        return coatHueShift(coat, reference);
    },
    QStringLiteral("bunnyHueShift"));

const Provider<quint32> companionCoatProvider(
    [](Ref& ref) {
        const quint32 colour = ref.watch(state::companionSettingsProvider.select(
            [](const models::CompanionSettings& settings) { return settings.colour; }));
        const std::optional<quint32> tint =
            ref.watch(activeThemePackProvider.select([](const ThemePack& pack) { return pack.iconTint; }));
        return companionCoatFor(colour, tint);
    },
    QStringLiteral("companionCoat"));

double coatHueShift(quint32 coat, quint32 reference)
{
    if (!coatHasHue(coat))
        return 0;
    double shift = hslHue(coat) - hslHue(reference);
    // An infinite value would keep the loops below from ending.
    if (!std::isfinite(shift))
        return 0;
    // Both hues lie in 0..360, so one turn is enough: coat 350 against reference 16 gives 334,
    // then -26.
    while (shift > 180)
        shift -= 360;
    while (shift < -180)
        shift += 360;
    return shift;
}

std::array<double, 20> hueRotateFilter(double degrees)
{
    return models::AmbientTuning::_hueMatrix(degrees * std::numbers::pi / 180.0);
}

quint32 companionCoatFor(quint32 colour, std::optional<quint32> tint)
{
    if (!tint)
        return colour;
    quint32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Alpha is the last of the four bytes moved. A channel of 64 toward 192 gives 99.84,
        // stored as 100.
        const double from = (colour >> shift) & 0xFF;
        const double to = (*tint >> shift) & 0xFF;
        const auto channel = static_cast<quint32>(std::clamp(std::lround(from + (to - from) * 0.28), 0L, 255L));
        out |= channel << shift;
    }
    return out;
}

std::optional<quint32> GameCoat::tintFor(int score)
{
    struct Step {
        int threshold;
        quint32 tint;
    };
    // Thresholds must rise, since the last one reached wins: a score of 120 passes 25, 50 and 100
    // and ends on violet.
    static constexpr Step kSteps[] = {{25, green}, {50, blue}, {100, violet}, {200, gold}};
    std::optional<quint32> out;
    for (const Step& step : kSteps)
        if (score >= step.threshold)
            out = step.tint;
    return out;
}

} // namespace tavrin::theme
