/*
 * Wires the theme choice as a chain of providers: the active pack is computed from the previewed
 * or stored id and the two lists of packs, and again whenever one of these changes.
 */
#include "theme/theme_pack_providers.h"

#include "platform/net/online_addresses.h"
#include "state/settings/app_stats_provider.h"
#include "theme/theme_pack_installer.h"

namespace tavrin::theme {

const StateProvider<std::optional<QString>> themePreviewProvider(std::optional<QString>(),
                                                                 QStringLiteral("themePreview"));

const FutureProvider<QList<ThemePack>> installedThemePacksProvider(
    [](Ref&) { return ThemePackInstaller::loadInstalled(); }, QStringLiteral("installedThemePacks"));

const Provider<RemoteThemesFetch> remoteThemesFetchProvider(
    [](Ref&) -> RemoteThemesFetch {
        // The address is looked up when the fetch runs, not when the provider is built.
        return [] { return fetchRemoteThemes(net::OnlineAddresses::current().themeCatalogue); };
    },
    QStringLiteral("remoteThemesFetch"));

const FutureProvider<QList<RemoteTheme>> remoteThemesProvider(
    [](Ref& ref) { return ref.watch(remoteThemesFetchProvider)(); }, QStringLiteral("remoteThemes"));

const Provider<ThemePack> activeThemePackProvider(
    [](Ref& ref) {
        std::optional<QString> id = ref.watch(themePreviewProvider);
        // Watched even while a preview is set, so that this provider depends on the stored id from
        // its first run.
        const std::optional<QString> stored = ref.watch(state::appStatsColumn(&data::AppStat::themePackId));
        if (!id)
            id = stored;
        QList<ThemePack> packs = ref.watch(installedThemePacksProvider).valueOr({});
        for (const RemoteTheme& remote : ref.watch(remoteThemesProvider).valueOr({}))
            packs.append(remote.pack);
        return themePackById(id, packs);
    },
    QStringLiteral("activeThemePack"));

} // namespace tavrin::theme
