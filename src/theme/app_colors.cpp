/*
 * Derives the drawing colours in two reactive steps: one provider yields the coat colour or none,
 * the other tints the theme pack's tokens with it.
 */
#include "theme/app_colors.h"

#include "theme/bunny_coat.h"
#include "theme/coat_tint.h"
#include "theme/theme_pack_providers.h"

namespace tavrin::theme {

const Provider<std::optional<quint32>> coatTintSourceProvider(
    [](Ref& ref) {
        // Returning early leaves the coat unwatched while the bunny is off.
        if (!ref.watch(bunnyOnProvider))
            return std::optional<quint32>();
        return std::optional<quint32>(ref.watch(bunnyCoatProvider));
    },
    QStringLiteral("coatTintSource"));

const Provider<TavrixColors> appColorsProvider(
    [](Ref& ref) {
        const TavrixColors base =
            ref.watch(activeThemePackProvider.select([](const ThemePack& pack) { return pack.tokens(); }));
        const std::optional<quint32> coat = ref.watch(coatTintSourceProvider);
        return coat ? coatTinted(base, *coat) : base;
    },
    QStringLiteral("appColors"));

} // namespace tavrin::theme
