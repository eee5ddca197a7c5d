/*
 * Shows a scrollable list of tasks that have no time yet and turns clicks on it into store writes
 * or a new selection. pull() copies the watched list, settles the scroll offset and sets the
 * tile's height; layOut() and paintContent() then each work out the row positions from the same
 * m_tasks, m_scroll and rowsRect(). A change to the row geometry must therefore be made in both,
 * or clicks land beside what is drawn. Adding and scheduling run as coroutines that end in
 * openTask() if the tray still exists.
 */
#include "widgets/hero/unscheduled_tray.h"

#include "platform/base/async.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "widgets/hero/stat_pill.h"

#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kHeaderHeight = 20;
constexpr double kButton = 20; // 14 px glyph with 3 px around it
constexpr Glyph kSchedule = Glyph(0xea0a);

QFont countFont()
{
    QFont f = pill_font::body(11, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return f;
}

// The writes await the store; the tray may be gone when they return.
Task<void> addAndOpen(std::shared_ptr<state::TaskRepository> repo, QPointer<UnscheduledTray> tray)
{
    const data::TaskBlock task = co_await repo->createUnscheduled();
    if (tray)
        tray->openTask(task.id);
}

// The id is taken by value: scheduleTask() holds just a reference, which may be gone when the
// coroutine resumes after the store's answer.
Task<void> scheduleAndOpen(std::shared_ptr<state::TaskRepository> repo, QString id, QPointer<UnscheduledTray> tray)
{
    const std::optional<data::TaskBlock> placed = co_await repo->scheduleBlock(id);
    // An empty result means no block was placed, so the selection stays as it was.
    if (placed && tray)
        tray->openTask(placed->id);
}

} // namespace

UnscheduledTray::UnscheduledTray(QWidget* parent) : HeroPaintedTile(parent)
{
    setObjectName(QStringLiteral("UnscheduledTray"));
    setFixedWidth(kWidth);
}

QStringList UnscheduledTray::titles() const
{
    QStringList out;
    for (const data::TaskBlock& t : m_tasks)
        out.append(titleOrUntitled(t.title));
    return out;
}

void UnscheduledTray::addTask()
{
    fireAndLog(s("adding a tray task"), addAndOpen(container().read(state::taskRepositoryProvider), QPointer(this)));
}

void UnscheduledTray::scheduleTask(const QString& id)
{
    fireAndLog(s("scheduling a tray task"),
               scheduleAndOpen(container().read(state::taskRepositoryProvider), id, QPointer(this)));
}

void UnscheduledTray::openTask(const QString& id) { container().read(state::selectionProvider.notifier()).selectOnly(id); }

void UnscheduledTray::pull()
{
    m_tasks = watch(state::unscheduledProvider).valueOr({});
    m_count = m_tasks.isEmpty() ? s("Nothing waiting") : QString::number(m_tasks.size()) + s(" unscheduled");
    // Clamped after the list is replaced, since a shorter list lowers the limit: ten rows are 216
    // px high and scroll by up to 66, eight are 172 and scroll by up to 22.
    m_scroll = std::clamp(m_scroll, 0.0, maxScroll());
    const int h = sizeHint().height();
    if (height() != h) {
        setFixedHeight(h);
        refitTile();
    }
}

double UnscheduledTray::rowsHeight() const
{
    // Room for the hint shown in place of rows: two lines of 11 px text at 1.4 line height, 30.8
    // px.
    if (m_tasks.isEmpty())
        return 2 * 11 * 1.4;
    // There is one gap fewer than rows, so seven rows take 7 * 18 + 6 * 4 = 150 px and just fit
    // without scrolling.
    return double(m_tasks.size()) * kRowHeight + double(m_tasks.size() - 1) * kRowGap;
}

double UnscheduledTray::maxScroll() const { return std::max(0.0, rowsHeight() - kRowsMaxHeight); }

QRectF UnscheduledTray::rowsRect() const
{
    return {0, kHeaderHeight + 6, double(kWidth), std::min(rowsHeight(), kRowsMaxHeight)};
}

QSize UnscheduledTray::sizeHint() const { return {kWidth, int(std::ceil(rowsRect().bottom()))}; }

