/*
 * Lays the offered tiles out as a centred row of icons that scrolls when it is wider than the
 * widget. rebuild() watches the layout and the usage and sets m_order; iconRect() places each icon
 * from that order and m_scroll, and both hit testing and painting go through it. Pointer moves set
 * m_hover, whose animation writes the growth that paintEvent() reads. A left click ends in
 * putHeroTileBack(), which works on the layout rebuild() last saw.
 */
#include "widgets/hero/hero_dock.h"

#include "platform/base/async.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/hero_layout_provider.h"
#include "theme/app_colors.h"
#include "widgets/hero/hero_tile_content.h"
#include "widgets/theme/icon_font.h"
#include "widgets/timeline/chrome_support.h"

#include <QEasingCurve>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace tavrin::widgets {

using models::HeroTile;

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
// The icon with its gap on both sides: 34 + 2 * 3 = 40 px from one icon to the next.
constexpr double kSlot = HeroDock::kIcon + 2 * HeroDock::kIconGap;
} // namespace

void putHeroTileBack(ProviderContainer& c, const models::HeroLayout& layout, HeroTile tile)
{
    // The tile is made full first and only then is the layout placed, with the current tile sizes
    // and canvas width.
    const models::HeroLayout next = layout.setState(tile, models::HeroTileState::full)
                                        .autoPlace(c.read(state::heroTileSizesProvider), c.read(state::heroCanvasWidthProvider));
    storeHeroLayout(c, next);
    fireAndLog(s("storing a tile use"), c.read(state::taskRepositoryProvider)->recordHeroTileUse(tile));
    c.read(state::heroSelectedTileProvider.notifier()).set(tile);
}

HeroDock::HeroDock(QList<HeroTile> tiles, QWidget* parent) : ConsumerWidget(parent), m_tiles(std::move(tiles))
{
    setObjectName(QStringLiteral("HeroDock"));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    m_growth = new QVariantAnimation(this);
    m_growth->setDuration(130);
    m_growth->setStartValue(0.0);
    m_growth->setEndValue(1.0);
    m_growth->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_growth, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        // One run moves all icons at once, the hovered one towards 1 and the others towards 0. An
        // icon left at 0.6 as the pointer goes is at 0.6 + (0 - 0.6) * 0.5 = 0.3 when t is 0.5.
        for (auto it = m_growFrom.begin(); it != m_growFrom.end(); ++it) {
            const double target = m_hover == it.key() ? 1.0 : 0.0;
            m_grow.insert(it.key(), it.value() + (target - it.value()) * t);
        }
        update();
    });
}

void HeroDock::setHover(std::optional<HeroTile> tile)
{
    if (tile == m_hover)
        return;
    m_hover = tile;
    // Starting from the present growth keeps a change in mid-run from jumping. This and m_hover
    // must be set before start(), as the animation's values are worked out from both.
    m_growFrom = m_grow;
    // The animation walks only the keys of m_growFrom, so an icon hovered for the first time needs
    // an entry to grow at all.
    if (tile && !m_growFrom.contains(*tile))
        m_growFrom.insert(*tile, 0.0);
    // start() does nothing on a running animation, so it is stopped first to begin again from 0.
    m_growth->stop();
    m_growth->start();
}

void HeroDock::setTiles(QList<HeroTile> tiles)
{
    if (tiles == m_tiles)
        return;
    m_tiles = std::move(tiles);
    // At once: the panel places the strip by its size hint right after this.
    rebuildNow();
}

void HeroDock::rebuild()
{
    m_layout = watch(state::heroLayoutProvider);
    m_order = watch(state::heroUsageProvider).ordered(m_tiles);
    // A tile that has left the row can't stay hovered.
    if (m_hover && !m_order.contains(*m_hover))
        setHover(std::nullopt);
    updateGeometry();
    // Fewer icons make a shorter row, which may not reach as far as the old offset.
    clampScroll();
    update();
}

double HeroDock::rowWidth() const { return m_order.size() * kSlot; }

// Five icons ask for 5 * 40 + 16 = 216 px by 6 + 34 + 12 = 52 px.
QSize HeroDock::sizeHint() const
{
    return QSizeF(rowWidth() + 2 * kPadX, kAbove + kIcon + 2 * kPadY).toSize();
}

// As wide as the row needs but no wider than the widget, and centred: five icons in 300 px start
// at (300 - 216) / 2 = 42.
QRectF HeroDock::stripRect() const
{
    const double w = std::min(double(width()), rowWidth() + 2 * kPadX);
    return {(width() - w) / 2, kAbove, w, kIcon + 2 * kPadY};
}

