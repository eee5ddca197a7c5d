/*
 * Lists the time logged on a task and lets the user log another span. layOut() works out the
 * summary and rows afresh from the task in the context, and its button starts openTimeLogDialog().
 * That coroutine waits for the dialog's answer and passes the chosen start and end to a callback,
 * so nothing here stores a span itself. Inside the dialog, each change of start or end goes
 * through refresh(), which keeps the texts, the error and the Log button in step. timeLogButton()
 * offers the same total as a compact button for use elsewhere.
 */
#include "widgets/inspector/time_log_section.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/base/errors.h"
#include "widgets/controls/date_time_pickers.h"
#include "widgets/inspector/inspector_fonts.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin::widgets::inspector {

using models::CompletedSegment;
using Segments = QList<CompletedSegment>;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Only the start's date is written, so a segment running past midnight shows its end as a bare
// clock time.
QString rowText(const CompletedSegment& seg)
{
    return models::formatDate(seg.start) + s(", ") + models::formatClock(seg.start) + s(" \u2192 ")
        + models::formatClock(seg.end);
}

} // namespace

// The one place the total comes from, so summary, tooltip and button agree.
Duration loggedTotal(const Segments& segments) { return models::workedTime(segments); }

QString loggedSummary(const Segments& segments)
{
    // The empty text also tells layOut() to leave out the summary line.
    if (segments.isEmpty())
        return {};
    const qsizetype n = segments.size();
    return models::formatDuration(loggedTotal(segments)) + s(" logged \u00B7 ") + QString::number(n)
        + (n == 1 ? s(" segment") : s(" segments"));
}

QString timeLogTooltip(const Segments& segments)
{
    const Duration total = loggedTotal(segments);
    // Tests the total and not the list, so segments that add up to nothing still get the plain
    // invitation.
    if (total <= Duration::zero())
        return s("Log time worked");
    return models::formatDuration(total) + s(" logged \u00B7 add another span");
}

// Newest start first; segments with equal starts keep their given order. The list is taken by
// value, so sorting leaves the caller's copy alone. Starts of 9, 11 and 10 o'clock with a limit of
// 2 give 11 and 10.
Segments latestSegments(Segments segments, int most)
{
    std::stable_sort(segments.begin(), segments.end(),
                     [](const CompletedSegment& a, const CompletedSegment& b) { return b.start.isBefore(a.start); });
    // The test matters: resize() on a shorter list would fill it up with default segments.
    if (segments.size() > most)
        segments.resize(most);
    return segments;
}

Segments segmentsOf(const data::TaskBlock& task)
{
    // Segments that cannot be parsed count as none, so a malformed entry does not stop the section
    // from being laid out. Other exceptions still pass through.
    try {
        return models::TaskBlockX::completedSegments(task);
    } catch (const FormatError&) {
        return {};
    }
}

// ---- the dialog ----

TimeLogDialog::TimeLogDialog(const DateTime& now, QWidget* parent)
    : DialogFrame(parent), m_start(now - Duration::fromSeconds(1800)), m_end(now),
      m_startRow(new QPushButton(this)), m_endRow(new QPushButton(this)), m_error(new QLabel(this)),
      m_log(new QPushButton(s("Log"), this))
{
    // The span starts out as the 1800 seconds before now: opened at 14:00, it runs from 13:30 to
    // 14:00.
    setObjectName(s("TimeLogDialog"));
    setFixedWidth(340);
    const auto& c = m_look.colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    auto* heading = makeHeading(s("Log time"));
    layout->addWidget(heading);
    layout->addSpacing(12);
    const QString rowStyle = s("QPushButton { text-align: left; padding: 8px 10px; border: 1px solid %1; "
                               "border-radius: 8px; color: %2; font-size: 13px; background: transparent; }")
                                 .arg(theme::color(c.border).name(), theme::color(c.text).name());
    for (QPushButton* row : {m_startRow, m_endRow})
        row->setStyleSheet(rowStyle);
    m_startRow->setObjectName(s("start"));
    m_endRow->setObjectName(s("end"));
    layout->addWidget(m_startRow);
    layout->addSpacing(8);
    layout->addWidget(m_endRow);
    // The text is set once; refresh() only shows or hides the label.
    m_error->setText(s("End has to be after start"));
    m_error->setStyleSheet(s("color: %1; font-size: 12px;").arg(theme::color(c.danger).name()));
    layout->addWidget(m_error);
    layout->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(s("Cancel"), this);
    // A shared template: the first colour is the normal text, the second the disabled one.
    const QString flat = s("QPushButton { border: none; padding: 6px 12px; color: %1; font-weight: 600; }"
                           "QPushButton:disabled { color: %2; }");
    cancel->setStyleSheet(flat.arg(theme::color(c.textMuted).name(), theme::color(c.textFaint).name()));
    m_log->setStyleSheet(flat.arg(theme::color(c.accent).name(), theme::color(c.textFaint).name()));
    buttons->addWidget(cancel);
    buttons->addWidget(m_log);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Accepts only a span that passes canLog(), the same test that enables the button.
    connect(m_log, &QPushButton::clicked, this, [this] {
        if (canLog())
            accept();
    });
    connect(m_startRow, &QPushButton::clicked, this, [this] { fireAndLog(s("picking a start"), pick(true)); });
    connect(m_endRow, &QPushButton::clicked, this, [this] { fireAndLog(s("picking an end"), pick(false)); });
    // Comes last because it writes to the rows, the error label and the Log button.
    refresh();
}

