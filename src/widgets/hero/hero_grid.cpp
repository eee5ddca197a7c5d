/*
 * Arranges tiles at free positions on a canvas and lets the pointer carry, resize, select and dock
 * them. The free functions compute places and sizes. A placed tile turns presses on itself and its
 * small controls into callbacks, which the grid answers. A rebuild reads the providers, works out
 * the drawn tiles and places their views; the sizes those views report come back and lead to
 * another rebuild. A gesture keeps its offset in transient state and stores a layout only at its
 * end, and that layout is shown as pending until the provider delivers a changed one. Provider
 * writes that a rebuild calls for wait for a later turn of the event loop.
 */
#include "widgets/hero/hero_grid.h"

#include "platform/base/async.h"
#include "state/atmosphere/media_player.h"
#include "state/online/cospaces.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/hero_layout_provider.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/shell_state.h"
#include "theme/app_colors.h"
#include "theme/soft_blur.h"
#include "widgets/common/top_pane_height.h"
#include "widgets/hero/hero_tile_content.h"
#include "widgets/theme/icon_font.h"
#include "widgets/timeline/chrome_support.h"

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

using models::HeroLayout;
using models::HeroTile;
using models::HeroTilePlacement;
using models::HeroTileSizes;
using models::HeroTileState;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }
constexpr double kColumn = HeroLayout::kColumnWidth;
constexpr double kRow = HeroLayout::kRowHeight;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The value must already fit a qint64, as
// converting one out of range is undefined, so callers clamp first.
qint64 roundAway(double v) { return qint64(std::round(v)); }

} // namespace

// ---- the arithmetic ----

