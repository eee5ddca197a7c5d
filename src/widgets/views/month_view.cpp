/*
 * Shows one month as a grid of days with task counts, and opens the timeline at a tapped day. The
 * visible month lives in a provider that the header buttons change; rebuild() follows it and the
 * tasks, and requests a new count when either changed. The result comes back through
 * showDensities(). A low view puts header and grid into one scrolling area, a tall one paints the
 * header itself and scrolls just the grid; m_whole, set by relayout(), tells painting, taps and
 * tooltips which coordinates apply.
 */
#include "widgets/views/month_view.h"

#include "models/tasks/task_block_x.h"
#include "platform/time/clock.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/views/painted_area.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

namespace tavrin::widgets::views {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

DateTime firstOfMonth(const DateTime& t) { return DateTime::local(t.year(), t.month(), 1); }

// In the order of the button indices that navRectIn(), paintHeader() and tapHeader() use.
const char* const kNavTips[] = {"Jump to this month", "Previous month", "Next month"};
} // namespace

const StateProvider<DateTime> visibleMonthProvider([](Ref&) { return firstOfMonth(Clock::current().now()); },
                                                   QStringLiteral("visibleMonth"));

QHash<qint64, models::DayDensity> monthDensities(const state::TaskRows& tasks, const DateTime& firstDay)
{
    // A task counts on the local day it starts: each day of the month is one
    // stretch of the list by start, found by a binary search.
    QHash<qint64, models::DayDensity> out;
    const DateTime::Fields f = firstDay.toLocal().fields();
    const int days = DateTime::daysInMonth(f.year, f.month);
    DateTime day = DateTime::local(f.year, f.month, 1).dateOnly();
    qsizetype i = state::firstStartingAt(tasks, day);
    for (int d = 1; d <= days; ++d) {
        // The end of a day is the next calendar midnight and not 24 hours on, so days of 23 or 25
        // hours at a clock change count correctly. The last day ends at the first of the following
        // month.
        const DateTime next = d < days ? DateTime::local(f.year, f.month, d + 1).dateOnly()
                                       : MonthView::stepMonth(DateTime::local(f.year, f.month, 1), 1).dateOnly();
        models::DayDensity density;
        density.day = day;
        // i carries on from one day to the next, so the whole month takes a single pass over its
        // tasks. This needs the list sorted by start.
        for (; i < tasks.size() && tasks.at(i).start < next; ++i) {
            const data::TaskBlock& t = tasks.at(i);
            if (t.deleted || t.unscheduled)
                continue;
            ++density.count;
            if (models::TaskBlockX::blockState(t) == models::BlockState::completed)
                ++density.completed;
        }
        // Days with nothing to count stay out of the map, and cellFor() leaves their cells at the
        // default density. The key is the day's local midnight, which the lookup has to match
        // exactly.
        if (density.count > 0)
            out.insert(day.microsecondsSinceEpoch(), density);
        day = next;
    }
    return out;
}

// The counting function captures nothing and works from its MonthInput alone, because it runs off
// this thread; the view is touched only by the callback for the result.
MonthView::MonthView(QWidget* parent)
    : TaskViewBase(parent), m_area(new PaintedArea(this)),
      m_job(s("counting the month's days"), [](const MonthInput& in) { return monthDensities(in.tasks, in.month); }, [this](Densities& densities) { showDensities(densities); })
{
    setObjectName(s("MonthView"));
    m_area->paintContent = [this](QPainter& p, const QRectF& visible) {
        const double width = m_area->viewport()->width();
        if (m_whole) {
            if (visible.top() < kHeaderHeight + kWeekdayHeight + kGap)
                paintHeader(p, width);
            // The grid paints as if it began at 0, 0, so the painter and the visible rectangle are
            // shifted by the same amount in opposite directions. tapAt subtracts the same offset.
            p.translate(12, kHeaderHeight + kWeekdayHeight + kGap);
            paintGrid(p, visible.translated(-12, -(kHeaderHeight + kWeekdayHeight + kGap)), width - 24);
        } else {
            paintGrid(p, visible, width);
        }
    };
    m_area->tapAt = [this](QPointF at) {
        if (!m_whole)
            return tapGrid(at);
        const double top = kHeaderHeight + kWeekdayHeight + kGap;
        if (at.y() < top)
            tapHeader(at, m_area->viewport()->width());
        else
            tapGrid(at - QPointF(12, top));
    };
    m_area->tooltipAt = [this](QPointF at) {
        return m_whole ? headerTooltip(at, m_area->viewport()->width()) : QString();
    };
}

