/*
 * Supplies the helpers that the PDF documents are assembled from: text styles, task filtering and
 * ordering, page and canvas lookup, character folding and picture loading. A page number first
 * becomes a PageSource through pageSource; canvasOf reads the canvas from it, and artboardsOf
 * takes the artboards from that canvas. The check for undrawable characters works on text already
 * folded by _latin, so a character that folding replaces is not reported. Pictures reach the page
 * through _imageWidget and _loadPicture, which share a per-thread cache pointer that a
 * PictureCacheScope sets and restores.
 */
#include "exchange/pdf_export.h"

#include "exchange/pdf_export_parts.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace tavrin::exchange {

using data::TaskBlock;
using docs::PdfElementPtr;
using docs::PdfFont;
using docs::PdfRgb;
using docs::PdfTextStyle;
using namespace pdf_parts;

namespace pdf_parts {

PdfTextStyle style(double size, quint32 rgb, PdfFont font)
{
    PdfTextStyle s;
    s.font = font;
    s.size = size;
    s.color = PdfRgb::fromHex(rgb);
    return s;
}

PdfElementPtr text(const QString& value, const PdfTextStyle& s, double lineSpacing)
{
    return docs::pdfText(value, s, docs::PdfAlign::left, lineSpacing);
}

PdfElementPtr label(const QString& value)
{
    PdfTextStyle s = style(7.5, kGrey9E);
    s.letterSpacing = 0.8;
    return text(value, s);
}

bool isBlank(const QString& value) { return value.trimmed().isEmpty(); }

int dayKey(const DateTime& time)
{
    const DateTime::Fields f = time.toLocal().fields();
    // Year, month and day take separate decimal places, so integer order is date order: 7 March
    // 2024 gives 20240307.
    return f.year * 10000 + f.month * 100 + f.day;
}

QList<TaskBlock> scheduledByStart(const QList<TaskBlock>& tasks)
{
    QList<TaskBlock> out;
    for (const TaskBlock& t : tasks) {
        // Together with unscheduledOf this splits the list: a task that is not deleted lands in
        // exactly one of the two results.
        if (!t.deleted && !t.unscheduled)
            out.append(t);
    }
    // The stable sort keeps tasks with the same start in their incoming order, so the result does
    // not vary between runs.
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

// Pages count from 1: page 1 is stored in the task itself, page 2 is pages[0]. With three
// additional pages, page 4 reads pages[2] and page 5 gets a default source. The result points into
// the list, so the list must outlive it and stay unmodified.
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
    // The page number decides, not a null extra alone: an additional page that does not exist
    // yields no canvas instead of repeating the first page's.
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

docs::PdfPageFormat a4(double left, double top, double right, double bottom)
{
    docs::PdfPageFormat format;
    format.margins = QMarginsF(left, top, right, bottom);
    return format;
}

} // namespace pdf_parts

// ---- shared ----

QString PdfExport::_latin(QString value)
{
    static const std::pair<char16_t, const char*> kFolds[] = {
        {u'\u2013', "-"},  {u'\u2014', "-"}, {u'\u2018', "'"}, {u'\u2019', "'"}, {u'\u201C', "\""},
        {u'\u201D', "\""}, {u'\u2026', "..."}, {u'\u00B7', "-"}, {u'\u2605', "*"}, {u'\u2606', "*"},
    };
    // No replacement contains a character that a later entry looks for, so the order of the table
    // does not matter.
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
        // A character beyond U+FFFF takes two QChars; U+1F600 is stored as D83D DE00. The pair is
        // reported as one character and its second half skipped. A lone surrogate falls through
        // and is reported by itself.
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

// Drops the alpha byte: 0xFF8B5CF6 becomes 0x8B5CF6.
PdfRgb PdfExport::_pdfColor(quint32 argb) { return PdfRgb::fromHex(argb & 0xFFFFFF); }

PdfElementPtr PdfExport::_bullet(PdfElementPtr content) { return docs::pdfBullet(std::move(content)); }

namespace {

thread_local PictureCache* activeCache = nullptr;

std::optional<docs::PdfPicture> readPicture(const QString& path)
{
    if (path.trimmed().isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    // Checking the size first keeps an oversized file from being read at all; a file of exactly
    // the limit passes.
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

// Remembers the cache that was active before, so scopes can nest. They must end in reverse order
// on the thread that created them, or the pointer would be left on a destroyed cache.
pdf_parts::PictureCacheScope::PictureCacheScope() : m_outer(activeCache) { activeCache = &m_cache; }

pdf_parts::PictureCacheScope::~PictureCacheScope() { activeCache = m_outer; }

std::optional<docs::PdfPicture> PdfExport::_loadPicture(const QString& path)
{
    if (!activeCache)
        return readPicture(path);
    const auto found = activeCache->byPath.constFind(path);
    if (found != activeCache->byPath.cend())
        return *found;
    std::optional<docs::PdfPicture> picture = readPicture(path);
    // A failed read is stored as well, so a missing or broken file is tried once per scope. The
    // key is the path as written; two spellings of one file are two entries.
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

} // namespace tavrin::exchange
