#pragma once

// The shortcut sheet: the app's keyboard shortcuts by group, one key chip
// and one description each, read from the shortcut table itself, and the
// note about the global hotkey.

#include "widgets/palette/palette_shell.h"

namespace tavrin::widgets::palette {

class ShortcutSheet : public PaletteSheet {
    Q_OBJECT

public:
    // The chip's slot and the gap after it: where every description starts.
    static constexpr int kKeySlot = 96;
    static constexpr int kKeyGap = 12;

    explicit ShortcutSheet(QWidget* context);
};

Task<void> showShortcutSheet(QWidget* context);

} // namespace tavrin::widgets::palette
