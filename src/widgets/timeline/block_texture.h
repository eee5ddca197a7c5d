#pragma once

// The faint texture behind a task block's content.

#include "widgets/timeline/task_block_view.h"

#include <QRgb>
#include <QSize>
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

// The untinted tile the texture of a block `pixels` device pixels large is
// cut from (its top-left part), or null when it is too large to keep. Its
// marks are white, so each colour channel holds the tint's share.
const QImage* blockTextureTile(QSize pixels, double ratio, const QString& taskId, const BlockLook& look);
// A tile pixel m in `tint` is (m & 0xFF000000) | table[m & 0xFF].
void textureTintTable(QRgb tint, quint32 (&table)[256]);

// Drops the cached tiles.
void clearBlockTextureTiles();

} // namespace tavrin::widgets
