/*
 * Records drawing calls as PDF content operators in memory, then builds the real document in one
 * pass at save(). Pages, pictures, outline entries and fields are collected by index and touch the
 * library only when save() turns them into objects, apart from one throwaway document that yields
 * the font widths. Measuring, drawing and the fields' own looks share one rule for which
 * characters count, so a measured width fits what gets drawn. Callers work in points from the top
 * left, and each place that meets PDF's bottom-up axis converts. A document can be saved once.
 */
#include "platform/docs/pdf_writer.h"

#include "platform/base/errors.h"

#include <QBuffer>
#include <QSizeF>
#include <QImage>
#include <QImageReader>

#include <podofo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace tavrin::docs {

namespace {

// The order is fixed by pdfFont(): add 1 for bold, 2 for italic, 4 for monospace. Monospace italic
// is 4 + 2 = 6, "Courier-Oblique". The same index picks the width table, the bit in m_fontsUsed
// and the resource name F0 to F7.
constexpr std::array<const char*, kPdfFontCount> kFontNames = {
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",   "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
};

// Widths at size 1 of code points 0..255, one table per face.
using WidthTable = std::array<double, 256>;

// The library is used under one lock: some of its shared tables are made
// on first use.
std::mutex& libraryLock()
{
    // A plain mutex, not a recursive one: code that already holds it must not reach a path that
    // takes it again, which is why save() calls widthTables() before locking.
    static std::mutex lock;
    return lock;
}

// The font belongs to the given document and must not outlive it. The bold and italic flags stay
// false because the name already picks the face, and the last false keeps the font from being
// embedded. The caller holds the library's lock.
PoDoFo::PdfFont* makeFont(PoDoFo::PdfDocument& doc, int index)
{
    PoDoFo::PdfFont* font = doc.CreateFont(kFontNames[size_t(index)], false, false, false,
                                           PoDoFo::PdfEncodingFactory::GlobalWinAnsiEncodingInstance(),
                                           PoDoFo::PdfFontCache::eFontCreationFlags_AutoSelectBase14, false);
    // A null font is turned into an exception here, so callers can use the result without a check.
    if (!font)
        throw Error(QStringLiteral("cannot make the font ") + QString::fromLatin1(kFontNames[size_t(index)]));
    return font;
}

// Filled on the first call from any thread and only read afterwards, so later calls take no
// library lock. If filling throws, call_once leaves the flag unset and the next call tries again.
const std::array<WidthTable, kPdfFontCount>& widthTables()
{
    static std::array<WidthTable, kPdfFontCount> tables;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::lock_guard<std::mutex> hold(libraryLock());
        // Its notes on stderr are not ours to show; its errors still throw.
        PoDoFo::PdfError::EnableLogging(false);
        PoDoFo::PdfError::EnableDebug(false);
        // Exists only to give access to the metrics. The widths are copied out, so nothing points
        // into it once the lambda ends.
        PoDoFo::PdfMemDocument doc;
        for (int f = 0; f < kPdfFontCount; ++f) {
            const PoDoFo::PdfFontMetrics* metrics = makeFont(doc, f)->GetFontMetrics();
            WidthTable& table = tables[size_t(f)];
            table.fill(0);
            // The library's widths are scaled by the font's current size. Dividing by it gives
            // widths at size 1: a glyph 6 wide at size 12 is stored as 0.5.
            const double size = metrics->GetFontSize() > 0 ? metrics->GetFontSize() : 12.0;
            for (int c = 32; c < 256; ++c) {
                // The same gaps as in drawable(): these codes keep the 0 from fill(), so a
                // character that is never drawn has no width either.
                if (c > 126 && c < 160)
                    continue;
                table[size_t(c)] = metrics->UnicodeCharWidth(static_cast<unsigned short>(c)) / size;
            }
        }
    });
    return tables;
}

// In these two ranges a UTF-16 unit and its WinAnsi byte are the same number, which is what lets
// the text writers below cast a character straight to a byte. Widening the ranges would need a
// real mapping and more entries in the width tables.
bool drawable(char16_t ch) { return (ch >= 32 && ch <= 126) || (ch >= 160 && ch <= 255); }

// Numbers in content streams: at most three decimals, no trailing zeros.
void put(QByteArray& out, double value)
{
    // "nan" or "inf" in a content stream would not parse as a number, so such a value is written
    // as 0.
    if (!std::isfinite(value))
        value = 0;
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "%.3f", value);
    // Three decimals are always printed, so this loop stops at the point at the latest and cannot
    // eat zeros of the whole part: 12.500 becomes 12.5, and 100.000 becomes "100." and then 100.
    while (n > 0 && buf[n - 1] == '0')
        --n;
    if (n > 0 && buf[n - 1] == '.')
        --n;
    // Small negative values round to "-0.000" and are trimmed to "-0"; they are written as a plain
    // 0.
    if (n == 2 && buf[0] == '-' && buf[1] == '0')
        n = 1, buf[0] = '0';
    out.append(buf, n);
    // The space separates operands, so callers append the operator directly after the last number.
    out.append(' ');
}