namespace hero_grid {

// Only whole columns count: a width of 2.7 columns gives 2. The result stays between 1 and
// kMaxSpan.
int columnsFor(double width)
{
    // Written as a negation so that NaN, which fails every comparison, ends here together with
    // negative widths.
    if (!(width >= 0))
        return 1;
    // An unbounded canvas takes the widest span; infinity has no int value to convert to.
    if (std::isinf(width))
        return HeroTilePlacement::kMaxSpan;
    return int(std::clamp(std::floor(width / kColumn), 1.0, double(HeroTilePlacement::kMaxSpan)));
}

// The furthest left edge that still keeps the box inside the canvas: width 500 and a box 180 wide
// give 320. A box wider than the canvas gives 0, not a negative number, because callers use this
// as the upper bound of a clamp that starts at 0.
double maxLeft(double width, const QSizeF& box)
{
    if (std::isinf(width))
        return std::numeric_limits<double>::max();
    return std::max(0.0, width - box.width());
}

// Narrows the widths to the canvas and leaves the heights alone, so that arranging on a narrow
// canvas does not work with a box wider than the canvas itself.
HeroTileSizes cappedTo(const HeroTileSizes& sizes, double width)
{
    HeroTileSizes out;
    for (auto it = sizes.begin(); it != sizes.end(); ++it)
        out.insert(it.key(), QSizeF(std::min(it.value().width(), width), it.value().height()));
    return out;
}

// Picks the tiles to draw and, if one would stick out on the right, arranges all of them anew for
// this width. The stored layout is left untouched: the new places exist only in the result, with
// `narrow` empty when the stored places fit.
Drawn drawnTiles(const HeroLayout& layout, bool loaded, bool inClanMode, const HeroTileSizes& sizes, double width)
{
    Drawn out;
    if (!loaded)
        return out;
    for (const HeroTilePlacement& p : layout.placed())
        if (p.hasPosition() && models::HeroTileX::fitsSpace(p.tile, inClanMode))
            out.tiles.push_back(p);
    bool overflows = false;
    for (const HeroTilePlacement& p : out.tiles) {
        const QSizeF box = HeroLayout::boxOf(p, sizes);
        // The box counts as no wider than the canvas, so a tile that is merely too wide does not
        // overflow by itself. On a canvas of 400, a 500 wide tile at x 0 ends at 400 and passes;
        // at x 10 it ends at 410, beyond 400.5, and the rearrangement follows. The half pixel
        // absorbs rounding.
        if (double(p.x) + std::min(box.width(), width) > width + 0.5)
            overflows = true;
    }
    if (!overflows)
        return out;
    const HeroLayout arranged = HeroLayout{out.tiles}.arrange(cappedTo(sizes, width), width);
    for (const HeroTilePlacement& p : arranged.placements)
        out.narrow.insert(p.tile, p);
    // A tile the arrangement did not return keeps its stored place.
    for (HeroTilePlacement& p : out.tiles)
        p = out.narrow.value(p.tile, p);
    return out;
}

// The lowest tile bottom plus one band: tiles at y 100 with height 80 and at y 40 with height 200
// give 240 plus kRowBand. Without tiles the band alone remains.
double canvasHeight(const QList<HeroTilePlacement>& drawn, const HeroTileSizes& sizes)
{
    double bottom = 0;
    for (const HeroTilePlacement& p : drawn)
        bottom = std::max(bottom, double(p.y) + HeroLayout::boxOf(p, sizes).height());
    return bottom + HeroLayout::kRowBand;
}

// The limit is inclusive: a pane of 400 with content of 274 leaves exactly 58 and has room, while
// content of 275 does not.
bool roomForDock(double paneHeight, double contentHeight) { return (paneHeight - 68) - contentHeight >= 58; }

// True only at the moment room appears because the pane grew by more than a pixel. Room that comes
// from shrinking content does not count, nor does the first pane height seen, since there is no
// earlier one to compare with.
bool opensDock(bool room, bool hadRoom, std::optional<double> lastPane, double pane, bool dockOpen)
{
    return room && !hadRoom && lastPane && pane > *lastPane + 1 && !dockOpen;
}

// At least fills the pane, so that empty space below the tiles still belongs to the canvas: a pane
// of 600 gives 514 for content of 300, and 700 for content of 700.
double canvasExtent(double paneHeight, double contentHeight) { return std::max(contentHeight, paneHeight - 68 - 18); }

// The layout after a carried tile is let go, or nothing when it did not move or the offset is not
// finite, so that a plain press and release stores nothing.
std::optional<HeroLayout> dropCarried(const HeroLayout& layout, const HeroTilePlacement& drawn, QPointF offset,
                                      double width, const HeroTileSizes& sizes, const Narrow& narrow)
{
    if (offset.isNull() || !std::isfinite(offset.x()) || !std::isfinite(offset.y()))
        return std::nullopt;
    // The same clamp that places the tile while it is carried, so that it lands where it was last
    // seen.
    const double left = std::clamp(double(drawn.x) + offset.x(), 0.0, maxLeft(width, HeroLayout::boxOf(drawn, sizes)));
    // With an unbounded width the left edge may be as large as a double can hold. 9.0e15 fits a
    // qint64 and lies in the range where doubles still tell whole numbers apart.
    const qint64 x = roundAway(std::min(left, 9.0e15));
    const qint64 y = std::clamp<qint64>(roundAway(std::clamp(double(drawn.y) + offset.y(), -9.0e15, 9.0e15)), 0, kMaxTop);
    HeroLayout out = layout;
    for (HeroTilePlacement& p : out.placements) {
        if (p.tile == drawn.tile) {
            p.x = x;
            // On a rearranged canvas the other tiles are stored where they were drawn. Otherwise
            // the drop would mix one place chosen on the narrow canvas with old places that do not
            // fit it.
            p.y = y;
        } else if (narrow.contains(p.tile)) {
            p = narrow.value(p.tile);
        }
    }
    return out;
}

// Turns the pixels dragged into whole grid steps, then limits the span. The tile follows the
// pointer freely during the drag and snaps only here.
HeroLayout endResize(const HeroLayout& layout, const HeroTilePlacement& drawn, QPointF delta, int columns)
{
    const models::GridSize size = drawn.effectiveSize();
    // Rounds to the nearest step: 1.6 units become 2 and 1.4 become 1. A non-finite distance
    // counts as no change, and the clamp comes before the conversion so that the result fits.
    auto steps = [](double pixels, double unit) {
        return std::isfinite(pixels) ? qint64(std::clamp(std::round(pixels / unit), -1.0e6, 1.0e6)) : 0;
    };
    const qint64 left = std::max<qint64>(0, qint64(std::floor(double(std::max<qint64>(0, drawn.x)) / kColumn)));
    // The columns left from the tile's own first column: with 10 columns and a tile starting in
    // column 3, at most 7. Starting in column 9 would leave 1, which is raised to 2 so that the
    // clamp below keeps a valid range.
    const qint64 widest = std::max<qint64>(2, qint64(columns) - left);
    const qint64 w = std::clamp<qint64>(size.w + steps(delta.x(), kColumn), 2, widest);
    const qint64 h = std::clamp<qint64>(size.h + steps(delta.y(), kRow), 2, kMaxRows);
    HeroLayout out = layout;
    for (HeroTilePlacement& p : out.placements)
        if (p.tile == drawn.tile)
            p = drawn.withSize(w, h);
    return out;
}

// Governs both the grips and the sizing: a tile that fails this test takes its size from its
// content and gets no grips.
bool isResizable(const HeroTilePlacement& placement)
{
    return (placement.tile == HeroTile::quotes || placement.tile == HeroTile::habits) &&
           placement.state == HeroTileState::full;
}

// Nothing means that the content decides the size. That holds for tiles that cannot be resized and
// for resizable ones without a stored span, until a resize begins. During a resize the raw pixel
// delta is added, unsnapped, with 128 x 140 as the least size.
std::optional<QSizeF> fixedSize(const HeroTilePlacement& placement, bool resizing, QPointF delta)
{
    if (!isResizable(placement) || (!resizing && !placement.w && !placement.h))
        return std::nullopt;
    const models::GridSize g = placement.effectiveSize();
    const QPointF d = resizing ? delta : QPointF();
    return QSizeF(std::max(128.0, g.w * kColumn - 8 + d.x()), std::max(140.0, g.h * kRow - 8 + d.y()));
}

QString tileKey(HeroTile tile) { return s("hero-tile-") + models::toDebugText(tile); }

} // namespace hero_grid

// ---- a tile's small controls ----

HeroTileControl::HeroTileControl(Paint paint, Hooks hooks, QString tooltip, QWidget* parent)
    : QWidget(parent), m_paint(std::move(paint)), m_hooks(std::move(hooks)), m_tooltip(std::move(tooltip))
{
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(120);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = v.toDouble();
        update();
    });
    // A control stays visible until its fade out has ended. The flag is asked at that moment, so
    // one made active again in the meantime is not hidden.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_active)
            hide();
    });
    hide();
}

void HeroTileControl::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Input stops at once, while the fade is still running, so that a vanishing control does not
    // catch a press meant for the tile below it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !active);
    if (active)
        show();
    m_fade->stop();
    // Starts from the opacity reached so far: reversed at 0.4, it fades from 0.4 rather than
    // jumping to 1 first.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(active ? 1.0 : 0.0);
    m_fade->start();
    if (!active && m_last) {
        // A control that goes away mid-drag still ends what it started.
        m_last.reset();
        if (m_hooks.release)
            m_hooks.release();
    }
}

