/*
 * Shows the day's plan as a painted sheet: missed tasks of yesterday, today's tasks and a part of
 * the tray. The follower's signal leads to refresh, which numbers a request, and fetch stores the
 * answer in m_plan and lays out the header and then the body. Both layouts compute positions once
 * and hand the painting and the clickable areas to a SheetBody as closures. The row buttons write
 * through the task repository and never change m_plan themselves; only fetch does.
 */
#include "widgets/palette/day_plan_sheet.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "state/read_models/day_plan_follower.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tavrin::widgets::palette {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kSide = 16;
constexpr double kRowHeight = 34;
namespace X = models::TaskBlockX;

} // namespace

// The follower is created after the header and body, because its signal leads to fetch, which lays
// both out. m_now must be set before the first layout, as the title prints its date. The header is
// laid out first, since the body starts its text lines from m_headerLines.
DayPlanSheet::DayPlanSheet(QWidget* context) : PaletteSheet(context)
{
    setObjectName(s("DayPlanSheet"));
    setFocusPolicy(Qt::StrongFocus);
    const views::Look& l = look();
    QVBoxLayout* layout = sheetColumn(this);
    m_header = new SheetBody(l, [this](SheetBody& body, double width) { return layOutHeader(body, width); }, this);
    layout->addWidget(m_header);
    layout->addWidget(makePaletteDivider(l, this));
    m_body = new SheetBody(l, [this](SheetBody& body, double width) { return layOut(body, width); }, this);
    layout->addWidget(new SheetScroll(m_body, kPanelMaxHeight, this), 1);
    layout->addWidget(
        new PaletteFooter(s("Bring forward what still matters \u00b7 let go of what doesn't"), l, this));

    ProviderContainer& c = container();
    m_follower = std::make_unique<state::DayPlanFollower>(c.read(state::databaseProvider));
    m_now = DateTime::now();
    // The plan follows the follower, which takes every list of the tasks.
    m_follower->onTaken([this] { refresh(); });
    m_header->relayout();
    m_body->relayout();
    refresh();
}

// Defined here, where DayPlanFollower is a complete type, as the unique pointer in m_follower
// needs that to delete it.
DayPlanSheet::~DayPlanSheet() = default;

void DayPlanSheet::refresh()
{
    const quint64 number = ++m_asked;
    fireAndLog(s("following the day plan"), fetch(number));
}

Task<void> DayPlanSheet::fetch(quint64 number)
{
    QPointer<DayPlanSheet> self(this);
    std::optional<models::DayPlan> plan = co_await m_follower->current();
    // Only the answer of the newest list is shown.
    if (!self || number < self->m_shown)
        co_return;
    // An answer is dropped when one with a higher number came first. If requests 1 and 2 run
    // together and 2 answers first, m_shown is 2 and answer 1 is ignored; in the other order both
    // are shown, one after the other. The number counts even if no plan came with it.
    self->m_shown = number;
    // Without a plan the one on display stays.
    if (!plan)
        co_return;
    self->m_plan = std::move(plan);
    // The time is taken again with each plan, so the date in the title moves on when a plan
    // arrives after midnight.
    self->m_now = DateTime::now();
    self->m_header->relayout();
    self->m_body->relayout();
}

// Selects the task and centres the timeline on its start. The id, the start and the container are
// taken before close, so nothing afterwards depends on the sheet or on the row it owned.
void DayPlanSheet::open(const data::TaskBlock& row)
{
    if (!isOpen())
        return;
    ProviderContainer& c = container();
    const QString id = row.id;
    const DateTime start = row.start;
    close();
    c.read(state::selectionProvider.notifier()).selectOnly(id);
    c.read(state::timelineViewportProvider.notifier()).centerOn(start);
}

// Makes a copy of the missed task and selects the copy; the selection is left alone if the sheet
// was destroyed during the wait. An exception from the repository is not caught here and goes on
// to whoever awaits this task.
Task<void> DayPlanSheet::bringToToday(QString id)
{
    QPointer<DayPlanSheet> self(this);
    ProviderContainer* c = &container();
    const data::TaskBlock copy = co_await c->read(state::taskRepositoryProvider)->duplicateBlock(id, true);
    if (self)
        c->read(state::selectionProvider.notifier()).selectOnly(copy.id);
}

// Cancels the task in the repository. Nothing of the sheet is used after the wait, so no QPointer
// is needed.
Task<void> DayPlanSheet::letGo(QString id)
{
    co_await container().read(state::taskRepositoryProvider)->cancel(id);
}

Task<void> DayPlanSheet::schedule(QString id)
{
    QPointer<DayPlanSheet> self(this);
    ProviderContainer* c = &container();
    const std::optional<data::TaskBlock> placed = co_await c->read(state::taskRepositoryProvider)->scheduleBlock(id);
    // Without a placed block the selection stays as it was.
    if (placed && self)
        c->read(state::selectionProvider.notifier()).selectOnly(placed->id);
}

