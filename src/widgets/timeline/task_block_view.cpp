/*
 * Works out a task block's look and paints it, either through a QPainter or straight into a
 * sprite's pixels. Both ways settle hue, palette, opacity and shadows in layoutOf(), draw the
 * unclipped body with paintBodyLayer(), and then cut it to shape with cached coverage masks. The
 * layer and the masks are shared by the blocks of a thread, so a body must be used before the next
 * one is painted. Sealed blocks bypass all this and show a plain box with a lock.
 * blockSpriteMargins() has to find the same shadow extent as the sprite painter, or shadows would
 * be cropped.
 */
#include "widgets/timeline/task_block_view.h"

#include "models/habits/habits.h"
#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/base/errors.h"
#include "theme/soft_blur.h"
#include "widgets/timeline/block_texture.h"
#include "widgets/timeline/sprite_pixels.h"
#include "widgets/timeline/timeline_blur.h"
#include "widgets/timeline/timeline_painters.h"

#include <QCache>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

namespace tavrin::widgets {

namespace X = models::TaskBlockX;
using models::BlockState;
using theme::blend;

namespace {

constexpr quint32 kWhite = 0xFFFFFFFF;
constexpr quint32 kBlack = 0xFF000000;

// The colour with an opacity in place of its own alpha.
quint32 at(quint32 c, double opacity)
{
    return (c & 0x00FFFFFF) | (quint32(std::clamp(std::lround(opacity * 255), 0L, 255L)) << 24);
}

// Widths at which a block sheds detail: below 18 px it gets a simpler palette and no texture,
// below 22 px no text or checklist marks. Ornaments of the styles mostly wait for 40 by 16 px.
bool tinyWidth(double w) { return w < 18; }
bool narrowWidth(double w) { return w < 22; }
bool sizeable(double w, double h) { return w >= 40 && h >= 16; }

// The checklist, or none when its column cannot be read.
QList<models::ChecklistItem> checklistOf(const data::TaskBlock& block)
{
    // The common empty column is answered here, before the call that can throw.
    if (block.checklistJson.isEmpty() || block.checklistJson == QLatin1String("[]"))
        return {};
    try {
        return X::checklist(block);
    } catch (const std::exception&) {
        return {};
    }
}

bool habitOf(const data::TaskBlock& block)
{
    if (block.tagsJson.isEmpty() || block.tagsJson == QLatin1String("[]"))
        return false;
    try {
        return models::Habits::marks(block);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// An alpha of 0.1 gives 0.095; 0.3 would give 0.285 and is held at 0.24, and very faint textures
// are lifted to 0.08.
double BlockLook::textureOpacity() const { return std::clamp(textureAlpha * 0.95, 0.08, 0.24); }

BlockLook BlockLook::of(const theme::ThemePack& pack)
{
    // Matched by position, so the order has to follow the declaration of BlockLook.
    return {pack.blockTextureTint, pack.blockTextureAlpha, pack.blockTint, pack.blockTintStrength,
            pack.blockAccent,      pack.blockTextures,     pack.blockStyle};
}

quint32 priorityColor(models::TaskPriority priority)
{
    switch (priority) {
    case models::TaskPriority::low:
        return 0xFF4C8BF5;
    case models::TaskPriority::medium:
        return 0xFFF5A623;
    case models::TaskPriority::high:
        return 0xFFEF4A6E;
    case models::TaskPriority::anyhow:
        return 0xFFFF3D00;
    case models::TaskPriority::none:
        break;
    }
    // Fully transparent, which callers read as no colour: they test the result against zero before
    // using it.
    return 0;
}

// Live blocks get the fuller colours; completed, missed and cancelled ones the muted set.
bool isLive(BlockState state)
{
    return state == BlockState::upcoming || state == BlockState::active || state == BlockState::partial;
}

// The state is asked first, so a missed, cancelled or completed block shows its outcome instead of
// its own colour. Other blocks keep their colour, pulled toward the theme's accent or base where
// the look has a base colour.
quint32 resolveAccentHue(const data::TaskBlock& block, const BlockLook& look, const theme::TavrixColors& colors)
{
    const BlockState state = X::blockState(block);
    const bool strong = look.strongBase();
    if (state == BlockState::missed || state == BlockState::cancelled)
        return strong ? colors.danger : 0xFFD95B6E;
    if (state == BlockState::completed)
        return strong ? colors.success : 0xFF44C488;
    const quint32 own = X::color(block);
    if (look.baseColor && look.baseStrength > 0) {
        if (strong)
            return blend(own, look.accent.value_or(colors.accent), 0.55);
        // The tint grows with a quarter of the strength up to 0.14: a strength of 0.4 mixes in
        // 0.10, while 0.8 would give 0.20 and is held back.
        return blend(own, *look.baseColor, std::min(look.baseStrength * 0.25, 0.14));
    }
    return own;
}

// Three branches, tried in order: tiny blocks, the light theme, then the dark theme style by
// style. Each sets fill, border and strip from the accent `a`, with the first number of a pair for
// live blocks, and the ink is derived from the finished fill at the end.
BlockPalette computePalette(quint32 a, bool live, double width, const BlockLook& look,
                            const theme::TavrixColors& c)
{
    BlockPalette pal;
    const bool light = c.brightness == theme::Brightness::light;
    const auto pick = [live](double yes, double no) { return live ? yes : no; };
    using S = BlockVisualStyle;
    // Tiny blocks look the same in every style and get no shadow, since this branch leaves the
    // list empty.
    if (tinyWidth(width)) {
        if (light) {
            pal.top = blend(kWhite, a, pick(0.36, 0.2));
            pal.bottom = blend(kWhite, a, pick(0.46, 0.26));
            pal.border = at(a, pick(0.65, 0.36));
        } else {
            pal.top = blend(c.surfaceRaised, a, pick(0.54, 0.28));
            pal.bottom = blend(c.surface, a, pick(0.44, 0.22));
            pal.border = at(a, pick(0.72, 0.38));
        }
        pal.strip = a;
    } else if (light) {
        // On a light theme only the glass and candy styles have values of their own; the others
        // share one set.
        const bool candy = look.style == S::kawaiiCandy;
        if (look.style == S::frostedGlass) {
            pal.top = at(blend(kWhite, a, pick(0.18, 0.07)), 0.78);
            pal.bottom = at(blend(kWhite, a, pick(0.3, 0.12)), 0.66);
            pal.border = at(kWhite, pick(0.95, 0.7));
        } else {
            pal.top = blend(kWhite, a, live ? (candy ? 0.22 : 0.15) : 0.1);
            pal.bottom = blend(kWhite, a, live ? (candy ? 0.34 : 0.24) : 0.15);
            pal.border = at(a, live ? (candy ? 0.62 : 0.42) : 0.24);
        }
        pal.strip = live ? a : blend(a, c.textFaint, 0.45);
        const double shadow = live ? (candy ? 0.22 : 0.14) : 0.05;
        pal.shadows = {candy ? BlockShadow{at(a, shadow), {0, 2.5}, 8, 0} : BlockShadow{at(a, shadow), {0, 1.5}, 6, 0}};
    } else {
        switch (look.style) {
        case S::classic:
            pal.top = live ? blend(a, kWhite, 0.1) : blend(c.surfaceRaised, a, 0.26);
            pal.bottom = live ? blend(a, kBlack, 0.1) : blend(c.surface, a, 0.16);
            pal.strip = a;
            pal.border = live ? at(blend(a, kWhite, 0.35), 0.55) : at(a, 0.26);
            pal.shadows = {{at(live ? a : kBlack, 0.28), {0, 2}, live ? 8.0 : 5.0, 0}};
            break;
        case S::frostedGlass:
            pal.top = at(blend(c.surfaceRaised, a, pick(0.3, 0.16)), 0.72);
            pal.bottom = at(blend(c.surface, a, pick(0.16, 0.08)), 0.62);
            pal.strip = live ? blend(a, kWhite, 0.14) : at(a, 0.5);
            pal.border = at(blend(a, kWhite, 0.55), pick(0.42, 0.2));
            pal.shadows = {{at(kBlack, 0.28), {0, 2}, 8, 0}};
            break;
        case S::neonCyber:
            // The base colour is read without a check here, so strongBase() may hold only where
            // one is set.
            pal.top = blend(look.strongBase() ? *look.baseColor : c.surface, a, pick(0.24, 0.13));
            pal.bottom = blend(c.background, a, pick(0.15, 0.08));
            pal.strip = live ? blend(a, kWhite, 0.1) : at(a, 0.48);
            pal.border = at(blend(a, kWhite, 0.18), pick(0.92, 0.34));
            // A live block gets its glow first. The order counts: the sprite painter takes the
            // first shadow from a shared mask and paints the later ones separately.
            if (live)
                pal.shadows.append({at(a, 0.38), {0, 0}, 10, 0});
            pal.shadows.append({at(kBlack, 0.36), {0, 2}, 6, 0});
            break;
        case S::kawaiiCandy:
            pal.top = blend(c.surfaceRaised, a, pick(0.42, 0.2));
            pal.bottom = blend(c.surface, a, pick(0.28, 0.13));
            pal.strip = live ? blend(a, kWhite, 0.14) : at(a, 0.5);
            pal.border = at(a, pick(0.44, 0.24));
            pal.shadows = {{at(kBlack, 0.28), {0, 1.5}, 5, 0}};
            break;
        case S::cozyPaper:
            pal.top = blend(look.strongBase() ? c.surface : c.surfaceRaised, a, pick(0.3, 0.15));
            pal.bottom = blend(c.surface, a, pick(0.22, 0.11));
            pal.strip = live ? blend(a, c.text, 0.14) : at(c.textFaint, 0.6);
            pal.border = blend(c.border, a, pick(0.34, 0.16));
            pal.shadows = {{at(kBlack, 0.24), {0, 1.5}, 5, 0}};
            break;
        case S::retroArcade:
            pal.top = blend(c.surfaceRaised, a, pick(0.38, 0.2));
            pal.bottom = blend(c.surface, a, pick(0.25, 0.12));
            pal.strip = live ? blend(a, kWhite, 0.12) : at(a, 0.5);
            pal.border = at(blend(a, kWhite, 0.25), pick(0.95, 0.4));
            // No blur and an equal offset right and down make a hard drop shadow.
            pal.shadows = {{at(kBlack, 0.62), {3, 3}, 0, 0}};
            break;
        case S::brushedMetal: {
            const quint32 b = look.baseColor.value_or(0xFF1A1E26);
            pal.top = blend(blend(b, 0xFF4A5364, 0.34), a, pick(0.2, 0.1));
            pal.bottom = blend(blend(b, 0xFF0A0C10, 0.48), a, pick(0.14, 0.06));
            pal.strip = live ? blend(a, kWhite, 0.12) : at(a, 0.48);
            pal.border = at(blend(0xFF8C97A8, a, pick(0.35, 0.18)), pick(0.56, 0.28));
            pal.shadows = {{at(kBlack, 0.52), {0, 2.5}, 7, 0}};
            break;
        }
        }
    }
    // The ink is chosen against the colour halfway down the fill. A luminance above 0.44 takes a
    // dark ink with some of the accent left in it, anything else a near-white one.
    const quint32 mid = blend(pal.top, pal.bottom, 0.5);
    pal.ink = theme::relativeLuminance(mid) > 0.44 ? blend(a, 0xFF140D1A, 0.78) : 0xFFF6F5F2;
    return pal;
}

// Applies to the block as a whole, shadow and body. Dimming multiplies the state's own value, so a
// dimmed completed block comes to 0.85 * 0.55 = 0.4675.
double blockOpacity(BlockState state, bool dimmed)
{
    double o = 1.0;
    switch (state) {
    case BlockState::upcoming:
    case BlockState::active:
        o = 1.0;
        break;
    case BlockState::completed:
        o = 0.85;
        break;
    case BlockState::missed:
    case BlockState::cancelled:
        o = 0.88;
        break;
    case BlockState::partial:
        o = 0.9;
        break;
    }
    return dimmed ? o * 0.55 : o;
}

double blockCornerRadius(BlockVisualStyle style, double width, double height)
{
    if (tinyWidth(width))
        return 5;
    switch (style) {
    case BlockVisualStyle::classic:
    case BlockVisualStyle::neonCyber:
        return 9;
    case BlockVisualStyle::frostedGlass:
        return 12;
    case BlockVisualStyle::kawaiiCandy:
        // Half the height makes a pill of a low block: 30 px high gives 15. From 36 px on the
        // radius stays at 18.
        return std::clamp(height / 2, 8.0, 18.0);
    case BlockVisualStyle::cozyPaper:
        return 4;
    case BlockVisualStyle::retroArcade:
        return 2;
    case BlockVisualStyle::brushedMetal:
        return 5;
    }
    return 9;
}

// Selection comes before the habit colour, and that before the palette. The width found here is
// also used to lay out the text and to make the ring mask, so all three must get the same border.
BlockBorder blockBorder(const TaskBlockInputs& in, const BlockPalette& palette, const theme::TavrixColors& colors)
{
    BlockBorder border;
    if (in.selected)
        border = {colors.brightness == theme::Brightness::light ? colors.accent : colors.highlight, 1.8};
    else if (habitOf(*in.block))
        border = {0xFFD9A441, 1.5};
    else
        border = {palette.border, 1};
    // Widens habit borders as well, but leaves the selection's 1.8 alone.
    if (!in.selected && in.look.style == BlockVisualStyle::retroArcade)
        border.width = 2;
    return border;
}

// Decides which lines of text a block has room for, without measuring the text. Title, next step
// and time range are considered in that order, and a line is taken only if its height fits beside
// those already chosen, so a larger text scale drops lines instead of letting them overflow.
BlockContent layoutBlockContent(const TaskBlockInputs& in, double borderWidth, double textScale)
{
    BlockContent content;
    const data::TaskBlock& block = *in.block;
    const double w = in.width, h = in.height;
    const bool metal = !tinyWidth(w) && in.look.style == BlockVisualStyle::brushedMetal;
    // Metal clears the rail at its left edge. Glass from 40 px on clears the status dot, which
    // ends 15 px in.
    content.paddingLeft = metal ? 10 : (in.look.style == BlockVisualStyle::frostedGlass && w >= 40 ? 19 : 8);
    if (narrowWidth(w))
        return content;
    content.titleRow = w > 34;
    content.titleSize = h > 46 ? 12.5 : 11;
    if (content.titleRow) {
        const QString icon = block.icon.value_or(QString()).trimmed();
        const QString title = block.title.trimmed();
        // An empty title falls back to the icon alone, and without an icon to a fixed word, so a
        // title row is not left blank.
        if (title.isEmpty())
            content.title = icon.isEmpty() ? QStringLiteral("Untitled") : icon;
        else
            content.title = icon.isEmpty() ? title : icon + QLatin1Char(' ') + title;
    }
    // At a height of 60 with a 1 px border this is 49. At text scale 1 the title takes 14.375, the
    // next step 13.75 and the time range 13, together 41.125, so all three fit. At scale 2 the
    // title's 28.75 leaves no room for the next step's 27.5.
    const double inner = h - 2 * borderWidth - 9;
    const double titleLine = content.titleRow ? content.titleSize * textScale * 1.15 : 0;
    double nextLine = 0;
    const BlockState state = X::blockState(block);
    if ((state == BlockState::upcoming || state == BlockState::active) && w > 90 && h > 42) {
        const double line = 1.25 * 11 * textScale;
        if (titleLine + line <= inner) {
            for (const models::ChecklistItem& item : checklistOf(block)) {
                // The first open item in list order is shown, and the search ends there.
                if (!item.done) {
                    content.nextStep = QStringLiteral("\u2192 ") + item.text;
                    nextLine = line;
                    break;
                }
            }
        }
    }
    // The extra 1.5 is the gap that paintContent() puts above the time range. A block that shows a
    // next step has to be taller, 58 instead of 34, before the time joins it.
    if (w > 90 && h > (content.nextStep ? 58 : 34) && 1.15 * 10 * textScale + 1.5 + titleLine + nextLine <= inner)
        content.timeRange = models::formatTimeRange(block.start, block.end, QStringLiteral(" \u2013 "));
    return content;
}

// Grips belong to selected blocks of at least 36 px. At a height of 30 they are 18 high and start
// at 6; the height stays between 12 and 28, centred on the block.
std::optional<BlockGrips> blockGrips(const TaskBlockInputs& in)
{
    if (!in.selected || in.width < 36)
        return std::nullopt;
    const double gh = std::clamp(in.height - 12, 12.0, 28.0);
    const double top = (in.height - gh) / 2;
    return BlockGrips{QRectF(4, top, 4, gh), QRectF(in.width - 8, top, 4, gh)};
}

// ---- painting ----

namespace {

// The bevelled form cuts the top right and bottom left corners and leaves the other two square.
// Masks for fill and ring both come from here, so they agree on the outline.
QPainterPath blockShape(const QRectF& r, double radius, bool bevel)
{
    QPainterPath path;
    if (!bevel) {
        path.addRoundedRect(r, radius, radius);
        return path;
    }
    // Half of each side is the most a cut can take, so the points stay in order around a small
    // block.
    const double c = std::min({radius, r.width() / 2, r.height() / 2});
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - c, r.top());
    path.lineTo(r.right(), r.top() + c);
    path.lineTo(r.bottomRight());
    path.lineTo(r.left() + c, r.bottom());
    path.lineTo(r.left(), r.bottom() - c);
    path.closeSubpath();
    return path;
}

void line(QPainter& p, QPointF a, QPointF b, quint32 argb, double width)
{
    // The flat cap ends the line exactly at its points instead of half a width beyond.
    p.setPen(QPen(QColor::fromRgba(argb), width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(a, b);
}

// Small glyphs in a box of `size` at top-left `o`.
void boltGlyph(QPainter& p, QPointF o, double s, quint32 ink)
{
    QPainterPath path;
    path.moveTo(o + QPointF(0.58 * s, 0));
    path.lineTo(o + QPointF(0.15 * s, 0.58 * s));
    path.lineTo(o + QPointF(0.45 * s, 0.58 * s));
    path.lineTo(o + QPointF(0.38 * s, s));
    path.lineTo(o + QPointF(0.85 * s, 0.4 * s));
    path.lineTo(o + QPointF(0.55 * s, 0.4 * s));
    path.closeSubpath();
    p.fillPath(path, QColor::fromRgba(ink));
}

void calendarGlyph(QPainter& p, QPointF o, double s, quint32 ink)
{
    p.setPen(QPen(QColor::fromRgba(ink), 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(o.x() + 0.5, o.y() + 1.5, s - 1, s - 2), 1.5, 1.5);
    p.drawLine(QPointF(o.x() + 0.5, o.y() + 0.38 * s), QPointF(o.x() + s - 0.5, o.y() + 0.38 * s));
    p.drawLine(QPointF(o.x() + 0.3 * s, o.y() + 0.55 * s), QPointF(o.x() + 0.7 * s, o.y() + 0.85 * s));
    p.drawLine(QPointF(o.x() + 0.7 * s, o.y() + 0.55 * s), QPointF(o.x() + 0.3 * s, o.y() + 0.85 * s));
}

void linkGlyph(QPainter& p, QPointF o, double s, quint32 ink)
{
    p.setPen(QPen(QColor::fromRgba(ink), 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(o.x(), o.y() + 0.3 * s, 0.6 * s, 0.4 * s), 0.2 * s, 0.2 * s);
    p.drawRoundedRect(QRectF(o.x() + 0.4 * s, o.y() + 0.3 * s, 0.6 * s, 0.4 * s), 0.2 * s, 0.2 * s);
}

void boardGlyph(QPainter& p, QPointF o, double s, quint32 ink)
{
    const double g = s * 0.12, cell = (s - g) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(ink));
    // i % 2 picks the column and i / 2 the row; the gap of 0.12 s is already taken out of the cell
    // size, so the four cells fill the box.
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(o.x() + (i % 2) * (cell + g), o.y() + (i / 2) * (cell + g), cell, cell), 1, 1);
}

// Placed by its centre, unlike the other glyphs, which take a top-left corner.
void lockGlyph(QPainter& p, QPointF centre, double s, quint32 ink)
{
    const QColor c = QColor::fromRgba(ink);
    p.setPen(QPen(c, std::max(1.0, s / 9)));
    p.setBrush(Qt::NoBrush);
    // Arc angles are counted in sixteenths of a degree, so this is the upper half of the ellipse.
    p.drawArc(QRectF(centre.x() - 0.28 * s, centre.y() - 0.5 * s, 0.56 * s, 0.6 * s), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(centre.x() - 0.4 * s, centre.y() - 0.15 * s, 0.8 * s, 0.6 * s), 1.5, 1.5);
}

// Uses the block's size and the theme's colours but none of its data, so nothing of the content
// shows through.
void paintSealed(QPainter& p, const TaskBlockInputs& in, const theme::TavrixColors& c)
{
    const QRectF box(0, 0, in.width, in.height);
    p.setPen(QPen(QColor::fromRgba(at(c.border, 0.6)), 1));
    p.setBrush(QColor::fromRgba(at(c.textFaint, 0.3)));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    lockGlyph(p, box.center(), in.height > 30 ? 15 : 11, at(c.textMuted, 0.85));
}

// Draws freely past the outline, since the layer is cut to shape afterwards. The order is
// ornament, sheen, top light and then the metal finish, and later parts cover earlier ones. Most
// ornaments need a block of at least 40 by 16 px.
void paintStyleAccents(QPainter& p, const TaskBlockInputs& in, const BlockPalette& pal, quint32 hue, bool live,
                       const theme::TavrixColors& c)
{
    using S = BlockVisualStyle;
    const double w = in.width, h = in.height;
    const bool light = c.brightness == theme::Brightness::light;
    const bool big = sizeable(w, h);
    const bool metal = !tinyWidth(w) && in.look.style == S::brushedMetal;
    // Where metal has a rail on the left, its highlights begin behind it.
    const double railEnd = metal ? 3 : 0;
    switch (in.look.style) {
    case S::frostedGlass:
        if (big) {
            // From a height above 32 the dot sits near the top beside the title; in lower blocks
            // it is centred vertically.
            const QPointF centre(8 + 3.5, h > 32 ? 9 + 3.5 : h / 2);
            if (live)
                theme::drawBlurredCircle(p, centre, 3.5, sigmaForBlurRadius(6), QColor::fromRgba(at(hue, 0.7)));
            p.setPen(QPen(QColor::fromRgba(at(kWhite, 0.7)), 0.8));
            p.setBrush(QColor::fromRgba(live ? hue : at(hue, 0.5)));
            p.drawEllipse(centre, 3.5, 3.5);
        }
        break;
    case S::cozyPaper:
        if (big) {
            p.save();
            p.translate(6, -2);
            // The angle is 0.1 radian, turned into the degrees that QPainter expects, about 5.7
            // counter-clockwise.
            p.rotate(-0.1 * 180 / M_PI);
            p.fillRect(QRectF(0, 0, 24, 8), QColor::fromRgba(at(blend(hue, kWhite, 0.25), live ? 0.62 : 0.32)));
            p.restore();
            p.save();
            // The dog ear paints at the origin in a 9 px square, so the origin is moved to the
            // block's top right corner first.
            p.translate(w - 9, 0);
            DogEarPainter{blend(pal.top, kWhite, light ? 0.6 : 0.18), at(kBlack, light ? 0.1 : 0.35)}.paint(
                p, QSizeF(9, 9));
            p.restore();
        }
        break;
    case S::neonCyber:
        if (big && live) {
            const double r = w - 5, b = h - 4;
            p.setPen(QPen(QColor::fromRgba(pal.border), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(r, b - 6), QPointF(r, b), QPointF(r - 8, b)}));
        }
        break;
    case S::kawaiiCandy:
        if (big) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(at(kWhite, light ? 0.75 : 0.3)));
            p.drawRoundedRect(QRectF(std::clamp(h / 2, 6.0, 14.0), 2.5, std::clamp(w * 0.42, 14.0, 70.0),
                                     std::clamp(h * 0.16, 2.5, 5.0)),
                              4, 4);
        }
        break;
    case S::retroArcade:
        if (big)
            line(p, QPointF(2, 1), QPointF(w - 2, 1), at(kWhite, 0.22), 2);
        // Not tied to the size check: even a small block keeps its shaded lower edge.
        line(p, QPointF(0, h - 0.9), QPointF(w, h - 0.9), at(kBlack, 0.22), 1.8);
        break;
    case S::brushedMetal:
        if (big && h >= 24) {
            for (const double y : {3.0, h - 7.5}) {
                const QRectF rivet(w - 4 - 4.5, y, 4.5, 4.5);
                paintBoxShadow(p, rivet, 2.25, at(kBlack, 0.5), 1, {0, 0.6});
                // The bright centre lies 0.9 px up and left of the rivet's middle, 0.4 of the
                // radius each way, which makes it look lit from there.
                QRadialGradient g(rivet.center() + QPointF(-0.4, -0.4) * 2.25, 2.25);
                g.setColorAt(0, QColor::fromRgba(0xFFD7DEE8));
                g.setColorAt(1, QColor::fromRgba(0xFF59616E));
                p.setPen(Qt::NoPen);
                p.setBrush(g);
                p.drawEllipse(rivet);
            }
        }
        break;
    case S::classic:
        break;
    }
    if (in.look.style == S::frostedGlass || in.look.style == S::classic) {
        // Two fifths of the height, from 6 to 18 px: a block 30 high gets 12. The gradient runs
        // out to clear white, so the sheen has no visible lower edge.
        const double sheen = std::clamp(h * 0.4, 6.0, 18.0);
        QLinearGradient g(0, 0, 0, sheen);
        g.setColorAt(0, QColor::fromRgba(at(kWhite, light ? 0.42 : 0.09)));
        g.setColorAt(1, QColor::fromRgba(at(kWhite, 0)));
        p.fillRect(QRectF(0, 0, w, sheen), g);
    }
    if (in.look.style == S::frostedGlass || in.look.style == S::retroArcade || in.look.style == S::brushedMetal) {
        if (metal)
            line(p, QPointF(railEnd, 0.6), QPointF(w, 0.6), at(kWhite, 0.26), 1.2);
        else
            line(p, QPointF(0, 0.5), QPointF(w, 0.5), at(kWhite, light ? 0.55 : 0.14), 1);
    }
    if (in.look.style == S::brushedMetal) {
        QLinearGradient g(QPointF(0, h * 0.1), QPointF(w, h * 0.9));
        // Two faint light bands across the block, strongest at 0.24 and 0.72 of the way and gone
        // at the ends and between them.
        const double stops[] = {0, 0.24, 0.44, 0.72, 1};
        const double alphas[] = {0, 0.075, 0, 0.045, 0};
        for (int i = 0; i < 5; ++i)
            g.setColorAt(stops[i], QColor::fromRgba(at(kWhite, alphas[i])));
        p.fillRect(QRectF(0, 0, w, h), g);
        line(p, QPointF(railEnd, h - 0.8), QPointF(w, h - 0.8), at(kBlack, 0.52), 1.6);
        // The rail goes on last, over the gradient and the lines, so its colour stays pure.
        if (metal) {
            line(p, QPointF(3.5, 0), QPointF(3.5, h), at(kBlack, 0.48), 1);
            p.fillRect(QRectF(0, 0, 3, h), QColor::fromRgba(pal.strip));
        }
    }
}

// What a line needs of its font, worked out once per font.
struct FontFacts {
    double ascent = 0, height = 0, ellipsisWidth = 0;
};

const QString& ellipsisText()
{
    static const QString ellipsis(QChar(0x2026));
    return ellipsis;
}

// The reference points into this thread's hash, which a later call can grow or empty, so use it
// before asking for another font.
const FontFacts& fontFacts(const QFont& font)
{
    thread_local QHash<QFont, FontFacts> facts; // a few fonts per text scale
    auto it = facts.find(font);
    if (it == facts.end()) {
        // Emptied as a whole instead of entry by entry; the few fonts still in use are measured
        // again at their next paint.
        if (facts.size() > 64)
            facts.clear();
        const QFontMetricsF m(font);
        it = facts.insert(font, {m.ascent(), m.height(), m.horizontalAdvance(ellipsisText())});
    }
    return *it;
}

// A line of text shaped and laid out once, kept for the next paint of the
// same text in the same font: a zoom or a change of look paints every block
// again, but their texts stay as they were.
struct ShapedLineKey {
    QString text;
    QFont font;
    // The same font shapes to other sizes on a device with another resolution, so the resolution
    // is part of the key.
    int dpi = 0;

    bool operator==(const ShapedLineKey&) const = default;
};

// Has to cover the same fields as the comparison, so that equal keys hash alike.
size_t qHash(const ShapedLineKey& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font, k.dpi); }

struct ShapedLine {
    QTextLayout layout;
    // A handle into the layout above, which is why the two are kept together and the line must not
    // outlive it.
    QTextLine line;
};

// Some 4,000 lines: every line of a few thousand blocks.
QCache<ShapedLineKey, ShapedLine>& shapedLines()
{
    // Entries are inserted at the default cost of 1, so the limit counts lines. The cache owns
    // them and drops the least recently used first.
    static QCache<ShapedLineKey, ShapedLine> cache(4096);
    return cache;
}

// The line with its top at 0 and its baseline at the font's ascent; null
// when the text makes none.
const ShapedLine* shapedLine(const QString& text, const QFont& font, const FontFacts& facts, QPaintDevice* device)
{
    ShapedLineKey key{text, font, device ? device->logicalDpiY() : 0};
    if (const ShapedLine* hit = shapedLines().object(key))
        return hit->line.isValid() ? hit : nullptr;
    auto* shaped = new ShapedLine;
    shaped->layout.setText(text);
    shaped->layout.setFont(device ? QFont(font, device) : font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    shaped->layout.setTextOption(option);
    shaped->layout.setCacheEnabled(true); // keeps the glyphs past endLayout
    shaped->layout.beginLayout();
    shaped->line = shaped->layout.createLine();
    if (shaped->line.isValid()) {
        // Wide enough that the text is laid out in full; drawOneLine() does the cutting, which
        // lets one entry serve any available width.
        shaped->line.setLineWidth(1e6);
        // Characters taken from a fallback font can give the line another ascent than the font's.
        // The shift keeps the baseline where the font alone would put it.
        shaped->line.setPosition(QPointF(0, facts.ascent - shaped->line.ascent()));
    }
    shaped->layout.endLayout();
    // Read before the insert, because from then on the cache owns the object and may delete it.
    const bool valid = shaped->line.isValid();
    shapedLines().insert(key, shaped);
    // Looked up again instead of returning the pointer at hand, which holds only if the cache kept
    // the entry.
    return valid ? shapedLines().object(key) : nullptr;
}

// One line of text with its top-left at `topLeft`, cut with an ellipsis
// where it is wider than `avail`.
void drawOneLine(QPainter& p, const QFont& font, const FontFacts& facts, const QString& text, QPointF topLeft,
                 double avail)
{
    const ShapedLine* shaped = shapedLine(text, font, facts, p.device());
    if (!shaped)
        return;
    const QTextLine& line = shaped->line;
    if (line.naturalTextWidth() <= avail) {
        shaped->layout.draw(&p, topLeft);
        return;
    }
    // The ellipsis needs room of its own: with 100 px available and an ellipsis of 10, the text
    // may reach 90. Where not even the ellipsis fits, nothing is drawn.
    const double cut = avail - facts.ellipsisWidth;
    if (cut <= 0)
        return;
    // The nearest gap between characters can lie just past the limit, so the loop steps back until
    // the text ends within it.
    int end = line.xToCursor(cut, QTextLine::CursorBetweenCharacters);
    while (end > 0 && line.cursorToX(end) > cut)
        --end;
    // Trailing spaces go, so the ellipsis follows a visible character.
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    const double x = line.cursorToX(end);
    p.save();
    // The whole shaped line is drawn under a clip that ends at x, which saves shaping a shortened
    // text. The extra pixel on the left and the tall band leave room for glyphs that reach beyond
    // their cells.
    p.setClipRect(QRectF(topLeft.x() - 1, topLeft.y() - facts.height, x + 1, 3 * facts.height), Qt::IntersectClip);
    shaped->layout.draw(&p, topLeft);
    p.restore();
    // This lookup can insert, and so evict the line used above. By now that line is drawn and its
    // end is held in x.
    if (const ShapedLine* ellipsis = shapedLine(ellipsisText(), font, facts, p.device()))
        ellipsis->layout.draw(&p, QPointF(topLeft.x() + x, topLeft.y()));
}

// Stacks the lines that layoutBlockContent() chose and centres the stack in the height. Line
// heights and the gap repeat the factors used there; change them in both places, or a stack that
// was found to fit would overflow.
void paintContent(QPainter& p, const TaskBlockInputs& in, const BlockContent& content, quint32 ink,
                  double textScale)
{
    const double left = content.paddingLeft;
    const double avail = in.width - left - 8;
    if (avail <= 0)
        return;
    struct Line {
        QFont font;
        QString text;
        quint32 color;
        double height;
        double gap;
    };
    QList<Line> lines;
    if (content.titleRow) {
        QFont f = timelineFont(content.titleSize * textScale, 600);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.1);
        lines.append({f, content.title, ink, content.titleSize * textScale * 1.15, 0});
    }
    if (content.nextStep)
        lines.append({timelineFont(11 * textScale, 500), *content.nextStep, at(ink, 0.88), 11 * textScale * 1.25, 0});
    if (content.timeRange)
        lines.append({tabularFont(10 * textScale, 500), *content.timeRange, at(ink, 0.72), 10 * textScale * 1.15, 1.5});
    // In a block 60 high, a total of 41.125 leaves 10.875 of the inner 52, so the first line
    // starts at 4 + 5.4375.
    double total = 0;
    for (const Line& l : lines)
        total += l.height + l.gap;
    const double innerTop = 4, innerHeight = in.height - 8;
    double y = innerTop + (innerHeight - total) / 2;
    for (const Line& l : lines) {
        y += l.gap;
        const FontFacts& facts = fontFacts(l.font);
        p.setPen(QColor::fromRgba(l.color));
        // The font's own height seldom equals the row's; half the difference goes above the text,
        // also when it is negative.
        drawOneLine(p, l.font, facts, l.text, QPointF(left, y + (l.height - facts.height) / 2), avail);
        y += l.height;
    }
}

} // namespace

namespace {

using pixels::premultiplied;

// Each thread keeps its own masks and cannot reach those of another. Raising this number tells
// them all, and each empties its cache at its next lookup.
std::atomic<quint64> maskGeneration{0};

// The block's shape and its border ring as 8-bit coverage, painted once per
// size and kept.
struct BlockMasks {
    QImage shape, ring; // Format_Alpha8
    // By row, the columns wholly inside the shape and off the ring (first
    // past last: none), where a body is laid on as it is.
    std::vector<std::pair<int, int>> solid;
};

// Keeps the first unbroken run of each row, both ends included. With the shape full over columns 0
// to 9 and the ring on 0 and 9, the run is {1, 8}. A later run in the same row would be ignored,
// which costs speed but not correctness, since columns outside the run are blended.
std::vector<std::pair<int, int>> solidRuns(const QImage& shape, const QImage& ring)
{
    std::vector<std::pair<int, int>> runs(size_t(shape.height()), {0, -1});
    const int width = shape.width();
    for (int y = 0; y < shape.height(); ++y) {
        const uchar* s = shape.constScanLine(y);
        const uchar* r = ring.constScanLine(y);
        int first = 0;
        while (first < width && (s[first] != 255 || r[first] != 0))
            ++first;
        int last = first;
        while (last + 1 < width && s[last + 1] == 255 && r[last + 1] == 0)
            ++last;
        if (first < width)
            runs[size_t(y)] = {first, last};
    }
    return runs;
}

// Finds or paints the pair of masks for a size and outline. The reference stays good until the
// cache is emptied, which a later call on the same thread can do.
const BlockMasks& blockMasks(int pw, int ph, double dpr, const QRectF& box, double radius, bool bevel,
                             double borderWidth)
{
    struct Key {
        int w, h, radius, bevel, border, ratio;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        size_t operator()(const Key& k) const
        {
            return qHashMulti(0, k.w, k.h, k.radius, k.bevel, k.border, k.ratio);
        }
    };
    // A hundred or so sizes between two zooms, some 12 kB each.
    thread_local std::unordered_map<Key, BlockMasks, Hash> masks;
    thread_local quint64 generation = 0;
    if (generation != maskGeneration) {
        masks.clear();
        generation = maskGeneration;
    }
    // Fractions are rounded to whole steps to make an exact key: quarters for the radius,
    // twentieths for the border, hundredths for the ratio. A border of 1.8 becomes 36. Inputs that
    // round alike share the mask made for the first of them.
    const Key key{pw, ph, int(std::lround(radius * 4)), bevel ? 1 : 0, int(std::lround(borderWidth * 20)),
                  int(std::lround(dpr * 100))};
    auto it = masks.find(key);
    if (it != masks.end())
        return it->second;
    if (masks.size() > 256) // some 3 MB at the most
        masks.clear();
    // Painted in white on 32-bit images, because alphaOf() reads that format; just the alpha is
    // kept.
    QImage shape(pw, ph, QImage::Format_ARGB32_Premultiplied), ring(pw, ph, QImage::Format_ARGB32_Premultiplied);
    for (QImage* image : {&shape, &ring}) {
        image->setDevicePixelRatio(dpr);
        image->fill(Qt::transparent);
    }
    {
        QPainter q(&shape);
        q.setRenderHint(QPainter::Antialiasing);
        q.fillPath(blockShape(box, radius, bevel), Qt::white);
    }
    {
        QPainter q(&ring);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(QPen(Qt::white, borderWidth));
        // A pen straddles its path, so the path moves in by half the width and the ring's outer
        // edge meets the box. With a border of 2 and a radius of 9 the path has radius 8, and its
        // outer edge is back at 9.
        const double half = borderWidth / 2;
        q.drawPath(blockShape(box.adjusted(half, half, -half, -half), std::max(0.0, radius - half), bevel));
    }
    BlockMasks made{pixels::alphaOf(shape), pixels::alphaOf(ring), {}};
    made.solid = solidRuns(made.shape, made.ring);
    return masks.emplace(key, std::move(made)).first->second;
}

// A block's body painted on the shared layer, not yet cut to its shape: the
// layer's top-left `size` device pixels hold it.
struct BodyLayer {
    QImage* layer = nullptr;
    QSize size;
    const BlockMasks* masks = nullptr;
    quint32 border = 0; // premultiplied
};

// Cuts the body to its shape and lays the ring over it in the border
// colour: one pass instead of a clip and a stroke.
void cutAndBorder(const BodyLayer& body)
{
    for (int y = 0; y < body.size.height(); ++y) {
        pixels::cutRun(reinterpret_cast<quint32*>(body.layer->scanLine(y)), body.masks->shape.constScanLine(y),
                       body.masks->ring.constScanLine(y), body.size.width(), body.border);
    }
}

// Fills the layer's top-left pw x ph with the vertical gradient, row by
// row, and lays the texture tile over it in the tint when there is one, as
// drawing the tinted tile there would.
void fillRows(QImage& layer, int pw, int ph, quint32 top, quint32 bottom, const QImage* tile, quint32 tint)
{
    quint32 tints[256];
    if (tile)
        textureTintTable(tint, tints);
    for (int y = 0; y < ph; ++y) {
        // Sampled at the middle of each row: of ten rows the first is at 0.05 and the last at
        // 0.95.
        const double t = (y + 0.5) / ph;
        const quint32 c = premultiplied(blend(top, bottom, t));
        auto* row = reinterpret_cast<quint32*>(layer.scanLine(y));
        if (!tile) {
            std::fill(row, row + pw, c);
            continue;
        }
        // The tile is read at the same row and column as the layer, so it must be at least pw by
        // ph.
        const auto* marks = reinterpret_cast<const quint32*>(tile->constScanLine(y));
        // The mark's alpha is kept and its low byte looks up the tinted colour. The two are joined
        // with a plain OR, so table entries must leave the top byte empty.
        for (int x = 0; x < pw; ++x)
            row[x] = (marks[x] & 0xFF000000) | tints[marks[x] & 0xFF];
        // The row is both source and target, which overColorRun() allows.
        pixels::overColorRun(row, row, pw, c);
    }
}

// The layer a block's body is painted on before it is cut to shape.
QImage& bodyLayer(int pw, int ph, double dpr)
{
    thread_local QImage layer;
    // The layer grows but does not shrink, so it can be larger than the block and still hold
    // earlier ones. fillRows() therefore writes every pixel of the part in use, and readers go by
    // the body's size instead of the layer's.
    if (layer.width() < pw || layer.height() < ph)
        layer = QImage(std::max(pw, layer.width()), std::max(ph, layer.height()), QImage::Format_ARGB32_Premultiplied);
    // Set at each use, since the same layer serves devices of different ratios.
    layer.setDevicePixelRatio(dpr);
    return layer;
}

// Rewrites columns `from` to `to` of a row of the image: the shadow's
// coverage of `color` where it lies, nothing elsewhere. Sprites come from a
// pool, so this is also their clearing.
void shadeRow(quint32* row, int from, int to, int y, const ShadowMask& mask, QPoint maskAt, const QRect& shade,
              quint32 color)
{
    if (to < from)
        return;
    if (y < shade.top() || y > shade.bottom()) {
        std::fill(row + from, row + to + 1, 0u);
        return;
    }
    // With columns 0 to 99 to write and the shadow on 20 to 79, this clears 0 to 19, shades 20 to
    // 79 and clears 80 to 99. Columns are inclusive at both ends.
    const int left = std::max(from, shade.left()), right = std::min(to, shade.right());
    std::fill(row + from, row + std::max(from, left), 0u);
    if (left <= right)
        pixels::shadeRun(row + left, mask.image->constScanLine(y - maskAt.y()) + (left - maskAt.x()), right - left + 1,
                         color);
    std::fill(row + std::max(from, right + 1), row + to + 1, 0u);
}

// Where the shadow shows in the image, in `color`.
QRect shadeOf(const QImage& image, const ShadowMask& mask, QPoint maskAt, quint32 color)
{
    // A faint colour rounds to nothing at low coverage, so the mask's outermost pixels can be left
    // out. The smallest coverage that still shows picks the rectangle worth shading.
    const int least = pixels::leastVisibleCover(color);
    if (!mask.image || least > 255)
        return QRect();
    return mask.reach(least).translated(maskAt).intersected(image.rect());
}

// Used when further shadows have to be painted on top before the body comes; with a single shadow
// the rows are shaded and covered in one pass instead.
void shadeWholeImage(QImage& image, const ShadowMask& mask, QPoint maskAt, quint32 color)
{
    const QRect shade = shadeOf(image, mask, maskAt, color);
    for (int y = 0; y < image.height(); ++y)
        shadeRow(reinterpret_cast<quint32*>(image.scanLine(y)), 0, image.width() - 1, y, mask, maskAt, shade, color);
}

// 0.85 gives 216.75 and so 217; values outside 0 to 1 are held at the ends.
quint32 opacityByte(double opacity) { return quint32(std::clamp(std::lround(opacity * 255), 0L, 255L)); }

// One row of the body (cut to shape when `cut`) over a row of the sprite
// at `opacity`, columns `from` to `to` of the sprite.
void blendRow(quint32* row, const BodyLayer& body, int y, int from, int to, int left, quint32 opacity, bool cut)
{
    // `left` is the sprite column of the body's first pixel, so from - left is the column within
    // the body and its masks. A `to` one below `from` makes a run of length 0, which draws
    // nothing.
    const auto* src = reinterpret_cast<const quint32*>(body.layer->constScanLine(y)) + (from - left);
    const uchar* shape = cut ? body.masks->shape.constScanLine(y) + (from - left) : nullptr;
    const uchar* ring = cut ? body.masks->ring.constScanLine(y) + (from - left) : nullptr;
    pixels::layRun(row + from, src, shape, ring, to - from + 1, body.border, opacity);
}

// The body, cut already, over the sprite at `at` (device pixels).
void blendInto(QImage& sprite, const BodyLayer& body, QPoint at, double opacity)
{
    const QRect target = QRect(at, body.size).intersected(sprite.rect());
    // The masks are not applied here, since a second cut would thin the edges. Rows and columns
    // outside the sprite are dropped by the intersection.
    for (int y = target.top(); y <= target.bottom(); ++y)
        blendRow(reinterpret_cast<quint32*>(sprite.scanLine(y)), body, y - at.y(), target.left(), target.right(), at.x(),
                 opacityByte(opacity), false);
}

// Everything inside the box but its fill and border, at full opacity.
void paintBody(QPainter& p, const TaskBlockInputs& in, const theme::TavrixColors& c, const BlockPalette& pal,
               quint32 hue, double borderWidth, double pulse, double textScale, bool textured)
{
    const data::TaskBlock& block = *in.block;
    const BlockState state = X::blockState(block);
    const bool live = isLive(state);
    const double w = in.width, h = in.height;
    const bool metal = !tinyWidth(w) && in.look.style == BlockVisualStyle::brushedMetal;
    if (!tinyWidth(w) && !textured)
        paintBlockTexture(p, QSizeF(w, h), block.id, in.look, pal.ink);
    paintStyleAccents(p, in, pal, hue, live, c);
    const BlockContent content = layoutBlockContent(in, borderWidth, textScale);
    if (!narrowWidth(w))
        paintContent(p, in, content, pal.ink, textScale);
    if (state == BlockState::cancelled)
        StrikePainter{pal.ink}.paint(p, QSizeF(w, h));
    const double progress = X::computedProgress(block);
    // The bar is 2.5 px high along the bottom edge: a block 120 wide at a progress of 0.25 gets 30
    // px. Completed and missed blocks show none.
    if (state != BlockState::completed && state != BlockState::missed && progress > 0)
        p.fillRect(QRectF(0, h - 2.5, w * std::clamp(progress, 0.0, 1.0), 2.5), QColor::fromRgba(at(pal.strip, 0.9)));
    if (in.plannedEndX) {
        // Covers the part from the planned end to the right edge, in the priority's colour, or in
        // the danger colour for a block without a priority.
        const quint32 pc = priorityColor(X::taskPriority(block));
        paintEmergencyStretch(p, QRectF(*in.plannedEndX, 0, w - *in.plannedEndX, h), pc ? pc : c.danger, c.highlight,
                              pulse);
    }
    if (const auto grips = blockGrips(in)) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(at(pal.ink, 0.85)));
        p.drawRoundedRect(grips->left, 3, 3);
        p.drawRoundedRect(grips->right, 3, 3);
    }
    if (block.highFocus)
        boltGlyph(p, QPointF(w - 5 - 12, 4), 12, at(pal.ink, 0.88));
    // Shifts the left-hand badges clear of the rail in the metal style.
    const double badgeLeft = metal ? 7 : 3;
    if (const quint32 pc = priorityColor(X::taskPriority(block))) {
        p.setPen(QPen(QColor::fromRgba(at(pal.ink, 0.65)), 0.9));
        p.setBrush(QColor::fromRgba(pc));
        p.drawEllipse(QRectF(badgeLeft, 4, 6.5, 6.5));
    }
    if (in.pastDue && w > 14)
        calendarGlyph(p, QPointF(badgeLeft, h - 4 - 11), 11, at(pal.ink, 0.88));
    if (block.groupId && !block.groupId->isEmpty() && w > 28)
        linkGlyph(p, QPointF(w - 16 - 11, h - 4 - 11), 11, at(pal.ink, 0.78));
    if (in.hasBoard && w > 14) {
        if (w > 34) {
            boardGlyph(p, QPointF(w - 5 - 11, h - 4 - 11), 11, at(pal.ink, 0.78));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(at(pal.ink, 0.85)));
            p.drawEllipse(QRectF(w - 5 - 5, h - 4 - 5, 5, 5));
        }
    }
    // A block that does not end after it starts has no span to place the marks on.
    if (!narrowWidth(w) && block.end.isAfter(block.start)) {
        const double span = double((block.end - block.start).inMilliseconds());
        for (const models::ChecklistItem& item : checklistOf(block)) {
            if (!item.targetAt || item.targetAt->isBefore(block.start) || item.targetAt->isAfter(block.end))
                continue;
            // In a 60 minute block 240 px wide, an item due after 45 minutes is marked at 180.
            // Stopping at w - 2 keeps the mark of an item due at the very end inside the block.
            const double x = std::clamp(double((*item.targetAt - block.start).inMilliseconds()) / span * w, 0.0, w - 2);
            p.fillRect(QRectF(x, 0, 2, h), QColor::fromRgba(at(pal.ink, item.done ? 0.78 : 0.26)));
        }
    }
}

