/*
 * Turns the blocks of a page into PDF elements that the flow layout then places. _pageBlockWidgets
 * picks the builder for each block's kind; frames and toggles call it again for their children, so
 * nesting follows the block tree. Charts, pies and drawn signatures become figures whose callbacks
 * paint later from captured copies. The interactive flag is passed down to questions and
 * signatures, which then yield form fields named after the block's id instead of printed marks and
 * lines. An empty list means that a block prints nothing, so builders return early before adding
 * their trailing gap where blank blocks should leave no space.
 */
#include "exchange/pdf_export.h"

#include "exchange/pdf_export_parts.h"
#include "models/pages/chart_palette.h"
#include "models/pages/page_layout.h"
#include "models/pages/page_table.h"
#include "models/time/formatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavrin::exchange {

using docs::PdfElementPtr;
using docs::PdfElements;
using docs::PdfFont;
using docs::PdfRgb;
using docs::PdfTextStyle;
using models::PageBlock;
using models::PageBlockKind;
using namespace pdf_parts;

// User text goes through _latin here before it is styled. Fixed wording such as "Date" skips this
// and calls text directly.
PdfElementPtr pdf_parts::folded(const QString& value, const PdfTextStyle& s, double lineSpacing)
{
    return text(PdfExport::_latin(value), s, lineSpacing);
}

// What each kind of page block prints.

namespace {

constexpr double kBlockWidth = 460; // the width groups, tracks and figures are planned for
constexpr quint32 kTrackGrey = 0xEEEEEE;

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
        // With a fraction of 0 only the grey track is drawn. The fraction is not limited here, so
        // callers pass 0 to 1 to keep the bar on its track.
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

// The first number is a fixed width, the second a share of what the fixed columns leave over.
docs::PdfColumnWidth fixed(double w) { return {w, 0}; }
docs::PdfColumnWidth flex() { return {0, 1}; }

PdfElementPtr indented(PdfElementPtr child, double left)
{
    docs::PdfBox box;
    box.child = std::move(child);
    box.padding = QMarginsF(left, 0, 0, 0);
    return docs::pdfBox(std::move(box));
}

// Works on its own copy of the list. The gap is added even to an empty list, so a caller that
// wants nothing printed has to test for emptiness first.
PdfElements withGap(PdfElements elements, double gap)
{
    elements.append(docs::pdfGap(gap));
    return elements;
}

// The caption kept on the page of the first element after it.
PdfElements captioned(PdfElements caption, PdfElements body)
{
    // Without a caption there is nothing to hold together, and without a body takeFirst would have
    // no element to take, so the two are simply joined.
    if (caption.isEmpty() || body.isEmpty()) {
        caption.append(body);
        return caption;
    }
    // Only the first body element is tied to the caption. With ten bars the title moves together
    // with the first row, and the other rows may break onto the next page.
    PdfElements out{docs::pdfLeadIn(std::move(caption), body.takeFirst())};
    out.append(body);
    return out;
}

QString signatureLabel(const PageBlock& block)
{
    return isBlank(block.title) ? QStringLiteral("Signature") : block.title;
}

PdfElements questionWidgets(const PageBlock& block, bool interactive);
PdfElements groupWidgets(const PageBlock& block, bool interactive, const QList<PageBlock>& printed,
                         const PdfExport::SectionWidgets& sections);

} // namespace

// A slot outside 0 to 7 takes the nearest end, so slice 9 gets the colour of slot 7.
quint32 PdfExport::_sliceColor(int slot) { return models::ChartPalette::slot(std::clamp(slot, 0, 7), false); }

std::optional<json::Json> PdfExport::_tryDecode(const QString& value)
{
    if (isBlank(value))
        return std::nullopt;
    // Text that does not parse also gives no value, so callers handle blank and broken input in
    // the same way.
    return json::tryParse(value);
}

QString PdfExport::_fileName(const QString& path)
{
    const QString unified = QString(path).replace(u'\\', u'/');
    const qsizetype slash = unified.lastIndexOf(u'/');
    // "C:\docs\plan.pdf" becomes "C:/docs/plan.pdf" and then "plan.pdf". A path without a slash is
    // returned whole, and one that ends in a slash gives an empty name.
    return slash < 0 ? unified : unified.mid(slash + 1);
}

