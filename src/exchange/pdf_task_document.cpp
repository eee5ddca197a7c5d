/*
 * Turns one task into PDF bytes and, separately, collects the characters of its text that cannot
 * be drawn. buildTaskDocument gives its input to offThread, where _taskBytes gathers one flow of
 * elements, adds it to the document and then adds the artboards. For each page, pageWidgets first
 * prepares notes, checklist and inline canvas as sections, then prints each one either through a
 * placement block or at a default spot. Page numbers start at 1: page 1 is the task's own content,
 * and page 2 is the first additional page.
 */
#include "exchange/pdf_export.h"

#include "exchange/pdf_export_parts.h"
#include "models/pages/block_page.h"
#include "models/pages/page_layout.h"
#include "models/pages/page_table.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/base/off_thread.h"

#include <QSet>

namespace tavrin::exchange {

using data::TaskBlock;
using docs::PdfElements;
using docs::PdfFont;
using models::PageBlock;
using models::PageBlockKind;
using namespace pdf_parts;

// The document of one task: each page in its flow, then the board and the
// artboards on pages of their own.

QString PdfExport::_subtitle(const TaskBlock& task, const DateTime& now)
{
    // An unscheduled task returns early, so its start and end are never printed.
    if (task.unscheduled)
        return QStringLiteral("Unscheduled - exported ") + models::formatDateYear(now);
    return models::formatDateTime(task.start) + QStringLiteral(" - ") + models::formatClock(task.end) +
           QStringLiteral("  \u00B7  exported ") + models::formatDateYear(now);
}

models::CanvasContent PdfExport::_pageCanvas(const TaskBlock& task, int page)
{
    // PageSource carries a raw BlockPage pointer, so the list it is made from stays in a named
    // local until canvasOf has returned.
    const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(task);
    return canvasOf(task, pageSource(task, pages, page), page);
}

PdfElements PdfExport::_taskPageWidgets(const TaskBlock& task, int page, bool interactive, bool showPageLabel)
{
    const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(task);
    return pageWidgets(task, pageSource(task, pages, page), page, interactive, showPageLabel);
}

namespace pdf_parts {

PdfElements pageWidgets(const TaskBlock& task, const PageSource& source, int page, bool interactive,
                        bool showPageLabel)
{
    using SectionWidgets = PdfExport::SectionWidgets;
    const models::PageLayout& layout = source.layout;
    const models::BlockPage* extra = source.extra;

    QString description;
    // A section the layout does not show leaves its text empty, and the emptiness checks further
    // down then drop it. The same happens on page 2 or later when there is no extra page to read.
    if (layout.shows(models::PageSection::description))
        description = page < 2 ? task.description : (extra ? extra->description : QString());
    QList<models::ChecklistItem> checklist;
    if (layout.shows(models::PageSection::checklist)) {
        if (page < 2)
            checklist = models::TaskBlockX::checklist(task);
        else if (extra)
            checklist = extra->checklist();
    }
    // resolveChartSources gets the full block list, hidden blocks included, and only its result is
    // filtered. Filtering first would keep hidden blocks from it.
    QList<PageBlock> printed;
    for (const PageBlock& block : models::resolveChartSources(layout.blocks)) {
        if (!block.hidden)
            printed.append(block);
    }
    const models::CanvasContent canvas = canvasOf(task, source, page);
    // A canvas is drawn within the page only if it has no artboards; with artboards, _taskBytes
    // gives each of them a page of its own after the flow.
    const bool inlineCanvas = canvas.hasContent() && canvas.artboards.isEmpty();

    // Only content that has something to print is entered here, so contains() below doubles as the
    // test for whether a section exists.
    SectionWidgets sections;
    if (!isBlank(description))
        sections[PageBlockKind::pageNotes] = {text(PdfExport::_latin(description), style(11), 2)};
    if (!checklist.isEmpty()) {
        PdfElements items;
        for (const models::ChecklistItem& item : checklist) {
            const QString mark = item.done ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
            items.append(PdfExport::_bullet(text(PdfExport::_latin(mark + item.text), style(10.5))));
        }
        sections[PageBlockKind::pageChecklist] = items;
    }
    if (inlineCanvas) {
        const PdfElements figure = PdfExport::_canvasFigure(canvas);
        if (!figure.isEmpty())
            sections[PageBlockKind::pageCanvas] = figure;
    }

    // Collects the placement kinds used on this page, looking through descendants() so that one
    // nested inside another block counts too. A kind found here is left to _pageBlockWidgets;
    // without this check its section would also be printed at the default spot.
    QSet<PageBlockKind> placed;
    for (const PageBlock& block : printed) {
        for (const PageBlock& d : block.descendants()) {
            if (models::PageBlockKindX::isPlacement(d.kind))
                placed.insert(d.kind);
        }
    }

    PdfElements out;
    if (showPageLabel) {
        out.append(label(QStringLiteral("PAGE %1").arg(page)));
        out.append(docs::pdfGap(8));
    }
    // Default order for sections without a placement: notes, checklist, the blocks, then the
    // canvas. For example, if the blocks place only the checklist, the notes come first with a gap
    // of 14 and the checklist waits for its block.
    if (sections.contains(PageBlockKind::pageNotes) && !placed.contains(PageBlockKind::pageNotes)) {
        out.append(sections[PageBlockKind::pageNotes]);
        out.append(docs::pdfGap(14));
    }
    if (sections.contains(PageBlockKind::pageChecklist) && !placed.contains(PageBlockKind::pageChecklist)) {
        out.append(sections[PageBlockKind::pageChecklist]);
        out.append(docs::pdfGap(12));
    }
    // Each block receives the whole printed list and the prepared sections, since a placement
    // block holds no section content of its own and has to take it from there.
    for (const PageBlock& block : printed)
        out.append(PdfExport::_pageBlockWidgets(block, interactive, printed, sections));
    if (inlineCanvas && !placed.contains(PageBlockKind::pageCanvas))
        out.append(PdfExport::_canvasFigure(canvas));
    return out;
}

} // namespace pdf_parts

// Builds the whole document synchronously and returns the saved bytes. The time is passed in
// rather than read here, so the output does not depend on when the worker gets to run.
QByteArray PdfExport::_taskBytes(const TaskBlock& task, const QList<data::BoardConnection>& connections,
                                 const QList<data::BoardItem>& items, bool interactive, const DateTime& now)
{
    // Not used by name; what counts is its lifetime, which spans the layout and the save below.
    const PictureCacheScope pictures;
    const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(task);
    // The task itself counts as the first page, so two additional pages give a pageCount of 3.
    const int pageCount = 1 + int(pages.size());
    const models::BoardLayout board = models::TaskBlockX::boardLayout(task);
    // Decides both the board figure in the flow and the board's artboard pages at the end, so a
    // hidden frame or an empty item list drops both.
    const bool printBoard = !items.isEmpty() && !board.frame.hidden;

    PdfElements flow;
    flow.append(text(_latin(_title(task)), style(20, 0, PdfFont::helveticaBold)));
    flow.append(docs::pdfGap(3));
    flow.append(text(_latin(_subtitle(task, now)), style(9, kGrey61)));
    flow.append(docs::pdfGap(16));
    for (int page = 1; page <= pageCount; ++page) {
        // The break goes before each later page and not after each page, so the flow does not end
        // on an empty one.
        if (page > 1)
            flow.append(docs::pdfPageBreak());
        // Page labels appear only when there is more than one page to tell apart.
        flow.append(pageWidgets(task, pageSource(task, pages, page), page, interactive, pageCount > 1));
    }
    if (printBoard) {
        flow.append(docs::pdfPageBreak());
        flow.append(label(QStringLiteral("BOARD")));
        flow.append(docs::pdfGap(8));
        flow.append(_boardFigure(items, connections, board.frame));
    }

    // The flow is added before any artboard, which puts the artboards after all text pages: first
    // those of the canvases in page order, then those of the board.
    docs::PdfFlowDocument doc;
    doc.addFlow(flow, a4(44, 46, 44, 52), &PdfExport::_footerFor);
    for (int page = 1; page <= pageCount; ++page) {
        const models::CanvasContent canvas = canvasOf(task, pageSource(task, pages, page), page);
        for (const models::Artboard& artboard : artboardsOf(canvas))
            canvasArtboardPage(doc, canvas, artboard);
    }
    if (printBoard) {
        for (const models::Artboard& artboard : board.artboards)
            _boardArtboardPage(doc, artboard, items, connections);
    }
    return doc.save();
}

// The parameters are taken by value because a coroutine can outlive its caller's variables. They
// are then moved into the lambda, which owns them while it runs.
Task<QByteArray> PdfExport::buildTaskDocument(TaskBlock task, QList<data::BoardConnection> connections,
                                              QList<data::BoardItem> items, bool interactive)
{
    const DateTime now = DateTime::now();
    co_return co_await offThread([task = std::move(task), connections = std::move(connections),
                                  items = std::move(items), interactive, now] {
        return _taskBytes(task, connections, items, interactive, now);
    });
}

// Walks the title, the tags and each page, adding to a single list through mergeUndrawable. It
// reads the stored text without looking at hidden flags or at which sections the layout shows.
QStringList PdfExport::undrawableInTask(const TaskBlock& task)
{
    QStringList found;
    mergeUndrawable(found, task.title);
    for (const QString& tag : models::TaskBlockX::tags(task))
        mergeUndrawable(found, tag);
    const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(task);
    const int pageCount = 1 + int(pages.size());
    for (int page = 1; page <= pageCount; ++page) {
        // Page 2 reads pages[0], hence the offset of 2. A null pointer stands for page 1 and
        // selects the task's own description and checklist.
        const models::BlockPage* extra = page >= 2 ? &pages[page - 2] : nullptr;
        mergeUndrawable(found, extra ? extra->description : task.description);
        for (const models::ChecklistItem& item : extra ? extra->checklist() : models::TaskBlockX::checklist(task))
            mergeUndrawable(found, item.text);
        for (const PageBlock& top : models::resolveChartSources(pageSource(task, pages, page).layout.blocks)) {
            // Going through descendants() reaches the text of nested blocks as well as that of the
            // top ones.
            for (const PageBlock& block : top.descendants()) {
                mergeUndrawable(found, block.title);
                mergeUndrawable(found, block.body);
                for (const QString& link : block.links)
                    mergeUndrawable(found, link);
                for (const models::PageBlockCheck& check : block.checks)
                    mergeUndrawable(found, check.text);
                for (const QStringList& row : block.cells) {
                    for (const QString& cell : row)
                        mergeUndrawable(found, cell);
                }
                for (const models::PageBlockBar& bar : block.bars)
                    mergeUndrawable(found, bar.label);
            }
        }
    }
    return found;
}

} // namespace tavrin::exchange