// What a block's look works out to before anything is drawn.
struct BlockLayout {
    quint32 hue = 0;
    BlockPalette palette;
    double radius = 0;
    bool bevel = false;
    double opacity = 1;
    QList<BlockShadow> shadows;
};

// The one place where the look is settled, called by both painters and by blockSpriteMargins(), so
// the room reserved around a sprite and what is painted into it rest on the same shadows.
BlockLayout layoutOf(const TaskBlockInputs& in, const theme::TavrixColors& c)
{
    BlockLayout l;
    const BlockState state = X::blockState(*in.block);
    l.hue = resolveAccentHue(*in.block, in.look, c);
    l.palette = computePalette(l.hue, isLive(state), in.width, in.look, c);
    l.radius = blockCornerRadius(in.look.style, in.width, in.height);
    // Tiny blocks are left out, as they take the common radius and no style of their own.
    l.bevel = !tinyWidth(in.width) && in.look.style == BlockVisualStyle::neonCyber;
    l.opacity = blockOpacity(state, in.dimmed);
    // Selection replaces the style's shadows with one centred glow in the block's hue. A single
    // shadow also lets the sprite painter use its one-pass route when a mask is available.
    l.shadows = in.selected
                    ? QList<BlockShadow>{{at(l.hue, c.brightness == theme::Brightness::light ? 0.28 : 0.38), {}, 10, 0.2}}
                    : l.palette.shadows;
    return l;
}

