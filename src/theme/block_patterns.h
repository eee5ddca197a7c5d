#pragma once

// The faint textures drawn behind a task block's content: which kind a task
// gets under the active pack, and the painter of each of the 17 kinds.
//
//   const ThemePack& pack = ...;
//   BlockTexturePainter painter{textureForBlock(task.id, pack.blockTextures),
//                               blockTextureTint(pack, textColour), blockTextureOpacity(pack)};
//   painter.paint(p, blockRect.size());   // p translated to the block's top-left
//
// Random placement comes from generators seeded afresh on every paint, so a
// block looks the same on every frame; every count is clamped, so a wide
// block stays cheap (at most 420 grain dots, 90 rain streaks).

#include "theme/theme_pack.h"

#include <QColor>
#include <QList>
#include <QPainter>
#include <QSizeF>

#include <optional>

namespace tavrin::theme {

// stripe, dotGrid, grain, hatch, facet, wave: for packs without a list.
const QList<BlockTextureKind>& defaultBlockTextures();

// The kind for one task: a hash of (id, "texture") indexes the allowed list
// (the default list when none or empty). Stable for an id within a run.
BlockTextureKind textureForBlock(const QString& taskId, const std::optional<QList<BlockTextureKind>>& allowed);

// What a block view passes to the painter: the pack's texture tint, or the
// block's own text colour when the pack has none; and the opacity
// 0.95 x the pack's alpha, clamped to 0.08..0.24.
QColor blockTextureTint(const ThemePack& pack, quint32 blockTextColour);
double blockTextureOpacity(const ThemePack& pack);

struct BlockTexturePainter {
    BlockTextureKind kind = BlockTextureKind::stripe;
    QColor tint;
    double alpha = 0.1;

    bool operator==(const BlockTexturePainter&) const = default;
    // Only a change of kind, tint or opacity needs a repaint.
    bool shouldRepaint(const BlockTexturePainter& old) const { return !(*this == old); }

    // Draws over (0, 0, width, height) from scratch; answers how many marks
    // it drew (lines, dots, streaks or shapes, as the kind counts them).
    int paint(QPainter& painter, const QSizeF& size) const;

    // The same picture from a cache of painted tiles keyed by kind, tint,
    // opacity, size and pixel ratio: what a canvas of many blocks should
    // call, since a large block costs far more to draw than to copy.
    void paintCached(QPainter& painter, const QSizeF& size) const;
};

// Drops the cached texture tiles.
void clearBlockTextureCache();

} // namespace tavrin::theme
