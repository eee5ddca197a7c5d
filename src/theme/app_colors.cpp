#include "theme/app_colors.h"

#include "theme/coat_tint.h"

namespace tavrin::theme {

const Provider<std::optional<quint32>> coatTintSourceProvider([](Ref&) { return std::optional<quint32>(); },
                                                              QStringLiteral("coatTintSource"));

const Provider<TavrixColors> appColorsProvider(
    [](Ref& ref) {
        const TavrixColors base = TavrixColors::dark();
        const std::optional<quint32> coat = ref.watch(coatTintSourceProvider);
        return coat ? coatTinted(base, *coat) : base;
    },
    QStringLiteral("appColors"));

} // namespace tavrin::theme
