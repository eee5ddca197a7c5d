/*
 * Paints a sortable table of tasks, the header in the view itself and the rows in a scrolling
 * child area. rebuild copies the field names, schema, sort and ordered rows from their providers
 * into members, and painting and hit testing read only those. A task becomes a TableRow at paint
 * time, and only while it is in view. Header and rows both take their columns from columnWidths,
 * and the fixed row height converts between a position and a row index. Taps write to providers
 * and leave the rows alone; a new order arrives through rebuild.
 */
#include "widgets/views/task_table_view.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/base/errors.h"
#include "platform/time/clock.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/task_view_orders.h"
#include "widgets/views/view_job.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/views/painted_area.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tavrin::widgets::views {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

// The label is shown and the key names the column in the sort state. The order of kColumns must
// match cells 0 to 4 in TableRow::paint and the first five widths.
struct Column {
    const char* label;
    const char* key;
};
const Column kColumns[] = {
    {"Title", "title"}, {"Scheduled", "start"}, {"Due", "due"}, {"Priority", "priority"}, {"Status", "state"}};
} // namespace

TableRow TableRow::of(const data::TaskBlock& task, const QStringList& fieldNames,
                      const models::PropertySchema& schema, const DateTime& now, bool striped)
{
    using namespace models;
    TableRow row;
    row.id = task.id;
    row.color = TaskBlockX::color(task);
    row.icon = task.icon.value_or(QString()).trimmed();
    row.title = shownTitle(task, s("Untitled"));
    const BlockState state = TaskBlockX::blockState(task);
    row.struck = state == BlockState::completed;
    row.scheduled = task.unscheduled ? s("Unscheduled") : formatDateNear(task.start, now);
    row.due = task.dueAt ? formatDateNear(*task.dueAt, now) : s("—");
    row.dueAlarm = TaskBlockX::isPastDue(task, now);
    const TaskPriority priority = TaskBlockX::taskPriority(task);
    row.priority = priority == TaskPriority::none ? s("—") : TaskPriorityX::label(priority);
    row.priorityColor = views::priorityColor(priority);
    row.status = BlockStateX::label(state);
    QList<TaskProperty> properties;
    try {
        properties = TaskBlockX::properties(task);
    } catch (const FormatError&) {
        // Fields that do not read show empty.
    }
    // Adds one cell per field name even when the task lacks that field, so that cell i always
    // belongs to column 5 + i. If a property occurs twice, the first one wins.
    for (const QString& name : fieldNames) {
        const QString wanted = TaskProperty::normalizeName(name);
        PropertyCell cell;
        for (const TaskProperty& p : properties) {
            if (p.name == wanted) {
                cell.value = p.value;
                break;
            }
        }
        // A field the schema does not know is treated as text.
        cell.kind = schema.kindOf(name).value_or(PropertyKind::text);
        row.fields.append(cell);
    }
    QStringList tags = TaskBlockX::tags(task);
    for (QString& t : tags)
        t.prepend(u'#');
    row.tags = tags.join(u' ');
    row.striped = striped;
    return row;
}

void TableRow::paint(QPainter& p, const QRectF& rect, const QList<double>& widths, const Look& look) const
{
    const auto& c = look.colors;
    if (striped)
        p.fillRect(rect, theme::withOpacity(c.surfaceRaised, 0.35));
    const QRectF inner = rect.adjusted(12, 9, -12, -9);
    double x = inner.left();
    // Each call also moves x past the column, so cells must be requested once each and from left
    // to right. Both priority branches below call cell(3) for this reason.
    const auto cell = [&](int i) {
        const QRectF r(x, inner.top(), widths.value(i), inner.height());
        x += widths.value(i);
        return r;
    };
    // Title.
    QRectF t = cell(0);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(color));
    p.drawEllipse(QRectF(t.left(), t.center().y() - 4, 8, 8));
    double tx = t.left() + 16;
    if (!icon.isEmpty()) {
        const QFont f = look.font(12);
        drawLine(p, QRectF(tx, t.top(), t.right() - tx, t.height()), icon, f, theme::color(c.text));
        tx += QFontMetricsF(f).horizontalAdvance(icon) + 6;
    }
    const QFont titleFont = look.font(13);
    // A narrow column or a wide icon could make the width negative, hence the floor of 0. A column
    // from 12 to 112 without an icon starts its title at 28 and leaves it 78.
    const QRectF titleRect(tx, t.top(), std::max(0.0, t.right() - tx - 6), t.height());
    drawLine(p, titleRect, title, titleFont, theme::color(c.text));
    if (struck) {
        // The strike ends with the text, or at the edge of the title's space when the text is
        // longer.
        const double w = std::min(titleRect.width(), QFontMetricsF(titleFont).horizontalAdvance(title));
        p.setPen(QPen(theme::color(c.textFaint), 1));
        p.drawLine(QPointF(titleRect.left(), titleRect.center().y()), QPointF(titleRect.left() + w, titleRect.center().y()));
    }
    drawLine(p, cell(1).adjusted(0, 0, -6, 0), scheduled, look.font(12), theme::color(c.textMuted));
    drawLine(p, cell(2).adjusted(0, 0, -6, 0), due, look.font(12, dueAlarm ? QFont::Bold : QFont::Normal),
             theme::color(dueAlarm ? c.danger : c.textMuted));
    // A colour of 0 means there is none, and the priority is then drawn faint.
    if (priorityColor)
        drawLine(p, cell(3).adjusted(0, 0, -6, 0), priority, look.font(12, QFont::DemiBold),
                 theme::color(priorityColor));
    else
        drawLine(p, cell(3), priority, look.font(12), theme::color(c.textFaint));
    drawLine(p, cell(4).adjusted(0, 0, -6, 0), status, look.font(12), theme::color(c.textMuted));
    for (int i = 0; i < fields.size(); ++i)
        fields[i].paint(p, cell(5 + i).adjusted(0, 0, -6, 0), look);
    drawLine(p, cell(5 + int(fields.size())), tags, look.font(11), theme::color(c.accentAlt));
}

