#pragma once

// The faint texture behind a task block's content.

#include "widgets/timeline/task_block_view.h"

#include <QSizeF>
#include <QString>

class QPainter;

namespace tavrin::widgets {

// The pack's texture for the task, in its tint or the block's ink, at the
// look's texture opacity, over (0, 0, size). Drawn from a cache of untinted
// tiles (one per kind, opacity and size) coloured on the way, since painting
// the marks afresh costs far more than a copy; draw it at whole-pixel
// offsets to keep the copy exact.
void paintBlockTexture(QPainter& p, const QSizeF& size, const QString& taskId, const BlockLook& look, quint32 ink);

// Drops the cached tiles.
void clearBlockTextureTiles();

} // namespace tavrin::widgets