// Returns the fixed header height and keeps the texts in m_headerLines. Until the first plan
// arrives, a default DayPlan stands in.
double DayPlanSheet::layOutHeader(SheetBody& body, double width)
{
    const views::Look& l = look();
    const auto& c = l.colors;
    const models::DayPlan plan = m_plan.value_or(models::DayPlan{});
    const QString title = s("Today \u00b7 ") + models::formatDate(m_now);
    const QString headline = plan.headline();
    const Duration committed = plan.committed();
    const QString booked = committed > Duration::zero() ? models::formatDuration(committed) + s(" booked") : QString();
    m_headerLines = {title, headline};
    if (!booked.isEmpty())
        m_headerLines << booked;
    const QFont bookedFont = l.font(11);
    const double bookedWidth = booked.isEmpty() ? 0 : textWidth(booked, bookedFont) + 2;
    // The closure paints after this method has returned, so it captures by value. That copies the
    // look and its colours too, although l and c are references.
    body.paintWith([=](QPainter& p) {
        paintGlyph(p, QRectF(16, 18, 18, 18), Glyph::sunrise, theme::color(c.accentAlt));
        // Keeps 12 free between the title and the booked time. At a width of 560 with 80 for the
        // booked time this gives 408, so the title ends at 44 + 408 = 452 and the booked text
        // starts at 560 - 16 - 80 = 464.
        const double textWidthLeft = width - 60 - bookedWidth - 12;
        views::drawLine(p, QRectF(44, 10, textWidthLeft, 24), title, l.font(15, QFont::DemiBold), theme::color(c.text));
        views::drawLine(p, QRectF(44, 34, textWidthLeft, 18), headline, l.font(12), theme::color(c.textMuted));
        if (!booked.isEmpty())
            views::drawLine(p, QRectF(width - 16 - bookedWidth, 10, bookedWidth, 24), booked, bookedFont,
                            theme::color(c.textFaint), Qt::AlignRight | Qt::AlignVCenter);
    });
    return 62;
}