void HeroDock::clampScroll()
{
    // Ten icons take 400 px; in a widget 300 px wide the strip has room for 284, so the offset
    // runs from 0 to 116.
    const double room = stripRect().width() - 2 * kPadX;
    m_scroll = std::clamp(m_scroll, 0.0, std::max(0.0, rowWidth() - room));
}

// Empty for a tile that isn't in m_order. A scrolled icon's square may lie outside the strip, so
// callers check against the strip themselves.
std::optional<QRectF> HeroDock::iconRect(HeroTile tile) const
{
    const int i = int(m_order.indexOf(tile));
    if (i < 0)
        return std::nullopt;
    const QRectF strip = stripRect();
    return QRectF(strip.left() + kPadX + i * kSlot + kIconGap - m_scroll, strip.top() + kPadY, kIcon, kIcon);
}

std::optional<HeroTile> HeroDock::tileAt(QPointF at) const
{
    // The side padding is left out, so an icon scrolled under it can't be hit there. The 6 px
    // between two icons belong to neither.
    const QRectF strip = stripRect().adjusted(kPadX, 0, -kPadX, 0);
    if (!strip.contains(at))
        return std::nullopt;
    for (HeroTile t : m_order)
        if (iconRect(t)->contains(at))
            return t;
    return std::nullopt;
}

QString HeroDock::tooltipOf(HeroTile tile) const { return s("Put ") + heroTileName(tile) + s(" back"); }

void HeroDock::putBack(HeroTile tile) { putHeroTileBack(container(), m_layout, tile); }

void HeroDock::paintEvent(QPaintEvent*)
{
    if (m_order.isEmpty())
        return;
    const theme::TavrixColors colors = read(theme::appColorsProvider);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF strip = stripRect();
    HeroGlassPainter glass{colors, 14, 1.0, 1.0, 0.16};
    glass.paint(p, strip, m_cache.behind(this, strip, kSigma));
    p.save();
    // The clip starts 5 px inside the strip's ends. A fully grown icon is 34 * 1.18 = 40.12 px
    // wide, about 3 px more on each side, so the first one, resting at 11 px, still fits when the
    // row isn't scrolled.
    p.setClipRect(strip.adjusted(kPadX - kIconGap, -kAbove, -(kPadX - kIconGap), 0));
    for (HeroTile t : m_order) {
        const double g = grown(t);
        QRectF r = *iconRect(t);
        const QPointF centre = r.center();
        // Grown about its own centre, so neighbours stay where they are; the glyph keeps its 16
        // px.
        r = QRectF(0, 0, r.width() * (1 + 0.18 * g), r.height() * (1 + 0.18 * g));
        r.moveCenter(centre);
        if (!r.intersects(strip))
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(colors.accent, 0.12 + 0.10 * g));
        p.drawRoundedRect(r, 10, 10);
        const double side = 16;
        paintGlyph(p, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side), heroTileGlyph(t),
                   theme::withOpacity(colors.accent, 0.95));
    }
    p.restore();
}

void HeroDock::mouseMoveEvent(QMouseEvent* event)
{
    setHover(tileAt(event->position()));
}

void HeroDock::leaveEvent(QEvent*) { setHover(std::nullopt); }

void HeroDock::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton ? tileAt(event->position()) : std::nullopt;
    // A press between the icons is kept by the strip, while one outside it goes on to the parent.
    event->setAccepted(m_pressed.has_value() || stripRect().contains(event->position()));
}

void HeroDock::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<HeroTile> pressed = m_pressed;
    m_pressed.reset();
    // Counts as a click only if released on the icon it began on. The first test also rules out an
    // empty press matching an empty release place.
    if (pressed && event->button() == Qt::LeftButton && tileAt(event->position()) == pressed)
        putBack(*pressed);
}

void HeroDock::wheelEvent(QWheelEvent* event)
{
    const QPoint d = event->angleDelta();
    // The axis turned further wins, and one notch of 120 moves one icon, 40 px.
    const double step = (std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y()) / 120.0 * kSlot;
    const double before = m_scroll;
    m_scroll -= step;
    clampScroll();
    // At either end the offset stays as it was, and the wheel is left to the parent.
    event->setAccepted(m_scroll != before);
    update();
}

bool HeroDock::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<HeroTile> t = tileAt(help->pos()))
            showPlainToolTip(help->globalPos(), tooltipOf(*t), this);
        // Answered here also where there is no icon, so the base class never handles a tooltip
        // request.
        return true;
    }
    return ConsumerWidget::event(event);
}

} // namespace tavrin::widgets