void UnscheduledTray::layOut()
{
    addHit(QStringLiteral("add"), QRectF(width() - kCornerClear - kButton, 0, kButton, kButton), s("Add something without picking a time"),
           [this] { addTask(); });
    const QRectF area = rowsRect();
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        const double top = area.top() + double(i) * (kRowHeight + kRowGap) - m_scroll;
        // A row wholly above or below the region gets no hit area. At offset 22 the first row
        // spans 4 to 22, above the region's top at 26.
        if (top + kRowHeight <= area.top() || top >= area.bottom())
            continue;
        // Only the part within the scrolling region takes clicks.
        const QString id = m_tasks.at(i).id;
        const QRectF row = QRectF(0, top, width(), kRowHeight).intersected(area);
        // The row's area stops 4 px short of its button, at 276 of 300, so the two never compete
        // for a click.
        addHit(s("open:") + id, QRectF(row.left(), row.top(), row.width() - kButton - 4, row.height()), {},
               [this, id] { openTask(id); });
        addHit(s("schedule:") + id, QRectF(width() - kButton, top - 1, kButton, kButton).intersected(area),
               s("Put this on the timeline"), [this, id] { scheduleTask(id); });
    }
}

void UnscheduledTray::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event passes on to the parent, which can scroll instead when all the rows
    // fit.
    if (maxScroll() <= 0)
        return event->ignore();
    // One wheel notch is 120 units and moves by one row and its gap, 22 px. Turning down gives a
    // negative delta and so raises the offset.
    const double next = std::clamp(m_scroll - event->angleDelta().y() / 120.0 * (kRowHeight + kRowGap), 0.0, maxScroll());
    if (next != m_scroll) {
        m_scroll = next;
        relayout();
    }
    // Accepted even at either end of the list, so the parent does not start moving there.
    event->accept();
}

void UnscheduledTray::paintContent(QPainter& p)
{
    const theme::TavrixColors& c = colors();
    const QColor ink = theme::color(c.glassInk);
    paintGlyph(p, QRectF(kCornerClear, (kHeaderHeight - 13) / 2, 13, 13), Glyph::inbox, ink);
    drawLine(p, QRectF(kCornerClear + 19, 0, width() - 2 * kCornerClear - 19 - kButton - 4, kHeaderHeight), m_count,
             countFont(), ink);
    for (const Hit& h : hits()) {
        const bool button = h.key == QStringLiteral("add") || h.key.startsWith(QStringLiteral("schedule:"));
        if (!button)
            continue;
        if (hovered() == h.key) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(c.glassInk, 0.10));
            p.drawEllipse(h.rect.center(), 14, 14);
        }
    }
    paintGlyph(p, QRectF(width() - kCornerClear - kButton + 3, 3, 14, 14), Glyph::add,
               theme::withOpacity(c.glassInk, 0.8));
    const QRectF area = rowsRect();
    p.save();
    // Keeps a half-scrolled row from painting over the header.
    p.setClipRect(area);
    if (m_tasks.isEmpty()) {
        p.setFont(pill_font::body(11));
        p.setPen(theme::withOpacity(c.glassInk, 0.75));
        p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   s("For things you know you'll do but haven't placed yet."));
    }
    // Starts at the first row still partly in view: offset 30 gives row 1, which spans 18 to 36
    // and shows its part below 26.
    const qsizetype first = qsizetype(std::floor(m_scroll / (kRowHeight + kRowGap)));
    for (qsizetype i = std::max<qsizetype>(0, first); i < m_tasks.size(); ++i) {
        const double top = area.top() + double(i) * (kRowHeight + kRowGap) - m_scroll;
        // Row tops only grow with the index, so nothing further down can be visible.
        if (top >= area.bottom())
            break;
        const data::TaskBlock& t = m_tasks.at(i);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(quint32(t.colorValue)));
        p.drawEllipse(QRectF(0, top + (kRowHeight - 7) / 2, 7, 7));
        drawLine(p, QRectF(15, top, width() - 15 - kButton - 4, kRowHeight), titleOrUntitled(t.title), pill_font::body(12), ink);
        paintGlyph(p, QRectF(width() - kButton + 3, top + 2, 14, 14), kSchedule, theme::withOpacity(c.glassInk, 0.8));
    }
    p.restore();
}

} // namespace tavrin::widgets
