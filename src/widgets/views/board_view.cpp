/*
 * Shows tasks as columns of cards that scroll separately, under a strip of chips that switch the
 * grouping. rebuild() reads the providers, renews the chips and calls relayout(), which sizes the
 * two painted areas and clamps the offsets that painting and hit testing share. The columns come
 * ready-made as a shared immutable value that may lag behind the tasks, so the previous board
 * stays up until a new one arrives. Taps write to providers and leave the view's members alone.
 * m_offsets has to match the columns in number, and m_chipX the chips.
 */
#include "widgets/views/board_view.h"

#include "platform/base/debug_log.h"
#include "platform/base/errors.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/task_view_orders.h"
#include "widgets/views/view_job.h"
#include "state/workspace/workspace_state.h"
#include "widgets/views/painted_area.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

#include <cmath>

namespace tavrin::widgets::views {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
constexpr double kChipHeight = 28;
} // namespace

BoardView::BoardView(QWidget* parent)
    : TaskViewBase(parent), m_strip(new PaintedArea(this)), m_body(new PaintedArea(this))
{
    setObjectName(s("BoardView"));
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->paintContent = [this](QPainter& p, const QRectF&) {
        for (int i = 0; i < m_chips.size(); ++i) {
            const double w = m_chips[i].chip.width(m_look);
            m_chips[i].chip.paint(p, QRectF(m_chipX.value(i), 0, w, kChipHeight), m_look);
        }
    };
    m_strip->tapAt = [this](QPointF at) {
        for (int i = 0; i < m_chips.size(); ++i) {
            const double x = m_chipX.value(i);
            if (at.x() >= x && at.x() < x + m_chips[i].chip.width(m_look)) {
                // Copied before the call: a tap changes a provider, and a rebuild() that follows
                // clears m_chips, which would destroy the function while it runs.
                const auto tap = m_chips[i].tap;
                tap();
                return;
            }
        }
    };
    m_strip->wheelAt = [this](QPointF, QPoint delta) {
        auto* bar = m_strip->horizontalScrollBar();
        // A vertical wheel turn moves the strip sideways, and the horizontal delta counts only
        // when the vertical one is 0. A delta of 120 lowers the value by 40; the bar clamps it to
        // its range.
        bar->setValue(bar->value() - (delta.y() ? delta.y() : delta.x()) / 3);
        return true;
    };
    m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->paintContent = [this](QPainter& p, const QRectF& visible) {
        const double step = kColumnWidth + kColumnGap;
        // Only columns touching the visible range are painted. With a step of 246, a range of 300
        // to 900 gives columns 1 to 3: 286 / 246 = 1.16 and 886 / 246 = 3.6, both floored. Without
        // columns last is -1 and the loop does not run.
        const int first = std::max(0, int(std::floor((visible.left() - kInset) / step)));
        const int last = std::min(int(m_columns->columns.size()) - 1, int(std::floor((visible.right() - kInset) / step)));
        for (int i = first; i <= last; ++i)
            paintColumn(p, i, QRectF(kInset + i * step, 0, kColumnWidth, columnHeight()));
    };
    m_body->tapAt = [this](QPointF at) { tapBody(at); };
    m_body->wheelAt = [this](QPointF at, QPoint delta) {
        if (delta.y() == 0)
            return false;
        // The gap to the right of a column counts as that column here, unlike in tapBody().
        const int column = int(std::floor((at.x() - kInset) / (kColumnWidth + kColumnGap)));
        if (column < 0 || column >= m_columns->columns.size())
            return false;
        scrollColumn(column, -delta.y() / 2.0);
        return true;
    };
}

// The number comes from the task list and not from the columns, so it is current even while the
// columns lag behind.
QString BoardView::countText() const
{
    return QString::number(m_taskCount) + (m_taskCount == 1 ? s(" task") : s(" tasks"));
}

double BoardView::columnHeight() const { return m_body->viewport()->height(); }