// The body is painted whole on its own layer and cut to the shape there
// (by the caller), which is far cheaper than clipping every part to a path.
// The texture is laid on with the fill when its tile can be used as it is.
BodyLayer paintBodyLayer(const TaskBlockInputs& in, const BlockLayout& l, const theme::TavrixColors& c, double dpr,
                         double pulse, double textScale)
{
    const double w = in.width, h = in.height;
    // Rounded up, so a box of 100.5 px at ratio 1 gets 101 columns and its last partial one is not
    // lost.
    const int pw = int(std::ceil(w * dpr)), ph = int(std::ceil(h * dpr));
    QImage& layer = bodyLayer(pw, ph, dpr);
    // At other ratios the painter scales the tile's copy, which rounds
    // differently from a straight one.
    const QImage* tile = !tinyWidth(w) && dpr == 1
                             ? blockTextureTile(QSize(pw, ph), dpr, in.block->id, in.look)
                             : nullptr;
    // Comes first, because it overwrites whatever the shared layer held. The texture takes the
    // ink's colour when the look names no tint.
    fillRows(layer, pw, ph, l.palette.top, l.palette.bottom, tile, in.look.textureTint.value_or(l.palette.ink));
    const BlockBorder border = blockBorder(in, l.palette, c);
    {
        // The painter ends with this scope, before the pixels are read and written directly.
        QPainter q(&layer);
        q.setRenderHint(QPainter::Antialiasing);
        paintBody(q, in, c, l.palette, l.hue, border.width, pulse, textScale, tile != nullptr);
    }
    // The result holds pointers to the shared layer and a cached mask, not copies, so it must be
    // used up before another body is painted on this thread.
    return {&layer, QSize(pw, ph), &blockMasks(pw, ph, dpr, QRectF(0, 0, w, h), l.radius, l.bevel, border.width),
            premultiplied(border.color)};
}