void HeroTileControl::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    m_paint(p, QRectF(rect()), m_hover);
}

// Begins a drag that may still turn out to be a tap. Other buttons are ignored and so pass on to
// the tile.
void HeroTileControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Global coordinates, because the control travels with the tile it moves or resizes, which
    // would falsify distances measured in its own coordinates.
    m_last = event->globalPosition();
    m_moved = false;
    if (m_hooks.press)
        m_hooks.press();
    event->accept();
}

// Reports the step since the previous event, not the distance since the press: moving from 100 to
// 104 to 109 gives 4 and then 5. A receiver that needs the total must add them up. One real step
// is enough to rule out a tap.
void HeroTileControl::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_last)
        return;
    const QPointF step = event->globalPosition() - *m_last;
    m_last = event->globalPosition();
    if (step.isNull())
        return;
    m_moved = true;
    if (m_hooks.move)
        m_hooks.move(step);
}

void HeroTileControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_last || event->button() != Qt::LeftButton)
        return;
    // Cleared before the hooks run: the release hook can lead to a rebuild that deactivates this
    // control, and setActive would otherwise see an unfinished drag and call release a second
    // time.
    m_last.reset();
    const bool tap = !m_moved && rect().contains(event->position().toPoint());
    // The hooks may take this control away.
    QPointer<HeroTileControl> self(this);
    if (m_hooks.release)
        m_hooks.release();
    if (self && tap && m_hooks.tap)
        m_hooks.tap();
}

void HeroTileControl::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void HeroTileControl::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

bool HeroTileControl::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !m_tooltip.isEmpty()) {
        showPlainToolTip(static_cast<QHelpEvent*>(event)->globalPos(), m_tooltip, this);
        return true;
    }
    return QWidget::event(event);
}

namespace {

// The selection ring, over the content; takes no input.
class TileRing : public QWidget {
    Q_OBJECT

public:
    explicit TileRing(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    bool selected = false;
    theme::TavrixColors colors;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!selected)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::withOpacity(colors.text, 0.85), 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset is half the pen's width, which keeps the whole stroke inside the widget
        // instead of being cut at its edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    }
};

void paintRoundButton(QPainter& p, const QRectF& r, Glyph glyph, const theme::TavrixColors& colors)
{
    p.setBrush(QColor(0, 0, 0, 140));
    p.setPen(QPen(theme::withOpacity(colors.text, 0.35), 1));
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    const double side = 11;
    paintGlyph(p, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side), glyph, theme::color(colors.text));
}

// A carried tile, lifted: its shadow below it and the tile itself a little
// larger, drawn from its own picture so its contents lay out as before.
class LiftEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    static constexpr double kLifted = 1.04;

    explicit LiftEffect(QObject* parent) : QGraphicsEffect(parent) {}
    double scale() const { return m_scale; }
    void setScale(double scale)
    {
        m_scale = scale;
        updateBoundingRect();
        update();
    }
    // Sized for the full lift whatever the current scale, so that the animation stays within it. A
    // tile of 200 x 100 gains 32 on either side (4 of growth and 28) and 36 above and below (2 and
    // 34).
    QRectF boundingRectFor(const QRectF& r) const override
    {
        // The grown tile, and the shadow 6 px down with its blur.
        const double dx = r.width() * (kLifted - 1) / 2 + 28, dy = r.height() * (kLifted - 1) / 2 + 34;
        return r.adjusted(-dx, -dy, dx, dy);
    }

protected:
    // The shadow is drawn before the painter is scaled, so it keeps the tile's plain size while
    // the picture grows over it.
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (picture.isNull())
            return;
        const QRectF r(offset, picture.deviceIndependentSize());
        painter->save();
        theme::drawBlurredRoundedRect(*painter, r.translated(0, 6), 12, 18 / 2.0, QColor(0, 0, 0, 89));
        // Moves the origin to the tile's middle and back around the scaling, so that the tile
        // grows evenly on all sides instead of away from its top left.
        painter->translate(r.center());
        painter->scale(m_scale, m_scale);
        painter->translate(-r.center());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    double m_scale = 1;
};

constexpr Glyph kDragGlyph = Glyph(0xe89f);   // four arrows
constexpr Glyph kCloseGlyph = Glyph(0xe5cd);
constexpr Glyph kCornerGlyph = Glyph(0xf1e4); // south-east arrow

} // namespace

// ---- one tile ----