// The furthest a column scrolls: the part of its content that exceeds the room. A fixed header
// takes its 52 px from the room, a scrolling one adds them to the content. The last card has 8 px
// of padding after it in place of a gap, and content that fits gives 0.
double BoardView::maxOffset(int column) const
{
    const qsizetype n = m_columns->columns.value(column).rows.size();
    const double cards = n ? n * (BoardCard::kHeight + kCardGap) - kCardGap + 8 : 0;
    const double h = columnHeight();
    const double room = keepsHeader(h) ? h - kColumnHeaderHeight : h;
    const double content = keepsHeader(h) ? cards : kColumnHeaderHeight + cards;
    return std::max(0.0, content - room);
}

double BoardView::headerTop(int column) const
{
    return keepsHeader(columnHeight()) ? 0 : -m_offsets.value(column);
}

void BoardView::scrollColumn(int column, double dy)
{
    if (column < 0 || column >= m_offsets.size())
        return;
    // Clamping each move means that wheel turns past an end do not pile up distance to be undone
    // later.
    m_offsets[column] = std::clamp(m_offsets[column] + dy, 0.0, maxOffset(column));
    m_body->refresh();
}

// The y includes the column's own offset, so it can be negative for a card scrolled away. The x
// leaves out the body's horizontal scrolling, which moves all columns together.
QRectF BoardView::cardRect(int column, int index) const
{
    const double x = kInset + column * (kColumnWidth + kColumnGap);
    const double y = kColumnHeaderHeight + index * (BoardCard::kHeight + kCardGap) - m_offsets.value(column);
    return QRectF(x + 8, y, kColumnWidth - 16, BoardCard::kHeight);
}

// Paints back to front: the rounded panel, the cards, then the header over them. The save() calls
// nest, so the clip for the cards ends before the header is drawn while the rounded clip lasts to
// the end.
void BoardView::paintColumn(QPainter& p, int index, const QRectF& rect) const
{
    const auto& c = m_look.colors;
    const state::BoardColumnRows& column = m_columns->columns.at(index);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(shape, theme::color(c.surface));
    p.setPen(QPen(column.emphasised ? theme::withOpacity(c.accent, 0.55) : theme::color(c.border), 1));
    p.drawPath(shape);
    p.setClipPath(shape);

    const bool fixed = keepsHeader(rect.height());
    const double offset = m_offsets.value(index);
    const QRectF cardsArea = fixed ? rect.adjusted(0, kColumnHeaderHeight, 0, 0) : rect;
    p.save();
    p.setClipRect(cardsArea, Qt::IntersectClip);
    const double step = BoardCard::kHeight + kCardGap;
    const double firstY = rect.top() + kColumnHeaderHeight - offset;
    // firstY is where card 0 lies after scrolling. When the header scrolls along, cardsArea begins
    // above card 0 at small offsets and the index comes out negative, hence the clamp to 0.
    const int first = std::max(0, int(std::floor((cardsArea.top() - firstY) / step)));
    const int last = std::min(int(column.rows.size()) - 1, int(std::floor((cardsArea.bottom() - firstY) / step)));
    for (int i = first; i <= last; ++i) {
        const data::TaskBlock& task = m_columns->taskAt(index, i);
        BoardCard::of(task, m_selected.contains(task.id))
            .paint(p, QRectF(rect.left() + 8, firstY + i * step, rect.width() - 16, BoardCard::kHeight), m_look);
    }
    p.restore();

    const double top = rect.top() + (fixed ? 0 : -offset);
    // A scrolling header is left out once the column has moved by 52 px or more and nothing of it
    // shows.
    if (top + kColumnHeaderHeight > rect.top()) {
        const QString badge = QString::number(column.rows.size());
        const QFont bf = m_look.font(11, QFont::Bold);
        const double bw = QFontMetricsF(bf).horizontalAdvance(badge) + 14;
        const QRectF badgeRect(rect.right() - 12 - bw, top + 14, bw, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::color(c.surfaceRaised));
        p.drawRoundedRect(badgeRect, 8, 8);
        drawLine(p, badgeRect, badge, bf, theme::color(c.textMuted), Qt::AlignCenter);
        const double textW = badgeRect.left() - rect.left() - 12 - 8;
        drawLine(p, QRectF(rect.left() + 12, top + 10, textW, 18), column.title, m_look.font(13, QFont::Bold),
                 theme::color(column.emphasised ? c.accent : c.text));
        drawLine(p, QRectF(rect.left() + 12, top + 28, textW, 15), column.subtitle, m_look.font(11),
                 theme::color(c.textMuted));
    }
    p.restore();
}

