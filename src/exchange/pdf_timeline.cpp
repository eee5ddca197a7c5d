/*
 * Builds the PDF that lists many tasks: a table per day for the scheduled ones, then a bullet list
 * of the rest. build passes the tasks to offThread, where _timelineBytes sorts, cuts and groups
 * them and _row fills the table lines. At most kTimelineLimit scheduled tasks are printed, while
 * unscheduled ones are not limited. _printedInTimeline makes that same selection for
 * undrawableInTimeline, so a change to the cut has to be made in both places.
 */
#include "exchange/pdf_export.h"

#include "exchange/pdf_export_parts.h"
#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/base/off_thread.h"

#include <algorithm>

namespace tavrin::exchange {

using data::TaskBlock;
using docs::PdfElements;
using docs::PdfFont;
using docs::PdfTextStyle;
using namespace pdf_parts;

// The timeline document: every task by day, then those not scheduled.

QList<TaskBlock> PdfExport::_printedInTimeline(const QList<TaskBlock>& tasks)
{
    QList<TaskBlock> printed = scheduledByStart(tasks);
    if (printed.size() > kTimelineLimit)
        printed.resize(kTimelineLimit);
    printed.append(unscheduledOf(tasks));
    return printed;
}

// Joins the state label with one asterisk per rating point, so a rating of 3 adds a dot and ***.
// Without a rating only the label is returned.
QString PdfExport::_outcome(const TaskBlock& task)
{
    QString outcome = models::BlockStateX::label(models::TaskBlockX::blockState(task));
    if (task.rating) {
        outcome += QStringLiteral(" \u00B7 ");
        // The clamp keeps the string length between 0 and 1000 whatever number is stored; a rating
        // of -2 gives no asterisks.
        outcome += QString(qsizetype(std::clamp<qint64>(*task.rating, 0, 1000)), u'*');
    }
    return outcome;
}

// Returns three cells, time, title and outcome, in the order of the three columns set up in
// _timelineBytes. A completed task has its title struck through.
PdfElements PdfExport::_row(const TaskBlock& task)
{
    PdfTextStyle titleStyle = style(10);
    titleStyle.strike = models::TaskBlockX::blockState(task) == models::BlockState::completed;
    return {
        text(models::formatTimeRange(task.start, task.end, QStringLiteral("-")), style(9, kGrey61)),
        text(_latin(_title(task)), titleStyle),
        text(_latin(_outcome(task)), style(9, kGrey61)),
    };
}

// Only titles are checked, as the title is the one free text of a task that this document prints.
QStringList PdfExport::undrawableInTimeline(const QList<TaskBlock>& tasks)
{
    QStringList found;
    for (const TaskBlock& task : _printedInTimeline(tasks))
        mergeUndrawable(found, _title(task));
    return found;
}

QByteArray PdfExport::_timelineBytes(const QList<TaskBlock>& tasks, const DateTime& now)
{
    QList<TaskBlock> scheduled = scheduledByStart(tasks);
    // Taken before the cut, so that the closing note can tell how many tasks were left out.
    const qsizetype total = scheduled.size();
    if (scheduled.size() > kTimelineLimit)
        scheduled.resize(kTimelineLimit);
    const QList<TaskBlock> unscheduled = unscheduledOf(tasks);

    // Holds pointers into scheduled, which must not be resized or reordered from here on. QMap
    // iterates by ascending key, and within a day the tasks keep their order from scheduled.
    QMap<int, QList<const TaskBlock*>> days;
    for (const TaskBlock& task : scheduled)
        days[dayKey(task.start)].append(&task);

    PdfElements flow;
    flow.append(text(QStringLiteral("Tavrin timeline"), style(22, 0, PdfFont::helveticaBold)));
    flow.append(docs::pdfGap(4));
    // Counts the scheduled tasks left after the cut; unscheduled ones are not part of the number
    // in the header.
    const qsizetype count = scheduled.size();
    flow.append(text(_latin(QStringLiteral("%1 task%2 \u00B7 exported %3")
                                .arg(count)
                                .arg(count == 1 ? QString() : QStringLiteral("s"))
                                .arg(models::formatDateYear(now))),
                     style(10, kGrey61)));
    flow.append(docs::pdfGap(18));
    if (days.isEmpty() && unscheduled.isEmpty())
        flow.append(text(QStringLiteral("Nothing on the timeline yet."), style(11)));

    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        // first() needs a non-empty list, which holds because a day's entry is created only by
        // appending a task to it.
        flow.append(docs::pdfHeading(models::formatDateYear(it.value().first()->start)));
        docs::PdfTable table;
        table.columns = {{78, 0}, {0, 1}, {72, 0}};
        table.cellPadding = QMarginsF(0, 3, 0, 3);
        table.rows.reserve(it.value().size());
        for (const TaskBlock* task : it.value())
            table.rows.append(_row(*task));
        flow.append(docs::pdfTable(std::move(table)));
        flow.append(docs::pdfGap(12));
    }
    if (!unscheduled.isEmpty()) {
        flow.append(docs::pdfHeading(QStringLiteral("Not scheduled")));
        for (const TaskBlock& task : unscheduled)
            flow.append(_bullet(text(_latin(_title(task)), style(10))));
    }
    // True only if the cut took place: with 5 tasks over the limit, count equals kTimelineLimit
    // and the note reports 5 more.
    if (total > count) {
        flow.append(docs::pdfGap(16));
        flow.append(text(_latin(QStringLiteral("Stopped at %1 tasks \u2014 %2 more are in the JSON and Markdown exports.")
                                    .arg(kTimelineLimit)
                                    .arg(total - count)),
                         style(9, kGrey61)));
    }

    docs::PdfFlowDocument doc;
    doc.addFlow(flow, a4(40, 44, 40, 44), &PdfExport::_footerFor);
    return doc.save();
}

Task<QByteArray> PdfExport::build(QList<TaskBlock> tasks)
{
    // Read before the work is handed over, so the export time shown is that of the request.
    const DateTime now = DateTime::now();
    co_return co_await offThread([tasks = std::move(tasks), now] { return _timelineBytes(tasks, now); });
}

} // namespace tavrin::exchange
