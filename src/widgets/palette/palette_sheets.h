#pragma once

// Registers the openers of the sheets that live here (the command palette,
// quick capture, the shortcut sheet, files, voice capture) and the
// block-kind, task-link and sticker pickers that fields and boards ask for.

namespace tavrin::widgets::palette {

void registerPaletteSheets();
// Removes every opener and picker registerPaletteSheets set.
void unregisterPaletteSheets();

} // namespace tavrin::widgets::palette