void BoardView::tapBody(QPointF at)
{
    const double step = kColumnWidth + kColumnGap;
    const int column = int(std::floor((at.x() - kInset) / step));
    // The last test rejects the gap between columns: x = 255 lies 241 px into column 0, beyond its
    // width of 236.
    if (column < 0 || column >= m_columns->columns.size() || at.x() - kInset - column * step > kColumnWidth)
        return;
    // Cards scroll beneath a fixed header, so without this test a tap on the header would select
    // the card hidden behind it.
    if (keepsHeader(columnHeight()) && at.y() < kColumnHeaderHeight)
        return;
    // The distance from the top of card 0 with the scrolling taken out; a negative one means a
    // header that scrolls along was hit.
    const double y = at.y() - kColumnHeaderHeight + m_offsets.value(column);
    if (y < 0)
        return;
    const int index = int(std::floor(y / (BoardCard::kHeight + kCardGap)));
    if (index >= m_columns->columns.at(column).rows.size() || y - index * (BoardCard::kHeight + kCardGap) > BoardCard::kHeight)
        return;
    container().read(state::selectionProvider.notifier()).selectOnly(taskAt(column, index).id);
}

// Relies on day columns in ascending rank, since the first one not before today wins. For ranks
// 10, 12 and 15, today 13 gives index 2, and today 20 gives index 2 as well, through the fallback
// to the last day.
int BoardView::openingColumn(const QList<state::BoardColumnRows>& columns, qint64 today)
{
    int last = -1;
    for (int i = 0; i < columns.size(); ++i) {
        const qint64 day = columns.at(i).key.rank;
        if (day == models::BoardColumnKey::kTray)
            continue;
        if (day >= today)
            return i;
        last = i;
    }
    return std::max(0, last);
}

void BoardView::rebuild()
{
    readLook();
    const auto tasks = watch(state::personalBlocksProvider);
    const models::BoardGrouping grouping = watch(state::boardGroupingProvider);
    const std::optional<QString> field = watch(state::boardGroupPropertyProvider);
    const QStringList groupable = watch(state::propertySchemaProvider).groupableNames();
    const state::SelectionState selection = watch(state::selectionProvider);
    m_selected = QSet<QString>(selection.ids.begin(), selection.ids.end());
    const state::TaskRows rows = tasks.hasValue() ? tasks.value() : state::TaskRows();
    m_taskCount = rows.size();
    // The columns follow the tasks off this thread; while they catch up,
    // only the top bar repaints.
    const auto columns = watch(state::boardColumnsProvider);
    const std::shared_ptr<const state::BoardColumns> value = columns.hasValue() ? columns.value() : nullptr;
    // Busy while the columns at hand do not answer the present request: there are none yet, or
    // they were built from other rows, another grouping or another field.
    m_busy = tasks.hasValue() && (!value || !sameRows(value->source, rows) || value->grouping != grouping ||
                                  value->field != models::boardFieldName(field));
    const bool fresh = value && value != m_columns;
    if (fresh) {
        destroyOnPool(std::exchange(m_columns, value));
        // Scroll positions survive an update that keeps the number of columns; otherwise all
        // columns start at the top. relayout() later clamps the kept ones to the new contents.
        if (m_offsets.size() != m_columns->columns.size())
            m_offsets = QList<double>(m_columns->columns.size(), 0.0);
    }

    using models::BoardGrouping;
    m_chips.clear();
    const auto groupingChip = [this, grouping, field, groupable](const char* label, BoardGrouping g) {
        m_chips.append({{s(label), grouping == g}, [this, g, field, groupable] {
                            container().read(state::boardGroupingProvider.notifier()).set(g);
                            // Grouping by field needs a field, so when none is chosen the first
                            // groupable one is set along with the grouping.
                            if (g == BoardGrouping::property && !field && !groupable.isEmpty())
                                container().read(state::boardGroupPropertyProvider.notifier()).set(groupable.first());
                        }});
    };
    groupingChip("By day", BoardGrouping::day);
    groupingChip("By priority", BoardGrouping::priority);
    groupingChip("By status", BoardGrouping::state);
    groupingChip("By tag", BoardGrouping::tag);
    if (!groupable.isEmpty())
        groupingChip("By field", BoardGrouping::property);
    if (grouping == BoardGrouping::property) {
        for (const QString& name : groupable)
            m_chips.append({{name, field == name}, [this, name] {
                                container().read(state::boardGroupPropertyProvider.notifier()).set(name);
                            }});
    }
    // Has to follow the chips, columns and offsets it measures, and to precede the jump below,
    // because a scroll bar clamps its value to its range.
    relayout();
    // A store of years opens at today, not at its oldest day.
    if (grouping != BoardGrouping::day) {
        m_openedAtToday = false;
    } else if (fresh && !m_openedAtToday && m_columns->grouping == BoardGrouping::day &&
               !m_columns->columns.isEmpty()) {
        m_openedAtToday = true;
        const int column = openingColumn(m_columns->columns, models::boardDayOf(DateTime::now()));
        m_body->horizontalScrollBar()->setValue(int(std::lround(column * (kColumnWidth + kColumnGap))));
    }
    m_strip->refresh();
    if (m_busy && !fresh) {
        update(QRect(0, 0, width(), int(kTopBarHeight)));
    } else {
        update();
        m_body->refresh();
    }
}