QString PdfExport::_num(double value)
{
    // Infinity and NaN must leave here, because converting them to an integer below would be
    // undefined.
    if (!std::isfinite(value))
        return QString::number(value);
    // Whole numbers print without a decimal part or exponent: 3.0 gives "3". The limit of 1e15
    // keeps the conversion well inside the range of qint64.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    char buf[64];
    // Without a format or precision, to_chars writes the shortest digits that read back as the
    // same number, so 0.1 prints as "0.1". The result is not zero-terminated, hence the length
    // taken from the end pointer.
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, result.ptr - buf);
}

PdfTextStyle PdfExport::_inlineStyle(const models::MarkupStyle& markup, PdfTextStyle base)
{
    base.font = docs::pdfFont(markup.code, markup.bold, markup.italic);
    // Only code changes the colour; other spans keep the one of the base style.
    if (markup.code)
        base.color = PdfRgb::fromHex(0x424242);
    // Strike-through adds to the base: a span can switch it on but not off.
    base.strike = base.strike || markup.strike;
    return base;
}

PdfElementPtr PdfExport::_body(const QString& value)
{
    const PdfTextStyle base = style(11);
    // The editors draw a lone "*" pair as italics too.
    const QList<models::MarkupSpan> spans = models::parseInlineAsEdited(value);
    // Text without markup takes the simple route as one string. An empty body does too, since
    // all_of is true for no spans.
    if (std::all_of(spans.begin(), spans.end(), [](const models::MarkupSpan& s) { return s.style.isPlain(); }))
        return text(_latin(value), base, 2);
    QList<docs::PdfRun> runs;
    for (const models::MarkupSpan& span : spans)
        runs.append({_latin(span.text), _inlineStyle(span.style, base)});
    return docs::pdfText(std::move(runs), docs::PdfAlign::left, 2);
}

PdfElements PdfExport::_chartCaption(const PageBlock& block)
{
    // An empty caption leaves out the gap as well, and captioned then returns the body unchanged.
    if (isBlank(block.title))
        return {};
    return {folded(block.title, style(11, 0, PdfFont::helveticaBold)), docs::pdfGap(5)};
}

