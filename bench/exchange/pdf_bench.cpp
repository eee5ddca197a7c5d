// The timeline PDF of 2,000 tasks and the document of a task with 100 pages,
// beside Qt's QPdfWriter drawing the same texts line by line (a writer that
// does less: no wrapping by our rules, no outline, no footer pass). The
// ratio is the figure. The block document has every kind of page block on
// each of its 100 pages and a picture file of about 1 MB; Qt draws the same
// texts and the picture on each page.
#include "bench_store.h"
#include "bench_support.h"

#include "exchange/pdf_export.h"
#include "models/pages/block_page.h"
#include "models/pages/page_layout.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "models/time/formatting.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QPainter>
#include <QPdfWriter>

using namespace tavrin;

namespace {

// Builds three sample documents, a timeline of 2,000 tasks, a task of 100 plain pages and a task
// of 100 block pages, and times the PDF export of each beside a simple drawing of its texts
// through QtSheets. The samples are made on first use and kept for the whole run. Each pair of
// benchmarks reports the size of its last document in the bytes counter, so output size can be
// compared along with time. The fixed moment kNow stands in for the current time, so dates in the
// output do not change from one day to the next.
const DateTime kNow = DateTime::local(2025, 3, 8, 12);

const QList<data::TaskBlock>& timelineTasks()
{
    static const QList<data::TaskBlock> all = [] {
        QList<data::TaskBlock> out;
        const DateTime base = DateTime::local(2024, 1, 1, 8);
        for (int i = 0; i < 2000; ++i) {
            // One task every three hours makes eight a day, so 2,000 tasks cover 250 days.
            auto b = bench::taskRow(i, base + Duration::fromHours(i * 3), Duration::fromMinutes(45), base);
            b.title = QStringLiteral("Task number %1 with a title of a few words").arg(i);
            // The remainder is zero only for every third task, so two of three are completed.
            b.state = i % 3 ? QStringLiteral("completed") : QStringLiteral("upcoming");
            if (i % 5 == 0)
                b.rating = 3;
            out.append(std::move(b));
        }
        return out;
    }();
    return all;
}

const QString kNotes = QStringLiteral(
    "These are the notes of one page, long enough to wrap over several lines of the sheet: what was "
    "planned, what happened, and what is left to do before the next meeting with the whole team.");

const data::TaskBlock& bigTask()
{
    static const data::TaskBlock task = [] {
        auto b = bench::taskRow(1, kNow, Duration::fromHours(2), kNow);
        b.description = kNotes;
        QList<models::ChecklistItem> items;
        for (int i = 0; i < 8; ++i) {
            models::ChecklistItem item;
            item.id = QStringLiteral("c%1").arg(i);
            item.text = QStringLiteral("Checklist step %1").arg(i);
            item.done = i % 2 == 0;
            items.append(item);
        }
        b.checklistJson = models::encodeChecklist(items);
        QList<models::BlockPage> pages;
        // Starts at 2 because the task's own description and checklist are page 1; the 99 pages
        // added here bring the total to 100.
        for (int p = 2; p <= 100; ++p) {
            models::BlockPage page;
            page.id = QStringLiteral("p%1").arg(p);
            page.description = kNotes;
            page.checklistJson = b.checklistJson;
            pages.append(page);
        }
        b.additionalPagesJson = models::encodeAdditionalPages(pages);
        return b;
    }();
    return task;
}

// A PNG of noise, which does not compress: about 1 MB on disk.
const QString& picturePath()
{
    // Declared before path, whose initialiser uses it. The folder and the picture in it are
    // removed when the program ends.
    static QTemporaryDir dir;
    static const QString path = [] {
        // 580 x 580 pixels with three random bytes each are 1,009,200 bytes.
        QImage image(580, 580, QImage::Format_RGB32);
        // The fixed seed gives the same picture in every run.
        QRandomGenerator gen(11);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            // The mask keeps the 24 colour bits of the random number, and the top byte is set to
            // 0xFF, as Format_RGB32 expects.
            for (int x = 0; x < image.width(); ++x)
                line[x] = 0xFF000000u | (gen.generate() & 0xFFFFFFu);
        }
        const QString p = dir.filePath(QStringLiteral("noise.png"));
        image.save(p, "PNG");
        return p;
    }();
    return path;
}

using models::PageBlock;
using models::PageBlockKind;

PageBlock kindBlock(int n, PageBlockKind kind, const QString& title, const QString& body = {})
{
    PageBlock b;
    b.id = QStringLiteral("b%1").arg(n);
    b.kind = kind;
    b.title = title;
    b.body = body;
    return b;
}

