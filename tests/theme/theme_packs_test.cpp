/*
 * Pins the table of built-in theme packs and the way the active pack is chosen. The first tests
 * read the table and the lookup functions directly. The later ones put fixed values into a
 * ProviderContainer and read the result: the stored id, or a preview id set over it, selects a
 * pack, and that pack's tokens become the app colours.
 */
#include "platform/reactive/reactive.h"
#include "state/settings/app_stats_provider.h"
#include "theme/app_colors.h"
#include "theme/theme_pack.h"
#include "theme/theme_pack_providers.h"

#include <QSet>

#include <gtest/gtest.h>

namespace tavrin::theme {
namespace {

using models::AmbientSound;
using models::LiveSceneKind;
namespace LiveSceneKindX = models::LiveSceneKindX;

// Fails the test on an unknown id but still returns a usable pack, so the caller can carry on
// without a null check.
const ThemePack& builtIn(const char* id)
{
    for (const ThemePack& pack : builtInThemePacks()) {
        if (pack.id == QLatin1String(id))
            return pack;
    }
    ADD_FAILURE() << "no built-in pack " << id;
    return defaultThemePack();
}

TEST(BuiltInPacks, TheTableHoldsTwentyNineDistinctPacksInPickerOrder)
{
    const QList<ThemePack>& packs = builtInThemePacks();
    // Fatal, because front() and back() below are undefined on an empty list.
    ASSERT_EQ(packs.size(), 29);
    EXPECT_EQ(packs.front().id, QStringLiteral("default"));
    EXPECT_EQ(packs.back().id, QStringLiteral("matcha"));
    // A set drops duplicates, so 29 ids from 29 packs means that no two share one.
    QSet<QString> ids;
    int withImage = 0;
    for (const ThemePack& pack : packs) {
        ids.insert(pack.id);
        // Only the default pack leaves the tokens to the dark default.
        EXPECT_EQ(pack.colors.has_value(), pack.id != QStringLiteral("default")) << pack.id.toStdString();
        if (pack.colors)
            EXPECT_EQ(pack.colors->palette.size(), 8);
        EXPECT_FALSE(pack.topBarEdge.hasImage());
        EXPECT_FALSE(pack.popup.hasImage());
        EXPECT_EQ(pack.popup.imageDarken, 0.35);
        EXPECT_EQ(pack.tags.size(), 3);
        if (pack.backdrop.hasImage()) {
            ++withImage;
            // The path is built from the id: a pack called matcha with a backdrop picture would
            // use assets/themes/matcha/backdrop.webp. A renamed id therefore needs its asset
            // folder renamed too.
            EXPECT_EQ(*pack.backdrop.image->assetName, QStringLiteral("assets/themes/%1/backdrop.webp").arg(pack.id));
        }
    }
    EXPECT_EQ(ids.size(), 29);
    EXPECT_EQ(withImage, 15);
}

// Samples a few packs in depth instead of repeating the table, so an edit to any value named here
// has to be made in both places.
TEST(BuiltInPacks, SpotValuesAcrossTheTables)
{
    const ThemePack& skyline = builtIn("skyline");
    EXPECT_EQ(skyline.name, QStringLiteral("Gunmetal Night"));
    EXPECT_EQ(skyline.category, ThemeCategory::darkNeon);
    EXPECT_EQ(skyline.blockStyle, BlockVisualStyle::brushedMetal);
    EXPECT_EQ(skyline.sound, AmbientSound::cityRain);
    EXPECT_EQ(skyline.backdrop.scene, LiveSceneKind::skylineSignal);
    EXPECT_EQ(skyline.backdrop.gradientColors, (QList<quint32>{0xFF04060A, 0xFF131B29}));
    EXPECT_EQ(skyline.backdrop.imageDarken, 0.28);
    EXPECT_EQ(skyline.wordmark.color, 0xFFF5C518u);
    EXPECT_EQ(skyline.buttonDepth, (ChromeDepth{0.26, 0.5}));
    EXPECT_EQ(skyline.blockTextureAlpha, 0.24);
    EXPECT_EQ(skyline.blockTextures, (QList<BlockTextureKind>{BlockTextureKind::carbonWeave,
                                                              BlockTextureKind::metalBrush, BlockTextureKind::facet}));
    // The colours are optional, and reading through an empty optional is undefined, so the test
    // stops here if they are missing.
    ASSERT_TRUE(skyline.colors);
    EXPECT_EQ(skyline.colors->background, 0xFF050609u);
    EXPECT_EQ(skyline.colors->gridMinor, 0x18253042u);
    EXPECT_EQ(skyline.colors->palette.back(), 0xFF2E548Au);

    const ThemePack& candypop = builtIn("candypop");
    EXPECT_EQ(candypop.backdrop.gradientColors, (QList<quint32>{0xFFF3E4FF, 0xFFFFD9EE, 0xFFDCFDF2}));
    EXPECT_EQ(candypop.colors->brightness, Brightness::light);

    const ThemePack& cafe = builtIn("cafelofi");
    // Names with letters outside ASCII are compared through UTF-8, so a wrongly encoded source
    // string would show up here.
    EXPECT_EQ(cafe.name, QString::fromUtf8("Café Lo-Fi"));
    const ThemePack& mochi = builtIn("mochi");
    EXPECT_EQ(mochi.tagline, QString::fromUtf8("Peach, cream & strawberry — squishy candy cards."));

    const ThemePack& def = defaultThemePack();
    EXPECT_FALSE(def.wordmark.color);
    EXPECT_FALSE(def.blockTextures);
    EXPECT_FALSE(def.backdrop.scene);
    // The default pack has no colours of its own, and tokens() then answers with the dark set.
    EXPECT_EQ(def.tokens(), TavrixColors::dark());
    EXPECT_EQ(def.sound, AmbientSound::meditation);
}

// Lookup goes through the built-ins, then the installed list in order, and ends at the default
// pack, so it has an answer for an unknown or absent id.
TEST(BuiltInPacks, LookupByIdPrefersBuiltInsThenInstalledThenTheDefault)
{
    // Shares its id with a built-in pack, to show that an installed pack can't take the place of a
    // built-in one.
    ThemePack impostor;
    impostor.id = QStringLiteral("bunny");
    impostor.name = QStringLiteral("Not the bunny");
    ThemePack mine;
    mine.id = QStringLiteral("mine");
    mine.name = QStringLiteral("Mine");
    // The copy keeps the id "mine", so two installed packs compete for it and the earlier one has
    // to win.
    ThemePack mineToo = mine;
    mineToo.name = QStringLiteral("Second");
    const QList<ThemePack> installed{impostor, mine, mineToo};

    EXPECT_EQ(themePackById(QStringLiteral("bunny"), installed).name, QStringLiteral("Tavrin Bunny"));
    EXPECT_EQ(themePackById(QStringLiteral("mine"), installed).name, QStringLiteral("Mine"));
    EXPECT_EQ(themePackById(QStringLiteral("nobody"), installed).id, QStringLiteral("default"));
    EXPECT_EQ(themePackById(std::nullopt, installed).id, QStringLiteral("default"));
    EXPECT_TRUE(isBuiltInThemePackId(QStringLiteral("matcha")));
    EXPECT_FALSE(isBuiltInThemePackId(QStringLiteral("mine")));
}

// Names are matched with their case: "starship" is found and "Starship" is not. An unknown name
// gives no value instead of a fallback scene.
TEST(LiveScenes, NamesReadBackExactlyAndCarryParticleLabels)
{
    EXPECT_EQ(LiveSceneKindX::fromName(QStringLiteral("starship")), LiveSceneKind::starship);
    EXPECT_EQ(LiveSceneKindX::fromName(QStringLiteral("Starship")), std::nullopt);
    EXPECT_EQ(LiveSceneKindX::fromName(QStringLiteral("koiPond")), LiveSceneKind::koiPond);
    EXPECT_EQ(LiveSceneKindX::particleLabel(LiveSceneKind::cafeLofi), QString::fromUtf8("Café steam"));
    // Goes through the full list of kinds, so a kind added there is checked for a readable name
    // without a change here.
    for (LiveSceneKind kind : LiveSceneKindX::all())
        EXPECT_EQ(LiveSceneKindX::fromName(models::toName(kind)), kind);
    EXPECT_EQ(categoryLabel(ThemeCategory::seasonsNature), QStringLiteral("Seasons & Nature"));
}

// The container holds fixed values in place of the database row and the installed packs: the
// stored id is skyline, and one installed pack named Handmade can be previewed.
class ActivePack : public testing::Test {
protected:
    ProviderContainer container{{
        state::appStatsProvider.overrideWithValue(std::optional(row("skyline"))),
        installedThemePacksProvider.overrideWithValue(QList<ThemePack>{installedPack()}),
    }};