// The operator decides what the colour applies to: "rg" sets the fill colour, which text uses too,
// and "RG" the stroke colour.
void putColor(QByteArray& out, const PdfRgb& color, const char* op)
{
    put(out, color.r);
    put(out, color.g);
    put(out, color.b);
    out.append(op);
    out.append('\n');
}

// Sets colour, width, cap and join on every call, so a stroke inherits nothing from the one
// before. Cap and join go out as their enum numbers, which must therefore equal PDF's own codes: 0
// butt, 1 round, 2 square, and 0 miter, 1 round, 2 bevel.
void putStroke(QByteArray& out, const PdfStroke& stroke)
{
    putColor(out, stroke.color, "RG");
    put(out, stroke.width);
    out.append("w ");
    out.append(QByteArray::number(int(stroke.cap)));
    out.append(" J ");
    out.append(QByteArray::number(int(stroke.join)));
    out.append(" j\n");
}

// Field names, values, options and outline titles pass through here and not through
// drawableText(), so they keep characters that drawn text drops.
PoDoFo::PdfString utf8String(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return PoDoFo::PdfString(reinterpret_cast<const PoDoFo::pdf_utf8*>(bytes.constData()));
}

// What the writer draws of a picture: 8-bit RGB and, when it has one, its
// alpha as a grey soft mask.
struct Raster {
    // Size in pixels after any rotation. Both buffers are packed without row padding: rgb holds
    // width * height * 3 bytes, and alpha width * height bytes or nothing for a picture without an
    // alpha channel.
    int width = 0;
    int height = 0;
    QByteArray rgb;
    QByteArray alpha;
};

// The look of a text or choice field as every viewer shows it: the value
// in Helvetica, one line centred in the height, or wrapped from the top for
// a multi-line field. Viewers that make their own look are asked to as well.
QByteArray textLook(const PdfField& field, const QSizeF& size, const QString& value)
{
    // The look has its own space with the origin at the bottom left and no flip, unlike a page's
    // content. The /Tx BMC and EMC pair marks the part that a viewer replaces when the value is
    // edited.
    QByteArray out = "/Tx BMC\nq\n";
    const double pad = 2;
    // Clips to the field less 1 pt on each side, so long words and surplus lines are cut at the
    // edge. The max() keeps the clip from getting a negative size in a tiny field.
    out.append("1 1 ");
    put(out, std::max(0.0, size.width() - 2));
    put(out, std::max(0.0, size.height() - 2));
    out.append("re W n\n");
    const QString drawn = value;
    if (!drawn.isEmpty()) {
        const double fs = field.fontSize;
        const double lead = fs * 1.15;
        QStringList lines;
        const double room = std::max(1.0, size.width() - 2 * pad);
        // Greedy wrap: a word joins the line while the result fits the room. A word wider than the
        // room gets a line of its own and is cut by the clip. An empty paragraph still appends an
        // empty line, so blank lines in the value keep their height.
        if (field.kind == PdfFieldKind::multilineText) {
            for (const QString& para : drawn.split(u'\n')) {
                QString line;
                for (const QString& word : para.split(u' ')) {
                    const QString tried = line.isEmpty() ? word : line + u' ' + word;
                    if (!line.isEmpty() && PdfMetrics::textWidth(PdfFont::helvetica, fs, tried) > room) {
                        lines.append(line);
                        line = word;
                    } else {
                        line = tried;
                    }
                }
                lines.append(line);
            }
        } else {
            // A newline is not drawable and would vanish later, joining the words on either side,
            // so it becomes a space first.
            lines.append(QString(drawn).replace(u'\n', u' '));
        }
        // Measured up from the bottom. At size 10, a single line in a 20 pt field sits at (20 -
        // 7.2) / 2 = 6.4; a multi-line field of 60 pt starts at 60 - 2 - 9.3 = 48.7 and each
        // further line is 11.5 lower.
        double baseline = field.kind == PdfFieldKind::multilineText
                              ? size.height() - pad - fs * 0.93
                              : (size.height() - fs * 0.72) / 2;
        out.append("BT\n/Helv ");
        put(out, fs);
        out.append("Tf 0 g\n");
        for (const QString& line : lines) {
            // From here on lines lie wholly below the field, where the clip would hide them
            // anyway.
            if (baseline < -fs)
                break;
            // Tm sets an absolute position, so each line is placed from its own baseline and not
            // relative to the line before.
            out.append("1 0 0 1 ");
            put(out, pad);
            put(out, baseline);
            out.append("Tm (");
            for (const QChar qc : drawableText(line)) {
                const char16_t ch = qc.unicode();
                // Parentheses delimit a PDF string and the backslash escapes, so all three need a
                // backslash in front.
                if (ch == u'(' || ch == u')' || ch == u'\\')
                    out.append('\\');
                out.append(char(ch));
            }
            out.append(") Tj\n");
            baseline -= lead;
        }
        out.append("ET\n");
    }
    out.append("Q\nEMC\n");
    return out;
}