HeroPlacedTile::HeroPlacedTile(const HeroTilePlacement& placement, Actions actions, QWidget* parent)
    : QWidget(parent), m_placement(placement), m_actions(std::move(actions))
{
    setObjectName(hero_grid::tileKey(placement.tile));
    setAttribute(Qt::WA_Hover);
    m_content = new HeroTileContent(placement, this);
    auto* ring = new TileRing(this);
    m_ring = ring;
    // Read at each paint rather than captured once, so that a repaint after a theme change uses
    // the new colours.
    auto colors = [this] { return ProviderScope::of(this).container().read(theme::appColorsProvider); };

    QPointer<HeroPlacedTile> self(this);
    // Makes a hook that is handed the tile and does nothing once the tile has been destroyed.
    auto guard = [self](auto f) {
        return [self, f](auto... args) {
            if (self)
                f(self.data(), args...);
        };
    };
    // The handle keeps its own total, so that the move follows the pointer.
    auto total = std::make_shared<QPointF>();
    // Hooks are given in the order press, move, release, tap. The control reports steps but
    // moveUpdate expects the distance since the start, so steps of (3, 0) and (2, 1) are passed on
    // as (3, 0) and (5, 1).
    m_controls.insert(s("move"), new HeroTileControl(
        [colors](QPainter& p, const QRectF& r, bool) { paintRoundButton(p, r, kDragGlyph, colors()); },
        {guard([total](HeroPlacedTile* t) {
             *total = QPointF();
             if (t->m_actions.moveStart)
                 t->m_actions.moveStart();
         }),
         guard([total](HeroPlacedTile* t, QPointF step) {
             *total += step;
             if (t->m_actions.moveUpdate)
                 t->m_actions.moveUpdate(*total);
         }),
         guard([](HeroPlacedTile* t) {
             if (t->m_actions.moveEnd)
                 t->m_actions.moveEnd();
         }),
         {}},
        s("Drag to move"), this));
    m_controls.value(s("move"))->setCursor(Qt::SizeAllCursor);
    m_controls.insert(s("dock"), new HeroTileControl(
        [colors](QPainter& p, const QRectF& r, bool) { paintRoundButton(p, r, kCloseGlyph, colors()); },
        {{}, {}, {}, guard([](HeroPlacedTile* t) {
             if (t->m_actions.dock)
                 t->m_actions.dock();
         })},
        s("Back to the dock"), this));
    // The mask drops the axis a grip does not change: a step of (5, 3) on the right grip becomes
    // (5, 0). Unlike the move handle, grips pass single steps on, since the grid sums them itself.
    auto grip = [&](const char* name, QPointF mask, Qt::CursorShape cursor, bool icon) {
        auto* control = new HeroTileControl(
            [colors, icon](QPainter& p, const QRectF& r, bool) {
                if (icon)
                    paintGlyph(p, QRectF(r.right() - 3 - 13, r.bottom() - 3 - 13, 13, 13), kCornerGlyph,
                               theme::withOpacity(colors().text, 0.65));
            },
            {guard([](HeroPlacedTile* t) {
                 if (t->m_actions.resizeStart)
                     t->m_actions.resizeStart();
             }),
             guard([mask](HeroPlacedTile* t, QPointF step) {
                 if (t->m_actions.resizeUpdate)
                     t->m_actions.resizeUpdate(QPointF(step.x() * mask.x(), step.y() * mask.y()));
             }),
             guard([](HeroPlacedTile* t) {
                 if (t->m_actions.resizeEnd)
                     t->m_actions.resizeEnd();
             }),
             {}},
            QString(), this);
        control->setCursor(cursor);
        m_controls.insert(s(name), control);
    };
    grip("right", QPointF(1, 0), Qt::SizeHorCursor, false);
    grip("bottom", QPointF(0, 1), Qt::SizeVerCursor, false);
    grip("corner", QPointF(1, 1), Qt::SizeFDiagCursor, true);

    // Holding the tile's body starts the same move as the handle. The flag makes the later mouse
    // events carry the tile, and the release end the move rather than count as a tap.
    auto* hold = new PressAndHold(
        [this](QPointF) {
            m_pressMoves = true;
            if (m_actions.moveStart)
                m_actions.moveStart();
        },
        this);
    m_hold = hold;
    // Comes last, because it reaches for the content, the ring and all five controls.
    setPlacement(placement, {});
}

void HeroPlacedTile::refit()
{
    const QSize size = tileSize();
    if (size != this->size())
        resize(size);
}

QWidget* HeroPlacedTile::control(const QString& name) const { return m_controls.value(name); }

bool HeroPlacedTile::controlsShown() const { return m_hover || m_look.selected || m_look.carried; }

// Size by the stored or dragged span if there is one, otherwise by the content's hint. The width
// is capped by the canvas in both cases, the height is not.
QSize HeroPlacedTile::tileSize() const
{
    if (const auto fixed = hero_grid::fixedSize(m_placement, m_look.resizing, m_look.resizeDelta))
        return QSizeF(std::min(fixed->width(), std::max(0.0, m_look.maxWidth)), fixed->height()).toSize();
    QSize hint = m_content->sizeHint();
    double width = hint.width();
    if (hero_grid::isResizable(m_placement))
        width = std::min(width, m_placement.effectiveSize().w * kColumn - 8);
    width = std::min(width, std::max(0.0, m_look.maxWidth));
    // Rounded down, so that the tile does not end up a fraction wider than its limit.
    return {int(std::floor(width)), hint.height()};
}

// Raises or lowers the tile through a graphics effect that exists only from the first lift until
// the lowering has ended. Lowering a tile that has no effect does nothing.
void HeroPlacedTile::lift(bool carried)
{
    auto* effect = qobject_cast<LiftEffect*>(graphicsEffect());
    if (carried && !effect) {
        effect = new LiftEffect(this);
        setGraphicsEffect(effect);
    }
    if (!effect)
        return;
    if (!m_lift) {
        m_lift = new QVariantAnimation(this);
        m_lift->setDuration(140);
        // The effect is looked up on each tick instead of captured, because removing it from the
        // widget deletes it.
        connect(m_lift, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            if (auto* e = qobject_cast<LiftEffect*>(graphicsEffect()))
                e->setScale(v.toDouble());
        });
        connect(m_lift, &QVariantAnimation::finished, this, [this] {
            // A tile picked up again while it was sinking keeps its effect.
            if (!m_look.carried)
                setGraphicsEffect(nullptr); // drawn plainly again
        });
    }
    m_lift->stop();
    m_lift->setStartValue(effect->scale());
    m_lift->setEndValue(carried ? LiftEffect::kLifted : 1.0);
    m_lift->start();
}

