/*
 * Paints in screen pixels over the whole view, taking scale and offset from the viewport, so line
 * widths, label fonts and the grip keep their size at any zoom while rectangles and grid steps
 * scale. The painters hold only inputs and keep nothing between calls; every function that changes
 * pen, brush or clip does so between save() and restore(). Artboard painting and tag hit testing
 * share tagFont() and the same offsets, so a change to where a label is drawn must be made in
 * artboardTagArea() too.
 */
#include "widgets/board/board_chrome.h"

#include "theme/app_theme.h"
#include "widgets/theme/icon_font.h"
#include "widgets/timeline/timeline_painters.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tavrin::widgets::board {

using models::Artboard;
using models::BoardViewport;

namespace {

constexpr Glyph kDashboardGlyph = Glyph(0xe99b);

// setPixelSize() takes an int, so a fractional size goes to the nearest whole pixel: 12.6 becomes
// 13.
QFont font(double px, int weight = QFont::Normal)
{
    QFont f = theme::AppTheme::bodyFont(px);
    f.setPixelSize(int(std::lround(px)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Used for both drawing and measuring the tags. If the two differed, the pressable area would no
// longer fit the text.
QFont tagFont() { return font(12, QFont::DemiBold); }

// The non-negative remainder.
double phase(double offset, double step)
{
    // std::fmod keeps the sign of the offset, and a pan can be negative: for offset -50 and step
    // 40 it gives -10, which becomes 30. The result is where the first grid line at or after 0
    // falls.
    const double r = std::fmod(offset, step);
    return r < 0 ? r + step : r;
}

} // namespace

void BoardGridPainter::paint(QPainter& p, QSizeF view) const
{
    // Filled before the early returns below, so the view still gets its background when no grid is
    // drawn.
    p.fillRect(QRectF(QPointF(), view), background);
    const double s = 40 * viewport.scale;
    // With 40 units a step this draws the grid for scales from 0.3 to 10, which also bounds the
    // number of dots. The negated form makes a NaN scale return as well.
    if (!(s >= 12 && s <= 400))
        return;
    const double px = phase(viewport.offset.x, s);
    const double py = phase(viewport.offset.y, s);
    // Offsets far out of range give no usable phase.
    if (!std::isfinite(px) || !std::isfinite(py))
        return;
    const double w = view.width(), h = view.height();
    p.save();
    if (lines) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(line, 1));
        // px lies in [0, s), so starting at px - s begins at or just left of the view. The extra
        // step on each side keeps dots whose centre is outside but whose edge reaches in; the
        // lines use the same range and so pass through the dots.
        for (double x = px - s; x < w + s; x += s)
            p.drawLine(QPointF(x, 0), QPointF(x, h));
        for (double y = py - s; y < h + s; y += s)
            p.drawLine(QPointF(0, y), QPointF(w, y));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    // The radius follows the zoom within limits: 1.1 at scale 1, held at 0.6 at scale 0.5 and at
    // 1.8 at scale 2.
    const double r = std::clamp(1.1 * viewport.scale, 0.6, 1.8);
    for (double x = px - s; x < w + s; x += s)
        for (double y = py - s; y < h + s; y += s)
            p.drawEllipse(QPointF(x, y), r, r);
    p.restore();
}

QRectF artboardScreenRect(const Artboard& artboard, const BoardViewport& viewport)
{
    const models::CanvasPoint tl = viewport.boardToScreen(artboard.position);
    return QRectF(tl.x, tl.y, artboard.width() * viewport.scale, artboard.height() * viewport.scale);
}

void BoardArtboardPainter::paint(QPainter& p, QSizeF view) const
{
    if (!artboards)
        return;
    p.save();
    const QFont f = tagFont();
    const QFontMetricsF fm(f);
    for (qsizetype i = 0; i < artboards->size(); ++i) {
        const Artboard& a = artboards->at(i);
        const QRectF r = artboardScreenRect(a, viewport);
        // Tests the artboard's rectangle alone, not its tag. Touching the view's edge counts as
        // outside, and a NaN coordinate fails the comparisons and is skipped too.
        if (!(r.right() > 0 && r.left() < view.width() && r.bottom() > 0 && r.top() < view.height()))
            continue;
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(r, fill);
        // The inner grid has a step of 24 board units and disappears below scale 0.25, where the
        // lines would be less than 6 px apart.
        const double g = 24 * viewport.scale;
        if (g >= 6) {
            // This inner save() limits the clip to the grid lines. Without the matching restore(),
            // the label above the rectangle and the outer half of the border would be cut off.
            p.save();
            p.setClipRect(r);
            p.setPen(QPen(innerGrid, 1));
            // Only the lines inside the view.
            const double x0 = r.left() + g * std::max(1.0, std::floor(-r.left() / g));
            for (double x = x0; x < r.right() && x < view.width(); x += g)
                p.drawLine(QPointF(x, std::max(0.0, r.top())), QPointF(x, std::min(view.height(), r.bottom())));
            // Starts a whole number of steps from the edge, at least one, so no line falls on the
            // border. With top -100 and g 24, floor(4.17) gives 4 and y0 is -4, one line before
            // the view; with top 50 the maximum gives 1 and y0 is 74. A huge artboard thus costs
            // no loop over its hidden part.
            const double y0 = r.top() + g * std::max(1.0, std::floor(-r.top() / g));
            for (double y = y0; y < r.bottom() && y < view.height(); y += g)
                p.drawLine(QPointF(std::max(0.0, r.left()), y), QPointF(std::min(view.width(), r.right()), y));
            p.restore();
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setFont(f);
        p.setPen(label);
        const QString text = a.label(i);
        // drawText() at a point takes the baseline, hence the added ascent. The text box ends 5 px
        // above the artboard.
        p.drawText(QPointF(r.left(), r.top() - fm.height() - 5 + fm.ascent()), text);
    }
    p.restore();
}

QRectF screenRect(const data::BoardItem& item, const BoardViewport& viewport)
{
    const models::CanvasPoint tl = viewport.boardToScreen({item.x, item.y});
    return QRectF(tl.x, tl.y, item.width * viewport.scale, item.height * viewport.scale);
}

QRectF artboardTagArea(const Artboard& artboard, qsizetype index, const BoardViewport& viewport)
{
    const QFontMetricsF fm(tagFont());
    const double w = fm.horizontalAdvance(artboard.label(index));
    const double h = fm.height();
    const models::CanvasPoint tl = viewport.boardToScreen(artboard.position);
    // The drawn text box with 4 px added on each side. Its bottom is tl.y - 1, so the area stays
    // just above the artboard's own rectangle.
    return QRectF(tl.x - 4, tl.y - h - 9, w + 8, h + 8);
}

std::optional<qsizetype> artboardTagAt(const QList<Artboard>& artboards, const BoardViewport& viewport, QPointF screen)
{
    // Runs backwards because the painter draws in list order, so of two overlapping tags the later
    // one is on top and takes the press.
    for (qsizetype i = artboards.size() - 1; i >= 0; --i) {
        const QRectF area = artboardTagArea(artboards[i], i, viewport);
        // Left and top edges in, right and bottom out.
        if (screen.x() >= area.left() && screen.x() < area.right() && screen.y() >= area.top() &&
            screen.y() < area.bottom())
            return i;
    }
    return std::nullopt;
}

void paintSelectionChrome(QPainter& p, const QRectF& rect, const theme::TavrixColors& colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme::color(colors.accent), 1.8));
    p.drawRoundedRect(rect, 10, 10);
    p.setBrush(theme::color(colors.surfaceRaised));
    p.setPen(QPen(theme::color(colors.accent), 2.2));
    // A 12 px circle centred on the corner, inside the 16 px square that inResizeGrip() tests
    // around the same point.
    p.drawEllipse(QRectF(rect.right() - 6, rect.bottom() - 6, 12, 12));
    p.restore();
}

void paintMultiSelectionOutline(QPainter& p, const QRectF& rect, const theme::TavrixColors& colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme::color(colors.accent), 1.6));
    p.drawRoundedRect(rect, 8, 8);
    p.restore();
}