// Asks isHidden() and not isVisible(), since a label in a dialog not yet shown is never visible
// even when the error applies.
QString TimeLogDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

// Neither setter checks the order or moves the other end, so the two can be changed in either
// order. A span that fails canLog() on the way just shows the error and disables Log.
void TimeLogDialog::setStart(const DateTime& at)
{
    m_start = at;
    refresh();
}

void TimeLogDialog::setEnd(const DateTime& at)
{
    m_end = at;
    refresh();
}

void TimeLogDialog::refresh()
{
    m_startRow->setText(s("Start      ") + models::formatDateTime(m_start));
    m_endRow->setText(s("End        ") + models::formatDateTime(m_end));
    m_error->setVisible(!canLog());
    m_log->setEnabled(canLog());
}

// Asks for the day, then for the time, and stores a value only when both were given; cancelling
// either keeps the old one. The dialog may be destroyed during each wait, so the guarded pointer
// is tested before it is used again.
Task<void> TimeLogDialog::pick(bool start)
{
    QPointer<TimeLogDialog> self(this);
    // Converted to local time because the parts picked below are put together again with
    // DateTime::local().
    const DateTime value = (start ? m_start : m_end).toLocal();
    DatePickRequest dateAsk;
    dateAsk.initial = QDate(value.year(), value.month(), value.day());
    dateAsk.first = QDate(2000, 1, 1);
    dateAsk.last = QDate(2100, 1, 1);
    const auto pickers = DateTimePickers::current();
    const std::optional<QDate> day = co_await pickers->pickDate(this, holdingInitial(dateAsk));
    if (!self || !day)
        co_return;
    TimePickRequest timeAsk;
    timeAsk.initial = QTime(value.hour(), value.minute());
    const std::optional<QTime> time = co_await pickers->pickTime(self, timeAsk);
    if (!self || !time)
        co_return;
    // Only hour and minute are carried over, so confirming 14:05:42 unchanged gives 14:05.
    const DateTime chosen = DateTime::local(day->year(), day->month(), day->day(), time->hour(), time->minute());
    if (start)
        self->setStart(chosen);
    else
        self->setEnd(chosen);
}

