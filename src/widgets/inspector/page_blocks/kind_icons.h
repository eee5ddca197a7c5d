#pragma once

// The glyph of each block kind (card header, drag chip, add-block tiles) and
// the few glyphs of the block list's own controls, from the app's glyph set.
// The system font has the regular style only, so the outlined ones draw
// filled.

#include "models/pages/page_block.h"
#include "widgets/theme/icon_font.h"

namespace tavrin::widgets::page_blocks {

Glyph kindGlyph(models::PageBlockKind kind);

// Codepoints of the block list's controls that the glyph set lacks by name.
inline constexpr Glyph kDragIndicator = Glyph(0xe945);
inline constexpr Glyph kDashboardCustomize = Glyph(0xe99b);
inline constexpr Glyph kArrowBack = Glyph(0xe5c4);
inline constexpr Glyph kGridOn = Glyph(0xe3ec);

} // namespace tavrin::widgets::page_blocks
