/*
 * Decides whether a coat colour has a usable hue and, if so, builds the accent tokens from it;
 * coatAccent's empty result makes coatTinted return the tokens as they came.
 */
#include "theme/coat_tint.h"

#include <QColor>

#include <algorithm>

namespace tavrin::theme {

bool coatHasHue(quint32 coat)
{
    // Ivory's own saturation is about 0.65, so only the exact comparison, alpha included, excludes
    // it.
    return coat != kIvoryCoat && QColor::fromRgba(coat).hslSaturationF() >= 0.12f;
}

std::optional<quint32> coatAccent(quint32 coat)
{
    if (!coatHasHue(coat))
        return std::nullopt;
    const QColor c = QColor::fromRgba(coat);
    const float hue = std::max(0.0f, c.hslHueF()); // achromatic gives -1
    return QColor::fromHslF(hue, std::clamp(c.hslSaturationF(), 0.35f, 0.85f), 0.45f, c.alphaF()).rgba();
}

TavrixColors coatTinted(const TavrixColors& colors, quint32 coat)
{
    const std::optional<quint32> tint = coatAccent(coat);
    if (!tint)
        return colors;
    const QColor c = QColor::fromRgba(coat);
    const QColor light = QColor::fromHslF(std::max(0.0f, c.hslHueF()), c.hslSaturationF(), 0.8f, c.alphaF());
    TavrixColors out = colors.copyWith(*tint, light.rgba(), *tint);
    out.highlight = *tint;
    return out;
}

} // namespace tavrin::theme
