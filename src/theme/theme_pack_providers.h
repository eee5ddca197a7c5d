#pragma once

// Which theme pack is active, and the lists it is chosen from: the installed
// packs (themes folder) and the online catalogue, both kept for the run.
//
//   const ThemePack& pack = ref.watch(activeThemePackProvider);
//   const TavrixColors& tokens = pack.tokens();

#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "theme/theme_pack.h"

#include <functional>
#include <optional>

namespace tavrin::theme {

// One pack of the online catalogue.
struct RemoteTheme {
    ThemePack pack;

    bool operator==(const RemoteTheme&) const = default;
};

using RemoteThemesFetch = std::function<Task<QList<RemoteTheme>>()>;

// The id of a pack being previewed by the theme picker, or none; while set
// it overrides the stored id without writing it.
extern const StateProvider<std::optional<QString>> themePreviewProvider;
// The installed packs, loaded once; invalidate it after an install or a
// removal so that it loads again.
extern const FutureProvider<QList<ThemePack>> installedThemePacksProvider;
// The function that fetches the catalogue; tests override it.
extern const Provider<RemoteThemesFetch> remoteThemesFetchProvider;
// The catalogue's packs, fetched once per run on first watch.
extern const FutureProvider<QList<RemoteTheme>> remoteThemesProvider;
// The active pack: the previewed id, else the stored "theme_pack_id", looked
// up among the built-in, installed and catalogue packs (a list still loading
// counts as empty); an unknown id gives the default pack.
extern const Provider<ThemePack> activeThemePackProvider;

} // namespace tavrin::theme
