#pragma once

// Layout on top of the PDF writer: elements that cut themselves into
// horizontal slices at a given width, and a document that deals the slices
// of a flow onto pages with margins and a footer made once the page count is
// known. Text wraps by the metrics of the standard faces.

#include "platform/docs/pdf_writer.h"

#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::docs {

// What a slice paints on: the page it landed on and its document (for
// outline entries and fields).
struct PdfPaintAt {
    PdfDocumentWriter& doc;
    PdfPage& page;
};

using PdfPaint = std::function<void(PdfPaintAt& at, double x, double top)>;

// A horizontal strip of an element: the unit that pages are filled with.
struct PdfSlice {
    double height = 0;
    PdfPaint paint;             // may be empty
    bool pageBreak = false;     // starts a new page when the page holds anything
    bool collapsible = false;   // a gap, dropped at the top of a page
};
using PdfSlices = QList<PdfSlice>;

class PdfElement {
public:
    virtual ~PdfElement() = default;
    // The element at the given width. pageHeight is the tallest strip a page
    // holds: elements that can split keep every slice within it.
    virtual PdfSlices layout(double width, double pageHeight) const = 0;
    // The width it takes when it may choose, at most available.
    virtual double naturalWidth(double available) const { return available; }
    // The width below which it cuts a word; 0 when it has no words.
    virtual double minimumWidth() const { return 0; }
};
using PdfElementPtr = std::shared_ptr<const PdfElement>;
using PdfElements = QList<PdfElementPtr>;

// The slices of an element stacked into one, painted at x, top.
void paintSlices(const PdfSlices& slices, PdfPaintAt& at, double x, double top);
double heightOf(const PdfSlices& slices);

enum class PdfAlign { left, center, right };

struct PdfRun {
    QString text;
    PdfTextStyle style;
};

// Wrapped text of styled runs; "\n" breaks the line. Each line is a slice.
PdfElementPtr pdfText(QList<PdfRun> runs, PdfAlign align = PdfAlign::left, double lineSpacing = 0);
PdfElementPtr pdfText(const QString& text, const PdfTextStyle& style, PdfAlign align = PdfAlign::left,
                      double lineSpacing = 0);
// Vertical space; dropped at the top of a page.
PdfElementPtr pdfGap(double height);
PdfElementPtr pdfPageBreak();
// 12 pt bold with a thin rule under it, entered in the document's outline.
PdfElementPtr pdfHeading(const QString& text);
// A filled circle and the content beside it.
PdfElementPtr pdfBullet(PdfElementPtr content);
// The children one under another, spacing between them; splits between and
// inside children.
PdfElementPtr pdfColumn(PdfElements children, double spacing = 0);
// The lead (a caption, a label) and the first slice of the content on one
// page, the rest of the content after them: a caption never stands on a
// page without what it names.
PdfElementPtr pdfLeadIn(PdfElements lead, PdfElementPtr content);
// The children side by side at their natural widths, wrapping to new runs.
PdfElementPtr pdfWrap(PdfElements children, double spacing = 0, double runSpacing = 0);

struct PdfColumnWidth {
    double fixed = 0; // points, when flex is 0
    double flex = 0;  // share of what the fixed columns leave
};

enum class PdfVAlign { top, center, bottom };

struct PdfTable {
    QList<PdfColumnWidth> columns;
    // Instead of columns: as many columns as the longest row, sharing the
    // width by the natural width of their widest cell at the table's width.
    // While the width holds every column's widest word, no column is made
    // narrower than that word.
    bool columnsByContent = false;
    QList<PdfElements> rows; // missing cells are empty
    QMarginsF cellPadding;
    std::optional<PdfStroke> border;             // grid lines, none when unset
    QList<std::optional<PdfRgb>> rowFills;       // by row index, may be shorter
    PdfVAlign valign = PdfVAlign::top;           // cells in a row shorter than a page
};
// One slice per row; a row taller than a page is split across pages.
PdfElementPtr pdfTable(PdfTable table);

struct PdfBox {
    PdfElementPtr child;               // may be null
    QMarginsF padding;
    std::optional<PdfRgb> fill;
    std::optional<PdfStroke> border;
    double radius = 0;
    std::optional<double> width;       // outer; the available width otherwise
    std::optional<double> height;      // outer; the content's height otherwise
    bool clip = false;                 // cut the content to the box
    double ruleWidth = 0;              // a bar along the left edge, when above 0
    PdfRgb ruleColor;
};
// A box is one slice, unless its content (of no fixed height) is taller than
// a page: then it splits between the content's slices, each part a box.
PdfElementPtr pdfBox(PdfBox box);

enum class PdfFit { contain, cover };
// The picture in a box of the given height (and width, or the available one);
// a box taller than a page is scaled down to the page.
PdfElementPtr pdfPicture(PdfPicture picture, double height, std::optional<double> width = std::nullopt,
                         PdfFit fit = PdfFit::cover);
// A fixed-size area that the caller paints (vector figures); clipped to it.
PdfElementPtr pdfFigure(double width, double height, std::function<void(PdfPage&, const QRectF&)> paint);
// The same with the document at hand, for areas that place elements or fields.
using PdfAreaPaint = std::function<void(PdfPaintAt& at, const QRectF& rect)>;
PdfElementPtr pdfFigure(double width, double height, PdfAreaPaint paint);
// A fillable field of the given size.
PdfElementPtr pdfField(PdfField field, double height, std::optional<double> width = std::nullopt);

struct PdfPageFormat {
    double width = PdfDocumentWriter::kA4Width;
    double height = PdfDocumentWriter::kA4Height;
    QMarginsF margins;
};

// A document of flows and single pages; footers are made at save().
class PdfFlowDocument {
public:
    // footer(n, m) for page n of m, placed at the bottom of a flow page's
    // content area; null for no footer.
    using Footer = std::function<PdfElementPtr(int page, int pageCount)>;

    PdfFlowDocument() = default;
    PdfFlowDocument(const PdfFlowDocument&) = delete;
    PdfFlowDocument& operator=(const PdfFlowDocument&) = delete;

    // Deals the elements onto new pages of the format; these pages carry
    // the footer.
    void addFlow(const PdfElements& elements, const PdfPageFormat& format, Footer footer = {});
    // A page of its own, without footer.
    PdfPage& addPage(double width, double height) { return m_writer.addPage(width, height); }
    PdfDocumentWriter& writer() { return m_writer; }

    QByteArray save();

private:
    struct FlowPage {
        int index;
        PdfPageFormat format;
        Footer footer;
    };
    PdfDocumentWriter m_writer;
    QList<FlowPage> m_flowPages;
};

} // namespace tavrin::docs
