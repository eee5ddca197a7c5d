#pragma once

// The fixed palettes of charts and games, and how chart bars fold into the
// eight chart colours.

#include "models/pages/chart_palette.h"

#include <QList>

namespace tavrin::theme {

using models::ChartPalette;
using models::foldToSlots;

// Colour |i| mod 8 of the game palette.
quint32 gameColorFor(int i);

} // namespace tavrin::theme