// Every kind once, with the texts it prints.
QList<PageBlock> everyKind()
{
    QList<PageBlock> out;
    int n = 0;
    for (const PageBlockKind kind : models::PageBlockKindX::all()) {
        ++n;
        // Every block first gets the full set of fields, whatever its kind; the switch below then
        // replaces those that need a particular form for that kind.
        PageBlock b = kindBlock(n, kind, QStringLiteral("Block title %1").arg(n), kNotes);
        b.links = {QStringLiteral("https://example.org/item/%1").arg(n), QStringLiteral("Second entry")};
        b.checks = {{QStringLiteral("First check"), true}, {QStringLiteral("Second check"), false}};
        b.cells = {{QStringLiteral("Item"), QStringLiteral("Cost")}, {QStringLiteral("Tea"), QStringLiteral("2.5")},
                   {QStringLiteral("Cake"), QStringLiteral("4")}};
        b.totals = true;
        // The values for i = 0 to 5 are 1, 8, 4, 11, 7 and 3: all different and in no order, so
        // the bars differ in length.
        for (int i = 0; i < 6; ++i)
            b.bars.append({QStringLiteral("Bar %1").arg(i), double(i * 7 % 11 + 1)});
        switch (kind) {
        // The heights of 160 here and 80 for the gallery are repeated in the two picture() calls
        // of the QPdfWriter benchmark; change them together.
        case PageBlockKind::image:
            b.image.path = picturePath();
            b.image.height = 160;
            break;
        case PageBlockKind::gallery:
            b.links = {picturePath()};
            b.image.height = 80;
            break;
        // The body is set to the text of the second link, so it matches one of the entries given
        // above.
        case PageBlockKind::question:
            b.question = models::QuestionType::choice;
            b.body = QStringLiteral("Second entry");
            break;
        // The only link becomes an ISO date and time, which lies about 24 days after kNow.
        case PageBlockKind::countdown:
            b.links = {QStringLiteral("2025-04-01T09:30:00")};
            break;
        // One stroke of four points, as JSON.
        case PageBlockKind::signatureDrawn:
            b.body = QStringLiteral(R"([{"pts":[[0,0],[40,12],[80,4],[120,20]]}])");
            break;
        // Both kinds hold other blocks. Adding 1000 to the child's number keeps its id apart from
        // those of the top-level blocks: the parent b7 would get the child b1007.
        case PageBlockKind::frame:
        case PageBlockKind::toggle:
            b.children = {kindBlock(1000 + n, PageBlockKind::text, {}, QStringLiteral("A child's text"))};
            break;
        default:
            break;
        }
        out.append(b);
    }
    return out;
}

// What the block pages print, for Qt to draw.
QStringList everyKindTexts()
{
    QStringList out;
    for (const PageBlock& b : everyKind()) {
        out.append(b.title);
        out.append(b.body);
        out.append(b.links);
    }
    return out;
}

const data::TaskBlock& blockTask()
{
    static const data::TaskBlock task = [] {
        auto b = bench::taskRow(2, kNow, Duration::fromHours(2), kNow);
        b.description = kNotes;
        models::PageLayout layout;
        layout.blocks = everyKind();
        // Encoded once, and the same text is then used for page 1 and for each of the 99 added
        // pages. A layout that cannot be encoded gives an empty string.
        const QString blocks = layout.encode().value_or(QString());
        b.pageBlocksJson = blocks;
        QList<models::BlockPage> pages;
        for (int p = 2; p <= 100; ++p) {
            models::BlockPage page;
            page.id = QStringLiteral("p%1").arg(p);
            page.description = kNotes;
            page.blocksJson = blocks;
            pages.append(page);
        }
        b.additionalPagesJson = models::encodeAdditionalPages(pages);
        return b;
    }();
    return task;
}

// Lines drawn top to bottom on A4 with a new page when the sheet is full.
class QtSheets {
public:
    // The order matters: the buffer has to be open before anything is written to it, and page size
    // and resolution have to be set before the painter begins, or the first sheet would not have
    // them.
    QtSheets() : m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::WriteOnly);
        m_writer = std::make_unique<QPdfWriter>(&m_buffer);
        m_writer->setPageSize(QPageSize(QPageSize::A4));
        // At 72 dots per inch one unit is one point, so the coordinates and limits below are in
        // points.
        m_writer->setResolution(72);
        m_painter = std::make_unique<QPainter>(m_writer.get());
        m_font.setFamily(QStringLiteral("Helvetica"));
    }

    // Draws the text at the current height, wrapped to width, and moves down by what it took up. A
    // text is never split: if it does not fit, all of it goes to a new sheet.
    void line(const QString& text, double size, bool bold = false, double width = 515)
    {
        m_font.setPointSizeF(size);
        m_font.setBold(bold);
        m_painter->setFont(m_font);
        // Measures in a rectangle far taller than a sheet, so that the height found is that of the
        // whole wrapped text.
        const QRectF bounds = m_painter->boundingRect(QRectF(40, 0, width, 10000), Qt::TextWordWrap, text);
        // With m_y at 780, a text 12 high would end at 792, past the limit of 790, so it is drawn
        // at 44 on a new sheet and m_y becomes 56.
        if (m_y + bounds.height() > 790)
            newPage();
        m_painter->drawText(QRectF(40, m_y, width, bounds.height()), Qt::TextWordWrap, text);
        m_y += bounds.height();
    }

    // Stretches the image to the full width and the given height, without keeping its proportions.
    void picture(const QImage& image, double height)
    {
        if (m_y + height > 790)
            newPage();
        m_painter->drawImage(QRectF(40, m_y, 515, height), image);
        m_y += height;
    }

    void newPage()
    {
        // The painter stays active over the page change, so the next drawing goes on with it; only
        // the height has to be set back to the top.
        m_writer->newPage();
        m_y = 44;
    }

    qsizetype finish()
    {
        // Ending the painter writes the closing part of the PDF, so the size is right only after
        // it. Nothing can be drawn on this object afterwards.
        m_painter->end();
        return m_bytes.size();
    }