void paintShadow(QPainter& p, const TaskBlockInputs& in, const BlockLayout& l, const BlockShadow& s)
{
    p.save();
    // Multiplied into the painter's present opacity instead of replacing it, so a caller's own
    // fade is kept.
    p.setOpacity(p.opacity() * l.opacity);
    paintBoxShadow(p, QRectF(0, 0, in.width, in.height), l.radius, s.color, s.blur, s.offset, s.spread);
    p.restore();
}

// The first shadow comes from a shared coverage mask.
ShadowMask firstShadowMask(const TaskBlockInputs& in, const BlockLayout& l, double dpr)
{
    if (l.shadows.isEmpty())
        return {};
    const BlockShadow& s = l.shadows.first();
    // The result can be without an image; callers check for that and paint the shadow the ordinary
    // way.
    return boxShadowMask(QSizeF(in.width, in.height), l.radius, s.blur, s.offset, s.spread, dpr);
}

bool paintable(const TaskBlockInputs& in) { return in.block && in.width > 0 && in.height > 0; }

} // namespace

// The shape and ring masks go at each thread's next lookup, through the generation number; the
// other caches are cleared by their own calls here. Shaped text and font measures are kept.
void dropBlockPaintCaches()
{
    ++maskGeneration;
    clearBlockTextureTiles();
    clearShadowMasks();
    theme::clearBlurCache();
}

