/*
 * Maps between board and screen with one formula, screen = board × scale + offset, and its
 * inverse. Fitting and zooming clamp the scale first and then solve the formula for the offset;
 * each change returns a new viewport and leaves the old one as it was.
 */
#include "models/board/board_viewport.h"

#include <algorithm>

namespace tavrin::models {

namespace {

double clampScale(double scale)
{
    return std::clamp(scale, BoardViewport::kMinScale, BoardViewport::kMaxScale);
}

} // namespace

BoardViewport BoardViewport::fit(const BoardRect& rect, BoardSize view, double maxScale)
{
    if (rect.isEmpty() || !(view.width > 0) || !(view.height > 0))
        return {};
    // A view under 98 pixels would leave less than 1 for the content, or even a negative size, so
    // 1 keeps the scale positive.
    const double availableW = std::max(1.0, view.width - 2 * kFitMargin);
    const double availableH = std::max(1.0, view.height - 2 * kFitMargin);
    const double scale =
        std::min(clampScale(std::min(availableW / rect.width(), availableH / rect.height())), clampScale(maxScale));
    return {{(view.width - rect.width() * scale) / 2 - rect.left * scale, (view.height - rect.height() * scale) / 2 - rect.top * scale},
            scale};
}

BoardViewport BoardViewport::zoomAt(CanvasPoint screen, double factor) const
{
    // The ratio comes from the clamped scale, so at scale 4 a factor of 2 gives ratio 1 and the
    // offset stays put.
    const double next = clampScale(scale * factor);
    const double ratio = next / scale;
    return {{screen.x - (screen.x - offset.x) * ratio, screen.y - (screen.y - offset.y) * ratio}, next};
}

BoardViewport BoardViewport::panBy(CanvasPoint delta) const
{
    return {{offset.x + delta.x, offset.y + delta.y}, scale};
}

CanvasPoint BoardViewport::screenToBoard(CanvasPoint screen) const
{
    return {(screen.x - offset.x) / scale, (screen.y - offset.y) / scale};
}

CanvasPoint BoardViewport::boardToScreen(CanvasPoint board) const
{
    return {board.x * scale + offset.x, board.y * scale + offset.y};
}

} // namespace tavrin::models