Task<void> openTimeLogDialog(QWidget* parent, LogTime log, QPointer<TimeLogDialog>* opened)
{
    // The dialog deletes itself on close, as set below, so it is held through a guarded pointer.
    // The parent's top-level window becomes its owner.
    QPointer<TimeLogDialog> dialog = new TimeLogDialog(DateTime::now(), parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Filled in before the dialog opens, so the caller can reach it while it is up.
    if (opened)
        *opened = dialog;
    // open() returns at once, and the coroutine then waits for the answer without blocking the
    // event loop.
    dialog->open();
    const int answer = co_await views::DialogAnswer(dialog);
    if (answer != QDialog::Accepted || !dialog)
        co_return;
    // Both times are copied out before the callback runs, so it does not depend on the dialog
    // still being there.
    const DateTime start = dialog->start();
    const DateTime end = dialog->end();
    if (log)
        log(start, end);
}

// ---- the header button ----

TimeLogButtonLook timeLogButton(const Segments& segments, QPointF leftCentre, const theme::TavrixColors& c)
{
    const Duration total = loggedTotal(segments);
    const bool any = total > Duration::zero();
    const QString text = any ? models::formatDuration(total) : QString();
    const QFont font = px(12);
    // Padding 8, glyph 15, gap 5, text, padding 8: a text 30 px wide gives 66. Without text the
    // sum is 31, which the minimum below raises to 32.
    const double w = 8 + 15 + (any ? 5 + textWidthOf(text, font) : 0) + 8;
    const QRectF box(leftCentre.x(), leftCentre.y() - 14, std::max(32.0, w), 28);
    TimeLogButtonLook look;
    look.rect = box;
    look.tooltip = timeLogTooltip(segments);
    // Captures by value because the closure is returned and runs after this function's locals are
    // gone.
    look.paint = [box, any, text, font, c](QPainter& p) {
        const QColor ink = theme::color(any ? c.textMuted : c.textFaint);
        // With text the glyph sits at the left padding; alone it is centred in the box.
        const double gx = any ? box.left() + 8 + 7.5 : box.center().x();
        paintGlyphAt(p, QPointF(gx, box.center().y()), 15, section_glyph::timelapse, ink);
        if (any) {
            p.setFont(font);
            p.setPen(theme::color(c.textMuted));
            p.drawText(QRectF(gx + 7.5 + 5, box.top(), box.right() - gx - 12, box.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    };
    return look;
}

// ---- the section ----

TimeLogSection::TimeLogSection(const SectionContext& context, QWidget* parent) : PaintedSection(context, parent)
{
    setObjectName(s("TimeLogSection"));
}

double TimeLogSection::layOut(double width)
{
    const theme::TavrixColors& c = colors();
    // Wide panels do not stretch the rows beyond 280 px, which keeps each length near its times.
    const double w = std::min(width, 280.0);
    const double scale = context().contentScale;
    const Segments segments = segmentsOf(context().task);
    double y = 0;
    m_summary = loggedSummary(segments);
    // Holds the text of the rows as drawn. Each layout appends to it, so it must be emptied first.
    m_rows.clear();
    if (!m_summary.isEmpty()) {
        const QFont font = px(12 * scale);
        const QRectF line(0, y, w, 20);
        paintWith([line, text = m_summary, font, c](QPainter& p) {
            p.setFont(font);
            p.setPen(theme::color(c.textFaint));
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text);
        });
        y += 24;
    }
    const QFont rowFont = px(13 * scale);
    const QFont lenFont = px(12 * scale);
    // Only the latest segments get a row, while the summary above counts all of them.
    for (const CompletedSegment& seg : latestSegments(segments)) {
        const QString text = rowText(seg);
        const QString len = models::formatDuration(seg.end - seg.start);
        m_rows.append(text + s("  ") + len);
        const QRectF row(0, y, w, 26);
        paintWith([row, text, len, rowFont, lenFont, c](QPainter& p) {
            paintGlyphAt(p, QPointF(row.left() + 7, row.center().y()), 14, section_glyph::history,
                         theme::color(c.textFaint));
            // The length is measured first and the times get what is left. In a 280 px row with a
            // 40 px length, the times run from 20 to 234 and the length from 240.
            const double lw = textWidthOf(len, lenFont);
            p.setFont(lenFont);
            p.setPen(theme::color(c.textFaint));
            p.drawText(QRectF(row.right() - lw, row.top(), lw, row.height()), Qt::AlignRight | Qt::AlignVCenter, len);
            p.setFont(rowFont);
            p.setPen(theme::color(c.text));
            p.drawText(QRectF(row.left() + 20, row.top(), row.width() - lw - 26, row.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, elided(text, rowFont, row.width() - lw - 26));
        });
        y += 26;
    }
    // The gap is needed only when a summary or rows stand above the button.
    if (y > 0)
        y += 6;
    const QFont label = px(12 * scale);
    const QRectF button(0, y, 8 + 14 + 6 + textWidthOf(s("Log time"), label) + 14, 32);
    paintWith([button, label, c](QPainter& p) {
        p.setPen(QPen(theme::color(c.border), 1));
        p.setBrush(theme::withOpacity(c.surfaceRaised, 0.55));
        // A radius of 16 on a 32 px high button gives fully round ends.
        p.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        paintGlyphAt(p, QPointF(button.left() + 12 + 7, button.center().y()), 14, Glyph::add, theme::color(c.textMuted));
        p.setFont(label);
        p.setPen(theme::color(c.text));
        p.drawText(QRectF(button.left() + 12 + 14 + 6, button.top(), button.width(), button.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, s("Log time"));
    });
    // The tap handler may outlive the section, so it holds a guarded pointer.
    QPointer<TimeLogSection> self(this);
    addHit(s("log"), button, QString(), [self] {
        if (!self)
            return;
        // Without writes an empty callback is passed, which the coroutine tests before calling. It
        // sets m_dialog before its first wait, so it does not touch the section's member
        // afterwards.
        const auto writes = self->context().writes;
        fireAndLog(s("logging time"), openTimeLogDialog(self, writes ? writes->logTime : LogTime(), &self->m_dialog));
    });
    return y + 32;
}

} // namespace tavrin::widgets::inspector