// Takes over a new placement and look. The old look must be compared before it is replaced, and
// replaced before the lift starts, since the end of that animation reads it.
void HeroPlacedTile::setPlacement(const HeroTilePlacement& placement, const Look& look)
{
    m_placement = placement;
    const bool lifted = look.carried != m_look.carried;
    m_look = look;
    if (lifted)
        lift(look.carried);
    m_content->setPlacement(placement);
    static_cast<TileRing*>(m_ring)->selected = look.selected;
    static_cast<TileRing*>(m_ring)->colors = ProviderScope::of(this).container().read(theme::appColorsProvider);
    const QSize size = tileSize();
    // A changed size lays the children out through resizeEvent. An unchanged one brings no such
    // event, so the layout is done directly.
    if (size != this->size())
        resize(size);
    else
        layoutChildren();
    syncControls();
    m_ring->update();
}

// Derives which controls are active from hover, selection and the gesture in progress. A running
// move or resize keeps its own control active even when the pointer leaves the tile; deactivating
// it would end the drag.
void HeroPlacedTile::syncControls()
{
    const bool shown = controlsShown();
    static_cast<HeroTileControl*>(m_controls.value(s("move")))->setActive(shown);
    // Hidden while the tile is carried. The games tile shows it on touch without hover or
    // selection, as a tap opens that tile instead of selecting it.
    const bool dockShown = !m_look.carried && (m_hover || m_look.selected || (m_placement.tile == HeroTile::games && m_look.touch));
    static_cast<HeroTileControl*>(m_controls.value(s("dock")))->setActive(dockShown);
    const bool grips = hero_grid::isResizable(m_placement) && (m_hover || m_look.selected || m_look.resizing);
    for (const char* name : {"right", "bottom", "corner"})
        static_cast<HeroTileControl*>(m_controls.value(s(name)))->setActive(grips);
    for (QWidget* c : m_controls)
        c->raise();
}

// Stacks the content lowest, the ring over it and the controls on top, so that the ring does not
// cover a button. On a 160 x 140 tile the right grip is a strip at (150, 12), 10 wide and 116
// high; on very small tiles the strips shrink to nothing.
void HeroPlacedTile::layoutChildren()
{
    const QRect r = rect();
    m_content->setGeometry(r);
    m_ring->setGeometry(r);
    m_ring->raise();
    m_controls.value(s("move"))->setGeometry(3, 3, 18, 18);
    m_controls.value(s("dock"))->setGeometry(r.width() - 3 - 18, 3, 18, 18);
    m_controls.value(s("right"))->setGeometry(r.width() - 10, 12, 10, std::max(0, r.height() - 24));
    m_controls.value(s("bottom"))->setGeometry(12, r.height() - 10, std::max(0, r.width() - 24), 10);
    m_controls.value(s("corner"))->setGeometry(r.width() - 20, r.height() - 20, 20, 20);
    for (QWidget* c : m_controls)
        c->raise();
}

void HeroPlacedTile::resizeEvent(QResizeEvent*)
{
    layoutChildren();
    // Reports a new size in a later turn of the event loop, so that the rebuild it causes does not
    // run inside this resize. The size is read again then: after two quick resizes both reports
    // carry the last one, and the grid drops the repeat.
    if (size() != m_reported && m_actions.measured) {
        m_reported = size();
        QPointer<HeroPlacedTile> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_actions.measured)
                self->m_actions.measured(self->size());
        });
    }
}

// Draws nothing: the content, the ring and the controls are child widgets that paint themselves.
void HeroPlacedTile::paintEvent(QPaintEvent*) {}

void HeroPlacedTile::enterEvent(QEnterEvent*)
{
    m_hover = true;
    syncControls();
}

void HeroPlacedTile::leaveEvent(QEvent*)
{
    m_hover = false;
    syncControls();
}

void HeroPlacedTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressAt = event->globalPosition();
    m_pressMoves = false;
    static_cast<PressAndHold*>(m_hold)->press(event->globalPosition());
    event->accept();
}

// Until the hold has fired, movement is passed to the hold. Afterwards it carries the tile by the
// total distance from the press point, which is what moveUpdate expects.
void HeroPlacedTile::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt)
        return;
    if (m_pressMoves) {
        if (m_actions.moveUpdate)
            m_actions.moveUpdate(event->globalPosition() - *m_pressAt);
        return;
    }
    static_cast<PressAndHold*>(m_hold)->move(event->globalPosition());
}

void HeroPlacedTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressAt || event->button() != Qt::LeftButton)
        return;
    m_pressAt.reset();
    auto* hold = static_cast<PressAndHold*>(m_hold);
    const bool wasHold = m_pressMoves;
    // Must be asked before the hold is cancelled below. A release counts as a tap only while the
    // hold is still pending.
    const bool tap = !wasHold && hold->pending();
    hold->cancel();
    // The press state is cleared before the callbacks, as these can rebuild the grid and change
    // this tile.
    m_pressMoves = false;
    if (wasHold) {
        if (m_actions.moveEnd)
            m_actions.moveEnd();
    } else if (tap && m_actions.tap) {
        m_actions.tap();
    }
}

