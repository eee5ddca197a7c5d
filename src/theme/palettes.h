#pragma once

// The fixed palettes of charts and games, and how chart bars fold into the
// eight chart colours.

#include "models/page_block.h"

#include <QList>

namespace tavrin::theme {

struct ChartPalette {
    // Slot i (clamped to 0..7) of the dark or the light list.
    static quint32 slot(int i, bool dark);
};

// Colour |i| mod 8 of the game palette.
quint32 gameColorFor(int i);

// Bars above 0 in their order; past eight, the seven largest (ties by input
// order) in their order and an "Other" bar summing the rest.
QList<models::PageBlockBar> foldToSlots(const QList<models::PageBlockBar>& bars);

} // namespace tavrin::theme
