/*
 * Lets the companion's coat replace the theme pack's own icon tint and wordmark colour. Both
 * providers take coatAccentProvider's colour when it holds one and fall back to the pack's value.
 */
#include "theme/chrome_tint.h"

#include "theme/app_colors.h"
#include "theme/coat_tint.h"
#include "theme/theme_pack_providers.h"

namespace tavrin::theme {

const Provider<std::optional<quint32>> coatAccentProvider(
    [](Ref& ref) {
        const std::optional<quint32> coat = ref.watch(coatTintSourceProvider);
        // Empty for two reasons: no source coat, or one that coatAccent finds without a hue.
        return coat ? coatAccent(*coat) : std::nullopt;
    },
    QStringLiteral("coatAccent"));

const Provider<std::optional<quint32>> iconTintProvider(
    [](Ref& ref) {
        const std::optional<quint32> own =
            ref.watch(activeThemePackProvider.select([](const ThemePack& pack) { return pack.iconTint; }));
        // A pack without a tint keeps its icons untinted, whatever the coat.
        if (!own)
            return own;
        return std::optional<quint32>(ref.watch(coatAccentProvider).value_or(*own));
    },
    QStringLiteral("iconTint"));

const Provider<quint32> wordmarkColorProvider(
    [](Ref& ref) {
        const std::optional<quint32> own =
            ref.watch(activeThemePackProvider.select([](const ThemePack& pack) { return pack.wordmark.color; }));
        // The highlight token is tinted already.
        if (!own)
            return ref.watch(appColorsProvider).highlight;
        return ref.watch(coatAccentProvider).value_or(*own);
    },
    QStringLiteral("wordmarkColor"));

} // namespace tavrin::theme
