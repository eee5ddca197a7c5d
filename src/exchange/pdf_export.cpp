#include "exchange/pdf_export.h"

#include "models/board/board_item.h"
#include "models/pages/block_page.h"
#include "models/pages/chart_palette.h"
#include "models/pages/page_layout.h"
#include "models/pages/page_table.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/base/off_thread.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

namespace tavrin::exchange {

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
    for (const QString& c : PdfExport::undrawableCharacters(value)) {
        if (!into.contains(c))
            into.append(c);
    }
}

// One page of a task read from pages decoded once: long documents would
// otherwise decode every additional page again for each page.
struct PageSource {
    models::PageLayout layout;
    const models::BlockPage* extra = nullptr; // the additional page, when it exists
};

PageSource pageSource(const TaskBlock& task, const QList<models::BlockPage>& pages, int page)
{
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

PdfElements pageWidgets(const TaskBlock& task, const PageSource& source, int page, bool interactive,
                        bool showPageLabel);

docs::PdfPageFormat a4(double left, double top, double right, double bottom)
{
    docs::PdfPageFormat format;
    format.margins = QMarginsF(left, top, right, bottom);
    return format;
}

} // namespace

// ---- shared ----

QString PdfExport::_latin(QString value)
{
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
        if (c.isHighSurrogate() && i + 1 < folded.size() && folded[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, folded[i + 1]);
            one = folded.mid(i, 2);
            ++i;
        }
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

PdfRgb PdfExport::_pdfColor(quint32 argb) { return PdfRgb::fromHex(argb & 0xFFFFFF); }

PdfElementPtr PdfExport::_bullet(PdfElementPtr content) { return docs::pdfBullet(std::move(content)); }

namespace {

// Pictures read while one document is built, by path: a file that many
// pages show is read, decoded and embedded once.
struct PictureCache {
    QHash<QString, std::optional<docs::PdfPicture>> byPath;
};
thread_local PictureCache* activeCache = nullptr;

class PictureCacheScope {
public:
    PictureCacheScope() : m_outer(activeCache) { activeCache = &m_cache; }
    ~PictureCacheScope() { activeCache = m_outer; }
    PictureCacheScope(const PictureCacheScope&) = delete;
    PictureCacheScope& operator=(const PictureCacheScope&) = delete;

private:
    PictureCache m_cache;
    PictureCache* m_outer;
};

std::optional<docs::PdfPicture> readPicture(const QString& path)
{
    if (path.trimmed().isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > PdfExport::kMaxPictureBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte past the cap tells a file that grew since it was measured.
    const QByteArray bytes = file.read(PdfExport::kMaxPictureBytes + 1);
    if (bytes.isEmpty() || bytes.size() > PdfExport::kMaxPictureBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return docs::PdfPicture::fromBytes(bytes);
}

} // namespace

std::optional<docs::PdfPicture> PdfExport::_loadPicture(const QString& path)
{
    if (!activeCache)
        return readPicture(path);
    const auto found = activeCache->byPath.constFind(path);
    if (found != activeCache->byPath.cend())
        return *found;
    std::optional<docs::PdfPicture> picture = readPicture(path);
    activeCache->byPath.insert(path, picture);
    return picture;
}

PdfElementPtr PdfExport::_imageWidget(const QString& path, double height, std::optional<double> width, docs::PdfFit fit)
{
    std::optional<docs::PdfPicture> picture = _loadPicture(path);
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
    QList<TaskBlock> printed = scheduledByStart(tasks);
    if (printed.size() > kTimelineLimit)
        printed.resize(kTimelineLimit);
    printed.append(unscheduledOf(tasks));
    return printed;
}

QString PdfExport::_outcome(const TaskBlock& task)
{
    QString outcome = models::BlockStateX::label(models::TaskBlockX::blockState(task));
    if (task.rating) {
        outcome += QStringLiteral(" \u00B7 ");
        outcome += QString(qsizetype(std::clamp<qint64>(*task.rating, 0, 1000)), u'*');
    }
    return outcome;
}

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
    const qsizetype total = scheduled.size();
    if (scheduled.size() > kTimelineLimit)
        scheduled.resize(kTimelineLimit);
    const QList<TaskBlock> unscheduled = unscheduledOf(tasks);

    QMap<int, QList<const TaskBlock*>> days;
    for (const TaskBlock& task : scheduled)
        days[dayKey(task.start)].append(&task);

    PdfElements flow;
    flow.append(text(QStringLiteral("Tavrin timeline"), style(22, 0, PdfFont::helveticaBold)));
    flow.append(docs::pdfGap(4));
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
    const DateTime now = DateTime::now();
    co_return co_await offThread([tasks = std::move(tasks), now] { return _timelineBytes(tasks, now); });
}

// ---- one task ----

QString PdfExport::_subtitle(const TaskBlock& task, const DateTime& now)
{
    if (task.unscheduled)
        return QStringLiteral("Unscheduled - exported ") + models::formatDateYear(now);
    return models::formatDateTime(task.start) + QStringLiteral(" - ") + models::formatClock(task.end) +
           QStringLiteral("  \u00B7  exported ") + models::formatDateYear(now);
}

models::CanvasContent PdfExport::_pageCanvas(const TaskBlock& task, int page)
{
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
    if (layout.shows(models::PageSection::description))
        description = page < 2 ? task.description : (extra ? extra->description : QString());
    QList<models::ChecklistItem> checklist;
    if (layout.shows(models::PageSection::checklist)) {
        if (page < 2)
            checklist = models::TaskBlockX::checklist(task);
        else if (extra)
            checklist = extra->checklist();
    }
    QList<PageBlock> printed;
    for (const PageBlock& block : models::resolveChartSources(layout.blocks)) {
        if (!block.hidden)
            printed.append(block);
    }
    const models::CanvasContent canvas = canvasOf(task, source, page);
    const bool inlineCanvas = canvas.hasContent() && canvas.artboards.isEmpty();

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

// ---- page blocks ----

namespace {

constexpr double kBlockWidth = 460; // the width groups, tracks and figures are planned for
constexpr quint32 kRuleGrey = 0xBDBDBD;
constexpr quint32 kTrackGrey = 0xEEEEEE;
constexpr quint32 kBoxGrey = 0xF5F5F5;

PdfElementPtr folded(const QString& value, const PdfTextStyle& s, double lineSpacing = 0)
{
    return text(PdfExport::_latin(value), s, lineSpacing);
}

// Width a one-line text takes, with a hair to spare for rounding.
double widthOf(const QString& value, const PdfTextStyle& s)
{
    return docs::PdfMetrics::textWidth(s.font, s.size, value, s.letterSpacing) + 0.5;
}

PdfElementPtr hrule(double width, double thickness, quint32 rgb, double height = 0)
{
    const double h = height > 0 ? height : thickness;
    return docs::pdfFigure(width, h, [thickness, rgb](docs::PdfPage& page, const QRectF& r) {
        const double y = r.top() + r.height() / 2;
        page.line(r.left(), y, r.right(), y, docs::PdfStroke{PdfRgb::fromHex(rgb), thickness});
    });
}

// A track of the given size with a bar from its left edge.
PdfElementPtr track(double width, double height, double fraction)
{
    return docs::pdfFigure(width, height, [fraction](docs::PdfPage& page, const QRectF& r) {
        page.fillRect(r, PdfRgb::fromHex(kTrackGrey));
        if (fraction > 0)
            page.fillRect(QRectF(r.left(), r.top(), r.width() * fraction, r.height()),
                          PdfExport::_pdfColor(PdfExport::_seriesColor));
    });
}

// Cells side by side in one row of fixed or shared widths.
PdfElementPtr row(QList<docs::PdfColumnWidth> columns, PdfElements cells,
                  docs::PdfVAlign valign = docs::PdfVAlign::top)
{
    docs::PdfTable table;
    table.columns = std::move(columns);
    table.rows = {std::move(cells)};
    table.valign = valign;
    return docs::pdfTable(std::move(table));
}

docs::PdfColumnWidth fixed(double w) { return {w, 0}; }
docs::PdfColumnWidth flex() { return {0, 1}; }

PdfElementPtr indented(PdfElementPtr child, double left)
{
    docs::PdfBox box;
    box.child = std::move(child);
    box.padding = QMarginsF(left, 0, 0, 0);
    return docs::pdfBox(std::move(box));
}

// The first lines of a text, the rest dropped.
class FirstLines final : public docs::PdfElement {
public:
    FirstLines(PdfElementPtr inner, int lines) : m_inner(std::move(inner)), m_lines(lines) {}
    docs::PdfSlices layout(double width, double pageHeight) const override
    {
        docs::PdfSlices slices = m_inner->layout(width, pageHeight);
        if (slices.size() > m_lines)
            slices.resize(m_lines);
        return slices;
    }
    double naturalWidth(double available) const override { return m_inner->naturalWidth(available); }

private:
    PdfElementPtr m_inner;
    int m_lines;
};

// One line of text drawn straight onto a page with its top at y.
void drawLines(docs::PdfPage& page, double x, double y, const QString& value, const PdfTextStyle& s)
{
    double top = y;
    for (const QString& line : value.split(u'\n')) {
        page.text(x, top + docs::PdfMetrics::ascent(s.size), line, s);
        top += docs::PdfMetrics::lineHeight(s.size);
    }
}

// The picture covering the box, cut at its edges.
void drawCovering(docs::PdfPage& page, const docs::PdfPicture& picture, const QRectF& box)
{
    const double pw = picture.width(), ph = picture.height();
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const double scale = std::max(box.width() / pw, box.height() / ph);
    const QRectF drawn(box.center().x() - pw * scale / 2, box.center().y() - ph * scale / 2, pw * scale, ph * scale);
    page.save();
    page.clipRect(box);
    page.picture(picture, drawn);
    page.restore();
}

PdfElements withGap(PdfElements elements, double gap)
{
    elements.append(docs::pdfGap(gap));
    return elements;
}

QString signatureLabel(const PageBlock& block)
{
    return isBlank(block.title) ? QStringLiteral("Signature") : block.title;
}

PdfElements questionWidgets(const PageBlock& block, bool interactive);
PdfElements groupWidgets(const PageBlock& block, bool interactive, const QList<PageBlock>& printed,
                         const PdfExport::SectionWidgets& sections);

} // namespace

quint32 PdfExport::_sliceColor(int slot) { return models::ChartPalette::slot(std::clamp(slot, 0, 7), false); }

std::optional<json::Json> PdfExport::_tryDecode(const QString& value)
{
    if (isBlank(value))
        return std::nullopt;
    return json::tryParse(value);
}

QString PdfExport::_fileName(const QString& path)
{
    const QString unified = QString(path).replace(u'\\', u'/');
    const qsizetype slash = unified.lastIndexOf(u'/');
    return slash < 0 ? unified : unified.mid(slash + 1);
}

QString PdfExport::_num(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, result.ptr - buf);
}

PdfTextStyle PdfExport::_inlineStyle(const models::MarkupStyle& markup, PdfTextStyle base)
{
    base.font = docs::pdfFont(markup.code, markup.bold, markup.italic);
    if (markup.code)
        base.color = PdfRgb::fromHex(0x424242);
    base.strike = base.strike || markup.strike;
    return base;
}

PdfElementPtr PdfExport::_body(const QString& value)
{
    const PdfTextStyle base = style(11);
    if (!models::hasInlineMarkup(value))
        return text(_latin(value), base, 2);
    QList<docs::PdfRun> runs;
    for (const models::MarkupSpan& span : models::parseInline(value))
        runs.append({_latin(span.text), _inlineStyle(span.style, base)});
    return docs::pdfText(std::move(runs), docs::PdfAlign::left, 2);
}

PdfElements PdfExport::_chartCaption(const PageBlock& block)
{
    if (isBlank(block.title))
        return {};
    return {folded(block.title, style(11, 0, PdfFont::helveticaBold)), docs::pdfGap(5)};
}

void PdfExport::_paintLine(docs::PdfPage& page, const QRectF& rect, const QList<models::PageBlockBar>& bars)
{
    const double w = rect.width(), h = rect.height();
    double lo = 0, hi = 0;
    for (const models::PageBlockBar& bar : bars) {
        lo = std::min(lo, bar.value);
        hi = std::max(hi, bar.value);
    }
    double range = hi - lo;
    if (std::fabs(range) < 0.0001)
        range = 1;
    const double pw = w - 16, ph = h - 16;
    const docs::PdfStroke grid{PdfRgb::fromHex(0xE0E0E0), 0.5};
    for (const double f : {0.0, 0.5, 1.0}) {
        const double y = rect.top() + 8 + ph * f;
        page.line(rect.left() + 8, y, rect.left() + 8 + pw, y, grid);
    }
    const qsizetype n = bars.size();
    QList<QPointF> points;
    for (qsizetype i = 0; i < n; ++i) {
        const double x = n == 1 ? 8 + pw / 2 : 8 + double(i) * pw / double(n - 1);
        const double up = 8 + (bars[i].value - lo) / range * ph;
        points.append(QPointF(rect.left() + x, rect.bottom() - up));
    }
    const PdfRgb ink = _pdfColor(_seriesColor);
    if (points.size() > 1) {
        docs::PdfPath path;
        path.moveTo(points[0].x(), points[0].y());
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points[i].x(), points[i].y());
        page.stroke(path, docs::PdfStroke{ink, 1.4, docs::PdfLineCap::round, docs::PdfLineJoin::round});
    }
    for (const QPointF& p : points) {
        docs::PdfPath dot;
        dot.addEllipse(QRectF(p.x() - 2, p.y() - 2, 4, 4));
        page.fill(dot, ink);
    }
}

void PdfExport::_paintPie(docs::PdfPage& page, const QRectF& rect, const QList<models::PageBlockBar>& shares)
{
    double sum = 0;
    for (const models::PageBlockBar& s : shares)
        sum += s.value;
    if (!(sum > 0))
        return;
    const QPointF c = rect.center();
    const double r = std::min(rect.width(), rect.height()) / 2 - 4;
    double start = 0;
    for (qsizetype i = 0; i < shares.size(); ++i) {
        if (!(shares[i].value > 0))
            continue;
        const double sweep = shares[i].value / sum * 2 * M_PI;
        docs::PdfPath wedge;
        wedge.moveTo(c.x(), c.y());
        for (int k = 0; k <= 36; ++k) {
            const double a = start + sweep * k / 36;
            // Counter-clockwise on the page, whose y grows downwards.
            wedge.lineTo(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
        }
        wedge.close();
        page.fill(wedge, _pdfColor(_sliceColor(int(i))));
        start += sweep;
    }
}

void PdfExport::_paintStrokes(docs::PdfPage& page, const QRectF& rect, const QList<models::CanvasStroke>& strokes)
{
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (const models::CanvasStroke& s : strokes) {
        for (const models::CanvasPoint& p : s.points) {
            if (!any) {
                left = right = p.x;
                top = bottom = p.y;
                any = true;
            }
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    }
    if (!any)
        return;
    double w = right - left, h = bottom - top;
    if (w < 0.0001)
        w = 1;
    if (h < 0.0001)
        h = 1;
    const double scale = std::min((rect.width() - 12) / w, (rect.height() - 12) / h);
    const docs::PdfStroke ink{PdfRgb{}, 1.2, docs::PdfLineCap::round, docs::PdfLineJoin::round};
    for (const models::CanvasStroke& s : strokes) {
        if (s.points.isEmpty())
            continue;
        docs::PdfPath path;
        for (qsizetype i = 0; i < s.points.size(); ++i) {
            const double x = rect.left() + (s.points[i].x - left) * scale + 6;
            const double y = rect.top() + (s.points[i].y - top) * scale + 6;
            if (i == 0)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        if (s.points.size() == 1)
            path.lineTo(rect.left() + (s.points[0].x - left) * scale + 6,
                        rect.top() + (s.points[0].y - top) * scale + 6);
        page.stroke(path, ink);
    }
}

PdfElementPtr PdfExport::_signatureLine(const QString& name, bool interactive, double width)
{
    const PdfRgb ink = PdfRgb::fromHex(kGrey61);
    if (!interactive)
        return hrule(width, 0.8, kGrey61);
    docs::PdfField field;
    field.kind = docs::PdfFieldKind::text;
    field.name = name;
    const docs::PdfAreaPaint paint = [ink, field](docs::PdfPaintAt& at, const QRectF& r) {
        at.page.line(r.left(), r.bottom() - 0.4, r.right(), r.bottom() - 0.4, docs::PdfStroke{ink, 0.8});
        at.doc.addField(at.page.index(), r, field);
    };
    return docs::pdfFigure(width, 20, paint);
}

PdfElementPtr PdfExport::_fillableTextBox(const QString& name, bool multiline, const std::optional<QString>& value)
{
    const double height = multiline ? 60 : 22;
    docs::PdfField field;
    field.kind = multiline ? docs::PdfFieldKind::multilineText : docs::PdfFieldKind::text;
    field.name = name;
    field.value = value.value_or(QString());
    docs::PdfBox box;
    box.padding = QMarginsF(6, 4, 6, 4);
    box.border = docs::PdfStroke{PdfRgb::fromHex(kRuleGrey), 1};
    box.radius = 3;
    box.height = height;
    box.child = docs::pdfField(field, height - 8);
    return docs::pdfBox(std::move(box));
}

PdfElementPtr PdfExport::_fillableChoiceField(const QString& name, const QStringList& options,
                                              const std::optional<QString>& selected, double width)
{
    docs::PdfField field;
    field.kind = docs::PdfFieldKind::choice;
    field.name = name;
    field.options = options;
    if (selected && options.contains(*selected))
        field.value = *selected;
    docs::PdfBox box;
    box.border = docs::PdfStroke{PdfRgb::fromHex(kRuleGrey), 1};
    box.radius = 3;
    box.width = width;
    box.height = 20;
    box.child = docs::pdfField(field, 20, width);
    return docs::pdfBox(std::move(box));
}

PdfElementPtr PdfExport::_interactiveQuestionField(const PageBlock& block, const QString& answer)
{
    const PdfTextStyle hint = style(8, kGrey9E);
    switch (block.question) {
    case models::QuestionType::text:
    case models::QuestionType::number:
    case models::QuestionType::date:
    case models::QuestionType::longText:
        return _fillableTextBox(block.id, block.question == models::QuestionType::longText,
                                answer.isEmpty() ? std::nullopt : std::optional<QString>(answer));
    case models::QuestionType::choice: {
        const PdfElementPtr field = _fillableChoiceField(block.id, block.links, answer, 200);
        if (block.links.isEmpty())
            return field;
        return row({fixed(200), fixed(8), flex()},
                   {field, nullptr, folded(QStringLiteral("Choose: ") + block.links.join(QStringLiteral(" / ")), hint)},
                   docs::PdfVAlign::center);
    }
    case models::QuestionType::checkboxes: {
        PdfElements rows;
        for (qsizetype i = 0; i < block.checks.size(); ++i) {
            docs::PdfField box;
            box.kind = docs::PdfFieldKind::checkBox;
            box.name = block.id + QStringLiteral("_c") + QString::number(i);
            box.checked = block.checks[i].done;
            rows.append(row({fixed(13), fixed(6), flex()},
                            {docs::pdfField(box, 13, 13), nullptr, folded(block.checks[i].text, style(10.5))},
                            docs::PdfVAlign::center));
            rows.append(docs::pdfGap(4));
        }
        return docs::pdfColumn(std::move(rows));
    }
    case models::QuestionType::yesNo: {
        std::optional<QString> chosen;
        if (answer == QStringLiteral("yes"))
            chosen = QStringLiteral("Yes");
        else if (answer == QStringLiteral("no"))
            chosen = QStringLiteral("No");
        return row({fixed(90), fixed(8), flex()},
                   {_fillableChoiceField(block.id, {QStringLiteral("Yes"), QStringLiteral("No")}, chosen, 90), nullptr,
                    text(QStringLiteral("Choose: Yes / No"), hint)},
                   docs::PdfVAlign::center);
    }
    }
    return nullptr;
}

namespace {

PdfElements questionWidgets(const PageBlock& block, bool interactive)
{
    if (isBlank(block.title))
        return {};
    PdfElements out{folded(block.title, style(11, 0, PdfFont::helveticaBold)), docs::pdfGap(4)};
    const QString answer = block.body.trimmed();
    if (interactive) {
        out.append(PdfExport::_interactiveQuestionField(block, answer));
        return out;
    }
    const PdfTextStyle option = style(10.5);
    QStringList lines;
    switch (block.question) {
    case models::QuestionType::text:
    case models::QuestionType::number:
    case models::QuestionType::date:
        if (!answer.isEmpty()) {
            out.append(PdfExport::_body(answer));
        } else {
            out.append(docs::pdfGap(12));
            out.append(hrule(220, 0.6, kRuleGrey));
        }
        return out;
    case models::QuestionType::longText:
        if (!answer.isEmpty()) {
            out.append(PdfExport::_body(answer));
        } else {
            for (int i = 0; i < 3; ++i) {
                out.append(docs::pdfGap(14));
                out.append(hrule(1e6, 0.6, kRuleGrey));
            }
        }
        return out;
    case models::QuestionType::choice:
        for (const QString& o : block.links) {
            const bool marked = !answer.isEmpty() && o.trimmed() == answer;
            lines.append((marked ? QStringLiteral("(x)") : QStringLiteral("( )")) + QStringLiteral("  ") + o);
        }
        break;
    case models::QuestionType::checkboxes:
        for (const models::PageBlockCheck& c : block.checks)
            lines.append((c.done ? QStringLiteral("[x]") : QStringLiteral("[ ]")) + QStringLiteral("  ") + c.text);
        break;
    case models::QuestionType::yesNo:
        out.append(text(QString(answer == QStringLiteral("yes") ? QStringLiteral("(x)") : QStringLiteral("( )")) +
                            QStringLiteral("  Yes    ") +
                            (answer == QStringLiteral("no") ? QStringLiteral("(x)") : QStringLiteral("( )")) +
                            QStringLiteral("  No"),
                        option));
        return out;
    }
    if (!lines.isEmpty())
        out.append(folded(lines.join(u'\n'), option, 2));
    return out;
}

PdfElements bulletItems(const QStringList& entries, const PdfTextStyle& s, double lineSpacing = 0)
{
    PdfElements out;
    for (const QString& entry : entries) {
        if (!isBlank(entry))
            out.append(PdfExport::_bullet(folded(entry, s, lineSpacing)));
    }
    return out;
}

PdfElements tableWidgets(const PageBlock& block)
{
    QList<QStringList> rows = block.normalizedCells();
    if (rows.isEmpty())
        return {};
    bool totals = false;
    if (block.totals) {
        if (const std::optional<QStringList> sum = models::tableTotalsRow(rows)) {
            rows.append(*sum);
            totals = true;
        }
    }
    const qsizetype columns = rows.first().size();
    if (columns == 0)
        return {};
    const PdfTextStyle plain = style(9.5), bold = style(9.5, 0, PdfFont::helveticaBold);
    docs::PdfTable table;
    table.cellPadding = QMarginsF(5, 4, 5, 4);
    table.border = docs::PdfStroke{PdfRgb::fromHex(kRuleGrey), 0.5};
    QList<double> widest(columns, 1);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const bool header = r == 0 || (totals && r == rows.size() - 1);
        PdfElements cells;
        for (qsizetype c = 0; c < columns; ++c) {
            const QString cell = PdfExport::_latin(rows[r][c]);
            const PdfTextStyle& s = header ? bold : plain;
            for (const QString& line : cell.split(u'\n'))
                widest[c] = std::max(widest[c], widthOf(line, s));
            cells.append(text(cell, s));
        }
        table.rows.append(std::move(cells));
        table.rowFills.append(header ? std::optional<PdfRgb>(PdfRgb::fromHex(kTrackGrey)) : std::nullopt);
    }
    for (const double w : widest)
        table.columns.append({0, w});
    return {docs::pdfTable(std::move(table))};
}

PdfElements barChartWidgets(const PageBlock& block)
{
    PdfElements out;
    if (!isBlank(block.title)) {
        out.append(folded(block.title, style(11, 0, PdfFont::helveticaBold)));
        out.append(docs::pdfGap(5));
    }
    double scale = 0;
    for (const models::PageBlockBar& bar : block.bars)
        scale = std::max(scale, bar.value);
    for (const models::PageBlockBar& bar : block.bars) {
        const double fraction = scale > 0 ? std::clamp(bar.value / scale, 0.0, 1.0) : 0.0;
        out.append(row({fixed(90), fixed(330), fixed(6), fixed(42)},
                       {folded(bar.label, style(9)), track(330, 9, fraction), nullptr,
                        docs::pdfText(PdfExport::_num(bar.value), style(9), docs::PdfAlign::right)},
                       docs::PdfVAlign::center));
        out.append(docs::pdfGap(3));
    }
    return out;
}

PdfElements lineChartWidgets(const PageBlock& block)
{
    if (block.bars.isEmpty())
        return {};
    PdfElements out = PdfExport::_chartCaption(block);
    out.append(docs::pdfFigure(1e6, 120, [bars = block.bars](docs::PdfPage& page, const QRectF& r) {
        PdfExport::_paintLine(page, r, bars);
    }));
    out.append(docs::pdfGap(4));
    QStringList legend;
    for (const models::PageBlockBar& bar : block.bars)
        legend.append(bar.label + QStringLiteral(": ") + PdfExport::_num(bar.value));
    out.append(folded(legend.join(QStringLiteral("   \u00B7   ")), style(8, kGrey61)));
    return withGap(out, 12);
}

PdfElements pieWidgets(const PageBlock& block)
{
    PdfElements out = PdfExport::_chartCaption(block);
    const QList<models::PageBlockBar> shares = models::foldToSlots(block.bars);
    double sum = 0;
    for (const models::PageBlockBar& s : shares)
        sum += s.value;
    if (shares.isEmpty() || !(sum > 0))
        return out;
    const PdfTextStyle share = style(9, kGrey61);
    PdfElements legend;
    for (qsizetype i = 0; i < shares.size(); ++i) {
        const QString percent = QString::number(qRound(shares[i].value / sum * 100)) + QStringLiteral("%");
        const PdfRgb color = PdfExport::_pdfColor(PdfExport::_sliceColor(int(i)));
        const PdfElementPtr square = docs::pdfFigure(9, 9, [color](docs::PdfPage& page, const QRectF& r) {
            page.fillRect(r, color);
        });
        legend.append(row({fixed(9), fixed(6), flex(), fixed(widthOf(percent, share))},
                          {square, nullptr, folded(shares[i].label, style(9)), text(percent, share)},
                          docs::PdfVAlign::center));
        legend.append(docs::pdfGap(4));
    }
    const PdfElementPtr pie = docs::pdfFigure(120, 120, [shares](docs::PdfPage& page, const QRectF& r) {
        PdfExport::_paintPie(page, r, shares);
    });
    out.append(row({fixed(120), fixed(16), flex()}, {pie, nullptr, docs::pdfColumn(legend)}));
    return withGap(out, 12);
}

PdfElements progressWidgets(const PageBlock& block)
{
    PdfElements out = PdfExport::_chartCaption(block);
    for (const models::PageBlockBar& bar : block.bars) {
        const double value = std::isnan(bar.value) ? 0.0 : std::clamp(bar.value, 0.0, 100.0);
        const QString percent = QString::number(qRound(value)) + QStringLiteral("%");
        const double valueWidth = widthOf(percent, style(9));
        out.append(row({fixed(kBlockWidth - valueWidth), fixed(valueWidth)},
                       {folded(bar.label, style(9)), docs::pdfText(percent, style(9), docs::PdfAlign::right)}));
        out.append(docs::pdfGap(2));
        out.append(track(kBlockWidth, 7, value / 100));
        out.append(docs::pdfGap(5));
    }
    return withGap(out, 12);
}

PdfElements statWidgets(const PageBlock& block)
{
    if (block.bars.isEmpty())
        return {};
    PdfElements out = PdfExport::_chartCaption(block);
    PdfElements tiles;
    for (const models::PageBlockBar& bar : block.bars)
        tiles.append(docs::pdfColumn({text(PdfExport::_num(bar.value), style(16, 0, PdfFont::helveticaBold)),
                                      folded(bar.label, style(9, kGrey61))}));
    out.append(docs::pdfWrap(std::move(tiles), 18, 8));
    return withGap(out, 12);
}

PdfElements signatureWidgets(const PageBlock& block, bool interactive)
{
    const PdfTextStyle caption = style(8.5, kGrey61);
    const PdfElementPtr name = docs::pdfColumn(
        {PdfExport::_signatureLine(block.id, interactive, 240), docs::pdfGap(3), folded(signatureLabel(block), caption)});
    const PdfElementPtr date =
        docs::pdfColumn({PdfExport::_signatureLine(block.id + QStringLiteral("_date"), interactive, 120),
                         docs::pdfGap(3), text(QStringLiteral("Date"), caption)});
    return {docs::pdfGap(10), row({fixed(240), fixed(24), fixed(120)}, {name, nullptr, date}), docs::pdfGap(14)};
}

PdfElements drawnSignatureWidgets(const PageBlock& block, bool interactive)
{
    QList<models::CanvasStroke> strokes;
    if (const std::optional<json::Json> value = PdfExport::_tryDecode(block.body))
        strokes = models::CanvasStroke::decodeAll(*value);
    return {docs::pdfGap(6),
            docs::pdfFigure(240, 70,
                            [strokes](docs::PdfPage& page, const QRectF& r) { PdfExport::_paintStrokes(page, r, strokes); }),
            PdfExport::_signatureLine(block.id, interactive, 240),
            docs::pdfGap(3),
            folded(signatureLabel(block), style(8.5, kGrey61)),
            docs::pdfGap(14)};
}

PdfElements contentsWidgets(const QList<PageBlock>& printed)
{
    const QList<models::PageHeading> headings = models::pageHeadings(printed);
    if (headings.isEmpty())
        return {};
    PdfElements entries;
    for (const models::PageHeading& h : headings) {
        const PdfTextStyle s = h.level == 0 ? style(11, 0, PdfFont::helveticaBold) : style(10);
        entries.append(indented(folded(h.text, s), 8.0 * h.level));
        entries.append(docs::pdfGap(2));
    }
    return {docs::pdfColumn(std::move(entries)), docs::pdfGap(6)};
}

PdfElements imageWidgets(const PageBlock& block)
{
    const docs::PdfFit fit = block.image.fit == models::PageImageFit::cover ? docs::PdfFit::cover : docs::PdfFit::contain;
    const PdfElementPtr picture = PdfExport::_imageWidget(block.image.path, block.image.drawHeight(), std::nullopt, fit);
    if (!picture)
        return {};
    PdfElements out{picture};
    if (!isBlank(block.title)) {
        out.append(docs::pdfGap(4));
        out.append(folded(block.title, style(9, kGrey61)));
    }
    return withGap(out, 12);
}

PdfElements galleryWidgets(const PageBlock& block)
{
    const double side = block.image.height > 0 ? block.image.height : 130;
    const docs::PdfFit fit = block.image.fit == models::PageImageFit::cover ? docs::PdfFit::cover : docs::PdfFit::contain;
    bool anyPath = false;
    PdfElements squares;
    for (const QString& path : block.links) {
        if (isBlank(path))
            continue;
        anyPath = true;
        if (PdfElementPtr picture = PdfExport::_imageWidget(path, side, side, fit))
            squares.append(std::move(picture));
    }
    if (!anyPath)
        return {};
    PdfElements out;
    if (!squares.isEmpty())
        out.append(docs::pdfWrap(std::move(squares), 8, 8));
    return withGap(out, 12);
}

// A line as wide as its text: a prefix the faces cannot draw, then grey text.
PdfElements prefixedLine(const QString& prefix, const QString& value)
{
    return {docs::pdfText({{prefix, style(10.5)}, {PdfExport::_latin(value), style(10.5, kGrey61)}}),
            docs::pdfGap(12)};
}

PdfElements buttonWidgets(const PageBlock& block)
{
    if (isBlank(block.title) && block.links.isEmpty())
        return {};
    PdfElements inner{folded(isBlank(block.title) ? QStringLiteral("Button") : block.title,
                             style(10.5, 0x311B92, PdfFont::helveticaBold))};
    if (!block.links.isEmpty() && !isBlank(block.links.first())) {
        inner.append(docs::pdfGap(2));
        inner.append(folded(block.links.first().trimmed(), style(8, kGrey75)));
    }
    docs::PdfBox box;
    box.child = docs::pdfColumn(std::move(inner));
    box.padding = QMarginsF(14, 8, 14, 8);
    box.fill = PdfRgb::fromHex(0xD1C4E9);
    box.radius = 6;
    box.width = box.child->naturalWidth(1e6) + 28;
    return {docs::pdfBox(std::move(box)), docs::pdfGap(12)};
}

PdfElements countdownWidgets(const PageBlock& block)
{
    std::optional<DateTime> target;
    if (!block.links.isEmpty())
        target = DateTime::tryParse(block.links.first().trimmed());
    if (!target && isBlank(block.title))
        return {};
    PdfElements out;
    if (!isBlank(block.title))
        out.append(folded(block.title, style(11, 0, PdfFont::helveticaBold)));
    if (target)
        out.append(text(PdfExport::_latin(models::formatDateYear(*target) + QStringLiteral(", ") +
                                          models::formatClock(*target)),
                        style(13)));
    return withGap(out, 12);
}

// The title in bold when not blank, then 3 pt and the body when not blank.
PdfElements titleAndBody(const PageBlock& block, double titleSize)
{
    PdfElements out;
    if (!isBlank(block.title))
        out.append(folded(block.title, style(titleSize, 0, PdfFont::helveticaBold)));
    if (!isBlank(block.body)) {
        out.append(docs::pdfGap(3));
        out.append(PdfExport::_body(block.body));
    }
    return withGap(out, 12);
}

PdfElements codeBox(const QString& caption, const QString& body, double size, double lineSpacing)
{
    PdfElements out;
    if (!isBlank(caption))
        out.append(folded(caption, style(8.5, kGrey75)));
    docs::PdfBox box;
    box.padding = QMarginsF(9, 9, 9, 9);
    box.fill = PdfRgb::fromHex(kBoxGrey);
    box.child = folded(body, style(size, 0, PdfFont::courier), lineSpacing);
    out.append(docs::pdfBox(std::move(box)));
    return withGap(out, 12);
}

PdfElements groupWidgets(const PageBlock& block, bool interactive, const QList<PageBlock>& printed,
                         const PdfExport::SectionWidgets& sections)
{
    QList<PdfElements> children;
    for (const PageBlock& child : block.children) {
        if (!child.hidden)
            children.append(PdfExport::_pageBlockWidgets(child, interactive, printed, sections));
    }
    if (block.kind == PageBlockKind::toggle) {
        PdfElements inner;
        for (const PdfElements& c : children)
            inner.append(c);
        if (isBlank(block.title) && children.isEmpty())
            return {};
        PdfElements out;
        if (!isBlank(block.title))
            out.append(folded(block.title, style(12, 0, PdfFont::helveticaBold)));
        if (!children.isEmpty()) {
            out.append(docs::pdfGap(4));
            out.append(indented(docs::pdfColumn(std::move(inner)), 12));
        }
        return withGap(out, 8);
    }
    if (children.isEmpty())
        return {};
    const models::PageFrame& frame = block.frame;
    PdfElementPtr content;
    if (frame.isRow()) {
        const qsizetype n = children.size();
        const double width = std::max(0.0, (kBlockWidth - 2 * frame.padding - double(n - 1) * frame.gap) / double(n));
        QList<docs::PdfColumnWidth> columns;
        PdfElements cells;
        for (qsizetype i = 0; i < n; ++i) {
            if (i > 0) {
                columns.append(fixed(frame.gap));
                cells.append(nullptr);
            }
            columns.append(fixed(width));
            cells.append(docs::pdfColumn(children[i]));
        }
        const docs::PdfVAlign valign = frame.align == models::FrameAlign::center ? docs::PdfVAlign::center
                                       : frame.align == models::FrameAlign::end  ? docs::PdfVAlign::bottom
                                                                                 : docs::PdfVAlign::top;
        content = row(std::move(columns), std::move(cells), valign);
    } else {
        PdfElements column;
        for (const PdfElements& c : children) {
            if (c.isEmpty())
                continue;
            if (!column.isEmpty() && frame.gap > 0)
                column.append(docs::pdfGap(frame.gap));
            column.append(c);
        }
        content = docs::pdfColumn(std::move(column));
    }
    if (frame.isDecorated() || frame.padding > 0) {
        docs::PdfBox box;
        box.child = content;
        box.padding = QMarginsF(frame.padding, frame.padding, frame.padding, frame.padding);
        if (frame.isDecorated()) {
            if (frame.hasFill())
                box.fill = PdfExport::_pdfColor(frame.fill);
            if (frame.hasBorder())
                box.border = docs::PdfStroke{PdfExport::_pdfColor(frame.border), 1};
            box.radius = std::max(0.0, frame.radius);
        }
        content = docs::pdfBox(std::move(box));
    }
    return {content, docs::pdfGap(12)};
}

} // namespace

PdfElements PdfExport::_pageBlockWidgets(const PageBlock& block, bool interactive, const QList<PageBlock>& printed,
                                         const SectionWidgets& sections)
{
    if (block.hidden)
        return {};
    const QString& title = block.title;
    switch (block.kind) {
    case PageBlockKind::heading:
        return titleAndBody(block, 14);
    case PageBlockKind::subtitle:
        if (isBlank(title))
            return {};
        return {folded(title, style(12, kGrey61), 1.5), docs::pdfGap(10)};
    case PageBlockKind::text:
        if (isBlank(block.body))
            return {};
        return {_body(block.body), docs::pdfGap(12)};
    case PageBlockKind::checklist: {
        PdfElements out;
        for (const models::PageBlockCheck& c : block.checks)
            out.append(_bullet(folded((c.done ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + c.text, style(10.5))));
        return withGap(out, 12);
    }
    case PageBlockKind::links:
        return withGap(bulletItems(block.links, style(10, 0x1565C0)), 12);
    case PageBlockKind::code:
        return codeBox(title, block.body, 9, 1.6);
    case PageBlockKind::table: {
        const PdfElements table = tableWidgets(block);
        return table.isEmpty() ? table : withGap(table, 12);
    }
    case PageBlockKind::chart:
        return withGap(barChartWidgets(block), 12);
    case PageBlockKind::callout: {
        docs::PdfBox box;
        box.padding = QMarginsF(9, 9, 9, 9);
        box.fill = PdfRgb::fromHex(kBoxGrey);
        box.ruleWidth = 2.5;
        box.ruleColor = PdfRgb::fromHex(0x546E7A);
        box.child = folded(block.body, style(10.5), 2);
        return {docs::pdfBox(std::move(box)), docs::pdfGap(12)};
    }
    case PageBlockKind::quote: {
        PdfTextStyle italic = style(11, 0, PdfFont::helveticaOblique);
        PdfElements column{folded(block.body, italic, 2)};
        if (!isBlank(title))
            column.append(folded(title, style(9, kGrey61)));
        docs::PdfBox box;
        box.padding = QMarginsF(12, 0, 0, 0);
        box.ruleWidth = 2;
        box.ruleColor = PdfRgb::fromHex(kRuleGrey);
        box.child = docs::pdfColumn(std::move(column));
        return {docs::pdfBox(std::move(box)), docs::pdfGap(12)};
    }
    case PageBlockKind::divider:
        return {hrule(1e6, 0.5, kRuleGrey, 16), docs::pdfGap(8)};
    case PageBlockKind::question: {
        const PdfElements out = questionWidgets(block, interactive);
        return out.isEmpty() ? out : withGap(out, 12);
    }
    case PageBlockKind::spacer:
        return {docs::pdfGap(block.space)};
    case PageBlockKind::image:
        return imageWidgets(block);
    case PageBlockKind::bullets:
        return withGap(bulletItems(block.links, style(10.5), 1.5), 12);
    case PageBlockKind::numbered: {
        PdfElements out;
        int n = 0;
        for (const QString& entry : block.links) {
            if (isBlank(entry))
                continue;
            out.append(row({fixed(20), flex()}, {text(QString::number(++n) + u'.', style(10.5)),
                                                 folded(entry, style(10.5), 1.5)}));
            out.append(docs::pdfGap(3));
        }
        return withGap(out, 12);
    }
    case PageBlockKind::chartLine:
        return lineChartWidgets(block);
    case PageBlockKind::chartPie:
        return pieWidgets(block);
    case PageBlockKind::progress:
        return progressWidgets(block);
    case PageBlockKind::signature:
        return signatureWidgets(block, interactive);
    case PageBlockKind::signatureDrawn:
        return drawnSignatureWidgets(block, interactive);
    case PageBlockKind::tableOfContents:
        return contentsWidgets(printed);
    case PageBlockKind::pageNotes:
    case PageBlockKind::pageChecklist:
        if (!sections.contains(block.kind))
            return {};
        return withGap(sections[block.kind], 12);
    case PageBlockKind::pageCanvas:
        return sections.value(block.kind);
    case PageBlockKind::frame:
    case PageBlockKind::toggle:
        return groupWidgets(block, interactive, printed, sections);
    case PageBlockKind::button:
        return buttonWidgets(block);
    case PageBlockKind::gallery:
        return galleryWidgets(block);
    case PageBlockKind::file: {
        if (block.links.isEmpty() || isBlank(block.links.first()))
            return {};
        const QString name = _fileName(block.links.first());
        return prefixedLine(QStringLiteral("\U0001F4CE "),
                            isBlank(title) ? name : title.trimmed() + QStringLiteral(" (") + name + u')');
    }
    case PageBlockKind::voiceClip:
        if (block.links.isEmpty() || isBlank(block.links.first()))
            return {};
        return prefixedLine(QStringLiteral("\U0001F399 "),
                            isBlank(title) ? QStringLiteral("Voice recording") : title.trimmed());
    case PageBlockKind::equation:
        if (isBlank(block.body))
            return {};
        return codeBox(title, block.body, 9.5, 0);
    case PageBlockKind::embed: {
        if (block.links.isEmpty() || isBlank(block.links.first()))
            return {};
        const QString& url = block.links.first();
        return {folded(isBlank(title) ? url : title, style(10.5, 0, PdfFont::helveticaBold)),
                folded(url, style(9, 0x1976D2)), docs::pdfGap(10)};
    }
    case PageBlockKind::profile:
        if (isBlank(title) && isBlank(block.body))
            return {};
        return titleAndBody(block, 16);
    case PageBlockKind::stats:
        return statWidgets(block);
    case PageBlockKind::countdown:
        return countdownWidgets(block);
    case PageBlockKind::pageTitle:
    case PageBlockKind::pageBoard:
    case PageBlockKind::pageVoice:
    case PageBlockKind::pageAttachments:
    case PageBlockKind::synced:
        return {};
    }
    return {};
}

// ---- canvases and the board ----

namespace {

constexpr double kMinScale = 0.05;

bool overlaps(const models::CropRect& a, const models::CropRect& b)
{
    return std::min(a.right, b.right) > std::max(a.left, b.left) && std::min(a.bottom, b.bottom) > std::max(a.top, b.top);
}

bool holds(const models::CropRect& r, double x, double y)
{
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

models::CropRect rectOf(const models::Artboard& a)
{
    return {a.position.x, a.position.y, a.position.x + a.width(), a.position.y + a.height()};
}

// The canvas's pictures and texts, placed from the origin at the scale;
// keep decides which of them are drawn.
void paintCanvasItems(docs::PdfPage& page, const QPointF& at, const models::CanvasContent& canvas,
                      const models::CropRect& origin, double scale, bool onlyInside)
{
    for (const models::CanvasImageItem& image : canvas.images) {
        const models::CropRect r{image.position.x, image.position.y, image.position.x + image.width,
                                 image.position.y + image.height};
        if (onlyInside && !overlaps(r, origin))
            continue;
        const std::optional<docs::PdfPicture> picture = PdfExport::_loadPicture(image.path);
        if (!picture)
            continue;
        drawCovering(page, *picture,
                     QRectF(at.x() + (r.left - origin.left) * scale, at.y() + (r.top - origin.top) * scale,
                            image.width * scale, image.height * scale));
    }
    for (const models::CanvasTextItem& item : canvas.texts) {
        if (isBlank(item.text))
            continue;
        if (onlyInside && !holds(origin, item.position.x, item.position.y))
            continue;
        drawLines(page, at.x() + (item.position.x - origin.left) * scale, at.y() + (item.position.y - origin.top) * scale,
                  PdfExport::_latin(item.text), style(std::max(6.0, item.fontSize * scale)));
    }
}

// "Tavrin" in the bottom-left corner of an artboard page.
void productLabel(docs::PdfPage& page)
{
    PdfTextStyle s = style(7.5, 0, PdfFont::helveticaBold);
    s.color = PdfRgb{0.42, 0.36, 0.72};
    page.text(18, page.height() - 14, QStringLiteral("Tavrin"), s);
}

struct Centres {
    QHash<QString, models::CanvasPoint> byId;
};

Centres centresOf(const QList<data::BoardItem>& items)
{
    Centres c;
    for (const data::BoardItem& item : items)
        c.byId.insert(item.id, models::BoardItemX::rect(item).center());
    return c;
}

void paintConnections(docs::PdfPage& page, const QPointF& at, const QList<data::BoardConnection>& connections,
                      const Centres& centres, const models::CropRect& origin, double scale, bool onlyInside)
{
    const docs::PdfStroke ink{PdfRgb::fromHex(kGrey9E), 0.7};
    for (const data::BoardConnection& c : connections) {
        const auto from = centres.byId.constFind(c.fromItemId);
        const auto to = centres.byId.constFind(c.toItemId);
        if (from == centres.byId.cend() || to == centres.byId.cend())
            continue;
        if (onlyInside && !holds(origin, from->x, from->y) && !holds(origin, to->x, to->y))
            continue;
        page.line(at.x() + (from->x - origin.left) * scale, at.y() + (from->y - origin.top) * scale,
                  at.x() + (to->x - origin.left) * scale, at.y() + (to->y - origin.top) * scale, ink);
    }
}

void paintCards(docs::PdfPaintAt& at, const QPointF& origin0, const QList<data::BoardItem>& items,
                const models::CropRect& origin, double scale, bool onlyInside)
{
    for (const data::BoardItem& item : models::stackedForDrawing(items)) {
        const models::CropRect r = models::BoardItemX::rect(item);
        if (onlyInside && !overlaps(r, origin))
            continue;
        const double w = std::max(0.0, item.width * scale), h = std::max(0.0, item.height * scale);
        const PdfElementPtr card = PdfExport::_boardCard(item, scale);
        const double x = origin0.x() + (r.left - origin.left) * scale, y = origin0.y() + (r.top - origin.top) * scale;
        at.page.save();
        at.page.clipRect(QRectF(x, y, w, h));
        docs::paintSlices(card->layout(w, std::max(h, 1.0)), at, x, y);
        at.page.restore();
    }
}

QString cardText(const data::BoardItem& item, models::BoardItemKind kind)
{
    using models::BoardItemKind;
    switch (kind) {
    case BoardItemKind::note:
    case BoardItemKind::comment:
    case BoardItemKind::link:
        return item.content;
    case BoardItemKind::task:
        return isBlank(item.label) ? QStringLiteral("Task") : item.label;
    case BoardItemKind::section:
        return isBlank(item.label) ? QStringLiteral("Section") : item.label;
    case BoardItemKind::file:
    case BoardItemKind::image: {
        const QStringList parts = item.content.split(QRegularExpression(QStringLiteral("[\\\\/]")));
        return parts.isEmpty() ? QString() : parts.last();
    }
    }
    return item.content;
}

QString kindLabel(models::BoardItemKind kind)
{
    using models::BoardItemKind;
    switch (kind) {
    case BoardItemKind::image: return QStringLiteral("IMAGE");
    case BoardItemKind::link: return QStringLiteral("LINK");
    case BoardItemKind::note: return {};
    case BoardItemKind::task: return QStringLiteral("TASK");
    case BoardItemKind::file: return QStringLiteral("FILE");
    case BoardItemKind::section: return QStringLiteral("SECTION");
    case BoardItemKind::comment: return QStringLiteral("COMMENT");
    }
    return {};
}

} // namespace

std::optional<models::CropRect> PdfExport::_canvasBounds(const models::CanvasContent& canvas)
{
    std::optional<models::CropRect> box;
    auto add = [&box](const models::CropRect& r) { box = box ? box->united(r) : r; };
    for (const models::CanvasStroke& s : canvas.strokes) {
        for (const models::CanvasPoint& p : s.points)
            add({p.x, p.y, p.x, p.y});
    }
    for (const models::CanvasTextItem& t : canvas.texts)
        add({t.position.x, t.position.y, t.position.x + 140, t.position.y + 2 * t.fontSize});
    for (const models::CanvasImageItem& i : canvas.images)
        add({i.position.x, i.position.y, i.position.x + i.width, i.position.y + i.height});
    if (!box)
        return std::nullopt;
    const double left = box->left - 10, top = box->top - 10;
    return models::CropRect{left, top, left + std::max(40.0, box->width() + 20), top + std::max(40.0, box->height() + 20)};
}

void PdfExport::_paintStrokesFitted(docs::PdfPage& page, const QPointF& at, const QList<models::CanvasStroke>& strokes,
                                    const models::CropRect& origin, double scale)
{
    for (const models::CanvasStroke& s : strokes) {
        if (s.points.isEmpty())
            continue;
        docs::PdfPath path;
        for (qsizetype i = 0; i < s.points.size(); ++i) {
            const double x = at.x() + (s.points[i].x - origin.left) * scale;
            const double y = at.y() + (s.points[i].y - origin.top) * scale;
            if (i == 0)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        if (s.points.size() == 1)
            path.lineTo(at.x() + (s.points[0].x - origin.left) * scale, at.y() + (s.points[0].y - origin.top) * scale);
        page.stroke(path, docs::PdfStroke{_pdfColor(s.color), std::max(0.4, s.width * scale), docs::PdfLineCap::round,
                                          docs::PdfLineJoin::round});
    }
}

PdfElements PdfExport::_canvasFigure(const models::CanvasContent& canvas)
{
    if (canvas.frame.hidden)
        return {};
    const std::optional<models::CropRect> framed = canvas.frame.crop ? canvas.frame.crop : _canvasBounds(canvas);
    if (!framed || !(framed->width() > 0) || !(framed->height() > 0))
        return {};
    const double scale = std::clamp(std::min(460 / framed->width(), 380 / framed->height()), kMinScale, 1.0);
    const models::CropRect origin = *framed;
    const docs::PdfAreaPaint paint = [canvas, origin, scale](docs::PdfPaintAt& at, const QRectF& r) {
        _paintStrokesFitted(at.page, r.topLeft(), canvas.strokes, origin, scale);
        paintCanvasItems(at.page, r.topLeft(), canvas, origin, scale, false);
    };
    const PdfElementPtr figure = docs::pdfFigure(origin.width() * scale, origin.height() * scale, paint);
    return {figure, docs::pdfGap(12)};
}

QList<models::Artboard> PdfExport::_artboardsFor(const TaskBlock& task, int page)
{
    return artboardsOf(_pageCanvas(task, page));
}

namespace {

docs::PdfPage& canvasArtboardPage(docs::PdfFlowDocument& doc, const models::CanvasContent& canvas,
                                  const models::Artboard& artboard)
{
    docs::PdfPage& page = doc.addPage(artboard.width(), artboard.height());
    const models::CropRect origin = rectOf(artboard);
    page.save();
    page.clipRect(QRectF(0, 0, page.width(), page.height()));
    PdfExport::_paintStrokesFitted(page, QPointF(0, 0), canvas.strokes, origin, 1);
    paintCanvasItems(page, QPointF(0, 0), canvas, origin, 1, true);
    page.restore();
    productLabel(page);
    return page;
}

} // namespace

docs::PdfPage& PdfExport::_artboardPage(docs::PdfFlowDocument& doc, const TaskBlock& task,
                                        const models::Artboard& artboard, int page)
{
    return canvasArtboardPage(doc, _pageCanvas(task, page), artboard);
}

PdfElementPtr PdfExport::_boardCard(const data::BoardItem& item, double scale)
{
    const models::BoardItemKind kind = models::BoardItemX::itemKind(item);
    const double w = std::max(0.0, item.width * scale), h = std::max(0.0, item.height * scale);
    if (kind == models::BoardItemKind::image) {
        if (std::optional<docs::PdfPicture> picture = _loadPicture(item.content))
            return docs::pdfPicture(std::move(*picture), h, w, docs::PdfFit::cover);
    }
    PdfElements column;
    const QString label = kindLabel(kind);
    if (!label.isEmpty())
        column.append(text(label, style(std::max(4.0, 6 * scale), kGrey61)));
    column.append(std::make_shared<FirstLines>(folded(cardText(item, kind), style(std::max(4.5, 9 * scale))), 6));
    const std::optional<quint32> tint = models::BoardItemX::tint(item);
    const double pad = std::max(2.0, 6 * scale);
    docs::PdfBox box;
    box.child = docs::pdfColumn(std::move(column));
    box.padding = QMarginsF(pad, pad, pad, pad);
    box.fill = tint ? _pdfColor(*tint) : PdfRgb::fromHex(kBoxGrey);
    box.border = docs::PdfStroke{PdfRgb::fromHex(kRuleGrey), 0.5};
    box.width = w;
    box.height = h;
    box.clip = true;
    return docs::pdfBox(std::move(box));
}

PdfElementPtr PdfExport::_boardFigure(const QList<data::BoardItem>& items,
                                      const QList<data::BoardConnection>& connections, const models::ContentFrame& frame)
{
    if (frame.hidden)
        return nullptr;
    const std::optional<models::BoardRect> bounds = models::contentBounds(items);
    if (!bounds)
        return nullptr;
    const models::CropRect origin = frame.crop ? *frame.crop
                                               : models::CropRect{bounds->left - 16, bounds->top - 16,
                                                                  bounds->right + 16, bounds->bottom + 16};
    if (!(origin.width() > 0) || !(origin.height() > 0))
        return nullptr;
    const double scale = std::clamp(std::min(460 / origin.width(), 640 / origin.height()), kMinScale, 1.0);
    const docs::PdfAreaPaint paint = [items, connections, origin, scale](docs::PdfPaintAt& at, const QRectF& r) {
        paintConnections(at.page, r.topLeft(), connections, centresOf(items), origin, scale, false);
        paintCards(at, r.topLeft(), items, origin, scale, false);
    };
    return docs::pdfFigure(origin.width() * scale, origin.height() * scale, paint);
}

docs::PdfPage& PdfExport::_boardArtboardPage(docs::PdfFlowDocument& doc, const models::Artboard& artboard,
                                             const QList<data::BoardItem>& items,
                                             const QList<data::BoardConnection>& connections)
{
    docs::PdfPage& page = doc.addPage(artboard.width(), artboard.height());
    const models::CropRect origin = rectOf(artboard);
    page.save();
    page.clipRect(QRectF(0, 0, page.width(), page.height()));
    paintConnections(page, QPointF(0, 0), connections, centresOf(items), origin, 1, true);
    docs::PdfPaintAt at{doc.writer(), page};
    paintCards(at, QPointF(0, 0), items, origin, 1, true);
    page.restore();
    productLabel(page);
    return page;
}

QByteArray PdfExport::_taskBytes(const TaskBlock& task, const QList<data::BoardConnection>& connections,
                                 const QList<data::BoardItem>& items, bool interactive, const DateTime& now)
{
    const PictureCacheScope pictures;
    const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(task);
    const int pageCount = 1 + int(pages.size());
    const models::BoardLayout board = models::TaskBlockX::boardLayout(task);
    const bool printBoard = !items.isEmpty() && !board.frame.hidden;

    PdfElements flow;
    flow.append(text(_latin(_title(task)), style(20, 0, PdfFont::helveticaBold)));
    flow.append(docs::pdfGap(3));
    flow.append(text(_latin(_subtitle(task, now)), style(9, kGrey61)));
    flow.append(docs::pdfGap(16));
    for (int page = 1; page <= pageCount; ++page) {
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

Task<QByteArray> PdfExport::buildTaskDocument(TaskBlock task, QList<data::BoardConnection> connections,
                                              QList<data::BoardItem> items, bool interactive)
{
    const DateTime now = DateTime::now();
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
        const models::BlockPage* extra = page >= 2 ? &pages[page - 2] : nullptr;
        mergeUndrawable(found, extra ? extra->description : task.description);
        for (const models::ChecklistItem& item : extra ? extra->checklist() : models::TaskBlockX::checklist(task))
            mergeUndrawable(found, item.text);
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

} // namespace tavrin::exchange
