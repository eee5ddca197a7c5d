#include "theme/coat_tint.h"

#include <QColor>

#include <algorithm>

namespace tavrin::theme {

bool coatHasHue(quint32 coat)
{
    return coat != kIvoryCoat && QColor::fromRgba(coat).hslSaturationF() >= 0.12f;
}

TavrixColors coatTinted(const TavrixColors& colors, quint32 coat)
{
    if (!coatHasHue(coat))
        return colors;
    const QColor c = QColor::fromRgba(coat);
    const float hue = std::max(0.0f, c.hslHueF()); // achromatic gives -1
    const QColor tint = QColor::fromHslF(hue, std::clamp(c.hslSaturationF(), 0.35f, 0.85f), 0.45f, c.alphaF());
    const QColor light = QColor::fromHslF(hue, c.hslSaturationF(), 0.8f, c.alphaF());
    return colors.copyWith(tint.rgba(), light.rgba(), tint.rgba());
}

} // namespace tavrin::theme
