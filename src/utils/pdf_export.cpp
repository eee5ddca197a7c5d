/*
 * Builds the bytes of two PDF documents, a timeline of many tasks and a print of a single task,
 * and lists the characters that such a print cannot show. build and buildTaskDocument fix the
 * time, then run _timelineBytes or _taskBytes off the calling thread. Both collect elements into
 * one flow, hand it to a PdfFlowDocument with a footer callback and save it. For a single task,
 * pageSource picks the data of a page, pageWidgets turns it into elements, and artboards become
 * pages behind the flow. Task text goes through _latin, and the character lists apply the same
 * folding.
 */
#include "utils/pdf_export.h"

#include "models/block_page.h"
#include "models/formatting.h"
#include "models/page_layout.h"
#include "models/page_table.h"
#include "models/tags_properties.h"
#include "models/task_block_x.h"
#include "platform/off_thread.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace tavrin::utils {

using data::TaskBlock;
using docs::PdfElementPtr;
using docs::PdfElements;
using docs::PdfFont;
using docs::PdfRgb;
using docs::PdfTextStyle;
using models::PageBlock;
using models::PageBlockKind;

namespace {

constexpr quint32 kGrey61 = 0x616161;
constexpr quint32 kGrey75 = 0x757575;
constexpr quint32 kGrey9E = 0x9E9E9E;

PdfTextStyle style(double size, quint32 rgb = 0, PdfFont font = PdfFont::helvetica)
{
    PdfTextStyle s;
    s.font = font;
    s.size = size;
    s.color = PdfRgb::fromHex(rgb);
    return s;
}

PdfElementPtr text(const QString& value, const PdfTextStyle& s, double lineSpacing = 0)
{
    return docs::pdfText(value, s, docs::PdfAlign::left, lineSpacing);
}

// "PAGE 1", "BOARD": small grey capitals, spaced out.
PdfElementPtr label(const QString& value)
{
    PdfTextStyle s = style(7.5, kGrey9E);
    s.letterSpacing = 0.8;
    return text(value, s);
}

bool isBlank(const QString& value) { return value.trimmed().isEmpty(); }

// The local calendar day of a time as a sortable key.
int dayKey(const DateTime& time)
{
    // 5 March 2024 gives 2024 * 10000 + 3 * 100 + 5 = 20240305, so comparing the numbers compares
    // the dates.
    const DateTime::Fields f = time.toLocal().fields();
    return f.year * 10000 + f.month * 100 + f.day;
}

QList<TaskBlock> scheduledByStart(const QList<TaskBlock>& tasks)
{
    QList<TaskBlock> out;
    for (const TaskBlock& t : tasks) {
        if (!t.deleted && !t.unscheduled)
            out.append(t);
    }
    // The stable sort keeps tasks with equal starts in the order they were given, so repeated
    // exports of the same list come out alike.
    std::stable_sort(out.begin(), out.end(), [](const TaskBlock& a, const TaskBlock& b) { return a.start < b.start; });
    return out;
}

QList<TaskBlock> unscheduledOf(const QList<TaskBlock>& tasks)
{
    QList<TaskBlock> out;
    for (const TaskBlock& t : tasks) {
        if (!t.deleted && t.unscheduled)
            out.append(t);
    }
    return out;
}

void mergeUndrawable(QStringList& into, const QString& value)
{
    // Keeps the characters in the order they were first met, without duplicates, across many calls
    // on the same list.
    for (const QString& c : PdfExport::undrawableCharacters(value)) {
        if (!into.contains(c))
            into.append(c);
    }
}

// One page of a task read from pages decoded once: long documents would
// otherwise decode every additional page again for each page.
struct PageSource {
    models::PageLayout layout;
    // Points into the list of pages given to pageSource, which therefore has to outlive this
    // struct.
    const models::BlockPage* extra = nullptr; // the additional page, when it exists
};

PageSource pageSource(const TaskBlock& task, const QList<models::BlockPage>& pages, int page)
{
    // Pages count from 1: page 1 is the task's own content and page 2 is pages[0]. Anything below
    // 2 is read as page 1. Past the end, as with page 5 of a task with two additional pages (5 - 2
    // = 3), the result is a default layout without an extra page.
    if (page < 2)
        return {models::PageLayout::decode(task.pageBlocksJson), nullptr};
    if (page - 2 >= pages.size())
        return {};
    return {models::PageLayout::decode(pages[page - 2].blocksJson), &pages[page - 2]};
}

models::CanvasContent canvasOf(const TaskBlock& task, const PageSource& source, int page)
{
    if (!source.layout.shows(models::PageSection::canvas))
        return {};
    // A page past the end has no extra and so no canvas text; it must not fall back to the task's
    // own canvas, which belongs to page 1.
    const std::optional<QString> canvasText =
        page < 2 ? task.canvasStrokesJson : (source.extra ? source.extra->canvasStrokesJson : std::nullopt);
    // The canvas's own editors read unreadable text as an empty canvas; so
    // does its print.
    return models::CanvasContent::decodeOrEmpty(canvasText);
}

QList<models::Artboard> artboardsOf(const models::CanvasContent& canvas)
{
    return canvas.frame.hidden ? QList<models::Artboard>{} : canvas.artboards;
}

// Declared ahead because _taskPageWidgets calls it before its definition.
PdfElements pageWidgets(const TaskBlock& task, const PageSource& source, int page, bool interactive,
                        bool showPageLabel);

docs::PdfPageFormat a4(double left, double top, double right, double bottom)
{
    docs::PdfPageFormat format;
    // Sets the margins alone; the paper size is whatever PdfPageFormat starts with.
    format.margins = QMarginsF(left, top, right, bottom);
    return format;
}

} // namespace