void paintTaskBlock(QPainter& p, const TaskBlockInputs& in, const theme::TavrixColors& c, double pulse,
                    double textScale)
{
    if (!paintable(in))
        return;
    if (in.sealedHidden) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        paintSealed(p, in, c);
        p.restore();
        return;
    }
    const BlockLayout l = layoutOf(in, c);
    // Shadows go down first, in list order, so that the body covers their inner part.
    for (const BlockShadow& s : l.shadows)
        paintShadow(p, in, l, s);
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const BodyLayer body = paintBodyLayer(in, l, c, dpr, pulse, textScale);
    cutAndBorder(body);
    p.save();
    p.setOpacity(p.opacity() * l.opacity);
    // Draws just the corner in use, since the rest of the layer may hold older blocks. The block's
    // opacity applies to the finished picture, so overlapping parts do not show through one
    // another.
    p.drawImage(QPointF(0, 0), *body.layer, QRectF(QPointF(0, 0), body.size));
    p.restore();
}

// Finds how far the visible shadow reaches past the box on each side, in whole logical pixels.
// Sealed and unpaintable blocks have no shadow and need no margin.
QMargins blockSpriteMargins(const TaskBlockInputs& in, const theme::TavrixColors& c, double dpr)
{
    if (!paintable(in) || in.sealedHidden)
        return {};
    const BlockLayout l = layoutOf(in, c);
    // Device pixels from the box's top-left.
    QRectF reach(0, 0, in.width * dpr, in.height * dpr);
    for (int i = 0; i < l.shadows.size(); ++i) {
        const BlockShadow& s = l.shadows[i];
        if (i == 0) {
            const ShadowMask mask = firstShadowMask(in, l, dpr);
            if (mask.image) {
                // The colour carries the block's opacity, as in the sprite painter, so both find
                // the same least coverage. A shadow too faint to show adds no margin.
                const int least = pixels::leastVisibleCover(premultiplied(s.color, l.opacity));
                if (least <= 255 && !mask.reach(least).isEmpty())
                    reach |= QRectF(mask.reach(least)).translated((mask.origin * dpr).toPoint());
                continue;
            }
        }
        // Shadows without a mask are measured by their geometry in logical pixels and then scaled,
        // with no check of whether their outer edge is visible.
        const QMargins room = boxShadowReach(s.blur, s.offset, s.spread);
        reach |= QRectF(-room.left() * dpr, -room.top() * dpr, (in.width + room.left() + room.right()) * dpr,
                        (in.height + room.top() + room.bottom()) * dpr);
    }
    // Whole logical pixels; a ratio that is not whole rounds the box's
    // place in the sprite, which two more pixels cover.
    const int slack = dpr == std::floor(dpr) ? 0 : 2;
    // At ratio 2, 15 device pixels are 7.5 and become 8. The small subtraction keeps a rounding
    // error just above a whole number from adding a pixel, and a side without overhang gives 0.
    const auto whole = [dpr](double devicePixels) { return std::max(0, int(std::ceil(devicePixels / dpr - 1e-9))); };
    return QMargins(whole(-reach.left()), whole(-reach.top()), whole(reach.right() - in.width * dpr) + slack,
                    whole(reach.bottom() - in.height * dpr) + slack);
}