void PdfExport::_paintLine(docs::PdfPage& page, const QRectF& rect, const QList<models::PageBlockBar>& bars)
{
    const double w = rect.width(), h = rect.height();
    // Both limits start at 0, so zero is on the scale whatever the values: 5 and 10 are plotted on
    // 0 to 10, and -4 and 6 on -4 to 6.
    double lo = 0, hi = 0;
    for (const models::PageBlockBar& bar : bars) {
        lo = std::min(lo, bar.value);
        hi = std::max(hi, bar.value);
    }
    double range = hi - lo;
    // With no bars or only zeros the range would be 0 and the division below would fail; a range
    // of 1 puts such points on the bottom grid line.
    if (std::fabs(range) < 0.0001)
        range = 1;
    const double pw = w - 16, ph = h - 16;
    const docs::PdfStroke grid{PdfRgb::fromHex(0xE0E0E0), 0.5};
    // Grid lines at the top, middle and bottom of the plot, which keeps a margin of 8 on every
    // side. They mark heights in the plot, so the lowest line is zero only if no value is
    // negative.
    for (const double f : {0.0, 0.5, 1.0}) {
        const double y = rect.top() + 8 + ph * f;
        page.line(rect.left() + 8, y, rect.left() + 8 + pw, y, grid);
    }
    const qsizetype n = bars.size();
    QList<QPointF> points;
    for (qsizetype i = 0; i < n; ++i) {
        // Points are spread evenly from edge to edge: in a width of 116 three of them stand at 8,
        // 58 and 108. A single one goes to the middle, which also avoids dividing by n - 1 = 0.
        const double x = n == 1 ? 8 + pw / 2 : 8 + double(i) * pw / double(n - 1);
        // Measured upwards from the bottom edge, as page y grows downwards. In a height of 120 the
        // plot is 104 high, so 5 on a scale of 0 to 10 lies 8 + 0.5 * 104 = 60 up.
        const double up = 8 + (bars[i].value - lo) / range * ph;
        points.append(QPointF(rect.left() + x, rect.bottom() - up));
    }
    const PdfRgb ink = _pdfColor(_seriesColor);
    // A line needs two points; a single value shows only as its dot.
    if (points.size() > 1) {
        docs::PdfPath path;
        path.moveTo(points[0].x(), points[0].y());
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points[i].x(), points[i].y());
        page.stroke(path, docs::PdfStroke{ink, 1.4, docs::PdfLineCap::round, docs::PdfLineJoin::round});
    }
    // The dots come after the line so that they sit on top of it.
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
    // No positive total means no shares to divide by. The negated test also stops at NaN.
    if (!(sum > 0))
        return;
    const QPointF c = rect.center();
    const double r = std::min(rect.width(), rect.height()) / 2 - 4;
    double start = 0;
    for (qsizetype i = 0; i < shares.size(); ++i) {
        // A skipped share still uses up its index, so the colours of the later slices go on
        // matching the legend that pieWidgets builds from the same list.
        if (!(shares[i].value > 0))
            continue;
        // Angles are in radians from the three o'clock position. A share of 1 in a sum of 4 sweeps
        // a quarter turn, and the next slice starts where it ends.
        const double sweep = shares[i].value / sum * 2 * M_PI;
        docs::PdfPath wedge;
        wedge.moveTo(c.x(), c.y());
        // The arc is drawn as 36 short chords. For a quarter slice each spans 2.5 degrees and for
        // a full circle 10, fine enough to look round at this size.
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
            // The first point sets all four limits. Starting from the zeros above would pull the
            // origin into the bounds and shrink a signature drawn far from it.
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
    // A straight horizontal or vertical stroke has no extent in one direction; 1 stands in so that
    // the division below is defined.
    if (w < 0.0001)
        w = 1;
    if (h < 0.0001)
        h = 1;
    // One scale for both directions keeps the proportions, with 6 left free on each side. In a box
    // of 240 x 70, strokes spanning 456 x 116 get min(228 / 456, 58 / 116) = 0.5. The drawing
    // starts at the top left and is not centred.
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
        // As a single point has no length, a segment back to itself lets the round caps make a
        // dot.
        if (s.points.size() == 1)
            path.lineTo(rect.left() + (s.points[0].x - left) * scale + 6,
                        rect.top() + (s.points[0].y - top) * scale + 6);
        page.stroke(path, ink);
    }
}

