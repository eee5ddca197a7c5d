#pragma once

// Registers the openers of the sheets that live here (the command palette,
// quick capture, the shortcut sheet) and the block-kind and task-link
// pickers that writing fields ask for.

namespace tavrin::widgets::palette {

void registerPaletteSheets();

} // namespace tavrin::widgets::palette
