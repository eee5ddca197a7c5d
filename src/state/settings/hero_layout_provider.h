#pragma once

// The dashboard's shared state: the layout and tile usage read from the
// settings row, whether the row has loaded, and what the canvas, the panel
// and the dock publish for each other. None of these holders is disposed.

#include "models/dashboard/hero_layout.h"
#include "models/dashboard/hero_usage.h"
#include "platform/reactive/reactive.h"

#include <optional>

namespace tavrin::state {

// The stored layout resolved; the defaults until the row has loaded.
extern const Provider<models::HeroLayout> heroLayoutProvider;
// True once the settings row has been read, even when it holds no layout.
extern const Provider<bool> heroLayoutLoadedProvider;
extern const Provider<models::HeroUsage> heroUsageProvider;

// The sizes the canvas last measured, one per laid-out tile.
class HeroTileSizesNotifier : public Notifier<models::HeroTileSizes> {
public:
    models::HeroTileSizes build(Ref& ref) override;
    // A new map with this tile's size, the others kept; the same size
    // changes nothing.
    void setSize(models::HeroTile tile, QSizeF size);
    void replace(models::HeroTileSizes sizes);
};

extern const NotifierProvider<HeroTileSizesNotifier> heroTileSizesProvider;

inline constexpr double kInitialHeroCanvasWidth = 1200;
// The tile canvas's width as last laid out; 1200 until then.
extern const StateProvider<double> heroCanvasWidthProvider;
// The tile selected for moving, resizing and the toolbar's tile tools.
extern const StateProvider<std::optional<models::HeroTile>> heroSelectedTileProvider;
extern const StateProvider<bool> heroDockOpenProvider;

} // namespace tavrin::state