// Sets no press point, so the release that follows a double-click is ignored and does not count as
// a second tap. The first click has already been handled as a tap by then.
void HeroPlacedTile::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_actions.doubleTap)
        m_actions.doubleTap();
    event->accept();
}

// ---- the canvas ----

HeroGrid::HeroGrid(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("HeroGrid"));
    // Scrolls to a newly selected tile. This waits for a later turn, and may try again up to 12
    // times, because the tile's view may not have been created yet.
    listen(state::heroSelectedTileProvider, [this](const std::optional<HeroTile>& tile) {
        if (tile && tile != m_selected)
            afterFrame([this, t = *tile] { reveal(t, 12); });
    });
}

// A layout just stored wins over the provider's, so that a dropped tile does not jump back while
// the stored value is on its way.
const HeroLayout& HeroGrid::shownLayout() const { return m_pending ? *m_pending : m_layout; }

// Runs the work once control is back in the event loop, or drops it if the grid is gone by then.
// Conditions seen when it was queued may have changed, so the work checks again what it relies on.
void HeroGrid::afterFrame(std::function<void()> work)
{
    QPointer<HeroGrid> self(this);
    QTimer::singleShot(0, this, [self, work = std::move(work)] {
        if (self)
            work();
    });
}

// The pending layout is set first, so that a rebuild set off by the storing already draws the new
// places.
void HeroGrid::store(HeroLayout layout)
{
    m_pending = layout;
    storeHeroLayout(container(), std::move(layout));
}

// Reads the state, queues what must be written back, then computes the drawn tiles, the canvas
// height and the views, in that order, as each builds on the one before.
void HeroGrid::rebuild()
{
    const HeroLayout layout = watch(state::heroLayoutProvider);
    if (layout != m_layout) {
        // The stored value came back (or another writer's did).
        m_layout = layout;
        m_pending.reset();
    }
    m_loaded = watch(state::heroLayoutLoadedProvider);
    m_inClan = watch(state::inClanModeProvider);
    m_selected = watch(state::heroSelectedTileProvider);
    const double pane = watch(topPaneHeightProvider);
    // Without a width yet, the tiles are laid out as on an unbounded canvas, where none can
    // overflow.
    const double W = width() > 0 ? double(width()) : hero_grid::kUnbounded;
    m_width = W;
    ProviderContainer& c = container();
    // Until it is on screen the canvas has no width of its own to place by.
    const bool laidOut = isVisible() && std::isfinite(W);
    if (laidOut && c.read(state::heroCanvasWidthProvider) != W)
        afterFrame([this, W] {
            if (container().read(state::heroCanvasWidthProvider) != W)
                container().read(state::heroCanvasWidthProvider.notifier()).set(W);
        });
    const HeroLayout& shown = shownLayout();
    // Whether a placed tile still lacks a position. Retired tiles are passed over, so that one
    // without a position does not keep asking for placement.
    auto needsPlace = [](const HeroLayout& l) {
        for (const HeroTilePlacement& p : l.placed())
            if (!models::HeroTileX::isRetired(p.tile) && !p.hasPosition())
                return true;
        return false;
    };
    if (laidOut && m_loaded && needsPlace(shown))
        afterFrame([this, needsPlace] {
            ProviderContainer& c = container();
            // Several rebuilds may have queued this before it runs. The first one to store sets
            // the pending layout, and the others stop here instead of placing the tiles again.
            if (!c.read(state::heroLayoutLoadedProvider) || m_pending)
                return;
            const HeroLayout now = c.read(state::heroLayoutProvider);
            if (needsPlace(now))
                store(now.autoPlace(m_sizes, std::isfinite(m_width) ? m_width : state::kInitialHeroCanvasWidth));
        });
    m_drawn = hero_grid::drawnTiles(shown, m_loaded, m_inClan, m_sizes, W);
    const double content = hero_grid::canvasHeight(m_drawn.tiles, m_sizes);
    const bool room = hero_grid::roomForDock(pane, content);
    if (m_loaded) {
        // Compares with the room and pane of the previous loaded rebuild, so both are updated only
        // afterwards. They are not recorded before loading, when the canvas is still empty and
        // would seem to have room.
        if (hero_grid::opensDock(room, m_room, m_lastPane, pane, c.read(state::heroDockOpenProvider)))
            afterFrame([this] { container().read(state::heroDockOpenProvider.notifier()).set(true); });
        m_room = room;
        m_lastPane = pane;
    }
    // A stored place far down must not overflow what a widget can be.
    setMinimumHeight(int(std::clamp(std::ceil(hero_grid::canvasExtent(pane, content)), 0.0, double(QWIDGETSIZE_MAX))));
    placeViews();
    update();
}

// The placement as drawn, which on a narrow canvas can differ from the stored one. Gestures start
// from this, since it is what the user sees.
std::optional<HeroTilePlacement> HeroGrid::drawnOf(HeroTile tile) const
{
    for (const HeroTilePlacement& p : m_drawn.tiles)
        if (p.tile == tile)
            return p;
    return std::nullopt;
}

