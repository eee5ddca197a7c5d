#pragma once

// The eight chart colours and how chart bars fold into them: plain values
// that the interface's charts and the PDF documents share.

#include "models/pages/page_block.h"

#include <QList>

namespace tavrin::models {

struct ChartPalette {
    // Slot i (clamped to 0..7) of the dark or the light list, as ARGB.
    static quint32 slot(int i, bool dark);
};

// Bars above 0 in their order; past eight, the seven largest (ties by input
// order) in their order and an "Other" bar summing the rest.
QList<PageBlockBar> foldToSlots(const QList<PageBlockBar>& bars);

} // namespace tavrin::models