TaskTableView::TaskTableView(QWidget* parent)
    : TaskViewBase(parent), m_area(new PaintedArea(this))
{
    setObjectName(s("TaskTableView"));
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->paintContent = [this](QPainter& p, const QRectF& visible) {
        const QList<double> widths = columnWidths(m_area->viewport()->width(), int(m_fields.size()));
        // Only rows touching the visible strip are built: from 100 to 300 that is rows 2 to 8.
        // With no rows, last is -1 and the loop does not run.
        const int first = std::max(0, int(std::floor(visible.top() / kRowHeight)));
        const int last = std::min(int(m_rows->size()) - 1, int(std::floor(visible.bottom() / kRowHeight)));
        for (int i = first; i <= last; ++i) {
            // Striping follows the position in the table, so it keeps alternating after a new
            // sort.
            const TableRow row = TableRow::of(m_rows->at(i), m_fields, m_schema, m_now, i % 2 == 1);
            row.paint(p, QRectF(0, i * kRowHeight, m_area->viewport()->width(), kRowHeight), widths, m_look);
        }
    };
    m_area->tapAt = [this](QPointF at) {
        const int i = int(std::floor(at.y() / kRowHeight));
        // The area may reach below the last row, and a tap there is ignored.
        if (at.y() >= 0 && i < m_rows->size())
            tapRow(i);
    };
    // The clock only repaints the rows in view (for the past-due look).
    listen(state::clockProvider, [this](const AsyncValue<DateTime>& now) {
        if (now.hasValue()) {
            m_now = now.value();
            m_area->refresh();
        }
    });
}

QList<double> TaskTableView::columnWidths(double width, int fields)
{
    // Shares out what the 12 pixel margins and the tags column leave: 4 parts for the title, 2 for
    // each of the other four columns and 2 per field. Width 474 without fields gives 360 / 12 =
    // 30, so 120 and 60; three fields give 360 / 18 = 20. Below 114 the shared columns shrink to
    // 0.
    const double unit = std::max(0.0, width - 24 - kTagsWidth) / (12 + 2 * fields);
    QList<double> widths{4 * unit, 2 * unit, 2 * unit, 2 * unit, 2 * unit};
    for (int i = 0; i < fields; ++i)
        widths.append(2 * unit);
    widths.append(kTagsWidth);
    return widths;
}

QList<HeaderCell> TaskTableView::headerCells() const
{
    QList<HeaderCell> cells;
    for (const Column& c : kColumns)
        cells.append({s(c.label), s(c.key), m_sortKey, m_ascending});
    // The prefix keeps a custom field called "due" apart from the built-in column with that key.
    for (const QString& name : m_fields)
        cells.append({name, s("prop:") + name, m_sortKey, m_ascending});
    cells.append({QString(), QString(), m_sortKey, m_ascending});
    return cells;
}