// Rewrites the whole sprite with the block's box at `origin`, in logical pixels. A single masked
// shadow goes row by row in one pass; with more shadows, or without a mask, the shadows are
// finished first and the body is blended after. Both ways end with the same layers in the same
// order.
void paintTaskBlockSprite(QImage& sprite, QPoint origin, const TaskBlockInputs& in, const theme::TavrixColors& c,
                          double textScale)
{
    // The rows below are read and written as premultiplied 32-bit values, so any other format has
    // to be converted first.
    if (sprite.format() != QImage::Format_ARGB32_Premultiplied)
        sprite = sprite.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double dpr = sprite.devicePixelRatio();
    // Rounded to a whole device pixel, because the body is copied and not resampled: an origin of
    // 10 at ratio 1.25 is 12.5 and becomes 13.
    const QPoint at(int(std::lround(origin.x() * dpr)), int(std::lround(origin.y() * dpr)));
    const auto painter = [&](QPainter& q) {
        q.translate(origin);
        q.setRenderHint(QPainter::Antialiasing);
    };
    if (!paintable(in) || in.sealedHidden) {
        // Cleared even when there is nothing to draw, as a pooled image still shows its last
        // block.
        sprite.fill(Qt::transparent);
        if (paintable(in)) {
            QPainter q(&sprite);
            painter(q);
            paintSealed(q, in, c);
        }
        return;
    }
    const BlockLayout l = layoutOf(in, c);
    // The first shadow is coloured from its shared mask as the sprite is
    // rewritten, which also clears what a pooled image held.
    const ShadowMask mask = firstShadowMask(in, l, dpr);
    const QPoint maskAt = at + (mask.origin * dpr).toPoint();
    // The block's opacity is worked into the colour here, since no painter applies it on this
    // route. Without a mask the colour stays 0, and shadeRow() just clears.
    const quint32 shadow = mask.image ? premultiplied(l.shadows.first().color, l.opacity) : 0;
    // The index of the first shadow that still has to be painted: 1 when the mask covers the
    // first, otherwise 0.
    const int painted = mask.image ? 1 : 0;
    // A sprite is a still picture, so the pulse is fixed at 0.
    const BodyLayer body = paintBodyLayer(in, l, c, dpr, 0, textScale);
    if (painted < l.shadows.size()) {
        // More shadows are painted between the first and the body.
        shadeWholeImage(sprite, mask, maskAt, shadow);
        {
            QPainter q(&sprite);
            painter(q);
            for (int i = painted; i < l.shadows.size(); ++i)
                paintShadow(q, in, l, l.shadows[i]);
        }
        // The body was not cut until now; blendInto() expects it cut, because it applies no masks
        // itself.
        cutAndBorder(body);
        blendInto(sprite, body, at, l.opacity);
        return;
    }
    // One pass over the sprite: each row gets its shadow, then the body's
    // row cut to shape and laid over it while the row is at hand.
    const QRect shade = shadeOf(sprite, mask, maskAt, shadow);
    // The body's place in device pixels, limited to the sprite. Rows outside it get shadow or
    // clearing only.
    const QRect box = QRect(at, body.size).intersected(sprite.rect());
    const quint32 opacity = opacityByte(l.opacity);
    // An opaque body painted at full opacity hides what lies under the
    // solid part of its rows: that part is copied, with no shadow under it.
    const bool opaque = opacity == 255 && qAlpha(l.palette.top) == 255 && qAlpha(l.palette.bottom) == 255;
    const int last = sprite.width() - 1;
    for (int y = 0; y < sprite.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(sprite.scanLine(y));
        if (y < box.top() || y > box.bottom()) {
            shadeRow(row, 0, last, y, mask, maskAt, shade, shadow);
            continue;
        }
        // The body and its masks count rows from the top of the box, not of the sprite.
        const int by = y - at.y();
        // Starts as an empty stretch just past the box. With it the first blend below covers the
        // whole row, the second has length 0, and nothing is copied.
        int from = box.right() + 1, to = box.right();
        if (opaque) {
            // With the box at column 10, 100 wide, and a solid run of 1 to 98, columns 11 to 108
            // are copied and only 10 and 109 are blended. A row without a solid run gives `to`
            // below `from` and returns to the empty stretch.
            const auto [first, end] = body.masks->solid[size_t(by)];
            from = std::max(box.left(), at.x() + first);
            to = std::min(box.right(), at.x() + end);
            if (to < from)
                from = box.right() + 1, to = box.right();
        }
        // The shadow reaches under the soft edge columns as well, up to the solid stretch, and has
        // to be there before the body is blended over them.
        shadeRow(row, 0, from - 1, y, mask, maskAt, shade, shadow);
        shadeRow(row, to + 1, last, y, mask, maskAt, shade, shadow);
        blendRow(row, body, by, box.left(), from - 1, at.x(), opacity, true);
        if (from <= to) {
            // Shifted by the box's column, so that sprite columns can index the body's row
            // directly.
            const auto* src = reinterpret_cast<const quint32*>(body.layer->constScanLine(by)) - at.x();
            std::copy(src + from, src + to + 1, row + from);
        }
        blendRow(row, body, by, to + 1, box.right(), at.x(), opacity, true);
    }
}

} // namespace tavrin::widgets
