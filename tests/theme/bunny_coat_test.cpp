/*
 * Checks how a chosen coat colour reaches the screen: as a hue shift for the bunny scene, as
 * tinted theme colours and as the companion's own coat. Scene turns a pack, a switch and a stored
 * coat into a container with overridden providers, so the tests read derived values without real
 * settings. A preview set through its notifier stands in for the stored coat until it is cleared.
 * The colour functions underneath are also called directly and compared with worked numbers.
 */
#include "theme/bunny_coat.h"

#include "state/settings/atmosphere_providers.h"
#include "state/settings/companion_settings_provider.h"
#include "theme/app_colors.h"
#include "theme/coat_tint.h"
#include "theme/theme_pack_providers.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::theme;

namespace {

constexpr quint32 kSage = 0xFFC9D8C0;
constexpr quint32 kRose = 0xFFF2C4CB;
constexpr quint32 kAsh = 0xFFD7D4CE;

// An unset switch leaves the choice to the pack: with kSage stored, the bunny pack shifts the hue
// and the default pack does not. A set switch overrides the pack.
struct Scene {
    ThemePack pack = themePackById(QStringLiteral("bunny"));
    std::optional<bool> bunny; // the atmosphere's switch
    quint32 coat = kIvoryCoat; // as stored

    std::unique_ptr<ProviderContainer> container() const
    {
        models::AmbientTuning tuning;
        tuning.bunny = bunny;
        models::CompanionSettings settings;
        settings.colour = coat;
        return std::make_unique<ProviderContainer>(std::vector<Override>{
            activeThemePackProvider.overrideWithValue(pack),
            state::ambientTuningProvider.overrideWithValue(tuning),
            state::companionSettingsProvider.overrideWithValue(settings),
        });
    }
};

ThemePack plainPack()
{
    ThemePack pack = themePackById(QStringLiteral("bunny"));
    pack.id = QStringLiteral("plain");
    pack.colors.reset();
    return pack;
}

TEST(BunnyCoat, TheSceneShiftsFromThePacksAccentToACoatWithAHue)
{
    struct Case {
        const char* what;
        Scene scene;
        double shift;
    };
    // The shift is the coat's hue minus the accent's. kSage is (201, 216, 192), so its hue is 60 *
    // (2 + (192 - 201) / 24) = 97.5, and a shift of 81.06 puts the accent near 16.44. kRose lies
    // at -60 * 7 / 46 = -9.13, which gives -25.57. Coats with too little saturation give 0.
    const Case cases[] = {
        {"sage", {.coat = kSage}, 81.06},
        {"rose", {.coat = kRose}, -25.57},
        {"ash: saturation 0.10", {.coat = kAsh}, 0},
        {"ivory", {.coat = kIvoryCoat}, 0},
        {"snow", {.coat = 0xFFFFFFFF}, 0},
        {"another pack: the bunny is off", {.pack = defaultThemePack(), .coat = kSage}, 0},
        {"switched off in the bunny pack", {.bunny = false, .coat = kSage}, 0},
        // A pack without tokens is measured from the bunny's own accent,
        // not from the dark default's.
        {"switched on over a pack without tokens", {.pack = plainPack(), .bunny = true, .coat = kSage}, 81.06},
    };
    for (const Case& c : cases) {
        auto container = c.scene.container();
        EXPECT_NEAR(container->read(bunnyHueShiftProvider), c.shift, 0.01) << c.what;
    }
}

TEST(BunnyCoat, TheShiftTakesTheShortWayRound)
{
    const quint32 hue350 = QColor::fromHsl(350, 200, 128).rgba();
    const quint32 hue10 = QColor::fromHsl(10, 200, 128).rgba();
    // The coat comes first, the colour it is measured from second: 350 - 10 = 340 is more than
    // half a turn, so 360 comes off and leaves -20. The tolerance allows for hues rounded to 8-bit
    // channels.
    EXPECT_NEAR(coatHueShift(hue350, hue10), -20, 0.5);
    EXPECT_NEAR(coatHueShift(hue10, hue350), 20, 0.5);
}

TEST(BunnyCoat, APreviewLeadsTheCoatTheShiftAndTheAccentUntilCleared)
{
    auto container = Scene{}.container();
    const TavrixColors pack = themePackById(QStringLiteral("bunny")).tokens();
    EXPECT_EQ(container->read(bunnyCoatProvider), kIvoryCoat);
    EXPECT_EQ(container->read(appColorsProvider).accent, pack.accent); // ivory leaves the accent alone

    double heardShift = 0;
    // heardShift changes in this callback alone, so the later checks on it show that setting and
    // clearing the preview both notify listeners.
    auto listening = container->listen(bunnyHueShiftProvider, [&](double shift) { heardShift = shift; });
    container->read(bunnyCoatPreviewProvider.notifier()).set(kSage);
    EXPECT_EQ(container->read(bunnyCoatProvider), kSage);
    EXPECT_NEAR(heardShift, 81.06, 0.01);
    const TavrixColors tinted = container->read(appColorsProvider);
    EXPECT_EQ(tinted, coatTinted(pack, kSage));
    EXPECT_NE(tinted.accent, pack.accent);
    EXPECT_NEAR(QColor::fromRgba(tinted.playhead).hslHueF() * 360, 97.5, 0.5);

    container->read(bunnyCoatPreviewProvider.notifier()).set(std::nullopt);
    EXPECT_EQ(container->read(bunnyCoatProvider), kIvoryCoat);
    EXPECT_EQ(heardShift, 0);
    EXPECT_EQ(container->read(appColorsProvider).accent, pack.accent);

    // With the bunny off the coat tints nothing.
    auto off = Scene{.bunny = false, .coat = kSage}.container();
    EXPECT_EQ(off->read(coatTintSourceProvider), std::nullopt);
    EXPECT_EQ(off->read(appColorsProvider).accent, pack.accent);
}

// The matrix applied to a colour of 0..1 channels, clamped as a filter is.
std::array<double, 3> filtered(const std::array<double, 20>& m, std::array<double, 3> rgb)
{
    std::array<double, 3> out{};
    for (int row = 0; row < 3; ++row) {
        // A row holds three colour weights, an alpha weight and an offset. Index 3, the alpha
        // weight, is left out because no alpha is passed in.
        const double v = m[row * 5] * rgb[0] + m[row * 5 + 1] * rgb[1] + m[row * 5 + 2] * rgb[2] + m[row * 5 + 4];
        out[std::size_t(row)] = std::clamp(v, 0.0, 1.0);
    }
    return out;
}

TEST(BunnyCoat, HueRotateFollowsTheFilterEffectsMatrix)
{
    // At 90 degrees the cosine is 0 and the sine 1, so green's weights are 0.715 - 0.715 = 0,
    // 0.715 + 0.140 = 0.855 (218 of 255) and 0.715 + 0.715 = 1.43, clamped to 1.
    const auto green = filtered(hueRotateFilter(90), {0, 1, 0});
    EXPECT_EQ(std::lround(green[0] * 255), 0);
    EXPECT_EQ(std::lround(green[1] * 255), 218);
    EXPECT_EQ(std::lround(green[2] * 255), 255);

    const auto red = filtered(hueRotateFilter(180), {1, 0, 0});
    EXPECT_NEAR(red[0], 0, 1e-9);
    EXPECT_NEAR(red[1], 0.426, 1e-9);
    EXPECT_NEAR(red[2], 0.426, 1e-9);

    const std::array<double, 20> identity{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    const auto zero = hueRotateFilter(0);
    for (std::size_t i = 0; i < zero.size(); ++i)
        EXPECT_NEAR(zero[i], identity[i], 1e-12) << i;
}

TEST(BunnyCoat, TheCompanionCoatMovesPartWayTowardTheTint)
{
    // The alpha check below shows the size of the step: going from 0 toward 255 lands on 71, about
    // 0.28 of the way.
    const quint32 toward = companionCoatFor(kIvoryCoat, GameCoat::green);
    const quint32 expected = 0xFFD9E7C8;
    for (const int shift : {0, 8, 16, 24})
        EXPECT_NEAR(int((toward >> shift) & 0xFF), int((expected >> shift) & 0xFF), 1) << shift;
    EXPECT_EQ(companionCoatFor(kSage, std::nullopt), kSage);
    // Alpha moves too.
    EXPECT_EQ(companionCoatFor(0x00000000, 0xFFFFFFFF) >> 24, 71u);

    Scene scene{.coat = kIvoryCoat};
    scene.pack.iconTint = GameCoat::green;
    EXPECT_EQ(scene.container()->read(companionCoatProvider), toward);
    scene.pack.iconTint.reset();
    EXPECT_EQ(scene.container()->read(companionCoatProvider), kIvoryCoat);
}

TEST(BunnyCoat, TheGameBunnyTakesTheTintOfTheHighestScoreReached)
{
    // The scores sit on both sides of each threshold, such as 24 and 25, so a bound moved by one
    // fails.
    const std::pair<int, std::optional<quint32>> cases[] = {
        {0, std::nullopt},        {24, std::nullopt},     {25, GameCoat::green},  {49, GameCoat::green},
        {50, GameCoat::blue},     {99, GameCoat::blue},   {100, GameCoat::violet}, {199, GameCoat::violet},
        {200, GameCoat::gold},    {5000, GameCoat::gold},
    };
    for (const auto& [score, tint] : cases)
        EXPECT_EQ(GameCoat::tintFor(score), tint) << score;
}

} // namespace