const data::TaskBlock& BoardView::taskAt(int column, int index) const
{
    return m_columns->taskAt(column, index);
}

void BoardView::relayout()
{
    m_chipX.clear();
    double x = 0;
    for (const Chip& chip : m_chips) {
        m_chipX.append(x);
        x += chip.chip.width(m_look) + 6;
    }
    const double countW = QFontMetricsF(m_look.font(11)).horizontalAdvance(countText());
    // The strip stops short of the task count: at a width of 800 with a count 50 px wide it gets
    // 800 - 28 - 50 - 8 = 714 px.
    m_strip->setGeometry(int(kInset), 10, std::max(0, int(width() - 2 * kInset - countW - 8)), int(kChipHeight));
    m_strip->setContentSize(QSize(int(std::ceil(x)), int(kChipHeight)));
    m_body->setGeometry(0, int(kTopBarHeight), width(), std::max(0, int(height() - kTopBarHeight - 12)));
    m_body->setVisible(!m_columns->columns.isEmpty());
    // The content is as tall as the viewport because the columns do their own vertical scrolling.
    // Three columns make it 28 + 738 = 766 px wide.
    m_body->setContentSize(QSize(int(2 * kInset + m_columns->columns.size() * (kColumnWidth + kColumnGap)), m_body->viewport()->height()));
    // Comes after the body has its new height, which maxOffset() depends on: a taller body leaves
    // less to scroll.
    for (int i = 0; i < m_offsets.size(); ++i)
        m_offsets[i] = std::clamp(m_offsets[i], 0.0, maxOffset(i));
}

void BoardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto& c = m_look.colors;
    p.fillRect(rect(), theme::color(c.background));
    drawLine(p, QRectF(0, 10, width() - kInset, kChipHeight), countText(), m_look.font(11), theme::color(c.textFaint),
             Qt::AlignRight | Qt::AlignVCenter);
    if (m_columns->columns.isEmpty())
        drawLine(p, QRectF(0, kTopBarHeight, width(), height() - kTopBarHeight), s("Nothing to show yet."),
                 m_look.font(13), theme::color(c.textFaint), Qt::AlignCenter);
}

void BoardView::resizeEvent(QResizeEvent*) { relayout(); }

} // namespace tavrin::widgets::views
