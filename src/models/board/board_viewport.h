#pragma once

#include "models/board/board_item.h"
#include "models/board/board_layout.h"
#include "models/board/board_rules.h"

namespace tavrin::models {

// The pan and zoom of a board view: a board point p shows on screen at
// p × scale + offset.
struct BoardViewport {
    static constexpr double kMinScale = 0.1;
    static constexpr double kMaxScale = 4.0;
    // Free space kept on each side of a fitted rectangle, in screen pixels.
    static constexpr double kFitMargin = 48.0;

    CanvasPoint offset; // screen position of the board origin
    double scale = 1.0;

    bool operator==(const BoardViewport&) const = default;

    // The rectangle centred in the view with a margin, at a scale within the
    // limits (or up to maxScale); the default viewport for an empty
    // rectangle or view.
    static BoardViewport fit(const BoardRect& rect, BoardSize view, double maxScale = kMaxScale);
    // Scaled by the factor within the limits, keeping the board point under
    // the screen point in place.
    BoardViewport zoomAt(CanvasPoint screen, double factor) const;
    BoardViewport panBy(CanvasPoint delta) const;
    CanvasPoint screenToBoard(CanvasPoint screen) const;
    CanvasPoint boardToScreen(CanvasPoint board) const;
};

} // namespace tavrin::models