QString MonthView::monthLabel(const DateTime& firstDay)
{
    static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
    return s(names[firstDay.month() - 1]) + u' ' + QString::number(firstDay.year()).rightJustified(4, u'0');
}

// C++ division truncates towards 0, so a negative remainder is moved up by a year. January 2024
// with -1 gives month -1 and year 2024, then month 11 and year 2023: December 2023.
DateTime MonthView::stepMonth(const DateTime& firstDay, int delta)
{
    int month = firstDay.month() - 1 + delta;
    int year = firstDay.year() + month / 12;
    month %= 12;
    if (month < 0) {
        month += 12;
        --year;
    }
    return DateTime::local(year, month + 1, 1);
}

double MonthView::rowHeight(double gridWidth, const theme::TextScale& scale)
{
    // A cell is 1.15 times as wide as high, unless the text needs more height: a grid of 700 px
    // gives 100 / 1.15, about 87 px.
    return std::max(gridWidth / 7 / 1.15, DayCell::minHeightFor(scale));
}

// Adding 6 rounds up to whole weeks: 5 blanks and 31 days make 42 / 7 = 6 rows, no blanks and 28
// days make 34 / 7 = 4.
int MonthView::rowsOf(const models::MonthGrid& grid) { return (grid.leadingBlanks + grid.daysInMonth + 6) / 7; }

DayCell MonthView::cellFor(const DateTime& day) const
{
    DayCell cell;
    cell.date = day;
    const auto found = m_densities.constFind(day.microsecondsSinceEpoch());
    if (found != m_densities.constEnd())
        cell.density = *found;
    cell.today = day == m_today;
    return cell;
}

void MonthView::rebuild()
{
    readLook();
    const DateTime month = watch(visibleMonthProvider);
    const auto tasks = watch(state::personalBlocksProvider);
    const state::TaskRows rows = tasks.hasValue() ? tasks.value() : state::TaskRows();
    // Counted again only when the tasks changed, and off this thread.
    bool asked = false;
    // m_counted keeps the input of the latest request, so a rebuild for another reason, such as
    // new colours, does not count again.
    if (!m_job.requested() || !sameRows(rows, m_counted.tasks) || m_counted.month != month) {
        destroyOnPool(std::exchange(m_counted, MonthInput{rows, month}));
        m_job.request(m_counted);
        asked = true;
    }
    m_today = Clock::current().now().dateOnly();
    // The grid changes at once while m_densities may still hold the former month. Its keys are
    // absolute days, so old counts cannot show up on the wrong day.
    m_grid = models::MonthGrid::forMonth(month);
    relayout();
    // New counts repaint the grid when they come; until then only the header.
    if (asked) {
        // In the low layout the header is part of m_area and is repainted together with the grid
        // by showDensities().
        if (!m_whole)
            update(QRect(0, 0, width(), int(kHeaderHeight + kWeekdayHeight + kGap)));
    } else {
        update();
        m_area->refresh();
    }
}

void MonthView::showDensities(Densities& densities)
{
    // The swap hands the former counts back to the caller through the reference.
    m_densities.swap(densities);
    m_area->refresh();
}