// ---- shared ----

QString PdfExport::_latin(QString value)
{
    // One character may become several: "9–10…" turns into "9-10...". undrawableCharacters folds
    // through this same table, so an entry added here also stops being reported there.
    static const std::pair<char16_t, const char*> kFolds[] = {
        {u'\u2013', "-"},  {u'\u2014', "-"}, {u'\u2018', "'"}, {u'\u2019', "'"}, {u'\u201C', "\""},
        {u'\u201D', "\""}, {u'\u2026', "..."}, {u'\u00B7', "-"}, {u'\u2605', "*"}, {u'\u2606', "*"},
    };
    for (const auto& [from, to] : kFolds)
        value.replace(QChar(from), QLatin1String(to));
    return value;
}

QStringList PdfExport::undrawableCharacters(const QString& value)
{
    const QString folded = _latin(value);
    QStringList found;
    QSet<char32_t> seen;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded[i];
        char32_t code = c.unicode();
        QString one(c);
        // A character beyond U+FFFF takes two UTF-16 units. They are joined into one code and one
        // entry, and the extra ++i steps over the second half; otherwise an emoji would be
        // reported as two broken halves. A surrogate without its partner is reported by itself.
        if (c.isHighSurrogate() && i + 1 < folded.size() && folded[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, folded[i + 1]);
            one = folded.mid(i, 2);
            ++i;
        }
        // Codes up to 255 count as drawable. The set holds whole code points, so a character
        // repeated in the text is listed once.
        if (code > 255 && !seen.contains(code)) {
            seen.insert(code);
            found.append(one);
        }
    }
    return found;
}

PdfElementPtr PdfExport::_footerFor(int page, int pageCount)
{
    return docs::pdfText(QStringLiteral("Page %1 of %2").arg(page).arg(pageCount), style(8, kGrey75),
                         docs::PdfAlign::right);
}

// The mask drops the alpha byte, so 0x80336699 prints as the opaque 0x336699.
PdfRgb PdfExport::_pdfColor(quint32 argb) { return PdfRgb::fromHex(argb & 0xFFFFFF); }

PdfElementPtr PdfExport::_bullet(PdfElementPtr content) { return docs::pdfBullet(std::move(content)); }