PdfElementPtr PdfExport::_signatureLine(const QString& name, bool interactive, double width)
{
    const PdfRgb ink = PdfRgb::fromHex(kGrey61);
    // On paper a bare rule is enough. It is only 0.8 high, while the form version below takes 20
    // to leave room for typing.
    if (!interactive)
        return hrule(width, 0.8, kGrey61);
    docs::PdfField field;
    field.kind = docs::PdfFieldKind::text;
    field.name = name;
    // The field has to be registered with its page and rectangle, and both are known only once the
    // figure is painted. The line is raised by 0.4, half its thickness, so that it stays within
    // the rectangle.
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
    // The field gets what the padding of 4 above and 4 below leaves: 14 of the 22, or 52 of the 60
    // for several lines. The two numbers must change together.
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
    // A selection that is not one of the options is dropped, so the field starts without a value
    // instead of showing one the reader cannot choose.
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

// Builds the form control for a question, prefilled with the stored answer. The block's id names
// the field, so ids need to differ between the questions of a document.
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
        // The choices are also printed beside the field, because a closed list does not show them
        // on paper. The null cell fills the 8 pt column between the two.
        return row({fixed(200), fixed(8), flex()},
                   {field, nullptr, folded(QStringLiteral("Choose: ") + block.links.join(QStringLiteral(" / ")), hint)},
                   docs::PdfVAlign::center);
    }
    case models::QuestionType::checkboxes: {
        PdfElements rows;
        for (qsizetype i = 0; i < block.checks.size(); ++i) {
            docs::PdfField box;
            box.kind = docs::PdfFieldKind::checkBox;
            // Each box needs a name of its own to be ticked separately, so the index is added:
            // block "q1" gives "q1_c0", "q1_c1" and so on.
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
        // Answers are stored in lower case while the field offers "Yes" and "No", and
        // _fillableChoiceField accepts only an exact match. Another answer leaves the choice open.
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
    // A question without a title prints nothing, even if it holds an answer or options.
    if (isBlank(block.title))
        return {};
    PdfElements out{folded(block.title, style(11, 0, PdfFont::helveticaBold)), docs::pdfGap(4)};
    // Trimmed once here, so that stray blanks neither count as an answer nor spoil the comparisons
    // below.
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
            // An unanswered short question leaves room to write above a rule of 220.
            out.append(docs::pdfGap(12));
            out.append(hrule(220, 0.6, kRuleGrey));
        }
        return out;
    case models::QuestionType::longText:
        if (!answer.isEmpty()) {
            out.append(PdfExport::_body(answer));
        } else {
            // An unanswered long question gets three writing lines, each with 14 pt of space
            // above. Their width of 1e6 is far beyond the block width, so they are not held to the
            // 220 of a short answer.
            for (int i = 0; i < 3; ++i) {
                out.append(docs::pdfGap(14));
                out.append(hrule(1e6, 0.6, kRuleGrey));
            }
        }
        return out;
    case models::QuestionType::choice:
        for (const QString& o : block.links) {
            // The option is trimmed like the answer before they are compared. The test for an
            // empty answer keeps a blank option from being marked when nothing was chosen.
            const bool marked = !answer.isEmpty() && o.trimmed() == answer;
            lines.append((marked ? QStringLiteral("(x)") : QStringLiteral("( )")) + QStringLiteral("  ") + o);
        }
        break;
    case models::QuestionType::checkboxes:
        for (const models::PageBlockCheck& c : block.checks)
            lines.append((c.done ? QStringLiteral("[x]") : QStringLiteral("[ ]")) + QStringLiteral("  ") + c.text);
        break;
    case models::QuestionType::yesNo:
        // Both choices are printed on one line. With an answer other than "yes" or "no" both stay
        // open as "( )".
        out.append(text(QString(answer == QStringLiteral("yes") ? QStringLiteral("(x)") : QStringLiteral("( )")) +
                            QStringLiteral("  Yes    ") +
                            (answer == QStringLiteral("no") ? QStringLiteral("(x)") : QStringLiteral("( )")) +
                            QStringLiteral("  No"),
                        option));
        return out;
    }
    // All options form one text with a line each. If there are none, only the title and its gap
    // remain.
    if (!lines.isEmpty())
        out.append(folded(lines.join(u'\n'), option, 2));
    return out;
}

PdfElements bulletItems(const QStringList& entries, const PdfTextStyle& s, double lineSpacing = 0)
{
    PdfElements out;
    // Blank entries get no bullet, so a half-filled list prints without empty points.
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
        // A totals row is not certain even when asked for. The flag records whether one was added,
        // because only then may the last row be styled as totals.
        if (const std::optional<QStringList> sum = models::tableTotalsRow(rows)) {
            rows.append(*sum);
            totals = true;
        }
    }
    // The first row sets the number of columns, and the loop below reads that many cells from
    // every row. It relies on normalizedCells and the totals row having equal lengths.
    const qsizetype columns = rows.first().size();
    if (columns == 0)
        return {};
    const PdfTextStyle plain = style(9.5), bold = style(9.5, 0, PdfFont::helveticaBold);
    docs::PdfTable table;
    table.cellPadding = QMarginsF(5, 4, 5, 4);
    table.border = docs::PdfStroke{PdfRgb::fromHex(kRuleGrey), 0.5};
    // Shares by the cells' natural widths at the table's width, so one long
    // cell cannot squeeze the other columns to nothing.
    table.columnsByContent = true;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // The first row is always treated as the header, and the totals row shares its bold face
        // and grey fill.
        const bool header = r == 0 || (totals && r == rows.size() - 1);
        PdfElements cells;
        for (qsizetype c = 0; c < columns; ++c)
            cells.append(folded(rows[r][c], header ? bold : plain));
        table.rows.append(std::move(cells));
        // One fill entry per row, empty for plain rows, so that the fills stay in step with the
        // rows.
        table.rowFills.append(header ? std::optional<PdfRgb>(PdfRgb::fromHex(kTrackGrey)) : std::nullopt);
    }
    return {docs::pdfTable(std::move(table))};
}