void TaskTableView::rebuild()
{
    readLook();
    const auto tasks = watch(state::personalBlocksProvider);
    const auto names = watch(state::propertyNamesInUseProvider);
    const state::TableSort sort = watch(state::tableSortProvider);
    m_schema = watch(state::propertySchemaProvider);
    // A default value means the clock has not reported yet, so the first paint takes the time
    // directly.
    if (m_now == DateTime())
        m_now = Clock::current().now();
    QStringList fields;
    if (names.hasValue())
        for (const auto& [count, name] : names.value())
            fields.append(name);
    m_fields = fields;
    m_sortKey = sort.first;
    m_ascending = sort.second;
    const state::TaskRows source = tasks.hasValue() ? tasks.value() : state::TaskRows();
    // Sorted off this thread, following the rows and the sort; while the
    // order catches up only the header repaints.
    const auto ordered = watch(state::tableOrderProvider);
    const std::shared_ptr<const state::OrderedTasks> value = ordered.hasValue() ? ordered.value() : nullptr;
    // Busy while the tasks are there but their order is missing, was made from other rows or is
    // still loading.
    m_busy = tasks.hasValue() && (!value || !sameRows(value->source, source) || ordered.isLoading());
    // Compares pointers, so a new order object counts as fresh whatever it holds. Without one the
    // old rows stay on screen. m_rows starts as an empty list and only takes non-null values,
    // which is why it is used elsewhere without a check.
    const bool fresh = value && value != m_rows;
    if (fresh)
        destroyOnPool(std::exchange(m_rows, value));
    relayout();
    if (m_busy && !fresh) {
        update(QRect(0, 0, width(), int(kHeaderHeight) + 1));
    } else {
        update();
        m_area->refresh();
    }
}

void TaskTableView::relayout()
{
    const int top = int(kHeaderHeight) + 1;
    // The geometry goes first because the content width is read from the resulting viewport.
    m_area->setGeometry(0, top, width(), std::max(0, height() - top));
    m_area->setContentSize(QSize(m_area->viewport()->width(), int(m_rows->size() * kRowHeight)));
    // Hiding the empty area uncovers the message drawn by paintEvent.
    m_area->setVisible(!m_rows->isEmpty());
}

void TaskTableView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = m_look.colors;
    p.fillRect(rect(), theme::color(c.surface));
    p.fillRect(QRectF(0, 0, width(), kHeaderHeight), theme::color(c.surfaceRaised));
    const QList<HeaderCell> cells = headerCells();
    const QList<double> widths = columnWidths(rowWidth(), int(m_fields.size()));
    // Starts at the same 12 pixel margin as the rows; mouseReleaseEvent walks the columns the same
    // way.
    double x = 12;
    for (int i = 0; i < cells.size(); ++i) {
        cells[i].paint(p, QRectF(x, 8, widths.value(i) - 6, kHeaderHeight - 16), m_look);
        x += widths.value(i);
    }
    p.fillRect(QRectF(0, kHeaderHeight, width(), 1), theme::color(c.border));
    if (m_rows->isEmpty())
        drawLine(p, QRectF(0, kHeaderHeight + 1, width(), height() - kHeaderHeight - 1), s("Nothing to show yet"),
                 m_look.font(13), theme::color(c.textFaint), Qt::AlignCenter);
}

double TaskTableView::rowWidth() const
{
    // The header lines up with the rows, beside a scroll bar when there is one.
    return m_area->isVisible() ? m_area->viewport()->width() : width();
}

void TaskTableView::resizeEvent(QResizeEvent*) { relayout(); }

void TaskTableView::tapHeader(const QString& key)
{
    // The blank tags cell has an empty key and cannot be sorted by.
    if (key.isEmpty())
        return;
    auto& sort = container().read(state::tableSortProvider.notifier());
    const state::TableSort now = sort.state();
    // The same column flips direction and another starts ascending: from start ascending, a tap on
    // start gives descending and a tap on due gives due ascending.
    sort.set(now.first == key ? state::TableSort(key, !now.second) : state::TableSort(key, true));
}

void TaskTableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || event->position().y() >= kHeaderHeight)
        return;
    const QList<HeaderCell> cells = headerCells();
    const QList<double> widths = columnWidths(rowWidth(), int(m_fields.size()));
    double x = 12;
    for (int i = 0; i < cells.size(); ++i) {
        // The right edge is excluded, so a position on a border belongs to the column on its
        // right.
        if (event->position().x() >= x && event->position().x() < x + widths.value(i))
            return tapHeader(cells[i].key);
        x += widths.value(i);
    }
}

void TaskTableView::tapRow(int index)
{
    // Copied, because the provider changes below could lead to a rebuild that replaces m_rows
    // while the task is still needed.
    const data::TaskBlock task = m_rows->at(index);
    container().read(state::selectionProvider.notifier()).selectOnly(task.id);
    // An unscheduled task is only selected, as it has no place on the timeline. For others the
    // viewport is centred before the view switches.
    if (task.unscheduled)
        return;
    container().read(state::timelineViewportProvider.notifier()).centerOn(task.start);
    container().read(state::workspaceViewProvider.notifier()).set(state::WorkspaceView::timeline);
}

} // namespace tavrin::widgets::views