// Gives null for a blank path, a file that is missing, empty, too large or unreadable, and bytes
// that are not a picture, so callers must be ready for null.
PdfElementPtr PdfExport::_imageWidget(const QString& path, double height, std::optional<double> width, docs::PdfFit fit)
{
    if (path.trimmed().isEmpty())
        return nullptr;
    const QFileInfo info(path);
    // The size is tested before the file is opened, so a file over the cap is turned away without
    // being loaded into memory.
    if (!info.isFile() || info.size() <= 0 || info.size() > kMaxPictureBytes)
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // One byte past the cap tells a file that grew since it was measured.
    const QByteArray bytes = file.read(kMaxPictureBytes + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxPictureBytes || file.error() != QFileDevice::NoError)
        return nullptr;
    std::optional<docs::PdfPicture> picture = docs::PdfPicture::fromBytes(bytes);
    if (!picture)
        return nullptr;
    return docs::pdfPicture(std::move(*picture), height, width, fit);
}

QString PdfExport::_title(const TaskBlock& task)
{
    const QString title = task.title.trimmed();
    return title.isEmpty() ? QStringLiteral("Untitled task") : title;
}

// ---- the timeline ----

QList<TaskBlock> PdfExport::_printedInTimeline(const QList<TaskBlock>& tasks)
{
    // This has to select the same tasks as _timelineBytes, since undrawableInTimeline relies on it
    // to report on what is printed. The limit cuts the scheduled tasks after sorting, so the
    // latest ones drop out; unscheduled tasks are not limited.
    QList<TaskBlock> printed = scheduledByStart(tasks);
    if (printed.size() > kTimelineLimit)
        printed.resize(kTimelineLimit);
    printed.append(unscheduledOf(tasks));
    return printed;
}

QString PdfExport::_outcome(const TaskBlock& task)
{
    QString outcome = models::BlockStateX::label(models::TaskBlockX::blockState(task));
    // The middle dot and the label are left unfolded here; _row passes the whole text through
    // _latin, which turns the dot into "-".
    if (task.rating) {
        outcome += QStringLiteral(" \u00B7 ");
        // A rating of 3 adds "***". The clamp keeps a negative or huge stored value from becoming
        // the length of the string.
        outcome += QString(qsizetype(std::clamp<qint64>(*task.rating, 0, 1000)), u'*');
    }
    return outcome;
}

PdfElements PdfExport::_row(const TaskBlock& task)
{
    PdfTextStyle titleStyle = style(10);
    titleStyle.strike = models::TaskBlockX::blockState(task) == models::BlockState::completed;
    // Three cells, in the order of the three columns that _timelineBytes sets up; a change to one
    // needs the same change in the other.
    return {
        text(models::formatTimeRange(task.start, task.end, QStringLiteral("-")), style(9, kGrey61)),
        text(_latin(_title(task)), titleStyle),
        text(_latin(_outcome(task)), style(9, kGrey61)),
    };
}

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
    // Taken before the cut, so that total - count is later the number of tasks left out.
    const qsizetype total = scheduled.size();
    if (scheduled.size() > kTimelineLimit)
        scheduled.resize(kTimelineLimit);
    const QList<TaskBlock> unscheduled = unscheduledOf(tasks);

    // The map is ordered by its key, so the days come out in date order, and within a day the
    // tasks keep their order by start. It holds pointers into scheduled, which must not be changed
    // or resized from here on.
    QMap<int, QList<const TaskBlock*>> days;
    for (const TaskBlock& task : scheduled)
        days[dayKey(task.start)].append(&task);

    PdfElements flow;
    flow.append(text(QStringLiteral("Tavrin timeline"), style(22, 0, PdfFont::helveticaBold)));
    flow.append(docs::pdfGap(4));
    const qsizetype count = scheduled.size();
    // The number printed is that of the scheduled tasks after the cut; unscheduled ones are not
    // counted. A count of 1 gives "1 task", any other "tasks", 0 included.
    flow.append(text(_latin(QStringLiteral("%1 task%2 \u00B7 exported %3")
                                .arg(count)
                                .arg(count == 1 ? QString() : QStringLiteral("s"))
                                .arg(models::formatDateYear(now))),
                     style(10, kGrey61)));
    flow.append(docs::pdfGap(18));
    if (days.isEmpty() && unscheduled.isEmpty())
        flow.append(text(QStringLiteral("Nothing on the timeline yet."), style(11)));

    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        // A day enters the map together with its first task, so first() has an element to read.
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
    // The note appears just when the limit removed something. At exactly the limit total equals
    // count, and nothing is said.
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
    // The time is read before the work is handed over, so the date printed is that of the call
    // even when the work itself runs past midnight.
    const DateTime now = DateTime::now();
    // The closure takes the list over and keeps it for as long as the work runs, so the worker
    // does not refer to data of the caller.
    co_return co_await offThread([tasks = std::move(tasks), now] { return _timelineBytes(tasks, now); });
}

