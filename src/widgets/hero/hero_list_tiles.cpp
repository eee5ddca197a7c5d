/*
 * Shows one dashboard figure set, chosen by the tile's kind, as short text rows or a small chart
 * under a glyph and header. A build pass runs pull(), which reads the kind's provider and keeps a
 * header plus rows, a sparkline or a grid. The size hint and paintContent() work from those kept
 * members alone, so nothing is read while painting. As the height follows from the content, pull()
 * ends by fixing the new height and having the placed tile around it refit.
 */
#include "widgets/hero/hero_list_tiles.h"

#include "platform/text/laid_out_text.h"
#include "state/read_models/insight_providers.h"
#include "state/repository/task_repository_insights.h"
#include "state/workspace/recent_activity.h"
#include "theme/app_colors.h"
#include "widgets/common/frame_trace.h"
#include "widgets/hero/hero_tile_content.h"
#include "widgets/hero/stat_pill.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

using models::HeroTile;

namespace {

// The literals hold characters beyond ASCII, such as "×" and "·", so they are decoded as UTF-8.
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kHeaderHeight = 14;
constexpr double kRowHeight = 15;
// 15.4 for each line of the empty text: the 11 of its font times a line spacing of 1.4.
constexpr double kEmptyLine = 11 * 1.4;

QFont headerFont()
{
    QFont f = pill_font::body(11, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return f;
}

// The empty text's lines, wrapped to the width.
QStringList wrapped(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's start and length are read, because setting it
        // is what breaks the text; the next createLine() then goes on where this line ended.
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

HeroListTile::HeroListTile(HeroTile tile, QWidget* parent) : HeroPaintedTile(parent), m_tile(tile)
{
    setObjectName(QStringLiteral("HeroListTile"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The fixed width lets listHeight() wrap against kWidth and paintContent() against width() and
    // still get the same number of lines.
    setFixedWidth(kWidth);
}

bool HeroListTile::shows(HeroTile tile)
{
    // These are the kinds pull() has a case for. A kind added here without a case there would get
    // neither a header nor content.
    switch (tile) {
    case HeroTile::onThisDay:
    case HeroTile::pushed:
    case HeroTile::activity:
    case HeroTile::trackBreakdown:
    case HeroTile::trend:
    case HeroTile::heatmap:
        return true;
    default:
        return false;
    }
}

void HeroListTile::pull()
{
    QList<MiniListRow> rows;
    const QColor ink = theme::color(colors().glassInk);
    switch (m_tile) {
    case HeroTile::onThisDay: {
        // While the provider has no value, the empty list stands in and the tile shows its empty
        // text.
        const auto tasks = watch(state::onThisDayProvider).valueOr({});
        const DateTime now = DateTime::now();
        for (const auto& t : tasks) {
            if (rows.size() == kMaxRows)
                break;
            rows.append({titleOrUntitled(t.title), hero_text::agoLabel(t.start, now)});
        }
        m_header = rows.isEmpty() ? s("On this day") : s("You finished");
        m_empty = s("Come back once there's some history to look back on.");
        break;
    }
    case HeroTile::pushed: {
        const auto tasks = watch(state::chronicallyPushedProvider).valueOr({});
        for (const auto& t : tasks) {
            if (rows.size() == kMaxRows)
                break;
            rows.append({titleOrUntitled(t.title),
                         s("moved ") + QString::number(state::TaskRepository::rescheduleCount(t)) + s("×")});
        }
        m_header = rows.isEmpty() ? s("Kept postponing") : s("Still want these?");
        m_empty = s("Tasks you keep moving will show up here.");
        break;
    }
    case HeroTile::activity: {
        // The four newest are taken first; those without history then drop out.
        for (const state::RecentTask& t : watch(state::recentActivityProvider).valueOr({}))
            if (t.lastEvent)
                rows.append({titleOrUntitled(t.title), *t.lastEvent});
        m_header = s("Recently");
        m_empty = s("Nothing has happened yet.");
        break;
    }
    case HeroTile::trackBreakdown: {
        for (const auto& lane : watch(state::trackBreakdownProvider).valueOr({})) {
            if (rows.size() == kMaxRows)
                break;
            rows.append({lane.name, QString::number(lane.done) + u'/' + QString::number(lane.total)});
        }
        m_header = s("Today by lane");
        m_empty = s("Nothing scheduled today.");
        break;
    }
    case HeroTile::trend: {
        Sparkline spark;
        for (const auto& day : watch(state::dailyActivityProvider).valueOr({}))
            spark.values.append(double(day.focused.inMinutes()));
        spark.color = ink;
        // Setting the optional turns the tile into a chart tile, even when no values have come in
        // yet, so its height stays that of the chart.
        m_spark = spark;
        m_header = s("Focused time · 4 weeks");
        break;
    }
    case HeroTile::heatmap: {
        ActivityGrid grid;
        for (const auto& day : watch(state::heatmapActivityProvider).valueOr({}))
            grid.counts.append(day.completed);
        grid.color = ink;
        m_grid = grid;
        m_header = s("Days you finished something");
        break;
    }
    default: break;
    }
    m_rows = rows;
    // Read after the rows and the chart are stored, since the hint is computed from them. The tile
    // around is disturbed only when the height really differs: going from two rows to three
    // changes it from 55 to 73.
    const int h = sizeHint().height();
    if (height() != h) {
        setFixedHeight(h);
        refitTile();
    }
}

double HeroListTile::listHeight() const
{
    // The header takes 14 and the gap below it 5. Three rows then give 19 + 3 * 18 = 73; an empty
    // text of two lines gives 19 + 30.8 = 49.8, which sizeHint() rounds up to 50.
    double h = kHeaderHeight + 5;
    if (!m_rows.isEmpty())
        return h + m_rows.size() * (kRowHeight + 3);
    return h + std::max<qsizetype>(1, wrapped(m_empty, pill_font::body(11), kWidth).size()) * kEmptyLine;
}

QRectF HeroListTile::chartRect() const
{
    // Sizing and painting both use this rectangle, so the chart ends exactly where the tile does.
    const double height = m_grid ? ActivityGrid::kHeight : Sparkline::kHeight;
    return {0, kHeaderHeight + 6, double(kWidth), height};
}

QSize HeroListTile::sizeHint() const
{
    if (isChart())
        return {kWidth, int(std::ceil(chartRect().bottom()))};
    return {kWidth, int(std::ceil(listHeight()))};
}

void HeroListTile::paintContent(QPainter& p)
{
    // The trace carries a hash of everything on show, so frames with the same content give the
    // same number and a change in the figures can be told from a mere repaint.
    if (framesTraced()) {
        QStringList shown{m_header};
        for (const double v : m_spark ? m_spark->values : QList<double>())
            shown << QString::number(v);
        for (const int n : m_grid ? m_grid->counts : QList<int>())
            shown << QString::number(n);
        for (const MiniListRow& row : m_rows)
            shown << row.title + u'/' + row.detail;
        traceFrame("hero-tile", models::toName(m_tile) + u' ' + QString::number(qHash(shown.join(u'|'))));
    }
    const theme::TavrixColors& c = colors();
    paintGlyph(p, QRectF(kCornerClear, 0.5, 13, 13), heroTileGlyph(m_tile), theme::withOpacity(c.glassInk, 0.75));
    // The text starts 19 after the glyph's left edge, 13 for the glyph and 6 for the gap. At a
    // width of 280 that leaves 280 - 24 - 19 = 237 for the header.
    drawLine(p, QRectF(kCornerClear + 19, 0, width() - 2 * kCornerClear - 19, kHeaderHeight), m_header, headerFont(),
             theme::withOpacity(c.glassInk, 0.85));
    if (m_spark)
        return m_spark->paint(p, chartRect());
    if (m_grid)
        return m_grid->paint(p, chartRect());
    double y = kHeaderHeight + 5;
    if (m_rows.isEmpty()) {
        const QFont font = pill_font::body(11);
        for (const QString& line : wrapped(m_empty, font, width())) {
            drawLine(p, QRectF(0, y, width(), kEmptyLine), line, font, theme::withOpacity(c.glassInk, 0.6));
            y += kEmptyLine;
        }
        return;
    }
    const QFont title = pill_font::body(12), detail = pill_font::body(10);
    for (const MiniListRow& row : m_rows) {
        // The detail gets its measured width plus one unit, but at most half the tile, so a long
        // one can't push the title out. A detail measuring 60 takes 61 of 280 and starts at 219;
        // the title then has 211, leaving a gap of 8.
        const double detailWidth = std::min(width() / 2.0, laidOutAdvance(detail, row.detail) + 1);
        const QRectF right(width() - detailWidth, y, detailWidth, kRowHeight);
        drawLine(p, QRectF(0, y, std::max(0.0, right.left() - 8), kRowHeight), row.title, title, theme::color(c.glassInk));
        drawLine(p, right, row.detail, detail, theme::withOpacity(c.glassInk, 0.6));
        y += kRowHeight + 3;
    }
}

} // namespace tavrin::widgets