// A square with a 1 pt margin: a 2 pt grey border when open; filled blue
// with a white tick when checked.
QByteArray checkBoxLook(const QSizeF& size, bool checked)
{
    QByteArray out;
    const double w = size.width(), h = size.height();
    // The stroke is centred on its path, so a 2 pt border drawn 2 pt in covers 1 to 3 pt from the
    // edge. Its outer edge then matches the blue square of the checked state, which starts 1 pt
    // in.
    const double inset = 1 + 1; // margin, then half the border
    const PdfRgb grey = PdfRgb::fromHex(0x757575), blue = PdfRgb::fromHex(0x2196F3);
    if (checked) {
        putColor(out, blue, "rg");
        put(out, 1);
        put(out, 1);
        put(out, w - 2);
        put(out, h - 2);
        out.append("re f\n");
        // The tick's points are shares of the size with y going up. In a 16 pt box it runs from
        // (4, 8.32) down to (6.88, 5.12) and up to (12.16, 11.52), 2 pt thick.
        putStroke(out, PdfStroke{PdfRgb{1, 1, 1}, std::max(1.0, h / 8), PdfLineCap::round, PdfLineJoin::round});
        put(out, w * 0.25);
        put(out, h * 0.52);
        out.append("m ");
        put(out, w * 0.43);
        put(out, h * 0.32);
        out.append("l ");
        put(out, w * 0.76);
        put(out, h * 0.72);
        out.append("l S\n");
    } else {
        putStroke(out, PdfStroke{grey, 2});
        put(out, inset);
        put(out, inset);
        put(out, w - 2 * inset);
        put(out, h - 2 * inset);
        out.append("re S\n");
    }
    return out;
}

// Gives a look its content and, when a font is passed, the resource entry that "/Helv" in
// textLook() refers to; both must use the same name. Check boxes pass null because their look
// holds only paths.
void setLook(PoDoFo::PdfXObject& look, const QByteArray& content, PoDoFo::PdfFont* font)
{
    using namespace PoDoFo;
    if (font) {
        PdfDictionary fonts;
        fonts.AddKey(PdfName("Helv"), font->GetObject()->Reference());
        look.GetResources()->GetDictionary().AddKey(PdfName("Font"), fonts);
    }
    look.GetContentsForAppending()->GetStream()->Set(content.constData(), content.size());
}

} // namespace

// Held through a shared pointer: copies of a picture share one set of pixels, and that pointer is
// also how the document recognises a picture it already has.
struct PdfPicture::Data {
    Raster raster;
};

// ---- fonts and colours ----

PdfFont pdfFont(bool monospace, bool bold, bool italic)
{
    // The inverse of the three tests below; their bit checks and the order of kFontNames depend on
    // this sum.
    return PdfFont((monospace ? 4 : 0) + (bold ? 1 : 0) + (italic ? 2 : 0));
}
bool isBold(PdfFont font) { return int(font) & 1; }
bool isItalic(PdfFont font) { return int(font) & 2; }
bool isMonospace(PdfFont font) { return int(font) >= 4; }
QString postScriptName(PdfFont font) { return QString::fromLatin1(kFontNames[size_t(font)]); }

// Takes 0xRRGGBB and maps each byte to 0..1. For 0x2196F3 the parts are 33, 150 and 243, giving
// about 0.129, 0.588 and 0.953.
PdfRgb PdfRgb::fromHex(quint32 rgb)
{
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

// Width at size 1, to be multiplied by the font size. A tab counts as a space, and a character
// that cannot be drawn gives 0.
double PdfMetrics::charWidth(PdfFont font, char16_t ch)
{
    if (ch == u'\t')
        ch = u' ';
    return ch < 256 ? widthTables()[size_t(font)][ch] : 0.0;
}

// Counts exactly the characters that PdfPage::text() writes: tabs as spaces, others outside the
// drawable ranges skipped. Letter spacing is added after each counted character, the last
// included, as the Tc operator does: three letters at 0.5 add 1.5.
double PdfMetrics::textWidth(PdfFont font, double size, QStringView text, double letterSpacing)
{
    const WidthTable& table = widthTables()[size_t(font)];
    double units = 0;
    int count = 0;
    for (const QChar qc : text) {
        char16_t ch = qc.unicode();
        if (ch == u'\t')
            ch = u' ';
        if (!drawable(ch))
            continue;
        units += table[ch];
        ++count;
    }
    return units * size + letterSpacing * count;
}

// Fixed shares of the size, the same for every face: at size 10 the ascent is 9.3 and the line
// height 12.
double PdfMetrics::ascent(double size) { return size * 0.93; }
double PdfMetrics::lineHeight(double size) { return size * 1.2; }

// Characters that cannot be drawn are dropped without a replacement, newlines among them, so text
// must be split into lines before it comes here.
QString drawableText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t ch = qc.unicode();
        if (ch == u'\t')
            out.append(u' ');
        else if (drawable(ch))
            out.append(qc);
    }
    return out;
}

// ---- pictures ----