// ---- one task ----

QString PdfExport::_subtitle(const TaskBlock& task, const DateTime& now)
{
    // An unscheduled task shows no times, just the export date. The middle dot in the other text
    // is folded to "-" by _taskBytes.
    if (task.unscheduled)
        return QStringLiteral("Unscheduled - exported ") + models::formatDateYear(now);
    return models::formatDateTime(task.start) + QStringLiteral(" - ") + models::formatClock(task.end) +
           QStringLiteral("  \u00B7  exported ") + models::formatDateYear(now);
}

models::CanvasContent PdfExport::_pageCanvas(const TaskBlock& task, int page)
{
    // Decodes the additional pages for this one call. A loop over many pages should decode them
    // once and use canvasOf with pageSource, as _taskBytes does.
    const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(task);
    return canvasOf(task, pageSource(task, pages, page), page);
}

PdfElements PdfExport::_taskPageWidgets(const TaskBlock& task, int page, bool interactive, bool showPageLabel)
{
    const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(task);
    return pageWidgets(task, pageSource(task, pages, page), page, interactive, showPageLabel);
}

namespace {

PdfElements pageWidgets(const TaskBlock& task, const PageSource& source, int page, bool interactive,
                        bool showPageLabel)
{
    using SectionWidgets = PdfExport::SectionWidgets;
    const models::PageLayout& layout = source.layout;
    const models::BlockPage* extra = source.extra;

    QString description;
    // A section that the layout does not show leaves its text empty here and so gets no entry in
    // sections below; everything after this point can treat hidden and empty content alike.
    if (layout.shows(models::PageSection::description))
        description = page < 2 ? task.description : (extra ? extra->description : QString());
    QList<models::ChecklistItem> checklist;
    if (layout.shows(models::PageSection::checklist)) {
        if (page < 2)
            checklist = models::TaskBlockX::checklist(task);
        else if (extra)
            checklist = extra->checklist();
    }
    // Hidden blocks are taken out before the placements are collected, so a hidden top-level
    // placement block does not claim a section, which then prints in its usual position.
    QList<PageBlock> printed;
    for (const PageBlock& block : models::resolveChartSources(layout.blocks)) {
        if (!block.hidden)
            printed.append(block);
    }
    const models::CanvasContent canvas = canvasOf(task, source, page);
    // A canvas that has artboards is not printed inside the page: _taskBytes gives its artboards
    // pages of their own at the end of the document.
    const bool inlineCanvas = canvas.hasContent() && canvas.artboards.isEmpty();

    // Holds ready-made elements for the sections that have content. A missing key means there is
    // nothing to print, which both the code below and _pageBlockWidgets test for.
    SectionWidgets sections;
    if (!isBlank(description))
        sections[PageBlockKind::pageNotes] = {text(PdfExport::_latin(description), style(11), 2)};
    if (!checklist.isEmpty()) {
        PdfElements items;
        for (const models::ChecklistItem& item : checklist) {
            // The marks are plain ASCII, so _latin leaves them as they are: a finished item "Call"
            // prints as "[x] Call".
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

    // Records which sections have a placement block somewhere among the printed blocks, nested
    // ones included. Such a section is left to that block; printing it here as well would show it
    // twice.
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
    // Sections without a placement block have fixed positions: notes and checklist before the
    // blocks, the canvas after them. With a description and a placed checklist, the description
    // opens the page and the checklist appears where its block stands.
    if (sections.contains(PageBlockKind::pageNotes) && !placed.contains(PageBlockKind::pageNotes)) {
        out.append(sections[PageBlockKind::pageNotes]);
        out.append(docs::pdfGap(14));
    }
    if (sections.contains(PageBlockKind::pageChecklist) && !placed.contains(PageBlockKind::pageChecklist)) {
        out.append(sections[PageBlockKind::pageChecklist]);
        out.append(docs::pdfGap(12));
    }
    for (const PageBlock& block : printed)
        out.append(PdfExport::_pageBlockWidgets(block, interactive, printed, sections));
    if (inlineCanvas && !placed.contains(PageBlockKind::pageCanvas))
        out.append(PdfExport::_canvasFigure(canvas));
    return out;
}

} // namespace

// The placement blocks print their section where they stand, inside groups
// and toggles too; the other kinds are drawn by the page-block layer.
PdfElements PdfExport::_pageBlockWidgets(const PageBlock& block, bool interactive, const QList<PageBlock>& printed,
                                         const SectionWidgets& sections)
{
    // pageWidgets has already dropped hidden blocks at the top level; this test catches the ones
    // nested in frames and toggles.
    if (block.hidden)
        return {};
    switch (block.kind) {
    case PageBlockKind::pageNotes:
    case PageBlockKind::pageChecklist: {
        // Leaving early for a section without content also avoids the gap below, which would
        // otherwise show as an empty strip.
        if (!sections.contains(block.kind))
            return {};
        PdfElements out = sections[block.kind];
        out.append(docs::pdfGap(12));
        return out;
    }
    case PageBlockKind::pageCanvas:
        return sections.value(block.kind);
    case PageBlockKind::frame:
    case PageBlockKind::toggle: {
        PdfElements out;
        for (const PageBlock& child : block.children) {
            const PdfElements inner = _pageBlockWidgets(child, interactive, printed, sections);
            // The gap goes between two children that both printed something, and in frames alone.
            // With a gap of 8 and children A, B and C of which B is empty, A finds out still
            // empty, B adds nothing and C adds one gap, giving A, 8, C.
            if (!inner.isEmpty() && !out.isEmpty() && block.kind == PageBlockKind::frame && block.frame.gap > 0)
                out.append(docs::pdfGap(block.frame.gap));
            out.append(inner);
        }
        return out;
    }
    default:
        return {};
    }
}

PdfElements PdfExport::_canvasFigure(const models::CanvasContent&) { return {}; }

QList<models::Artboard> PdfExport::_artboardsFor(const TaskBlock& task, int page)
{
    // Decodes the page afresh through _pageCanvas and applies the same hidden test as the loop in
    // _taskBytes.
    return artboardsOf(_pageCanvas(task, page));
}

docs::PdfPage& PdfExport::_artboardPage(docs::PdfFlowDocument& doc, const TaskBlock&, const models::Artboard& artboard,
                                        int)
{
    return doc.addPage(artboard.width(), artboard.height());
}

PdfElementPtr PdfExport::_boardFigure(const QList<data::BoardItem>&, const QList<data::BoardConnection>&,
                                      const models::ContentFrame&)
{
    return nullptr;
}

docs::PdfPage& PdfExport::_boardArtboardPage(docs::PdfFlowDocument& doc, const models::Artboard& artboard,
                                             const QList<data::BoardItem>&, const QList<data::BoardConnection>&)
{
    return doc.addPage(artboard.width(), artboard.height());
}

QByteArray PdfExport::_taskBytes(const TaskBlock& task, const QList<data::BoardConnection>& connections,
                                 const QList<data::BoardItem>& items, bool interactive, const DateTime& now)
{
    // Decoded once and kept for the whole function: the PageSource of each later step points into
    // this list.
    const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(task);
    // Counts the pages of the task, not sheets of paper. A long page can flow over several sheets,
    // and the footer has its own numbers, which the document passes to _footerFor.
    const int pageCount = 1 + int(pages.size());
    const models::BoardLayout board = models::TaskBlockX::boardLayout(task);
    // A hidden board frame, or a board without items, drops both the board section in the flow and
    // the board's artboard pages further down.
    const bool printBoard = !items.isEmpty() && !board.frame.hidden;

    PdfElements flow;
    flow.append(text(_latin(_title(task)), style(20, 0, PdfFont::helveticaBold)));
    flow.append(docs::pdfGap(3));
    flow.append(text(_latin(_subtitle(task, now)), style(9, kGrey61)));
    flow.append(docs::pdfGap(16));
    for (int page = 1; page <= pageCount; ++page) {
        // The break goes before each page but the first, so page 1 follows the title block
        // directly. With two additional pages pageCount is 3, which makes two breaks and the
        // labels "PAGE 1" to "PAGE 3"; a task with a single page gets no label.
        if (page > 1)
            flow.append(docs::pdfPageBreak());
        flow.append(pageWidgets(task, pageSource(task, pages, page), page, interactive, pageCount > 1));
    }
    if (printBoard) {
        flow.append(docs::pdfPageBreak());
        flow.append(label(QStringLiteral("BOARD")));
        flow.append(docs::pdfGap(8));
        flow.append(_boardFigure(items, connections, board.frame));
    }

    docs::PdfFlowDocument doc;
    doc.addFlow(flow, a4(44, 46, 44, 52), &PdfExport::_footerFor);
    // Artboards are added after the whole flow, because they are pages sized to the artboard and
    // not part of the running text. They follow in the order of the task's pages, with those of
    // the board last.
    for (int page = 1; page <= pageCount; ++page) {
        const PageSource source = pageSource(task, pages, page);
        // artboardsOf returns its list by value, which the loop keeps alive. Returning a reference
        // instead would leave the loop reading from the temporary canvas, already destroyed when
        // the body starts.
        for (const models::Artboard& artboard : artboardsOf(canvasOf(task, source, page)))
            _artboardPage(doc, task, artboard, page);
    }
    if (printBoard) {
        for (const models::Artboard& artboard : board.artboards)
            _boardArtboardPage(doc, artboard, items, connections);
    }
    return doc.save();
}

Task<QByteArray> PdfExport::buildTaskDocument(TaskBlock task, QList<data::BoardConnection> connections,
                                              QList<data::BoardItem> items, bool interactive)
{
    const DateTime now = DateTime::now();
    // The closure owns the task, the connections and the items by move, so _taskBytes can take
    // them by reference for the whole run.
    co_return co_await offThread([task = std::move(task), connections = std::move(connections),
                                  items = std::move(items), interactive, now] {
        return _taskBytes(task, connections, items, interactive, now);
    });
}

QStringList PdfExport::undrawableInTask(const TaskBlock& task)
{
    QStringList found;
    mergeUndrawable(found, task.title);
    for (const QString& tag : models::TaskBlockX::tags(task))
        mergeUndrawable(found, tag);
    const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(task);
    const int pageCount = 1 + int(pages.size());
    for (int page = 1; page <= pageCount; ++page) {
        // The index stays in range because page ends at pageCount, which is one more than the
        // number of additional pages: with two of them, page 3 reads pages[1].
        const models::BlockPage* extra = page >= 2 ? &pages[page - 2] : nullptr;
        mergeUndrawable(found, extra ? extra->description : task.description);
        for (const models::ChecklistItem& item : extra ? extra->checklist() : models::TaskBlockX::checklist(task))
            mergeUndrawable(found, item.text);
        // Blocks are read through the same chart resolving as in pageWidgets, and then down
        // through their descendants, so that text inside frames and toggles is covered as well.
        for (const PageBlock& top : models::resolveChartSources(pageSource(task, pages, page).layout.blocks)) {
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

} // namespace tavrin::utils