// Matches the views to the drawn tiles, reusing those that exist so that a gesture in progress
// keeps its widget.
void HeroGrid::placeViews()
{
    QMap<HeroTile, HeroPlacedTile*> keep;
    for (const HeroTilePlacement& p : m_drawn.tiles) {
        // Taking each reused view out of the old map leaves only those whose tile is no longer
        // drawn, which the end of this method removes.
        HeroPlacedTile* view = m_views.take(p.tile);
        const HeroTile t = p.tile;
        if (!view) {
            // The callbacks capture the tile, not its placement, so they stay right when the view
            // is reused with another placement.
            HeroPlacedTile::Actions a;
            a.tap = [this, t] { tap(t); };
            a.doubleTap = [this, t] { doubleTap(t); };
            a.moveStart = [this, t] { moveStart(t); };
            a.moveUpdate = [this, t](QPointF total) { moveUpdate(t, total); };
            a.moveEnd = [this, t] { dropCarried(t); };
            a.dock = [this, t] { dockTile(t); };
            a.resizeStart = [this, t] { resizeStart(t); };
            a.resizeUpdate = [this, t](QPointF step) { resizeUpdate(t, step); };
            a.resizeEnd = [this, t] { endResize(t); };
            a.measured = [this, t](QSize size) { record(t, QSizeF(size)); };
            view = new HeroPlacedTile(p, std::move(a), this);
            // A child created after its parent is already on screen stays hidden until it is
            // shown.
            view->show();
        }
        HeroPlacedTile::Look look;
        look.selected = m_selected == t;
        look.carried = m_carried == t;
        look.resizing = m_resizing == t;
        look.resizeDelta = look.resizing ? m_resizeDelta : QPointF();
        look.maxWidth = m_width;
        view->setPlacement(p, look);
        const QPointF offset = m_carried == t ? m_carriedOffset : QPointF();
        const QSizeF box = HeroLayout::boxOf(p, m_sizes);
        const double left = std::clamp(double(p.x) + offset.x(), 0.0, hero_grid::maxLeft(m_width, box));
        const double top = std::max(0.0, double(p.y) + offset.y());
        // The cap keeps a far stored place within an int before the conversion.
        view->move(int(std::round(std::min(left, 1.0e9))), int(std::round(std::min(top, 1.0e9))));
        if (m_carried == t)
            view->raise();
        keep.insert(t, view);
    }
    for (HeroPlacedTile* gone : m_views)
        gone->deleteLater();
    m_views = keep;
}

// Keeps a tile's measured size and rebuilds with it. Stopping at an unchanged size ends the circle
// of measuring, rebuilding and measuring again.
void HeroGrid::record(HeroTile tile, QSizeF size)
{
    if (m_sizes.value(tile) == size)
        return;
    m_sizes.insert(tile, size);
    container().read(state::heroTileSizesProvider.notifier()).replace(m_sizes);
    requestRebuild();
}

// The games tile opens its hub and is not selected by a tap. Other tiles toggle: a tap on the
// selected one clears the selection.
void HeroGrid::tap(HeroTile tile)
{
    ProviderContainer& c = container();
    if (tile == HeroTile::games) {
        c.read(state::gameHubOpenProvider.notifier()).set(true);
        return;
    }
    auto& selected = c.read(state::heroSelectedTileProvider.notifier());
    if (c.read(state::heroSelectedTileProvider) == tile)
        selected.set(std::nullopt);
    else
        selected.set(tile);
}

void HeroGrid::doubleTap(HeroTile tile)
{
    ProviderContainer& c = container();
    switch (tile) {
    case HeroTile::moodboard:
        // The double-click's first click selected the tile; the board covers
        // it, and its tools would stand under the board's own.
        c.read(state::heroSelectedTileProvider.notifier()).set(std::nullopt);
        state::openBoard(c);
        break;
    case HeroTile::ambientVideo: state::pickAndOpenMedia(c, window()); break;
    case HeroTile::games: c.read(state::gameHubOpenProvider.notifier()).set(true); break;
    default: break;
    }
}

// Places the views directly, without a rebuild, since the layout has not changed. The repaint
// brings up the guide grid, which shows only during a carry.
void HeroGrid::moveStart(HeroTile tile)
{
    m_carried = tile;
    m_carriedOffset = QPointF();
    container().read(state::heroSelectedTileProvider.notifier()).set(tile);
    placeViews();
    update();
}

// Takes the whole distance since the start of the move, so updates replace each other and do not
// add up. A tile drawn at x 40 and carried by -60 stops at 0.
void HeroGrid::moveUpdate(HeroTile tile, QPointF total)
{
    if (m_carried != tile)
        return;
    m_carriedOffset = total;
    // Only the carried tile moves; the others, and the guide grid, stay.
    HeroPlacedTile* view = m_views.value(tile);
    const std::optional<HeroTilePlacement> drawn = drawnOf(tile);
    if (!view || !drawn)
        return;
    const QSizeF box = HeroLayout::boxOf(*drawn, m_sizes);
    const double left = std::clamp(double(drawn->x) + total.x(), 0.0, hero_grid::maxLeft(m_width, box));
    const double top = std::max(0.0, double(drawn->y) + total.y());
    view->move(int(std::round(std::min(left, 1.0e9))), int(std::round(std::min(top, 1.0e9))));
}

// The carried state is cleared before the rebuild, so that the tile is drawn at its stored place
// and lowered. This happens even if nothing was stored because the tile did not move.
void HeroGrid::dropCarried(HeroTile tile)
{
    if (m_carried != tile)
        return;
    const QPointF offset = m_carriedOffset;
    m_carried.reset();
    m_carriedOffset = QPointF();
    const std::optional<HeroTilePlacement> drawn = drawnOf(tile);
    if (drawn)
        if (auto next = hero_grid::dropCarried(shownLayout(), *drawn, offset, m_width, m_sizes, m_drawn.narrow))
            store(*next);
    rebuildNow();
}