PdfElements barChartWidgets(const PageBlock& block)
{
    PdfElements caption;
    if (!isBlank(block.title)) {
        caption.append(folded(block.title, style(11, 0, PdfFont::helveticaBold)));
        caption.append(docs::pdfGap(5));
    }
    PdfElements out;
    // Bars are measured against the largest value. Starting from 0 means that with no positive
    // value the scale stays 0, and the test below then avoids dividing by it.
    double scale = 0;
    for (const models::PageBlockBar& bar : block.bars)
        scale = std::max(scale, bar.value);
    for (const models::PageBlockBar& bar : block.bars) {
        // With a largest value of 50, a bar of 25 gets 0.5 and fills 165 of its 330 pt track.
        // Negative values are held at an empty track, though the number beside it still shows the
        // real value.
        const double fraction = scale > 0 ? std::clamp(bar.value / scale, 0.0, 1.0) : 0.0;
        // The track is drawn 330 wide to match the second column; changing one means changing the
        // other.
        out.append(row({fixed(90), fixed(330), fixed(6), fixed(42)},
                       {folded(bar.label, style(9)), track(330, 9, fraction), nullptr,
                        docs::pdfText(PdfExport::_num(bar.value), style(9), docs::PdfAlign::right)},
                       docs::PdfVAlign::center));
        out.append(docs::pdfGap(3));
    }
    return captioned(std::move(caption), std::move(out));
}

PdfElements lineChartWidgets(const PageBlock& block)
{
    if (block.bars.isEmpty())
        return {};
    // The callback paints later, so it takes its own copy of the bars. The width of 1e6 exceeds
    // the page, and _paintLine works from the rectangle it is actually given.
    const PdfElementPtr figure = docs::pdfFigure(1e6, 120, [bars = block.bars](docs::PdfPage& page, const QRectF& r) {
        PdfExport::_paintLine(page, r, bars);
    });
    // The plot itself carries no labels, so names and values are listed here in the order of the
    // points, for example "May: 3".
    QStringList legend;
    for (const models::PageBlockBar& bar : block.bars)
        legend.append(bar.label + QStringLiteral(": ") + PdfExport::_num(bar.value));
    // The legend stays under its figure.
    const PdfElementPtr plot = docs::pdfLeadIn(
        {figure, docs::pdfGap(4)}, folded(legend.join(QStringLiteral("   \u00B7   ")), style(8, kGrey61)));
    return withGap(captioned(PdfExport::_chartCaption(block), {plot}), 12);
}

PdfElements pieWidgets(const PageBlock& block)
{
    const PdfElements caption = PdfExport::_chartCaption(block);
    // The same reduced list feeds the legend and the pie, so an index means the same slice and
    // colour in both.
    const QList<models::PageBlockBar> shares = models::foldToSlots(block.bars);
    double sum = 0;
    for (const models::PageBlockBar& s : shares)
        sum += s.value;
    // With nothing to divide, only the title is printed, without the closing gap.
    if (shares.isEmpty() || !(sum > 0))
        return caption;
    const PdfTextStyle share = style(9, kGrey61);
    PdfElements legend;
    for (qsizetype i = 0; i < shares.size(); ++i) {
        // Each share is rounded by itself, so the figures need not add up to 100: three equal
        // shares show 33% each.
        const QString percent = QString::number(qRound(shares[i].value / sum * 100)) + QStringLiteral("%");
        const PdfRgb color = PdfExport::_pdfColor(PdfExport::_sliceColor(int(i)));
        const PdfElementPtr square = docs::pdfFigure(9, 9, [color](docs::PdfPage& page, const QRectF& r) {
            page.fillRect(r, color);
        });
        // The last column is exactly as wide as its percentage, which keeps the number on one line
        // and leaves the rest to the label.
        legend.append(row({fixed(9), fixed(6), flex(), fixed(widthOf(percent, share))},
                          {square, nullptr, folded(shares[i].label, style(9)), text(percent, share)},
                          docs::PdfVAlign::center));
        legend.append(docs::pdfGap(4));
    }
    const PdfElementPtr pie = docs::pdfFigure(120, 120, [shares](docs::PdfPage& page, const QRectF& r) {
        PdfExport::_paintPie(page, r, shares);
    });
    return withGap(captioned(caption, {row({fixed(120), fixed(16), flex()}, {pie, nullptr, docs::pdfColumn(legend)})}),
                   12);
}

