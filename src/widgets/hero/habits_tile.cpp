/*
 * Shows the tracked habits as a column of rows, each with a title and time, a grid of day marks
 * and a spoken status. pull() takes the list from the provider, brings the scroll offset back into
 * range and has the tile refitted if its size hint moved; paintContent() then draws that list
 * under a header that stays put. The size hint, the wheel steps and the painting share rowHeight()
 * and kRowGap, so a row's parts must add up to the same height in all of them.
 */
#include "widgets/hero/habits_tile.h"

#include "models/time/formatting.h"
#include "platform/text/laid_out_text.h"
#include "state/read_models/habits_provider.h"
#include "widgets/hero/stat_pill.h"
#include "widgets/timeline/timeline_painters.h"

#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

using models::Habit;
using models::HabitDay;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kRepeatCalendar = Glyph(0xeb7b);
constexpr double kTitleLine = 18;
constexpr double kSpokenLine = 15;
constexpr double kEmptyHeight = 110;

QFont titleFont() { return pill_font::body(13, QFont::DemiBold); }

QFont timeFont() { return tabularFont(11, QFont::Normal); }

} // namespace

// Seven cells and the six gaps of 2 px between them fill the height: at 47 px, (47 - 12) / 7 gives
// cells of 5 px.
double HabitGridPainter::cellSide(double height) { return std::clamp((height - 12) / 7, 2.0, 8.0); }

void HabitGridPainter::paint(QPainter& p, const QRectF& rect) const
{
    if (marks.isEmpty())
        return;
    const double cell = cellSide(rect.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < marks.size(); ++i) {
        // i / 7 is the column and i % 7 the row: with 5 px cells, mark 15 lands in column 2, row
        // 1, so 14 px right and 7 px down.
        const double left = rect.left() + double(i / 7) * (cell + 2);
        const double top = rect.top() + double(i % 7) * (cell + 2);
        QColor fill;
        switch (marks.at(i)) {
        case HabitDay::done: fill = done; break;
        case HabitDay::missed: fill = withAlpha(missed, 0.30); break;
        case HabitDay::notAsked: fill = withAlpha(notAsked, 0.35); break;
        }
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(left, top, cell, cell), 1.5, 1.5);
    }
    p.restore();
}

HabitsTile::HabitsTile(QWidget* parent) : HeroPaintedTile(parent)
{
    setObjectName(s("HabitsTile"));
    setMinimumWidth(0);
}

// 18 + 4 + 47 + 4 + 15 = 88 px; paintContent() lays the row's parts at these same offsets.
double HabitsTile::rowHeight() { return kTitleLine + 4 + kGridHeight + 4 + kSpokenLine; }

// Built with the same formatClock() and spoken() calls as the painted rows, in the same order, and
// not limited to the rows scrolled into view.
QStringList HabitsTile::lines() const
{
    QStringList out;
    for (const Habit& h : m_habits)
        out.append(h.title + u'|' + (h.time ? models::formatClock(*h.time) : QString()) + u'|' +
                   models::Habits::spoken(h));
    return out;
}

double HabitsTile::rowsTop() const { return kHeaderHeight + 10; }

double HabitsTile::contentHeight() const
{
    // Without this, no rows would count as minus one gap, a negative height.
    if (m_habits.isEmpty())
        return 0;
    return double(m_habits.size()) * rowHeight() + double(m_habits.size() - 1) * kRowGap;
}

// Follows the tile's present height, not its size hint: three rows (288 px) in a tile 214 px high
// leave 288 - (214 - 26) = 100 px, one row and its gap.
double HabitsTile::maxScroll() const { return std::max(0.0, contentHeight() - (height() - rowsTop())); }

QSize HabitsTile::sizeHint() const
{
    if (m_habits.isEmpty())
        return {kWidth, int(kEmptyHeight)};
    return {kWidth, int(std::ceil(rowsTop() + shownRowsHeight()))};
}

double HabitsTile::shownRowsHeight() const
{
    if (contentHeight() <= kUnboundedRowsHeight)
        return contentHeight();
    // Past the cap the column scrolls, showing whole rows only: a row cut
    // through its grid reads as a broken tile.
    const double step = rowHeight() + kRowGap;
    // A gap is added to the cap because the last row has none below it: floor((240 + 12) / 100) =
    // 2 rows, so 2 * 100 - 12 = 188 px. At least one row is kept even if the cap were lower than a
    // row.
    const double rows = std::max(1.0, std::floor((kUnboundedRowsHeight + kRowGap) / step));
    return rows * step - kRowGap;
}

void HabitsTile::pull()
{
    const AsyncValue<QList<Habit>> habits = watch(state::habitsProvider);
    // Tells a list that is still missing from one that is empty, as both leave m_habits empty
    // below.
    m_loaded = habits.hasValue();
    // Taken before m_habits is replaced, since sizeHint() is worked out from that list.
    const QSize before = sizeHint();
    m_habits = habits.valueOr({});
    // A shorter list can leave the old offset past its end, so it is clamped once the new list is
    // in place.
    m_scroll = std::clamp(m_scroll, 0.0, maxScroll());
    if (sizeHint() != before) {
        updateGeometry();
        refitTile();
    }
}