void HeroGrid::dockTile(HeroTile tile)
{
    ProviderContainer& c = container();
    store(shownLayout().dock(tile));
    if (c.read(state::heroSelectedTileProvider) == tile)
        c.read(state::heroSelectedTileProvider.notifier()).set(std::nullopt);
    rebuildNow();
}

void HeroGrid::resizeStart(HeroTile tile)
{
    m_resizing = tile;
    m_resizeDelta = QPointF();
    container().read(state::heroSelectedTileProvider.notifier()).set(tile);
    placeViews();
}

// Adds up the single steps from the grips. Only the view grows meanwhile; the layout is stored at
// the end.
void HeroGrid::resizeUpdate(HeroTile tile, QPointF step)
{
    if (m_resizing != tile)
        return;
    m_resizeDelta += step;
    placeViews();
}

// Snaps the summed delta to the grid and stores it. The resize state is cleared before the
// rebuild, or the delta would be added to the new size once more.
void HeroGrid::endResize(HeroTile tile)
{
    if (m_resizing != tile)
        return;
    if (const std::optional<HeroTilePlacement> drawn = drawnOf(tile))
        store(hero_grid::endResize(shownLayout(), *drawn, m_resizeDelta, hero_grid::columnsFor(m_width)));
    m_resizing.reset();
    m_resizeDelta = QPointF();
    rebuildNow();
}

// Scrolls down until the tile's bottom edge is in view. If the view does not exist yet it tries
// again on later turns, a limited number of times, as the tile may never be drawn.
void HeroGrid::reveal(HeroTile tile, int triesLeft)
{
    HeroPlacedTile* view = m_views.value(tile);
    if (!view) {
        if (triesLeft > 0)
            afterFrame([this, tile, triesLeft] { reveal(tile, triesLeft - 1); });
        return;
    }
    QScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea*>(w);
    if (!area)
        return;
    QScrollBar* bar = area->verticalScrollBar();
    const int bottom = view->mapTo(area->widget(), QPoint(0, view->height())).y();
    // A tile bottom at 900 in a viewport 600 high needs a scroll value of 300. It is capped at the
    // bar's maximum, beyond which the animation would have nothing to move.
    const int target = std::min(bar->maximum(), bottom - area->viewport()->height());
    if (target <= bar->value())
        return; // only forward
    if (!m_scroll) {
        m_scroll = new QVariantAnimation(this);
        m_scroll->setDuration(240);
        m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    }
    m_scroll->stop();
    // Drops the connection from the previous reveal; otherwise they would pile up, each setting a
    // scroll bar on every tick.
    m_scroll->disconnect();
    QPointer<QScrollBar> guard(bar);
    connect(m_scroll, &QVariantAnimation::valueChanged, this, [guard](const QVariant& v) {
        if (guard)
            guard->setValue(v.toInt());
    });
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(target);
    m_scroll->start();
}

// The places depend on the width, so a resize is followed by a rebuild at once.
void HeroGrid::resizeEvent(QResizeEvent*) { rebuildNow(); }

// A press on empty canvas also goes on to the touch effects' catcher under
// it; the release still comes here first, and goes on too.
void HeroGrid::mousePressEvent(QMouseEvent* event)
{
    m_pressedEmpty = event->button() == Qt::LeftButton;
    event->ignore();
}

// Clears the selection and closes the dock only if the press also began on empty canvas with the
// left button.
void HeroGrid::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
    if (!m_pressedEmpty || event->button() != Qt::LeftButton)
        return;
    m_pressedEmpty = false;
    ProviderContainer& c = container();
    c.read(state::heroSelectedTileProvider.notifier()).set(std::nullopt);
    c.read(state::heroDockOpenProvider.notifier()).set(false);
}

// Paints only the guide grid, and only while a tile is carried.
void HeroGrid::paintEvent(QPaintEvent* event)
{
    if (!m_carried)
        return;
    const theme::TavrixColors colors = read(theme::appColorsProvider);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The guide grid repeats every five lines (100 px): one tile of it,
    // drawn once per colour, fills what is exposed, however tall the canvas.
    if (m_guide.isNull() || m_guideColour != colors.glassInk) {
        constexpr int kPeriod = 100;
        m_guide = QImage(kPeriod, kPeriod, QImage::Format_ARGB32_Premultiplied);
        m_guide.fill(Qt::transparent);
        m_guideColour = colors.glassInk;
        QPainter g(&m_guide);
        g.setRenderHint(QPainter::Antialiasing);
        // Lines at both ends, so that the halves beyond a tile's edge show.
        for (int i = 0; i <= 5; ++i) {
            // The first and last of the six lines are the stronger ones. They fall on the same
            // place when the picture repeats, which gives a strong line every 100 px and faint
            // ones every 20 between.
            const bool major = i % 5 == 0;
            g.setPen(QPen(theme::withOpacity(colors.glassInk, major ? 0.085 : 0.035), major ? 0.9 : 0.7));
            g.drawLine(QPointF(i * 20, 0), QPointF(i * 20, kPeriod));
            g.drawLine(QPointF(0, i * 20), QPointF(kPeriod, i * 20));
        }
    }
    if (width() > 0 && height() > 0) {
        // Anchors the pattern to the canvas's corner, so that areas repainted separately join
        // without a shift.
        p.setBrushOrigin(0, 0);
        p.fillRect(QRectF(event->rect()).intersected(QRectF(rect()).adjusted(0, 0, 1, 1)), QBrush(m_guide));
    }
}

} // namespace tavrin::widgets

#include "hero_grid.moc"