std::optional<PdfPicture> PdfPicture::fromBytes(const QByteArray& bytes)
{
    // Empty, unreadable and undecodable input all end in nullopt, so a returned picture has pixels
    // and a size above zero.
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer); // the format is read from the bytes
    reader.setAutoTransform(true);
    // A camera's photo decoded whole passes the reader's memory limit;
    // print needs no more than kMaxPictureSide pixels along a side.
    const QSize stored = reader.size();
    // Both sides are scaled by one factor taken from the longer side, so the limit also holds
    // after the reader rotates the picture. A source twice the limit is read at half its width and
    // height. When the format does not tell its size beforehand, the picture is decoded whole.
    const int longest = std::max(stored.width(), stored.height());
    if (stored.isValid() && longest > PdfPicture::kMaxPictureSide) {
        const double scale = double(PdfPicture::kMaxPictureSide) / longest;
        // The lower bound of 1 keeps a very long, thin picture from rounding to a side of 0
        // pixels.
        reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * scale))),
                                   std::max(1, int(std::lround(stored.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    auto data = std::make_shared<Data>();
    Raster& r = data->raster;
    r.width = image.width();
    r.height = image.height();
    const bool alpha = image.hasAlphaChannel();
    // RGBA8888 holds colours that are not multiplied by alpha. That matters because the soft mask
    // applies alpha when the picture is drawn; premultiplied colours would have it applied twice
    // and darken at soft edges.
    const QImage rgb = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int stride = alpha ? 4 : 3;
    r.rgb.resize(qsizetype(r.width) * r.height * 3);
    if (alpha)
        r.alpha.resize(qsizetype(r.width) * r.height);
    char* out = r.rgb.data();
    char* mask = alpha ? r.alpha.data() : nullptr;
    for (int y = 0; y < r.height; ++y) {
        const uchar* line = rgb.constScanLine(y);
        // Rows are copied one by one because QImage pads each to a multiple of four bytes: a row 5
        // pixels wide has 15 bytes of colour in a 16 byte line.
        if (!alpha) {
            std::memcpy(out, line, size_t(r.width) * 3);
            out += r.width * 3;
            continue;
        }
        for (int x = 0; x < r.width; ++x) {
            *out++ = char(line[x * stride]);
            *out++ = char(line[x * stride + 1]);
            *out++ = char(line[x * stride + 2]);
            *mask++ = char(line[x * stride + 3]);
        }
    }
    PdfPicture picture;
    picture.m_data = std::move(data);
    return picture;
}

// The pixel size as decoded, after scaling and rotation, which may differ from the size stored in
// the source bytes.
int PdfPicture::width() const { return m_data->raster.width; }
int PdfPicture::height() const { return m_data->raster.height; }

// ---- paths ----

void PdfPath::moveTo(double x, double y)
{
    // Path methods only collect operators; nothing reaches a page until fill, stroke or clip
    // copies them. Coordinates are the page's, with y going down.
    put(m_ops, x);
    put(m_ops, y);
    m_ops.append("m\n");
}

void PdfPath::lineTo(double x, double y)
{
    put(m_ops, x);
    put(m_ops, y);
    m_ops.append("l\n");
}

void PdfPath::cubicTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    for (const double v : {x1, y1, x2, y2, x3, y3})
        put(m_ops, v);
    m_ops.append("c\n");
}

void PdfPath::close() { m_ops.append("h\n"); }

void PdfPath::addRect(const QRectF& rect) { addRoundedRect(rect, 0); }

void PdfPath::addRoundedRect(const QRectF& rect, double radius)
{
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    // The radius is capped at half the shorter side so that opposite corners cannot overlap: 15 on
    // a 100 by 20 box becomes 10. A negative radius counts as 0 and takes the plain branch.
    const double rad = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (rad <= 0) {
        moveTo(l, t);
        lineTo(r, t);
        lineTo(r, b);
        lineTo(l, b);
        close();
        return;
    }
    // A cubic curve cannot be an exact circle; control points at 0.5523 of the radius come very
    // close. With a radius of 10 they lie 5.523 along the tangent from each end of the arc.
    const double k = rad * 0.5523; // control distance of a quarter circle
    moveTo(l + rad, t);
    lineTo(r - rad, t);
    cubicTo(r - rad + k, t, r, t + rad - k, r, t + rad);
    lineTo(r, b - rad);
    cubicTo(r, b - rad + k, r - rad + k, b, r - rad, b);
    lineTo(l + rad, b);
    cubicTo(l + rad - k, b, l, b - rad + k, l, b - rad);
    lineTo(l, t + rad);
    cubicTo(l, t + rad - k, l + rad - k, t, l + rad, t);
    close();
}

void PdfPath::addEllipse(const QRectF& rect)
{
    const double cx = rect.center().x(), cy = rect.center().y();
    const double rx = rect.width() / 2, ry = rect.height() / 2;
    // Four quarter curves with the same factor as the rounded corners, scaled per axis, starting
    // at the rightmost point and going through the bottom first.
    const double kx = rx * 0.5523, ky = ry * 0.5523;
    moveTo(cx + rx, cy);
    cubicTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cubicTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cubicTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cubicTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    close();
}

// ---- pages ----

// A page's content flips y once at its start, so paths keep top-left
// coordinates; text and pictures flip back locally.
PdfPage::PdfPage(PdfDocumentWriter* owner, int index, double width, double height)
    : m_owner(owner), m_index(index), m_width(width), m_height(height)
{
    // Maps y to height - y: on a page 800 high, y 0 at the top becomes 800 in PDF's space and y
    // 800 becomes 0. It stands outside any q and Q, so it holds for the whole content.
    m_content.append("1 0 0 -1 0 ");
    put(m_content, height);
    m_content.append("cm\n");
}

// Must be paired with restore(). It keeps the matrix and the clip, and restore() is the only way
// to undo translate(), scale() and clip().
void PdfPage::save() { m_content.append("q\n"); }
void PdfPage::restore() { m_content.append("Q\n"); }

void PdfPage::translate(double dx, double dy)
{
    m_content.append("1 0 0 1 ");
    put(m_content, dx);
    put(m_content, dy);
    m_content.append("cm\n");
}

void PdfPage::scale(double sx, double sy)
{
    put(m_content, sx);
    m_content.append("0 0 ");
    put(m_content, sy);
    m_content.append("0 0 cm\n");
}

void PdfPage::clip(const PdfPath& path)
{
    // Narrows the current clip to its overlap with the path and never widens it; "n" ends the path
    // without painting. It stays in force until the matching restore().
    m_content.append(path.m_ops);
    m_content.append("W n\n");
}

void PdfPage::clipRect(const QRectF& rect, double radius)
{
    PdfPath path;
    path.addRoundedRect(rect, radius);
    clip(path);
}

void PdfPage::fill(const PdfPath& path, const PdfRgb& color)
{
    // An empty path is skipped whole, so no paint operator is written without a path before it.
    if (path.isEmpty())
        return;
    putColor(m_content, color, "rg");
    m_content.append(path.m_ops);
    m_content.append("f\n");
}

void PdfPage::stroke(const PdfPath& path, const PdfStroke& stroke)
{
    if (path.isEmpty())
        return;
    putStroke(m_content, stroke);
    m_content.append(path.m_ops);
    m_content.append("S\n");
}

void PdfPage::fillRect(const QRectF& rect, const PdfRgb& color)
{
    putColor(m_content, color, "rg");
    // A single "re" does what a four-sided path would, in less space. The height runs downwards
    // from rect.y() because the page is flipped.
    put(m_content, rect.x());
    put(m_content, rect.y());
    put(m_content, rect.width());
    put(m_content, rect.height());
    m_content.append("re f\n");
}

void PdfPage::box(const QRectF& rect, double radius, const std::optional<PdfRgb>& fill,
                  const std::optional<PdfStroke>& border)
{
    PdfPath path;
    path.addRoundedRect(rect, radius);
    // The fill goes first so that the border lies on top. The border is centred on the edge, with
    // half its width outside the rectangle.
    if (fill)
        this->fill(path, *fill);
    if (border)
        stroke(path, *border);
}

void PdfPage::line(double x1, double y1, double x2, double y2, const PdfStroke& stroke)
{
    PdfPath path;
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
    this->stroke(path, stroke);
}

void PdfPage::text(double x, double baseline, QStringView text, const PdfTextStyle& style)
{
    QByteArray bytes;
    bytes.reserve(text.size() + 8);
    for (const QChar qc : text) {
        char16_t ch = qc.unicode();
        if (ch == u'\t')
            ch = u' ';
        if (!drawable(ch))
            continue;
        // Escaped for the PDF string literal, as in textLook().
        if (ch == u'(' || ch == u')' || ch == u'\\')
            bytes.append('\\');
        bytes.append(char(ch));
    }
    // Text with nothing to draw leaves before the font is marked as used and before any decoration
    // is drawn.
    if (bytes.isEmpty())
        return;
    // save() lists only marked faces in the page's resources, under the names F0 to F7 written
    // below, so the bit and the name must come from the same number.
    m_fontsUsed |= 1u << int(style.font);
    m_content.append("BT\n/F");
    m_content.append(char('0' + int(style.font)));
    m_content.append(' ');
    put(m_content, style.size);
    m_content.append("Tf\n");
    putColor(m_content, style.color, "rg");
    if (style.letterSpacing != 0) {
        put(m_content, style.letterSpacing);
        m_content.append("Tc\n");
    }
    // The text matrix undoes the page's flip.
    m_content.append("1 0 0 -1 ");
    put(m_content, x);
    put(m_content, baseline);
    m_content.append("Tm\n(");
    m_content.append(bytes);
    m_content.append(") Tj\n");
    // Letter spacing is part of the graphics state and outlasts the text object, so it is set back
    // to 0 for the next text.
    if (style.letterSpacing != 0)
        m_content.append("0 Tc\n");
    m_content.append("ET\n");
    if (style.strike || style.underline) {
        const double width = PdfMetrics::textWidth(style.font, style.size, text, style.letterSpacing);
        // Positions follow from y going down: at size 10 the strike lies 2.9 above the baseline
        // and the underline 1 below it, both 0.5 thick. The width includes the letter spacing, so
        // the rule is as long as the drawn text.
        const PdfStroke rule{style.color, style.size * 0.05};
        if (style.strike)
            line(x, baseline - style.size * 0.29, x + width, baseline - style.size * 0.29, rule);
        if (style.underline)
            line(x, baseline + style.size * 0.1, x + width, baseline + style.size * 0.1, rule);
    }
}

void PdfPage::picture(const PdfPicture& picture, const QRectF& rect)
{
    const int index = m_owner->_pictureIndex(picture);
    // A picture drawn several times on one page needs just one resource entry. The index is
    // document-wide and forms the name Im0, Im1 and so on, which save() must repeat.
    if (!m_picturesUsed.contains(index))
        m_picturesUsed.append(index);
    // PDF draws an image into a unit square whose top is y 1. For a rect at (10, 20) of 100 by 50
    // the matrix is 100 0 0 -50 10 70, so the image's top lands at 70 - 50 = 20 and it stands
    // upright on the flipped page. The q and Q keep the matrix from later drawing.
    m_content.append("q\n");
    put(m_content, rect.width());
    m_content.append("0 0 ");
    put(m_content, -rect.height());
    put(m_content, rect.x());
    put(m_content, rect.bottom());
    m_content.append("cm\n/Im");
    m_content.append(QByteArray::number(index));
    m_content.append(" Do\nQ\n");
}

// ---- document ----

struct PdfDocumentWriter::Impl {
    // Page number and rect as the caller gave them, from the top left; writeFields() looks the
    // page up and flips the rect.
    struct FieldAt {
        int page;
        QRectF rect;
        PdfField field;
    };
    struct OutlineAt {
        QString title;
        int page;
        double top;
    };

    // Made in save(), under the library's lock.
    std::unique_ptr<PoDoFo::PdfMemDocument> doc;
    // Held by pointer so that the references addPage() returned stay valid when the vector grows.
    std::vector<std::unique_ptr<PdfPage>> pages;
    // Shares ownership of the pixels, so the caller may let go of its picture before save(). The
    // position in this list is the number in the resource name.
    std::vector<std::shared_ptr<const PdfPicture::Data>> pictures;
    std::array<PoDoFo::PdfFont*, kPdfFontCount> fonts{};
    QList<OutlineAt> outlines;
    QList<FieldAt> fields;
    bool saved = false;

    // Made on first use and kept, so pages and fields share one font object per face. Needs doc to
    // be set and the library's lock held.
    PoDoFo::PdfFont* font(int index)
    {
        if (!fonts[size_t(index)])
            fonts[size_t(index)] = makeFont(*doc, index);
        return fonts[size_t(index)];
    }

    void writeFields();
};

PdfDocumentWriter::PdfDocumentWriter() : m_impl(std::make_unique<Impl>()) {}
PdfDocumentWriter::~PdfDocumentWriter() = default;

PdfPage& PdfDocumentWriter::addPage(double width, double height)
{
    const int index = int(m_impl->pages.size());
    m_impl->pages.push_back(std::unique_ptr<PdfPage>(new PdfPage(this, index, width, height)));
    return *m_impl->pages.back();
}

// An index outside the pages throws std::out_of_range; a negative one turns into a huge size_t and
// throws as well.
PdfPage& PdfDocumentWriter::page(int index) { return *m_impl->pages.at(size_t(index)); }
int PdfDocumentWriter::pageCount() const { return int(m_impl->pages.size()); }

void PdfDocumentWriter::addOutline(const QString& title, int pageIndex, double top)
{
    // Only noted down. The page number is resolved in save(), and top stays measured from the
    // page's top edge until then.
    m_impl->outlines.append({title, pageIndex, top});
}

void PdfDocumentWriter::addField(int pageIndex, const QRectF& rect, const PdfField& field)
{
    m_impl->fields.append({pageIndex, rect, field});
}

int PdfDocumentWriter::_pictureIndex(const PdfPicture& picture)
{
    auto& list = m_impl->pictures;
    for (size_t i = 0; i < list.size(); ++i) {
        // Compares the shared data, not the pixels: copies of one picture are stored once, but the
        // same bytes decoded twice count as two pictures.
        if (list[i] == picture.m_data)
            return int(i);
    }
    list.push_back(picture.m_data);
    return int(list.size() - 1);
}

// Runs inside save(), after all pages exist and with the library's lock held. It sets up the
// form's shared fonts and defaults first, since the fields name those fonts, and then builds each
// field with a look of its own.
void PdfDocumentWriter::Impl::writeFields()
{
    using namespace PoDoFo;
    if (fields.isEmpty())
        return;
    // Made before any field so that the library does not add its own form
    // with an embedded font; the fields name the standard Helvetica instead.
    PdfAcroForm* form = doc->GetAcroForm(ePdfCreateObject, ePdfAcroFormDefaultAppearance_None);
    PoDoFo::PdfFont* helv = font(int(PdfFont::helvetica));
    PdfDictionary& formDict = form->GetObject()->GetDictionary();
    PdfDictionary fontDict;
    fontDict.AddKey(PdfName("Helv"), helv->GetObject()->Reference());
    // Check boxes draw their mark from the standard ZapfDingbats, as
    // viewers expect when they make the field's look themselves.
    const bool anyCheckBox = std::any_of(fields.begin(), fields.end(),
                                         [](const FieldAt& f) { return f.field.kind == PdfFieldKind::checkBox; });
    if (anyCheckBox) {
        PdfObject* dingbats = doc->GetObjects().CreateObject("Font");
        dingbats->GetDictionary().AddKey(PdfName("Subtype"), PdfName("Type1"));
        dingbats->GetDictionary().AddKey(PdfName("BaseFont"), PdfName("ZapfDingbats"));
        fontDict.AddKey(PdfName("ZaDb"), dingbats->Reference());
    }
    PdfDictionary resources;
    resources.AddKey(PdfName("Font"), fontDict);
    formDict.AddKey(PdfName("DR"), resources);
    formDict.AddKey(PdfName("DA"), PdfString("/Helv 0 Tf 0 g"));
    // Asks viewers to rebuild the looks themselves; the streams made below serve those that do
    // not.
    form->SetNeedAppearances(true);

    for (const FieldAt& at : fields) {
        PoDoFo::PdfPage* page = doc->GetPage(at.page);
        const double h = page->GetPageSize().GetHeight();
        // PdfRect takes the lower left corner. On a page 800 high, a field with top 100 and height
        // 20 has its bottom at 120 from the top, so its y is 680.
        const PdfRect rect(at.rect.x(), h - at.rect.bottom(), at.rect.width(), at.rect.height());
        QByteArray da = "/Helv ";
        put(da, at.field.fontSize);
        da.append("Tf 0 g");
        const PdfString appearance(da.constData());
        switch (at.field.kind) {
        case PdfFieldKind::text:
        case PdfFieldKind::multilineText: {
            PdfTextField field(page, rect, form);
            field.SetFieldName(utf8String(at.field.name));
            field.GetFieldObject()->GetDictionary().AddKey(PdfName("DA"), appearance);
            field.SetMultiLine(at.field.kind == PdfFieldKind::multilineText);
            if (!at.field.value.isEmpty())
                field.SetText(utf8String(at.field.value));
            // The look's space starts at 0,0 and has the field's size, wherever the field stands
            // on the page; textLook() draws in these coordinates.
            PdfXObject look(PdfRect(0, 0, at.rect.width(), at.rect.height()), doc.get());
            setLook(look, textLook(at.field, at.rect.size(), at.field.value), helv);
            field.GetWidgetAnnotation()->SetAppearanceStream(&look);
            break;
        }
        case PdfFieldKind::choice: {
            PdfComboBox field(page, rect, form);
            field.SetFieldName(utf8String(at.field.name));
            field.GetFieldObject()->GetDictionary().AddKey(PdfName("DA"), appearance);
            for (const QString& option : at.field.options)
                field.InsertItem(utf8String(option));
            // A value that is not among the options gives -1: nothing is selected and the look is
            // drawn empty, so the two agree.
            const int chosen = int(at.field.options.indexOf(at.field.value));
            if (chosen >= 0)
                field.SetSelectedItem(chosen);
            PdfXObject look(PdfRect(0, 0, at.rect.width(), at.rect.height()), doc.get());
            setLook(look, textLook(at.field, at.rect.size(), chosen >= 0 ? at.field.value : QString()), helv);
            field.GetWidgetAnnotation()->SetAppearanceStream(&look);
            break;
        }
        case PdfFieldKind::checkBox: {
            PdfCheckBox field(page, rect, form);
            field.SetFieldName(utf8String(at.field.name));
            field.GetFieldObject()->GetDictionary().AddKey(PdfName("DA"), PdfString("/ZaDb 0 Tf 0 g"));
            // For viewers that draw the box themselves: the grey border and
            // the check mark of ZapfDingbats.
            PdfDictionary mk;
            mk.AddKey(PdfName("CA"), PdfString("4"));
            PdfArray grey;
            // The same grey as the open box in checkBoxLook(): 0x75 is 117, and 117 / 255 is about
            // 0.459.
            for (int i = 0; i < 3; ++i)
                grey.push_back(PdfObject(0x75 / 255.0));
            mk.AddKey(PdfName("BC"), grey);
            PdfDictionary& widget = field.GetWidgetAnnotation()->GetObject()->GetDictionary();
            widget.AddKey(PdfName("MK"), mk);
            PdfDictionary border;
            border.AddKey(PdfName("W"), PdfObject(static_cast<pdf_int64>(2)));
            border.AddKey(PdfName("S"), PdfName("S"));
            widget.AddKey(PdfName("BS"), border);
            const PdfRect box(0, 0, at.rect.width(), at.rect.height());
            // Both states are stored in the file, so a viewer can switch between them when the box
            // is clicked.
            PdfXObject on(box, doc.get());
            PdfXObject off(box, doc.get());
            setLook(on, checkBoxLook(at.rect.size(), true), nullptr);
            setLook(off, checkBoxLook(at.rect.size(), false), nullptr);
            field.SetAppearanceChecked(on);
            field.SetAppearanceUnchecked(off);
            field.SetChecked(at.field.checked);
            break;
        }
        }
    }
}

QByteArray PdfDocumentWriter::save()
{
    using namespace PoDoFo;
    // The flag is set before the work starts, so a save() that fails also rules out a second try
    // on this document.
    if (m_impl->saved)
        throw BadState(QStringLiteral("the PDF document was already saved"));
    m_impl->saved = true;
    // Must come before the lock: textLook() measures text while save() holds it, and making the
    // tables at that point would lock the same mutex twice in one thread.
    widthTables(); // takes the lock itself
    const std::lock_guard<std::mutex> hold(libraryLock());
    try {
        m_impl->doc = std::make_unique<PdfMemDocument>();
        PdfMemDocument& doc = *m_impl->doc;
        doc.SetPdfVersion(ePdfVersion_1_7);

        // Parallel to m_impl->pictures, so images[i] is the object behind the name "Im" + i.
        // Images are made before the pages because the pages' resources refer to them.
        std::vector<PdfImage*> images;
        images.reserve(m_impl->pictures.size());
        for (const auto& data : m_impl->pictures) {
            const Raster& r = data->raster;
            auto* image = new PdfImage(&doc);
            image->SetImageColorSpace(ePdfColorSpace_DeviceRGB);
            PdfMemoryInputStream rgb(r.rgb.constData(), r.rgb.size());
            image->SetImageData(unsigned(r.width), unsigned(r.height), 8, &rgb);
            // The mask has the same pixel size with one grey byte per pixel, 255 being opaque.
            if (!r.alpha.isEmpty()) {
                PdfImage mask(&doc);
                mask.SetImageColorSpace(ePdfColorSpace_DeviceGray);
                PdfMemoryInputStream alpha(r.alpha.constData(), r.alpha.size());
                mask.SetImageData(unsigned(r.width), unsigned(r.height), 8, &alpha);
                image->SetImageSoftmask(&mask);
            }
            images.push_back(image);
        }

        // The library may replace the page objects it hands out when more
        // pages follow, so pages are looked up by number when needed again.
        for (const auto& ours : m_impl->pages) {
            PoDoFo::PdfPage* page = doc.CreatePage(PdfRect(0, 0, ours->m_width, ours->m_height));
            PdfObject* resources = page->GetResources();
            // Resources list just what the page marked while drawing, under the same names its
            // content uses; a page without text or pictures gets no such entry.
            if (ours->m_fontsUsed) {
                PdfDictionary fontDict;
                for (int f = 0; f < kPdfFontCount; ++f) {
                    if (ours->m_fontsUsed & (1u << f))
                        fontDict.AddKey(PdfName("F" + std::to_string(f)), m_impl->font(f)->GetObject()->Reference());
                }
                resources->GetDictionary().AddKey(PdfName("Font"), fontDict);
            }
            if (!ours->m_picturesUsed.isEmpty()) {
                PdfDictionary xobjects;
                for (const int i : ours->m_picturesUsed)
                    xobjects.AddKey(PdfName("Im" + std::to_string(i)), images[size_t(i)]->GetObject()->Reference());
                resources->GetDictionary().AddKey(PdfName("XObject"), xobjects);
            }
            page->GetContentsForAppending()->GetStream()->Set(ours->m_content.constData(), ours->m_content.size());
        }
        for (PdfImage* image : images)
            delete image; // the objects stay in the document

        PdfOutlineItem* last = nullptr;
        // The outline is one flat level in the order of the addOutline() calls: the first entry
        // becomes a child of the root and each later one its next sibling.
        for (const auto& entry : m_impl->outlines) {
            PoDoFo::PdfPage* page = doc.GetPage(entry.page);
            // top is turned into a height from the page's bottom. The zoom of 0 leaves the
            // viewer's zoom as it is.
            const PdfDestination dest(page, 0, page->GetPageSize().GetHeight() - entry.top, 0);
            const PdfString title = utf8String(entry.title);
            last = last ? last->CreateNext(title, dest) : doc.GetOutlines()->CreateChild(title, dest);
        }

        m_impl->writeFields();

        PdfRefCountedBuffer buffer;
        PdfOutputDevice device(&buffer);
        doc.Write(&device);
        // Copies the bytes out, since the buffer ends with this scope. The length comes from the
        // device, which counts what was written.
        return QByteArray(buffer.GetBuffer(), qsizetype(device.GetLength()));
    } catch (const PoDoFo::PdfError& error) {
        // Library errors are rethrown as the program's own Error, so callers need not know the
        // library's exception type.
        throw Error(QStringLiteral("the PDF writer failed: ") + QString::fromUtf8(PdfError::ErrorMessage(error.GetError())));
    }
}

} // namespace tavrin::docs
