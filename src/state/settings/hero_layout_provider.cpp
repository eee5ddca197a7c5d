/*
 * Decodes the layout and the tile usage from their columns of the settings row, and holds the
 * dashboard's unsaved state beside them: tile sizes, canvas width, selection and dock.
 */
#include "state/settings/hero_layout_provider.h"

#include "state/settings/app_stats_provider.h"

namespace tavrin::state {

using data::AppStat;
using models::HeroLayout;
using models::HeroTile;
using models::HeroTileSizes;
using models::HeroUsage;

const Provider<HeroLayout> heroLayoutProvider(
    [](Ref& ref) { return HeroLayout::resolve(ref.watch(appStatsColumn(&AppStat::heroLayoutJson))); },
    QStringLiteral("heroLayout"));

const Provider<bool> heroLayoutLoadedProvider(
    [](Ref& ref) { return ref.watch(appStatsLoaded()); }, QStringLiteral("heroLayoutLoaded"));

const Provider<HeroUsage> heroUsageProvider(
    [](Ref& ref) { return HeroUsage::decode(ref.watch(appStatsColumn(&AppStat::heroUsageJson))); },
    QStringLiteral("heroUsage"));

// Watches nothing, so a new settings row does not reset the measured sizes.
HeroTileSizes HeroTileSizesNotifier::build(Ref&)
{
    return {};
}

void HeroTileSizesNotifier::setSize(HeroTile tile, QSizeF size)
{
    // QSizeF compares approximately, so rounding noise from a repeated layout publishes nothing. A
    // tile not yet in the map is always inserted.
    const auto it = state().constFind(tile);
    if (it != state().constEnd() && *it == size)
        return;
    // The change is made on a copy, and setState publishes it as a whole.
    HeroTileSizes next = state();
    next.insert(tile, size);
    setState(std::move(next));
}

// Tiles missing from the new map lose their sizes.
void HeroTileSizesNotifier::replace(HeroTileSizes sizes)
{
    setState(std::move(sizes));
}

const NotifierProvider<HeroTileSizesNotifier> heroTileSizesProvider(QStringLiteral("heroTileSizes"));

const StateProvider<double> heroCanvasWidthProvider(kInitialHeroCanvasWidth, QStringLiteral("heroCanvasWidth"));

const StateProvider<std::optional<HeroTile>> heroSelectedTileProvider(std::optional<HeroTile>(),
                                                                      QStringLiteral("heroSelectedTile"));

const StateProvider<bool> heroDockOpenProvider(false, QStringLiteral("heroDockOpen"));

} // namespace tavrin::state