PdfElements progressWidgets(const PageBlock& block)
{
    PdfElements out;
    for (const models::PageBlockBar& bar : block.bars) {
        // NaN is dealt with first because clamp would let it through. Other values are held to 0
        // to 100, so 130 prints as 100% with a full track.
        const double value = std::isnan(bar.value) ? 0.0 : std::clamp(bar.value, 0.0, 100.0);
        const QString percent = QString::number(qRound(value)) + QStringLiteral("%");
        const double valueWidth = widthOf(percent, style(9));
        // A bar's label stays over its track.
        out.append(docs::pdfLeadIn(
            {row({fixed(kBlockWidth - valueWidth), fixed(valueWidth)},
                 {folded(bar.label, style(9)), docs::pdfText(percent, style(9), docs::PdfAlign::right)}),
             docs::pdfGap(2)},
            track(kBlockWidth, 7, value / 100)));
        out.append(docs::pdfGap(5));
    }
    return withGap(captioned(PdfExport::_chartCaption(block), std::move(out)), 12);
}

PdfElements statWidgets(const PageBlock& block)
{
    if (block.bars.isEmpty())
        return {};
    PdfElements tiles;
    // Each tile is a large number above its grey label. The tiles wrap onto further lines when
    // they do not fit side by side.
    for (const models::PageBlockBar& bar : block.bars)
        tiles.append(docs::pdfColumn({text(PdfExport::_num(bar.value), style(16, 0, PdfFont::helveticaBold)),
                                      folded(bar.label, style(9, kGrey61))}));
    return withGap(captioned(PdfExport::_chartCaption(block), {docs::pdfWrap(std::move(tiles), 18, 8)}), 12);
}

PdfElements signatureWidgets(const PageBlock& block, bool interactive)
{
    const PdfTextStyle caption = style(8.5, kGrey61);
    const PdfElementPtr name = docs::pdfColumn(
        {PdfExport::_signatureLine(block.id, interactive, 240), docs::pdfGap(3), folded(signatureLabel(block), caption)});
    const PdfElementPtr date =
        docs::pdfColumn({PdfExport::_signatureLine(block.id + QStringLiteral("_date"), interactive, 120),
                         docs::pdfGap(3), text(QStringLiteral("Date"), caption)});
    // The columns of 240, 24 and 120 repeat the widths of the two lines above, and the null cell
    // is the space between them.
    return {docs::pdfGap(10), row({fixed(240), fixed(24), fixed(120)}, {name, nullptr, date}), docs::pdfGap(14)};
}

PdfElements drawnSignatureWidgets(const PageBlock& block, bool interactive)
{
    QList<models::CanvasStroke> strokes;
    // A blank or unreadable body leaves the list empty. _paintStrokes then draws nothing, but the
    // space of 70 and the line below remain, so the page can still be signed by hand.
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
    // The entries come from the printed blocks handed down from the top, not from this block's own
    // content.
    const QList<models::PageHeading> headings = models::pageHeadings(printed);
    if (headings.isEmpty())
        return {};
    PdfElements entries;
    for (const models::PageHeading& h : headings) {
        const PdfTextStyle s = h.level == 0 ? style(11, 0, PdfFont::helveticaBold) : style(10);
        // Each level moves its entries 8 pt to the right, so level 2 starts at 16. Level 0 is set
        // bold as well.
        entries.append(indented(folded(h.text, s), 8.0 * h.level));
        entries.append(docs::pdfGap(2));
    }
    return {docs::pdfColumn(std::move(entries)), docs::pdfGap(6)};
}

