#pragma once

// A popover that opens above its anchor: its top is the anchor's top minus
// `height` (kept at least 8 px below the top of the anchor's window), its
// left edge on the anchor's. Clicking outside or Esc closes it.

#include "platform/base/async.h"

class QWidget;

namespace tavrin::widgets {

// Takes `content` over; completes when the popover has closed.
Task<void> showAbovePopover(QWidget* anchor, QWidget* content, int height);

} // namespace tavrin::widgets