void MonthView::relayout()
{
    m_whole = height() < kTallFrom;
    const double top = kHeaderHeight + kWeekdayHeight + kGap;
    const int rows = rowsOf(m_grid);
    if (m_whole) {
        m_area->setGeometry(rect());
        m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_gridWidth = std::max(0, m_area->viewport()->width() - 24);
        m_rowHeight = rowHeight(m_gridWidth, m_look.scale);
        m_area->setContentSize(QSize(width(), int(std::ceil(top + rows * m_rowHeight + 12))));
        // Setting the content size can bring up a vertical scroll bar, which narrows the viewport.
        // The width is therefore read again, and the row height below is worked out from the final
        // value that painting and tapping use.
        m_gridWidth = std::max(0, m_area->viewport()->width() - 24);
    } else {
        m_area->setGeometry(QRect(12, int(top), std::max(0, width() - 24), std::max(0, int(height() - top - 12))));
        m_gridWidth = std::max(0, m_area->viewport()->width());
        m_rowHeight = rowHeight(m_gridWidth, m_look.scale);
        m_area->setContentSize(QSize(int(m_gridWidth), int(std::ceil(rows * m_rowHeight))));
        m_gridWidth = std::max(0, m_area->viewport()->width());
    }
    m_rowHeight = rowHeight(m_gridWidth, m_look.scale);
}

QRectF MonthView::navRectIn(int index, double width)
{
    const double size = 32;
    const double right = width - 16;
    // Three squares of 32 px end 16 px before the right edge: at a width of 400 they start at 288,
    // 320 and 352. Vertically they are centred in the same band as the month's title.
    return QRectF(right - size * (3 - index), 12 + (kHeaderHeight - 20 - size) / 2, size, size);
}

QRectF MonthView::navRect(int index) const
{
    if (!m_whole)
        return navRectIn(index, width());
    // In the low layout the buttons scroll with the content, so the area's position and scroll
    // offset turn content coordinates into those of the view.
    return navRectIn(index, m_area->viewport()->width()).translated(m_area->geometry().topLeft() - m_area->offset());
}

QRectF MonthView::dayRect(int dayOfMonth) const
{
    // Days count from 1 and follow the blank cells: with 2 blanks, day 13 is cell 14, which is row
    // 2, column 0.
    const int n = m_grid.leadingBlanks + dayOfMonth - 1;
    const double cw = m_gridWidth / 7;
    QRectF cell((n % 7) * cw, (n / 7) * m_rowHeight, cw, m_rowHeight);
    if (m_whole)
        cell.translate(12, kHeaderHeight + kWeekdayHeight + kGap);
    return cell.translated(m_area->geometry().topLeft() - m_area->offset());
}