void paintMarquee(QPainter& p, QPointF a, QPointF b, const theme::TavrixColors& colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(theme::withOpacity(colors.accent, 0.12));
    p.setPen(QPen(theme::withOpacity(colors.accent, 0.7), 1));
    // The two points may come in any order; normalized() turns a negative width or height into a
    // proper rectangle.
    p.drawRect(QRectF(a, b).normalized());
    p.restore();
}

void paintEmptyBoardHint(QPainter& p, QSizeF view, const theme::TavrixColors& colors)
{
    const QString title = QStringLiteral("Somewhere to think before you schedule");
    const QString line = QStringLiteral("Add notes, pictures, links, and connections from the toolbar below");
    const QFont titleFont = font(13, QFont::DemiBold);
    const QFont lineFont = font(11);
    const double titleH = QFontMetricsF(titleFont).height();
    const double lineH = QFontMetricsF(lineFont).height();
    // Circle, gap, title, gap and line, centred as one block. The steps of y below must add up the
    // same way: 54 is the 44 px circle plus its 10 px gap.
    const double total = 44 + 10 + titleH + 3 + lineH;
    double y = (view.height() - total) / 2;
    const double cx = view.width() / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(theme::withOpacity(colors.surfaceRaised, 0.75));
    p.setPen(QPen(theme::color(colors.borderSoft), 1));
    p.drawEllipse(QRectF(cx - 22, y, 44, 44));
    paintGlyph(p, QRectF(cx - 10, y + 12, 20, 20), kDashboardGlyph, theme::color(colors.textMuted));
    y += 54;
    p.setFont(titleFont);
    p.setPen(theme::color(colors.textMuted));
    p.drawText(QRectF(0, y, view.width(), titleH), Qt::AlignHCenter | Qt::AlignTop, title);
    y += titleH + 3;
    p.setFont(lineFont);
    p.setPen(theme::color(colors.textFaint));
    p.drawText(QRectF(0, y, view.width(), lineH), Qt::AlignHCenter | Qt::AlignTop, line);
    p.restore();
}

std::optional<QString> zoomBadgeText(double scale)
{
    // A NaN scale also gives no badge. Scale 1.005 gives none, 1.02 gives "102%".
    if (!(std::abs(scale - 1) > 0.01))
        return std::nullopt;
    return QString::number(std::lround(scale * 100)) + u'%';
}

void paintZoomBadge(QPainter& p, QSizeF view, const QString& text, const theme::TavrixColors& colors)
{
    const QFont f = tabularFont(11, QFont::DemiBold);
    const QFontMetricsF fm(f);
    // The padding is 8 px left and right and 4 px above and below. The box grows leftwards from 10
    // px inside the corner: text 30 px wide in a 400 px view gives w 46 and a left edge of 344.
    const double w = fm.horizontalAdvance(text) + 16, h = fm.height() + 8;
    const QRectF box(view.width() - 10 - w, view.height() - 10 - h, w, h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(theme::withOpacity(colors.surfaceRaised, 0.88));
    p.setPen(QPen(theme::color(colors.borderSoft), 1));
    p.drawRoundedRect(box, 12, 12);
    p.setFont(f);
    p.setPen(theme::color(colors.textMuted));
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

} // namespace tavrin::widgets::board