void HabitsTile::wheelEvent(QWheelEvent* event)
{
    // With nothing to scroll, the event is left for the parent.
    if (maxScroll() <= 0)
        return event->ignore();
    // A row a notch (fine wheels add up to one), so the rows in view stay whole.
    m_wheel += event->angleDelta().y();
    const int notches = m_wheel / 120;
    // The rest keeps its sign and waits for the next event: three turns of 50 make 150, which is
    // one notch with 30 left over.
    m_wheel -= notches * 120;
    // A turn away from the user is positive and moves towards the top, hence the minus.
    const double next = std::clamp(m_scroll - notches * (rowHeight() + kRowGap), 0.0, maxScroll());
    if (next != m_scroll) {
        m_scroll = next;
        redraw();
    }
    // Taken even at either end of the column, so the wheel does not start to move the parent
    // there.
    event->accept();
}

void HabitsTile::paintContent(QPainter& p)
{
    const theme::TavrixColors& c = colors();
    const QColor ink = theme::color(c.glassInk);
    const double w = width();
    if (m_habits.isEmpty()) {
        // Until a value has come the tile stays blank, rather than saying that nothing is tracked.
        if (!m_loaded)
            return;
        // Centres a block 86 px high; in a lower tile it starts at the top edge instead of above
        // it.
        const double top = std::max(0.0, (height() - 86) / 2.0);
        paintGlyph(p, QRectF((w - 20) / 2, top, 20, 20), kRepeatCalendar, theme::withOpacity(c.glassInk, 0.8));
        p.setPen(ink);
        p.setFont(pill_font::body(13, QFont::Bold));
        drawLaidOutText(p, QRectF(0, top + 26, w, 18), Qt::AlignHCenter | Qt::AlignVCenter,
                        elidedTo(s("Habits · Nothing tracked yet"), p.font(), w));
        p.setFont(pill_font::body(12));
        p.setPen(theme::withOpacity(c.glassInk, 0.7));
        p.drawText(QRectF(0, top + 48, w, height() - top - 48), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   s("Tag any task “habit” and repeat it daily. It turns gold on the timeline, and every day you "
                     "keep it shows up here."));
        return;
    }
    paintGlyph(p, QRectF(kCornerClear, (kHeaderHeight - 13) / 2, 13, 13), kRepeatCalendar,
               theme::withOpacity(c.glassInk, 0.8));
    QFont header = pill_font::body(10, QFont::Bold);
    header.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    // The text starts 19 px after the glyph's left edge (13 px of glyph, 6 of gap) and ends
    // kCornerClear short of the right edge.
    drawLine(p, QRectF(kCornerClear + 19, 0, w - 2 * kCornerClear - 19, kHeaderHeight), s("HABITS"), header,
             theme::withOpacity(c.glassInk, 0.8));

    const QRectF area(0, rowsTop(), w, height() - rowsTop());
    p.save();
    // Keeps a partly scrolled row from being drawn over the header.
    p.setClipRect(area);
    const double step = rowHeight() + kRowGap;
    for (qsizetype i = 0; i < m_habits.size(); ++i) {
        const double top = area.top() + double(i) * step - m_scroll;
        // Rows run downwards, so those above the area are skipped and the first one below it ends
        // the loop. At an offset of 100, row 0 ends at 26 - 100 + 88 = 14, above the area's top at
        // 26, and row 1 starts exactly there.
        if (top + rowHeight() <= area.top())
            continue;
        if (top >= area.bottom())
            break;
        const Habit& h = m_habits.at(i);
        double titleWidth = w;
        if (h.time) {
            const QString clock = models::formatClock(*h.time);
            const double cw = laidOutAdvance(timeFont(), clock);
            // The title gives way to the clock, with 8 px between them; without a time it has the
            // whole width.
            titleWidth = w - cw - 8;
            p.setFont(timeFont());
            p.setPen(theme::withOpacity(c.glassInk, 0.7));
            p.drawText(QRectF(w - cw, top, cw, kTitleLine), Qt::AlignRight | Qt::AlignVCenter, clock);
        }
        drawLine(p, QRectF(0, top, titleWidth, kTitleLine), h.title, titleFont(), ink);
        const HabitGridPainter grid{h.marks, theme::color(c.accent), theme::color(c.danger), theme::color(c.border)};
        grid.paint(p, QRectF(0, top + kTitleLine + 4, w, kGridHeight));
        drawLine(p, QRectF(0, top + kTitleLine + 4 + kGridHeight + 4, w, kSpokenLine), models::Habits::spoken(h),
                 pill_font::body(11), theme::withOpacity(c.glassInk, 0.7));
    }
    p.restore();
}

} // namespace tavrin::widgets