    static data::AppStat row(std::optional<QString> id)
    {
        data::AppStat stat;
        stat.themePackId = std::move(id);
        return stat;
    }
    // Only id and name are set. The missing colours are what the preview test needs to see the
    // dark default applied.
    static ThemePack installedPack()
    {
        ThemePack pack;
        pack.id = QStringLiteral("handmade");
        pack.name = QStringLiteral("Handmade");
        return pack;
    }
};

TEST_F(ActivePack, TheStoredIdChoosesThePackAndItsTokensBecomeTheAppColours)
{
    EXPECT_EQ(container.read(activeThemePackProvider).id, QStringLiteral("skyline"));
    EXPECT_EQ(container.read(appColorsProvider).background, 0xFF050609u);
}

TEST_F(ActivePack, APreviewOverridesTheStoredIdUntilCleared)
{
    // The subscription is held until the test ends, so the provider has a listener while the
    // preview changes.
    auto sub = container.listen(activeThemePackProvider, [](const ThemePack&) {});
    container.read(themePreviewProvider.notifier()).set(QStringLiteral("handmade"));
    EXPECT_EQ(container.read(activeThemePackProvider).name, QStringLiteral("Handmade"));
    // The installed pack has no tokens of its own: the dark default applies.
    EXPECT_EQ(container.read(appColorsProvider), TavrixColors::dark());
    // An unknown preview id leads to the default pack, not back to the stored skyline: a preview
    // that is set replaces the stored id entirely.
    container.read(themePreviewProvider.notifier()).set(QStringLiteral("gone"));
    EXPECT_EQ(container.read(activeThemePackProvider).id, QStringLiteral("default"));
    // Only clearing the preview lets the stored id count again; it was not changed in the
    // meantime.
    container.read(themePreviewProvider.notifier()).set(std::nullopt);
    EXPECT_EQ(container.read(activeThemePackProvider).id, QStringLiteral("skyline"));
}

// The id belongs to no built-in pack and the installed list is empty, so the name can only come
// from the catalogue entry. Without that last source the lookup would end at the default pack.
TEST(ActivePackSources, CataloguePacksCountAfterInstalledOnes)
{
    ThemePack remote;
    remote.id = QStringLiteral("online");
    remote.name = QStringLiteral("From the catalogue");
    data::AppStat stat;
    stat.themePackId = QStringLiteral("online");
    ProviderContainer container({
        state::appStatsProvider.overrideWithValue(std::optional(stat)),
        installedThemePacksProvider.overrideWithValue(QList<ThemePack>{}),
        remoteThemesProvider.overrideWithValue(QList<RemoteTheme>{{remote}}),
    });
    EXPECT_EQ(container.read(activeThemePackProvider).name, QStringLiteral("From the catalogue"));
}

} // namespace
} // namespace tavrin::theme