private:
    // The order of the members is the order of dependence: the painter draws on the writer, which
    // writes to the buffer, which fills the bytes. They are destroyed in reverse, so none outlives
    // what it uses.
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    QFont m_font;
    double m_y = 44;
};

void BM_TimelinePdf(benchmark::State& state)
{
    qsizetype size = 0;
    for (auto _ : state)
        size = exchange::PdfExport::_timelineBytes(timelineTasks(), kNow).size();
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_TimelinePdf)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TimelineQPdfWriter(benchmark::State& state)
{
    qsizetype size = 0;
    for (auto _ : state) {
        QtSheets sheets;
        sheets.line(QStringLiteral("Tavrin timeline"), 22, true);
        sheets.line(QStringLiteral("2000 tasks - exported Mar 8, 2025"), 10);
        for (const data::TaskBlock& t : timelineTasks()) {
            // The widths 78, 365 and 72 add up to the full 515. Each text still moves the height
            // down, so the three stand below each other and not side by side.
            sheets.line(models::formatTimeRange(t.start, t.end, QStringLiteral("-")), 9, false, 78);
            sheets.line(t.title, 10, false, 365);
            // Time range and outcome are worded by the program's own functions, and that work is
            // part of the measured time.
            sheets.line(exchange::PdfExport::_outcome(t), 9, false, 72);
        }
        size = sheets.finish();
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_TimelineQPdfWriter)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TaskPdf100Pages(benchmark::State& state)
{
    qsizetype size = 0;
    for (auto _ : state)
        size = exchange::PdfExport::_taskBytes(bigTask(), {}, {}, false, kNow).size();
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_TaskPdf100Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TaskQPdfWriter100Pages(benchmark::State& state)
{
    // Decoded once before the loop, as all 100 pages carry the same checklist.
    const QList<models::ChecklistItem> items = models::TaskBlockX::checklist(bigTask());
    qsizetype size = 0;
    for (auto _ : state) {
        QtSheets sheets;
        sheets.line(QStringLiteral("Task number 1"), 20, true);
        sheets.line(QStringLiteral("Mar 8, 12:00 - 14:00  -  exported Mar 8, 2025"), 9);
        for (int p = 1; p <= 100; ++p) {
            // Page 1 goes on below the title lines, so only the later pages begin a new sheet.
            if (p > 1)
                sheets.newPage();
            sheets.line(QStringLiteral("PAGE %1").arg(p), 7.5);
            sheets.line(kNotes, 11);
            for (const models::ChecklistItem& item : items)
                sheets.line((item.done ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + item.text, 10.5);
        }
        size = sheets.finish();
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_TaskQPdfWriter100Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BlockTaskPdf100Pages(benchmark::State& state)
{
    // The registration passes 0 and 1, so the same document is timed with the export's interactive
    // argument off and on.
    const bool interactive = state.range(0) != 0;
    qsizetype size = 0;
    for (auto _ : state)
        size = exchange::PdfExport::_taskBytes(blockTask(), {}, {}, interactive, kNow).size();
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_BlockTaskPdf100Pages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BlockTaskQPdfWriter100Pages(benchmark::State& state)
{
    // Collecting the texts also creates the picture file, so it exists before the loop reads it.
    const QStringList texts = everyKindTexts();
    qsizetype size = 0;
    for (auto _ : state) {
        // Read once per document, as the export reads each file once.
        const QImage image(picturePath());
        QtSheets sheets;
        sheets.line(QStringLiteral("Task number 2"), 20, true);
        for (int p = 1; p <= 100; ++p) {
            if (p > 1)
                sheets.newPage();
            sheets.line(QStringLiteral("PAGE %1").arg(p), 7.5);
            for (const QString& t : texts)
                sheets.line(t, 10.5);
            sheets.picture(image, 160);
            sheets.picture(image, 80);
        }
        size = sheets.finish();
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_BlockTaskQPdfWriter100Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Set before the application object, whose constructor picks the platform plugin; offscreen
    // lets the program run without a display. Text drawing with QPainter needs that object to
    // exist.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Qt and the benchmark library have each taken their own options out of argv by now, so
    // whatever is left is unknown and ends the program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