PdfElements imageWidgets(const PageBlock& block)
{
    const docs::PdfFit fit = block.image.fit == models::PageImageFit::cover ? docs::PdfFit::cover : docs::PdfFit::contain;
    const PdfElementPtr picture = PdfExport::_imageWidget(block.image.path, block.image.drawHeight(), std::nullopt, fit);
    // When no picture can be made, the caption is dropped too, as it would describe nothing.
    if (!picture)
        return {};
    if (isBlank(block.title))
        return {picture, docs::pdfGap(12)};
    // The caption stays under its picture.
    return {docs::pdfLeadIn({picture, docs::pdfGap(4)}, folded(block.title, style(9, kGrey61))), docs::pdfGap(12)};
}

PdfElements galleryWidgets(const PageBlock& block)
{
    // Each picture gets a square cell of the block's height, or of 130 if none is set.
    const double side = block.image.height > 0 ? block.image.height : 130;
    const docs::PdfFit fit = block.image.fit == models::PageImageFit::cover ? docs::PdfFit::cover : docs::PdfFit::contain;
    // Tells a gallery without paths, which prints nothing, from one whose pictures all failed to
    // load, which still leaves its gap.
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
    // The value passes through _latin but the prefix does not, so its symbol reaches the text
    // element unchanged.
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
    // The box is as wide as its longest unbroken line plus the padding of 14 on each side.
    // Measuring at 1e6 keeps the text from wrapping; if the side padding changes, the 28 has to
    // follow.
    box.width = box.child->naturalWidth(1e6) + 28;
    return {docs::pdfBox(std::move(box)), docs::pdfGap(12)};
}

PdfElements countdownWidgets(const PageBlock& block)
{
    std::optional<DateTime> target;
    if (!block.links.isEmpty())
        target = DateTime::tryParse(block.links.first().trimmed());
    // A date that cannot be read counts as missing. The block then prints its title alone, or
    // nothing if that is blank too.
    if (!target && isBlank(block.title))
        return {};
    PdfElements out;
    if (!isBlank(block.title))
        out.append(folded(block.title, style(11, 0, PdfFont::helveticaBold)));
    // A printed page cannot count down, so the target date and time are shown instead of the time
    // left.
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
    // The gap is added even when title and body are both blank. Callers that want such a block to
    // vanish check before they call, as the profile case does.
    return withGap(out, 12);
}

// Tabs as blanks to the next stop of four columns, so that indented code
// keeps its shape in the fixed-width face.
QString expandTabs(const QString& value)
{
    if (!value.contains(u'\t'))
        return value;
    QString out;
    out.reserve(value.size() + 16);
    qsizetype column = 0;
    for (const QChar c : value) {
        if (c == u'\t') {
            // A tab fills up to the next multiple of four: after "ab" it becomes two blanks, and
            // at column 4 it becomes four, never none.
            const qsizetype blanks = 4 - column % 4;
            out.append(QString(blanks, u' '));
            column += blanks;
            continue;
        }
        out.append(c);
        // A line break starts the count again, so the stops are measured from the start of each
        // line.
        column = c == u'\n' ? 0 : column + 1;
    }
    return out;
}

PdfElements codeBox(const QString& caption, const QString& body, double size, double lineSpacing)
{
    PdfElements title;
    if (!isBlank(caption))
        title.append(folded(caption, style(8.5, kGrey75)));
    docs::PdfBox box;
    box.padding = QMarginsF(9, 9, 9, 9);
    box.fill = PdfRgb::fromHex(kBoxGrey);
    // Tabs are replaced before the text is folded, while the columns can still be counted in the
    // source text.
    box.child = folded(expandTabs(body), style(size, 0, PdfFont::courier), lineSpacing);
    return withGap(captioned(std::move(title), {docs::pdfBox(std::move(box))}), 12);
}

