#pragma once

// The canvas items' arithmetic, apart from their views: where a new item
// goes, the sizes a view holds an item to, the edits that the views' calls
// make to the content, and the thumbnail's crop. Canvas units throughout.

#include "models/board/canvas_content.h"

#include <QSizeF>
#include <QString>

#include <optional>

namespace tavrin::widgets::canvas {

enum class ItemKind { text, image, video, audio };

// "txt-", "img-", "vid-" or "aud-" and the id.
QString itemKey(ItemKind kind, const QString& id);

// The spot of the next text or first picked item: i = (texts + pictures)
// mod 7 gives (24 + 26 i, 24 + 22 i). Videos and audio do not count.
models::CanvasPoint nextItemSpot(const models::CanvasContent& content);
// Each further item of one pick lies 22 right and 22 down of the one before.
inline constexpr double kPickStep = 22;

inline constexpr QSizeF kNewImageSize{160, 120};
inline constexpr QSizeF kNewVideoSize{240, 160};
inline constexpr QSizeF kNewAudioSize{220, 64};
inline constexpr double kNewTextFontSize = 15;

// The size a view shows for a stored size plus a resize: pictures 56..640
// × 42..640, videos 120..720 × 90..720, audio 160..480 × 56..140. A size
// that is not a number shows the smallest.
QSizeF clampedItemSize(ItemKind kind, QSizeF size);

// The edits the item views report, found by id; an id that is gone leaves
// the content as it was.
models::CanvasContent withItemMoved(models::CanvasContent content, const QString& id, models::CanvasPoint to);
models::CanvasContent withItemResized(models::CanvasContent content, const QString& id, QSizeF size);
models::CanvasContent withItemText(models::CanvasContent content, const QString& id, const QString& text);
models::CanvasContent withPlayback(models::CanvasContent content, const QString& id, qint64 positionMs);
models::CanvasContent withoutItem(models::CanvasContent content, const QString& id);
// To the end of its own kind's list; the same order when already last.
models::CanvasContent withItemInFront(models::CanvasContent content, const QString& id);
std::optional<ItemKind> kindOfItem(const models::CanvasContent& content, const QString& id);

// The card's crop: the frame's own crop when set; else, when the canvas has
// content, the box of the stroke points (2 × 2 each), the texts (120 × 40
// from their place) and the pictures, grown by 12; else, or when none of
// those exists, the zero rectangle.
models::CropRect thumbnailCrop(const models::CanvasContent& content);

} // namespace tavrin::widgets::canvas