// Places the sections from top to bottom with y as the running edge and returns the height used.
// m_lines collects the same texts in the order they are painted, beginning with the header's.
double DayPlanSheet::layOut(SheetBody& body, double width)
{
    const views::Look& l = look();
    const auto& c = l.colors;
    const models::DayPlan plan = m_plan.value_or(models::DayPlan{});
    m_lines = m_headerLines;
    double y = 8;
    const QFont titleFont = l.font(13);
    if (plan.isEmpty()) {
        const QString message = s("Nothing behind you, nothing booked, nothing waiting.\nThe day is yours.");
        m_lines << message;
        // With y at 8 the message box runs from 36 to 80, and the returned height is 116.
        const QRectF r(kSide, y + 28, width - 2 * kSide, 44);
        body.paintWith([=](QPainter& p) {
            p.setFont(l.font(13));
            p.setPen(theme::color(c.textFaint));
            p.drawText(r, Qt::AlignCenter, message);
        });
        return r.bottom() + 36;
    }
    // Captures y by reference and moves it 26 down, so the caller's first row lands below the
    // label.
    const auto section = [&](const QString& label) {
        m_lines << label;
        const QRectF r(kSide, y, width - 2 * kSide, 24);
        body.paintWith([=, font = sectionFont(l)](QPainter& p) {
            views::drawLine(p, r.adjusted(0, 6, 0, 0), label, font, theme::color(c.textFaint));
        });
        y += 26;
    };
    // A row's buttons from the right; the left edge of the first.
    const auto buttons = [&](const QRectF& r, const QList<std::pair<QString, bool>>& labels, const QString& id,
                             const QList<std::function<void()>>& taps) {
        // Works from the last label to the first, so the last one sits at the right edge. With
        // that edge at 500 and widths of 50 and 60, "Let go" takes 440 to 500, "Today" takes 384
        // to 434, and 378 is returned. Labels and taps are matched by index and must have the same
        // length.
        double right = r.right();
        for (qsizetype i = labels.size() - 1; i >= 0; --i) {
            const QString label = labels.at(i).first;
            const bool primary = labels.at(i).second;
            const double w = miniButtonWidth(l, label);
            const QRectF b(right - w, r.center().y() - 11, w, 22);
            body.paintWith([=](QPainter& p) { paintMiniButton(p, b, l, label, primary ? c.accent : c.textFaint); });
            // The task id is part of the key, so equal buttons in different rows of a section get
            // different keys.
            body.addHit(label + s(":") + id, b, taps.at(i));
            right = b.left() - 6;
        }
        return right;
    };

    if (!plan.missedYesterday.isEmpty()) {
        section(s("DIDN'T HAPPEN YESTERDAY"));
        for (const data::TaskBlock& row : plan.missedYesterday) {
            const QRectF r(kSide, y, width - 2 * kSide, kRowHeight);
            const QString id = row.id;
            // The buttons are placed before the title, because their left edge limits how wide the
            // title may be.
            const double right = buttons(
                r, {{s("Today"), true}, {s("Let go"), false}}, id,
                {body.once(s("today:") + id, s("bringing a task to today"), [this, id]() { return bringToToday(id); }),
                 body.once(s("letGo:") + id, s("letting a task go"), [this, id]() { return letGo(id); })});
            const QString title = models::DayPlan::_title(row);
            m_lines << title;
            body.paintWith([=, ink = X::color(row)](QPainter& p) {
                p.setPen(Qt::NoPen);
                p.setBrush(theme::color(ink));
                p.drawEllipse(QRectF(r.left(), r.center().y() - 3.5, 7, 7));
                // The title begins 17 in, past the dot, and ends 6 before the edge that buttons
                // returned: 17 + 6 makes the 23.
                views::drawLine(p, QRectF(r.left() + 17, r.top(), right - r.left() - 23, r.height()), title, titleFont,
                                theme::color(c.text));
            });
            y += kRowHeight;
        }
        y += 16;
    }
    if (!plan.today.isEmpty()) {
        section(s("ON TODAY"));
        for (const data::TaskBlock& row : plan.today) {
            // This row is 8 wider on each side than those of the other sections, which gives a
            // larger area to click. The painter takes the 8 off again, so the text still lines up
            // at 16.
            const QRectF r(8, y, width - 16, kRowHeight);
            const QString clock = models::formatClock(row.start);
            const QString title = models::DayPlan::_title(row);
            const models::BlockState state = X::blockState(row);
            const QString stateText = models::BlockStateX::label(state).toLower();
            const bool done = state == models::BlockState::completed;
            m_lines << clock + s(" ") + title + s(" ") + stateText;
            const QFont stateFont = l.font(11);
            const double stateWidth = textWidth(stateText, stateFont) + 2;
            body.paintWith([=](QPainter& p) {
                const QRectF inner = r.adjusted(8, 0, -8, 0);
                views::drawLine(p, QRectF(inner.left(), inner.top(), 44, inner.height()), clock, l.font(12),
                                theme::color(c.textMuted));
                QFont f = titleFont;
                f.setStrikeOut(done);
                // The title gets what is left between the clock column of 50 and the state text,
                // less a gap of 10.
                views::drawLine(p, QRectF(inner.left() + 50, inner.top(), inner.width() - 50 - stateWidth - 10,
                                          inner.height()),
                                title, f, theme::color(done ? c.textFaint : c.text));
                views::drawLine(p, QRectF(inner.right() - stateWidth, inner.top(), stateWidth, inner.height()), stateText,
                                stateFont, theme::color(c.textFaint), Qt::AlignRight | Qt::AlignVCenter);
            });
            // The closure copies the whole task, since plan is a local copy that ends with this
            // method.
            body.addHit(s("open:") + row.id, r, [this, row] { open(row); });
            y += kRowHeight;
        }
        y += 16;
    }
    if (!plan.tray.isEmpty()) {
        section(s("COULD PULL IN"));
        // At most kTrayRows rows are laid out. The rest are only counted: three tasks beyond the
        // limit give "+ 3 more in the tray".
        const qsizetype shown = std::min<qsizetype>(kTrayRows, plan.tray.size());
        for (qsizetype i = 0; i < shown; ++i) {
            const data::TaskBlock& row = plan.tray.at(i);
            const QRectF r(kSide, y, width - 2 * kSide, kRowHeight);
            const QString id = row.id;
            const double right = buttons(
                r, {{s("Schedule"), true}}, id,
                {body.once(s("schedule:") + id, s("scheduling a tray task"), [this, id]() { return schedule(id); })});
            const QString title = models::DayPlan::_title(row);
            m_lines << title;
            body.paintWith([=](QPainter& p) {
                paintGlyph(p, QRectF(r.left(), r.center().y() - 7, 14, 14), Glyph::inbox, theme::color(c.textFaint));
                views::drawLine(p, QRectF(r.left() + 22, r.top(), right - r.left() - 28, r.height()), title, titleFont,
                                theme::color(c.text));
            });
            y += kRowHeight;
        }
        if (plan.tray.size() > kTrayRows) {
            const QString more = s("+ ") + QString::number(plan.tray.size() - kTrayRows) + s(" more in the tray");
            m_lines << more;
            const QRectF r(kSide, y, width - 2 * kSide, 22);
            body.paintWith([=](QPainter& p) { views::drawLine(p, r, more, l.font(11), theme::color(c.textFaint)); });
            y += 22;
        }
    }
    return y + 10;
}

// A null context completes at once and no sheet is made; otherwise this waits on openPalette.
Task<void> showDayPlan(QWidget* context)
{
    if (!context)
        co_return;
    co_await openPalette(context, new DayPlanSheet(context));
}

} // namespace tavrin::widgets::palette