PdfElements groupWidgets(const PageBlock& block, bool interactive, const QList<PageBlock>& printed,
                         const PdfExport::SectionWidgets& sections)
{
    QList<PdfElements> children;
    for (const PageBlock& child : block.children) {
        // Hidden children are left out here rather than left to _pageBlockWidgets, which would
        // return an empty list that still takes up a column in a row frame.
        if (!child.hidden)
            children.append(PdfExport::_pageBlockWidgets(child, interactive, printed, sections));
    }
    if (block.kind == PageBlockKind::toggle) {
        // A toggle prints unfolded, with the contents of all its children in one indented column,
        // since a reader cannot open it on paper.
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
        // The children share equally what padding and gaps leave. With three children, padding 8
        // and gap 12 this is (460 - 16 - 24) / 3 = 140. Large paddings or gaps stop at 0 instead
        // of going negative.
        const double width = std::max(0.0, (kBlockWidth - 2 * frame.padding - double(n - 1) * frame.gap) / double(n));
        QList<docs::PdfColumnWidth> columns;
        PdfElements cells;
        for (qsizetype i = 0; i < n; ++i) {
            // The gap between children is a column of its own with a null cell, so columns and
            // cells always grow together.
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
            // A child that prints nothing is skipped before the gap is considered, so it does not
            // leave a double gap. In a row, by contrast, it keeps its column.
            if (c.isEmpty())
                continue;
            if (!column.isEmpty() && frame.gap > 0)
                column.append(docs::pdfGap(frame.gap));
            column.append(c);
        }
        content = docs::pdfColumn(std::move(column));
    }
    // The box is added only when it changes something; a frame with padding alone gets one without
    // fill, border or rounding.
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
    // The closing gap stands outside the box, so that the fill and border end with the content.
    return {content, docs::pdfGap(12)};
}

} // namespace

// Builds the elements for one block and, through groupWidgets, for the blocks inside it. The
// printed list and the sections are handed down unchanged, so a nested contents block lists the
// same headings as one at the top level.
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
        // An empty table returns without the gap, so it leaves no hole between its neighbours.
        return table.isEmpty() ? table : withGap(table, 12);
    }
    case PageBlockKind::chart:
        return withGap(barChartWidgets(block), 12);
    case PageBlockKind::callout: {
        // A callout is drawn even with a blank body, as a tinted box with its rule at the side.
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
        // Numbers count only the printed entries, so "a", "", "b" come out as 1 and 2 without a
        // hole.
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
        // These sections are built by the caller. One that was not supplied prints nothing, where
        // adding the gap without this test would leave an empty space.
        if (!sections.contains(block.kind))
            return {};
        return withGap(sections[block.kind], 12);
    case PageBlockKind::pageCanvas:
        // A missing canvas gives an empty list by default. Unlike the sections above, it is passed
        // on without an added gap.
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
        // Only the file's name is printed, not the folders it lies in. With a title the line reads
        // "Title (name)".
        const QString name = _fileName(block.links.first());
        return prefixedLine(QStringLiteral("\U0001F4CE "),
                            isBlank(title) ? name : title.trimmed() + QStringLiteral(" (") + name + u')');
    }
    case PageBlockKind::voiceClip:
        if (block.links.isEmpty() || isBlank(block.links.first()))
            return {};
        // A recording cannot be played from paper, so the line only tells that there is one.
        return prefixedLine(QStringLiteral("\U0001F399 "),
                            isBlank(title) ? QStringLiteral("Voice recording") : title.trimmed());
    case PageBlockKind::equation:
        if (isBlank(block.body))
            return {};
        // An equation is printed as its source text in the same box as code, slightly larger and
        // with no extra line spacing.
        return codeBox(title, block.body, 9.5, 0);
    case PageBlockKind::embed: {
        if (block.links.isEmpty() || isBlank(block.links.first()))
            return {};
        const QString& url = block.links.first();
        // The address is always printed in full so that it can be typed from paper. Without a
        // title it also serves as the bold line.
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
    // These kinds add nothing at this point, not even a gap.
    case PageBlockKind::pageTitle:
    case PageBlockKind::pageBoard:
    case PageBlockKind::pageVoice:
    case PageBlockKind::pageAttachments:
    case PageBlockKind::synced:
        return {};
    }
    return {};
}

} // namespace tavrin::exchange
