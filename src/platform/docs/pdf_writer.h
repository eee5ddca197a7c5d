#pragma once

// A PDF document made of pages that we paint ourselves: the standard
// Helvetica and Courier faces (never embedded), filled and stroked paths,
// clipping, pictures, outline entries and form fields. Coordinates are in
// points from the page's top-left corner, y growing downwards. The library
// underneath stays in the source file.

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace tavrin::docs {

// The eight standard faces that print without a font file.
enum class PdfFont {
    helvetica,
    helveticaBold,
    helveticaOblique,
    helveticaBoldOblique,
    courier,
    courierBold,
    courierOblique,
    courierBoldOblique,
};
inline constexpr int kPdfFontCount = 8;

PdfFont pdfFont(bool monospace, bool bold, bool italic);
bool isBold(PdfFont font);
bool isItalic(PdfFont font);
bool isMonospace(PdfFont font);
// "Helvetica-BoldOblique" ...
QString postScriptName(PdfFont font);

struct PdfRgb {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const PdfRgb&) const = default;

    // 0xRRGGBB (an alpha byte above is ignored).
    static PdfRgb fromHex(quint32 rgb);
};

// Widths of the standard faces, from their published metrics. The faces
// draw code points 0 to 255; drawableText keeps those that show something.
namespace PdfMetrics {
// Width of one character at size 1; 0 for a character that is not drawn.
double charWidth(PdfFont font, char16_t ch);
// Width at the given size, with letterSpacing added after every character.
double textWidth(PdfFont font, double size, QStringView text, double letterSpacing = 0);
// Distance from a line's top to its baseline, and the line's height.
double ascent(double size);
double lineHeight(double size);
} // namespace PdfMetrics

// The characters the standard faces can print: code points 32 to 126 and
// 160 to 255, with a tab as a blank. Everything else is left out.
QString drawableText(QStringView text);

// A decoded picture, shared by every place that draws it.
class PdfPicture {
public:
    // Nothing when the bytes do not decode as a picture; never throws. A
    // picture longer than kMaxPictureSide along a side is decoded scaled
    // down to it.
    static std::optional<PdfPicture> fromBytes(const QByteArray& bytes);
    static constexpr int kMaxPictureSide = 4096;
    int width() const;
    int height() const;

private:
    friend class PdfDocumentWriter;
    struct Data;
    std::shared_ptr<const Data> m_data;
};

// A vector outline: straight and cubic segments, closed or open.
class PdfPath {
public:
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void close();
    void addRect(const QRectF& rect);
    // Corners rounded by radius (cut to half the shorter side).
    void addRoundedRect(const QRectF& rect, double radius);
    void addEllipse(const QRectF& rect);
    bool isEmpty() const { return m_ops.isEmpty(); }

private:
    friend class PdfPage;
    QByteArray m_ops;
};

enum class PdfLineCap { butt, round, square };
enum class PdfLineJoin { miter, round, bevel };

struct PdfStroke {
    PdfRgb color;
    double width = 1;
    PdfLineCap cap = PdfLineCap::butt;
    PdfLineJoin join = PdfLineJoin::miter;
};

struct PdfTextStyle {
    PdfFont font = PdfFont::helvetica;
    double size = 11;
    PdfRgb color;
    double letterSpacing = 0;
    bool strike = false;
    bool underline = false;
};

class PdfDocumentWriter;

// The painting surface of one page. Drawing state (clip, transform) is kept
// between save and restore.
class PdfPage {
public:
    double width() const { return m_width; }
    double height() const { return m_height; }
    int index() const { return m_index; }

    void save();
    void restore();
    // Moves and scales what is drawn after it (until restore).
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    // Everything drawn after it (until restore) is cut to the shape.
    void clip(const PdfPath& path);
    void clipRect(const QRectF& rect, double radius = 0);

    void fill(const PdfPath& path, const PdfRgb& color);
    void stroke(const PdfPath& path, const PdfStroke& stroke);
    void fillRect(const QRectF& rect, const PdfRgb& color);
    // A box with an optional fill, an optional border and rounded corners.
    void box(const QRectF& rect, double radius, const std::optional<PdfRgb>& fill,
             const std::optional<PdfStroke>& border);
    void line(double x1, double y1, double x2, double y2, const PdfStroke& stroke);

    // One line of text starting at x on the baseline; characters the faces
    // cannot draw are left out (see drawableText).
    void text(double x, double baseline, QStringView text, const PdfTextStyle& style);
    // The picture scaled to the rectangle (callers clip for a cover fit).
    void picture(const PdfPicture& picture, const QRectF& rect);

private:
    friend class PdfDocumentWriter;
    PdfPage(PdfDocumentWriter* owner, int index, double width, double height);
    double y(double top) const { return m_height - top; }

    PdfDocumentWriter* m_owner;
    int m_index;
    double m_width;
    double m_height;
    QByteArray m_content;
    quint32 m_fontsUsed = 0;
    QList<int> m_picturesUsed;
};

enum class PdfFieldKind { text, multilineText, choice, checkBox };

struct PdfField {
    PdfFieldKind kind = PdfFieldKind::text;
    QString name;
    QString value;        // the text, or the chosen option
    QStringList options;  // for a choice
    bool checked = false; // for a check box
    double fontSize = 10;
};

// One document; pages, outline and fields are written by save().
class PdfDocumentWriter {
public:
    PdfDocumentWriter();
    ~PdfDocumentWriter();
    PdfDocumentWriter(const PdfDocumentWriter&) = delete;
    PdfDocumentWriter& operator=(const PdfDocumentWriter&) = delete;

    // A new page at the end; the reference lives as long as the writer.
    PdfPage& addPage(double width, double height);
    PdfPage& page(int index);
    int pageCount() const;

    // A top-level outline entry that opens the page at that height.
    void addOutline(const QString& title, int pageIndex, double top);
    // A fillable field over the rectangle of the page.
    void addField(int pageIndex, const QRectF& rect, const PdfField& field);

    // The finished file; Error when the library fails.
    QByteArray save();

    // A4 in points.
    static constexpr double kA4Width = 595.2756;
    static constexpr double kA4Height = 841.8898;

private:
    friend class PdfPage;
    int _pictureIndex(const PdfPicture& picture);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrin::docs
