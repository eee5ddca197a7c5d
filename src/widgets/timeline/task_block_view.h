#pragma once

// How one task block looks on the timeline: its colours from the task, its
// state and the theme pack's block style, the parts that show at its size,
// and the painting of it all into a box at the painter's origin. It takes no
// input; the canvas around it routes the pointer.

#include "data/tables.h"
#include "models/tasks/task_records.h"
#include "theme/tavrix_colors.h"
#include "theme/theme_pack.h"

#include <QImage>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;

namespace tavrin::widgets {

using theme::BlockVisualStyle;

// What the active theme pack says about blocks.
struct BlockLook {
    std::optional<quint32> textureTint;
    double textureAlpha = 0.055;
    std::optional<quint32> baseColor;
    double baseStrength = 0;
    std::optional<quint32> accent;
    std::optional<QList<theme::BlockTextureKind>> textures; // none: the default kinds
    BlockVisualStyle style = BlockVisualStyle::classic;

    static BlockLook of(const theme::ThemePack& pack);

    bool strongBase() const { return baseColor && baseStrength >= 0.52; }
    // 0.95 x the alpha within 0.08..0.24.
    double textureOpacity() const;
};

struct TaskBlockInputs {
    const data::TaskBlock* block = nullptr;
    double width = 0, height = 0;
    bool selected = false;
    bool dimmed = false;
    bool hasBoard = false;
    bool pastDue = false;
    std::optional<double> plannedEndX; // where an overrun begins inside the block
    bool sealedHidden = false;
    BlockLook look;
};

struct BlockShadow {
    quint32 color = 0;
    QPointF offset;
    double blur = 0;
    double spread = 0;

    bool operator==(const BlockShadow&) const = default;
};

struct BlockPalette {
    quint32 top = 0, bottom = 0, border = 0, strip = 0, ink = 0;
    QList<BlockShadow> shadows;

    bool operator==(const BlockPalette&) const = default;
};

quint32 priorityColor(models::TaskPriority priority);
bool isLive(models::BlockState state);

// The colour everything else of the block is mixed from.
quint32 resolveAccentHue(const data::TaskBlock& block, const BlockLook& look, const theme::TavrixColors& colors);
BlockPalette computePalette(quint32 accentHue, bool live, double width, const BlockLook& look,
                            const theme::TavrixColors& colors);

// Of the whole block, by state; dimmed blocks at 55 % of that.
double blockOpacity(models::BlockState state, bool dimmed);
double blockCornerRadius(BlockVisualStyle style, double width, double height);

struct BlockBorder {
    quint32 color = 0;
    double width = 1;
};
BlockBorder blockBorder(const TaskBlockInputs& in, const BlockPalette& palette, const theme::TavrixColors& colors);

// Which text lines show and how they read.
struct BlockContent {
    bool titleRow = false;
    QString title; // the icon and the title, or "Untitled"
    double titleSize = 11;
    std::optional<QString> nextStep; // "→ " and the first open checklist item
    std::optional<QString> timeRange;
    double paddingLeft = 8;
};
BlockContent layoutBlockContent(const TaskBlockInputs& in, double borderWidth, double textScale = 1);

struct BlockGrips {
    QRectF left, right;
};
// Selected blocks at least 36 px wide.
std::optional<BlockGrips> blockGrips(const TaskBlockInputs& in);

// pulse: the overrun animation's value, 0..1.
void paintTaskBlock(QPainter& p, const TaskBlockInputs& in, const theme::TavrixColors& colors, double pulse = 0,
                    double textScale = 1);
// Drops the shared pieces blocks are painted from (texture tiles, shadows,
// shapes): benchmarks of a zoom to sizes never seen.
void dropBlockPaintCaches();

// How far past its box a block paints (its shadows), in whole logical
// pixels: the least room a sprite of it needs.
QMargins blockSpriteMargins(const TaskBlockInputs& in, const theme::TavrixColors& colors, double dpr);

// The same into a sprite with the block's top-left at `origin`, replacing
// everything the sprite held (it may come from a pool): the first shadow
// is coloured from a shared mask as the sprite is rewritten.
void paintTaskBlockSprite(QImage& sprite, QPoint origin, const TaskBlockInputs& in,
                          const theme::TavrixColors& colors, double textScale = 1);

} // namespace tavrin::widgets
