#pragma once

// A popover that opens just above the control that opened it: its top is
// the anchor's top minus the expected height (never closer than 8 px to the
// top of the window), its left edge on the anchor's, or its right edge on
// the anchor's when the anchor lies nearer the window's right side. It sits
// on the panel colour with rounded corners and an outline; clicking outside
// or Esc closes it, and so does the content closing its window.

#include "platform/base/async.h"

#include <QRect>
#include <QSize>

class QWidget;

namespace tavrin::widgets {

inline constexpr int kPopoverMargin = 8;
inline constexpr int kPopoverPadding = 14;
inline constexpr double kPopoverRadius = 14;

// Where a popover of `size` goes for an anchor at `anchor` in an overlay
// (the window) of `overlay`, given the expected height.
QRect abovePopoverRect(const QRect& anchor, const QSize& overlay, const QSize& size, int height);

// Takes `content` over; completes when the popover has closed, or at once
// (deleting the content) when the anchor is not laid out in a shown window.
Task<void> showAbovePopover(QWidget* anchor, QWidget* content, int height);

} // namespace tavrin::widgets