void MonthView::paintHeader(QPainter& p, double width) const
{
    const auto& c = m_look.colors;
    const QFont title = m_look.font(15, QFont::Bold);
    drawLine(p, QRectF(16, 12, width - 32 - 96, kHeaderHeight - 20), monthLabel(m_grid.firstDay), title,
             theme::color(c.text));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor icon = theme::color(c.textMuted);
    for (int i = 0; i < 3; ++i) {
        const QRectF r = navRectIn(i, width);
        const QPointF m = r.center();
        QPen pen(icon, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (i == 0) {
            const QRectF cal(m.x() - 7, m.y() - 6.5, 14, 13);
            p.drawRoundedRect(cal, 2, 2);
            p.drawLine(QPointF(cal.left(), cal.top() + 4), QPointF(cal.right(), cal.top() + 4));
            p.setBrush(icon);
            p.drawEllipse(QPointF(m.x(), m.y() + 2), 1.5, 1.5);
        } else {
            // Mirrors one chevron for both directions: 1 points it left for the previous month, -1
            // right for the next.
            const double d = i == 1 ? 1 : -1;
            QPainterPath chevron;
            chevron.moveTo(m.x() + 2.5 * d, m.y() - 5);
            chevron.lineTo(m.x() - 2.5 * d, m.y());
            chevron.lineTo(m.x() + 2.5 * d, m.y() + 5);
            p.drawPath(chevron);
        }
    }
    p.restore();
    QFont wd = m_look.font(11, QFont::DemiBold);
    wd.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const double cw = (width - 32) / 7;
    for (int i = 0; i < 7; ++i)
        drawLine(p, QRectF(16 + i * cw, kHeaderHeight, cw, kWeekdayHeight), s(days[i]), wd, theme::color(c.textFaint),
                 Qt::AlignCenter);
}

void MonthView::paintGrid(QPainter& p, const QRectF& visible, double width) const
{
    const double cw = width / 7;
    const int rows = rowsOf(m_grid);
    // In the low layout visible.top() is negative while the header shows, hence the clamp to row
    // 0.
    const int first = std::max(0, int(std::floor(visible.top() / m_rowHeight)));
    const int last = std::min(rows - 1, int(std::floor(visible.bottom() / m_rowHeight)));
    for (int row = first; row <= last; ++row) {
        for (int col = 0; col < 7; ++col) {
            const std::optional<DateTime> day = m_grid.dayAt(row * 7 + col);
            if (!day)
                continue;
            cellFor(*day).paint(p, QRectF(col * cw, row * m_rowHeight, cw, m_rowHeight), m_look);
        }
    }
}

void MonthView::tapHeader(QPointF at, double width)
{
    auto& month = container().read(visibleMonthProvider.notifier());
    for (int i = 0; i < 3; ++i) {
        const QRectF r = navRectIn(i, width);
        // The target is a circle of 16 px radius, the largest that fits the button's square;
        // headerTooltip() uses the same one.
        if (QLineF(at, r.center()).length() > 16)
            continue;
        if (i == 0)
            month.set(firstOfMonth(m_today));
        else
            month.set(stepMonth(m_grid.firstDay, i == 1 ? -1 : 1));
        return;
    }
}

void MonthView::tapGrid(QPointF at)
{
    // Truncation would turn slightly negative positions into row or column 0, and a grid without
    // width cannot be divided into columns.
    if (m_gridWidth <= 0 || at.x() < 0 || at.y() < 0)
        return;
    const int col = int(at.x() / (m_gridWidth / 7));
    const int row = int(at.y() / m_rowHeight);
    if (col > 6 || row >= rowsOf(m_grid))
        return;
    const std::optional<DateTime> day = m_grid.dayAt(row * 7 + col);
    if (!day)
        return;
    // Midnight plus 12 hours of seconds: 11:00 or 13:00 on a clock-change day.
    container().read(state::timelineViewportProvider.notifier()).centerOn(*day + Duration::fromSeconds(43200));
    container().read(state::workspaceViewProvider.notifier()).set(state::WorkspaceView::timeline);
}

QString MonthView::headerTooltip(QPointF at, double width) const
{
    for (int i = 0; i < 3; ++i)
        if (QLineF(at, navRectIn(i, width).center()).length() <= 16)
            return s(kNavTips[i]);
    return {};
}

void MonthView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), theme::color(m_look.colors.surface));
    if (!m_whole) {
        p.setRenderHint(QPainter::Antialiasing);
        paintHeader(p, width());
    }
}

void MonthView::resizeEvent(QResizeEvent*) { relayout(); }

void MonthView::mouseReleaseEvent(QMouseEvent* event)
{
    // In the low layout m_area covers the view and header taps come in through its tapAt instead.
    if (event->button() == Qt::LeftButton && !m_whole)
        tapHeader(event->position(), width());
}

bool MonthView::event(QEvent* event)
{
    // Only the tall layout has its header on the view itself; in the low one m_area asks for the
    // text through tooltipAt. Moving to a spot without a button hides a tip that is still showing.
    if (event->type() == QEvent::ToolTip && !m_whole) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = headerTooltip(help->pos(), width());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return TaskViewBase::event(event);
}

} // namespace tavrin::widgets::views
