/*
 * Turns a tree of elements into PDF pages in two steps, layout and then paint. An element's layout
 * takes a width and a page height and returns slices: a height, a paint closure and flags for page
 * breaks and collapsible gaps. Containers lay out their children and wrap the children's closures
 * in their own, and closures capture by value, so slices do not depend on the element that made
 * them. PdfFlowDocument::addFlow stacks slices down the page, starts new pages between them and
 * runs the closures once page and position are known. Footers wait for save, which needs the final
 * page count, so it belongs after the last addFlow.
 */
#include "platform/docs/pdf_flow.h"

#include <algorithm>
#include <cmath>

namespace tavrin::docs {

// Stacks the slices downwards from top on one page and looks only at their heights. The pageBreak
// and collapsible flags have no effect here; only addFlow acts on them, so slices painted inside a
// container never start a page.
void paintSlices(const PdfSlices& slices, PdfPaintAt& at, double x, double top)
{
    for (const PdfSlice& slice : slices) {
        if (slice.paint)
            slice.paint(at, x, top);
        // Slices without a paint closure, such as gaps, still move the position down.
        top += slice.height;
    }
}

// Must add up the same heights that paintSlices steps through, because containers reserve this
// much room and then paint with that function.
double heightOf(const PdfSlices& slices)
{
    double h = 0;
    for (const PdfSlice& slice : slices)
        h += slice.height;
    return h;
}

namespace {

// ---- text ----

struct Segment {
    QString text;
    // Index into the element's run list, which the paint closure therefore has to carry along.
    int run = 0;
    // Offset from the start of the line, before the alignment shift is added.
    double x = 0;
};

// One set line, filled by _append and closed by the finish step in _lines. Its ascent and height
// are the largest among its runs, so text of mixed sizes shares one baseline.
struct Line {
    QList<Segment> segments;
    double width = 0;
    double ascent = 0;
    double height = 0;
};

// The unit of line breaking: a word, a stretch of blanks or a newline, always from a single run. A
// run boundary ends a piece too, so a line can also break where the style changes inside a word.
struct Piece {
    QString text;
    int run = 0;
    double width = 0;
    bool space = false;
    bool newline = false;
};

// Text in styled runs, wrapped to the given width. Each line becomes its own slice, so a paragraph
// can continue on the next page between any two lines.
class TextElement final : public PdfElement {
public:
    TextElement(QList<PdfRun> runs, PdfAlign align, double lineSpacing)
        : m_runs(std::move(runs)), m_align(align), m_lineSpacing(lineSpacing)
    {
    }

    PdfSlices layout(double width, double) const override
    {
        const QList<Line> lines = _lines(width);
        PdfSlices slices;
        slices.reserve(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            PdfSlice slice;
            // Line spacing belongs to the slice above it, and the last line gets none. Three lines
            // of 12 with a spacing of 2 give slices of 14, 14 and 12.
            slice.height = line.height + (i + 1 < lines.size() ? m_lineSpacing : 0);
            // A centred line of 120 in a width of 200 starts at 40, a right-aligned one at 80.
            // line.width no longer counts trailing spaces, so they do not push the text off
            // centre.
            double shift = 0;
            if (m_align == PdfAlign::center)
                shift = (width - line.width) / 2;
            else if (m_align == PdfAlign::right)
                shift = width - line.width;
            // Segments hold run indexes, not styles, so the runs are captured with the line.
            slice.paint = [line, shift, runs = m_runs](PdfPaintAt& at, double x, double top) {
                for (const Segment& s : line.segments)
                    at.page.text(x + shift + s.x, top + line.ascent, s.text, runs[s.run].style);
            };
            slices.append(std::move(slice));
        }
        return slices;
    }

    double naturalWidth(double available) const override
    {
        double widest = 0;
        for (const Line& line : _lines(available))
            widest = std::max(widest, line.width);
        // Rounded up to hundredths, so that laying the text out again at exactly this width does
        // not wrap a line through a rounding loss: 41.237 becomes 41.24.
        return std::min(available, std::ceil(widest * 100) / 100);
    }

    // The widest piece that is not blank, which is the narrowest width at which no word has to be
    // cut. Table columns sized by content rely on it.
    double minimumWidth() const override
    {
        double widest = 0;
        for (const Piece& piece : _pieces()) {
            if (!piece.space)
                widest = std::max(widest, piece.width);
        }
        return std::ceil(widest * 100) / 100;
    }

private:
    // Splits every run into words, blanks and newlines, and measures each piece in its run's
    // style. For example "ab  c" gives "ab", two spaces as one piece, and "c".
    QList<Piece> _pieces() const
    {
        QList<Piece> pieces;
        for (int r = 0; r < m_runs.size(); ++r) {
            const PdfRun& run = m_runs[r];
            const QString text = run.text;
            qsizetype i = 0;
            while (i < text.size()) {
                const QChar c = text[i];
                if (c == u'\n') {
                    // A newline piece has no text or width but keeps its run, so that a blank line
                    // can take its height from that run's style.
                    pieces.append({QString(), r, 0, false, true});
                    ++i;
                    continue;
                }
                const bool space = c == u' ' || c == u'\t';
                qsizetype j = i;
                // Extends the piece while characters are of the same kind as the first one. The
                // first character always matches, so j moves past i and the outer loop advances.
                while (j < text.size() && text[j] != u'\n' && ((text[j] == u' ' || text[j] == u'\t') == space))
                    ++j;
                Piece piece;
                // The width is measured on the converted text, which is what gets painted. A piece
                // that converts to nothing is dropped, while i still moves on by the source
                // length.
                piece.text = drawableText(QStringView(text).mid(i, j - i));
                piece.run = r;
                piece.space = space;
                piece.width = PdfMetrics::textWidth(run.style.font, run.style.size, piece.text, run.style.letterSpacing);
                if (!piece.text.isEmpty())
                    pieces.append(std::move(piece));
                i = j;
            }
        }
        return pieces;
    }

    // Grows the line to hold the run's style. It indexes m_runs directly, so the run must be
    // valid; finish checks for that when there are no runs at all.
    void _measure(Line& line, int run) const
    {
        const PdfTextStyle& style = m_runs[run].style;
        line.ascent = std::max(line.ascent, PdfMetrics::ascent(style.size));
        line.height = std::max(line.height, PdfMetrics::lineHeight(style.size));
    }

    // Adds a piece at the line's right end. Neighbouring pieces of one run merge into a single
    // segment, so they are painted by one text call.
    void _append(Line& line, const Piece& piece) const
    {
        if (!line.segments.isEmpty() && line.segments.last().run == piece.run) {
            line.segments.last().text += piece.text;
        } else {
            // The segment's x is the line width so far, so this has to happen before the width
            // grows below.
            line.segments.append({piece.text, piece.run, line.width});
        }
        line.width += piece.width;
        _measure(line, piece.run);
    }

    // Breaks the pieces into lines greedily: a word joins the current line if it fits, otherwise
    // the line is finished and the word starts the next. The result has at least one line, even
    // for empty text.
    QList<Line> _lines(double width) const
    {
        QList<Line> lines;
        Line line;
        double trailing = 0; // width of spaces at the end of the line
        bool wrapped = false; // the line was begun by wrapping, not by "\n"
        // Starts at the first run so that empty text still gets a line of that run's height. With
        // no runs it stays -1, and the single line has height 0.
        int lastRun = m_runs.isEmpty() ? -1 : 0;
        // Closes the current line and resets the state for the next. With a width of 100, a word
        // of 60, a space of 5 and another word of 60, the first line ends with width 60, not 65.
        auto finish = [&] {
            line.width -= trailing;
            if (!line.segments.isEmpty()) {
                // Spaces at the end take no room.
                Segment& last = line.segments.last();
                while (!last.text.isEmpty() && last.text.back() == u' ')
                    last.text.chop(1);
            }
            // Reached with no height when nothing was put on the line, which takes the height of
            // the last run seen.
            if (line.height == 0 && lastRun >= 0)
                _measure(line, lastRun);
            lines.append(std::move(line));
            line = Line();
            trailing = 0;
            // Assumes a wrap; the newline branch sets it back to false after calling finish, so
            // the order there matters.
            wrapped = true;
        };
        for (const Piece& piece : _pieces()) {
            lastRun = piece.run;
            if (piece.newline) {
                // Gives an empty line its height, so "a\n\nb" makes three lines. A newline at the
                // very end adds no extra line, because the last step skips an empty line once
                // others exist.
                _measure(line, piece.run);
                finish();
                wrapped = false;
                continue;
            }
            if (piece.space) {
                // A line's own indent stays (code); a wrapped line starts
                // at its first word.
                if (line.segments.isEmpty() && wrapped)
                    continue;
                // Spaces are added without a fit test. They may reach past the width, since finish
                // takes them off again if no word follows on this line.
                _append(line, piece);
                trailing += piece.width;
                continue;
            }
            // The small tolerance, used in the other fit tests too, keeps rounding in summed
            // widths from rejecting content that fits exactly.
            const bool fits = line.width + piece.width <= width + 1e-6;
            if (fits) {
                _append(line, piece);
                trailing = 0;
                continue;
            }
            // True when the line holds nothing but spaces. With a width of 100, an indent of 20
            // and a word of 90, the indent is dropped and the word fits, instead of leaving a
            // blank line above it.
            if (!line.segments.isEmpty() && line.width <= trailing + 1e-6) {
                // An indent before a word wider than the rest of the line
                // gives way to the word.
                line = Line();
                trailing = 0;
            }
            if (!line.segments.isEmpty())
                finish();
            if (piece.width <= width + 1e-6) {
                _append(line, piece);
                continue;
            }
            // A word wider than a whole line is cut by characters.
            const PdfTextStyle& style = m_runs[piece.run].style;
            QString part;
            double partWidth = 0;
            for (const QChar c : piece.text) {
                const double w = PdfMetrics::charWidth(style.font, c.unicode()) * style.size + style.letterSpacing;
                // The test for an empty part lets at least one character onto each line, so a
                // width smaller than a character still makes progress. With a width of 10 and
                // characters of 4, each line takes two.
                if (!part.isEmpty() && partWidth + w > width + 1e-6) {
                    _append(line, {part, piece.run, partWidth, false, false});
                    finish();
                    part.clear();
                    partWidth = 0;
                }
                part += c;
                partWidth += w;
            }
            // The rest of the word stays on an open line, so the words after it can continue
            // there.
            if (!part.isEmpty())
                _append(line, {part, piece.run, partWidth, false, false});
        }
        // Finishes the line still open. The second condition supplies the one line that empty text
        // must have.
        if (!line.segments.isEmpty() || lines.isEmpty())
            finish();
        return lines;
    }

    QList<PdfRun> m_runs;
    PdfAlign m_align;
    double m_lineSpacing;
};

// ---- simple elements ----

class GapElement final : public PdfElement {
public:
    GapElement(double height, bool pageBreak) : m_height(height), m_break(pageBreak) {}
    PdfSlices layout(double, double) const override
    {
        // A gap carries its height and may collapse at the top of a page; a page break has no
        // height and only its flag. Both are left for addFlow to interpret.
        PdfSlice slice;
        slice.height = m_break ? 0 : m_height;
        slice.pageBreak = m_break;
        slice.collapsible = !m_break;
        return {slice};
    }
    double naturalWidth(double) const override { return 0; }

private:
    double m_height;
    bool m_break;
};

// A title with a rule below it, made as a single slice so that no page break can fall between the
// text and its rule.
class HeadingElement final : public PdfElement {
public:
    explicit HeadingElement(QString text) : m_title(std::move(text)) {}

    PdfSlices layout(double width, double pageHeight) const override
    {
        static constexpr double kAbove = 8.5, kPadding = 2.83, kBelow = 11.34, kRule = 0.2;
        const PdfSlices lines = pdfText(m_title, PdfTextStyle{PdfFont::helveticaBold, 12, PdfRgb{}})->layout(width, pageHeight);
        const double textHeight = heightOf(lines);
        PdfSlice slice;
        // The fixed parts add 22.87 to the text height. The paint closure must place text and rule
        // by the same constants, or they drift out of the reserved room.
        slice.height = kAbove + textHeight + kPadding + kRule + kBelow;
        slice.paint = [lines, textHeight, width, title = m_title](PdfPaintAt& at, double x, double top) {
            // The outline entry is added while painting, since the page index and position are
            // unknown during layout.
            at.doc.addOutline(title, at.page.index(), top);
            paintSlices(lines, at, x, top + kAbove);
            // A stroke is centred on its path, so half the rule's thickness is added to keep it
            // within its reserved band.
            const double ruleY = top + kAbove + textHeight + kPadding + kRule / 2;
            at.page.line(x, ruleY, x + width, ruleY, PdfStroke{PdfRgb{}, kRule});
        };
        return {slice};
    }

private:
    QString m_title;
};

// Draws a dot beside the first slice of its content and indents all of it by kIndent, 25.51 in
// total. A width of 200 leaves 174.49 for the content.
class BulletElement final : public PdfElement {
public:
    explicit BulletElement(PdfElementPtr content) : m_content(std::move(content)) {}

    static constexpr double kDot = 5.67, kLeft = 14.17, kDrop = 4.25, kSpace = 5.67, kBelow = 5.67;
    static constexpr double kIndent = kLeft + kDot + kSpace;

    PdfSlices layout(double width, double pageHeight) const override
    {
        PdfSlices slices = m_content ? m_content->layout(std::max(1.0, width - kIndent), pageHeight) : PdfSlices{};
        // Without content there would be no slice to carry the dot, so an empty line of size 10
        // stands in.
        if (slices.isEmpty())
            slices.append(PdfSlice{PdfMetrics::lineHeight(10), {}});
        for (qsizetype i = 0; i < slices.size(); ++i) {
            // Copied before the closure is replaced, because the new closure calls the old one.
            PdfPaint inner = slices[i].paint;
            const bool first = i == 0;
            slices[i].paint = [inner, first](PdfPaintAt& at, double x, double top) {
                if (first) {
                    PdfPath dot;
                    dot.addEllipse(QRectF(x + kLeft, top + kDrop, kDot, kDot));
                    at.page.fill(dot, PdfRgb{});
                }
                if (inner)
                    inner(at, x + kIndent, top);
            };
            slices[i].pageBreak = false;
            // The first slice carries the dot, so it must not be dropped as a gap at the top of a
            // page. Only the space added after the bullet may collapse.
            slices[i].collapsible = false;
        }
        slices.append(PdfSlice{kBelow, {}, false, true});
        return slices;
    }

private:
    PdfElementPtr m_content;
};

// Stacks its children and passes their slices through unwrapped, so page breaks and collapsing
// gaps inside a column still reach addFlow.
class ColumnElement final : public PdfElement {
public:
    ColumnElement(PdfElements children, double spacing) : m_children(std::move(children)), m_spacing(spacing) {}

    PdfSlices layout(double width, double pageHeight) const override
    {
        PdfSlices slices;
        bool first = true;
        for (const PdfElementPtr& child : m_children) {
            if (!child)
                continue;
            // Spacing goes only between children that exist; null ones leave no double gap. It is
            // collapsible, so a child that moves to a new page starts at its top.
            if (!first && m_spacing > 0)
                slices.append(PdfSlice{m_spacing, {}, false, true});
            first = false;
            slices.append(child->layout(width, pageHeight));
        }
        return slices;
    }

    double naturalWidth(double available) const override
    {
        double widest = 0;
        for (const PdfElementPtr& child : m_children) {
            if (child)
                widest = std::max(widest, child->naturalWidth(available));
        }
        return widest;
    }

private:
    PdfElements m_children;
    double m_spacing;
};

// Keeps lead elements, such as a title, on the same page as the start of the content they
// introduce, by making both one slice where they fit.
class LeadInElement final : public PdfElement {
public:
    LeadInElement(PdfElements lead, PdfElementPtr content) : m_lead(std::move(lead)), m_content(std::move(content)) {}

    PdfSlices layout(double width, double pageHeight) const override
    {
        PdfSlices head;
        for (const PdfElementPtr& e : m_lead) {
            if (e)
                head.append(e->layout(width, pageHeight));
        }
        if (!m_content)
            return head;
        const double headHeight = heightOf(head);
        PdfSlices body = m_content->layout(width, pageHeight);
        // The second try offers the content less height: on a page of 700 with a lead of 40,
        // tables and boxes then split into parts of at most 660 where they can. If the first part
        // is still too tall, lead and content stay separate slices.
        if (!_fuse(head, body, pageHeight) && headHeight < pageHeight) {
            // Content that splits may split shorter for the lead's sake.
            body = m_content->layout(width, pageHeight - headHeight);
            _fuse(head, body, pageHeight);
        }
        head.append(std::move(body));
        return head;
    }

    double naturalWidth(double available) const override
    {
        double widest = m_content ? m_content->naturalWidth(available) : 0;
        for (const PdfElementPtr& e : m_lead) {
            if (e)
                widest = std::max(widest, e->naturalWidth(available));
        }
        return widest;
    }

    double minimumWidth() const override
    {
        double widest = m_content ? m_content->minimumWidth() : 0;
        for (const PdfElementPtr& e : m_lead) {
            if (e)
                widest = std::max(widest, e->minimumWidth());
        }
        return widest;
    }

private:
    // The head and the body's first slice past its gaps made one slice,
    // when they fit on a page together.
    static bool _fuse(PdfSlices& head, PdfSlices& body, double pageHeight)
    {
        // Returns true when there is nothing to join as well as after joining. False means only
        // that the joined slice would be taller than the page.
        if (head.isEmpty())
            return true;
        qsizetype first = 0;
        while (first < body.size() && body[first].collapsible)
            ++first;
        if (first == body.size() || body[first].pageBreak)
            return true;
        PdfSlices parts = head;
        // Includes the gaps before the first real slice, so the distance between lead and content
        // is kept. The same slices are then removed from body, or they would be painted twice.
        parts.append(body.mid(0, first + 1));
        const double height = heightOf(parts);
        if (height > pageHeight + 1e-6)
            return false;
        PdfSlice slice;
        slice.height = height;
        slice.paint = [parts](PdfPaintAt& at, double x, double top) { paintSlices(parts, at, x, top); };
        head = {slice};
        body.remove(0, first + 1);
        return true;
    }

    PdfElements m_lead;
    PdfElementPtr m_content;
};

// Places children side by side at their natural widths and starts a new row when the next one does
// not fit. Each row is one slice, as tall as its tallest child, so a row is not split across
// pages.
class WrapElement final : public PdfElement {
public:
    WrapElement(PdfElements children, double spacing, double runSpacing)
        : m_children(std::move(children)), m_spacing(spacing), m_runSpacing(runSpacing)
    {
    }

    PdfSlices layout(double width, double pageHeight) const override
    {
        struct Placed {
            PdfSlices slices;
            double x;
        };
        PdfSlices runs;
        QList<Placed> run;
        double x = 0, runHeight = 0;
        // Turns the collected row into a slice and resets x and runHeight. The closure takes its
        // copy of the row before it is cleared.
        auto flush = [&] {
            if (run.isEmpty())
                return;
            if (!runs.isEmpty() && m_runSpacing > 0)
                runs.append(PdfSlice{m_runSpacing, {}, false, true});
            PdfSlice slice;
            slice.height = runHeight;
            slice.paint = [run](PdfPaintAt& at, double left, double top) {
                for (const Placed& p : run)
                    paintSlices(p.slices, at, left + p.x, top);
            };
            runs.append(std::move(slice));
            run.clear();
            x = 0;
            runHeight = 0;
        };
        for (const PdfElementPtr& child : m_children) {
            if (!child)
                continue;
            const double w = std::min(width, child->naturalWidth(width));
            // Spacing after the last child does not count against the width. With a width of 100
            // and a spacing of 10, two children of 45 end exactly at 100, and a third starts a new
            // row.
            if (!run.isEmpty() && x + w > width + 1e-6)
                flush();
            PdfSlices slices = child->layout(w, pageHeight);
            runHeight = std::max(runHeight, heightOf(slices));
            run.append({std::move(slices), x});
            x += w + m_spacing;
        }
        flush();
        return runs;
    }

private:
    PdfElements m_children;
    double m_spacing;
    double m_runSpacing;
};

// ---- table ----

class TableElement final : public PdfElement {
public:
    explicit TableElement(PdfTable table) : m_table(std::move(table)) {}

    PdfSlices layout(double width, double pageHeight) const override
    {
        const QList<double> widths = _widths(width);
        const QMarginsF pad = m_table.cellPadding;
        // Vertical padding is taken off first, because every band of a split row gets its own
        // padding and must still fit on a page.
        const double room = std::max(1.0, pageHeight - pad.top() - pad.bottom());
        PdfSlices slices;
        for (qsizetype r = 0; r < m_table.rows.size(); ++r) {
            const PdfElements& row = m_table.rows[r];
            QList<PdfSlices> cells;
            // The column widths decide the number of cells: a short row is filled up with empty
            // cells, and cells beyond the last column are not laid out.
            for (qsizetype c = 0; c < widths.size(); ++c) {
                const double inner = std::max(1.0, widths[c] - pad.left() - pad.right());
                const PdfElementPtr cell = c < row.size() ? row[c] : nullptr;
                PdfSlices cs = cell ? cell->layout(inner, room) : PdfSlices{};
                for (PdfSlice& s : cs)
                    s.pageBreak = false;
                cells.append(std::move(cs));
            }
            const std::optional<PdfRgb> fill =
                r < m_table.rowFills.size() ? m_table.rowFills[r] : std::optional<PdfRgb>{};
            // Bands of at most a page each; a row that fits is one band.
            QList<qsizetype> cursor(cells.size(), 0);
            bool more = true;
            bool firstBand = true;
            while (more) {
                // Each column keeps its own cursor and gives the band as many slices as fit. With
                // a room of 100, a cell with three slices of 40 puts two in the first band and one
                // in the second, while a cell already used up is blank there.
                QList<PdfSlices> band(cells.size());
                double tallest = 0;
                more = false;
                for (qsizetype c = 0; c < cells.size(); ++c) {
                    double used = 0;
                    qsizetype& i = cursor[c];
                    while (i < cells[c].size()) {
                        const double h = cells[c][i].height;
                        // The test on used lets a slice taller than the room into an otherwise
                        // empty band. Without it the cursor would never move and the loop would
                        // not end.
                        if (used > 0 && used + h > room + 1e-6)
                            break;
                        band[c].append(cells[c][i]);
                        used += h;
                        ++i;
                    }
                    tallest = std::max(tallest, used);
                    if (i < cells[c].size())
                        more = true;
                }
                QList<double> offsets(band.size(), 0.0);
                // Vertical alignment applies only when the whole row fits in one band; split rows
                // stay at the top. With a tallest cell of 60, a centred cell of 20 moves down by
                // 20.
                if (firstBand && !more && m_table.valign != PdfVAlign::top) {
                    const double share = m_table.valign == PdfVAlign::center ? 0.5 : 1.0;
                    for (qsizetype c = 0; c < band.size(); ++c)
                        offsets[c] = (tallest - heightOf(band[c])) * share;
                }
                firstBand = false;
                slices.append(_rowSlice(band, widths, offsets, tallest + pad.top() + pad.bottom(), fill));
            }
        }
        return slices;
    }

private:
    QList<double> _widths(double width) const
    {
        if (m_table.columnsByContent)
            return _contentWidths(width);
        double fixed = 0, flex = 0;
        for (const PdfColumnWidth& c : m_table.columns) {
            if (c.flex > 0)
                flex += c.flex;
            else
                fixed += c.fixed;
        }
        // Flexible columns share what the fixed ones leave. In a width of 500 with one fixed
        // column of 100, flex values of 1 and 3 give 100 and 300. The division is reached only for
        // a positive flex, so the sum is not zero.
        const double rest = std::max(0.0, width - fixed);
        QList<double> widths;
        for (const PdfColumnWidth& c : m_table.columns)
            widths.append(c.flex > 0 ? rest * c.flex / flex : c.fixed);
        return widths;
    }

    // Sizes columns by their cells: the natural width sets each column's share, and the widest
    // unbreakable content sets its lower limit. The widths add up to the full table width.
    QList<double> _contentWidths(double width) const
    {
        qsizetype count = 0;
        for (const PdfElements& row : m_table.rows)
            count = std::max(count, row.size());
        const double pads = m_table.cellPadding.left() + m_table.cellPadding.right();
        const double inner = std::max(1.0, width - pads);
        QList<double> natural(count, 1.0), least(count, 0.0);
        for (const PdfElements& row : m_table.rows) {
            for (qsizetype c = 0; c < row.size(); ++c) {
                if (!row[c])
                    continue;
                natural[c] = std::max(natural[c], row[c]->naturalWidth(inner));
                // Capped at the room a lone column would have, so one very long word cannot demand
                // more than the table.
                least[c] = std::max(least[c], std::min(inner, row[c]->minimumWidth()));
            }
        }
        double leastSum = 0;
        for (qsizetype c = 0; c < count; ++c) {
            natural[c] += pads;
            least[c] += pads;
            leastSum += least[c];
        }
        QList<double> widths(count, 0.0);
        if (leastSum > width + 1e-6) {
            // Words are cut anyway: each column in proportion to its word.
            for (qsizetype c = 0; c < count; ++c)
                widths[c] = width * least[c] / leastSum;
            return widths;
        }
        // Shares by natural width; a column whose share would cut its
        // widest word keeps that word, and the others share what is left.
        QList<bool> pinned(count, false);
        // Repeats until no column falls below its limit. With a width of 300, natural widths 100
        // and 500 and limits 80 and 60, the first pass gives 50 and 250, pins the first at 80, and
        // the second pass gives the other 220. Every repeat pins at least one more column, so the
        // loop ends.
        for (bool again = true; again;) {
            again = false;
            double rest = width, weight = 0;
            for (qsizetype c = 0; c < count; ++c) {
                if (pinned[c])
                    rest -= least[c];
                else
                    weight += natural[c];
            }
            for (qsizetype c = 0; c < count; ++c) {
                if (pinned[c]) {
                    widths[c] = least[c];
                    continue;
                }
                widths[c] = weight > 0 ? rest * natural[c] / weight : 0;
                if (widths[c] + 1e-6 < least[c]) {
                    pinned[c] = true;
                    again = true;
                }
            }
        }
        return widths;
    }

    // Makes one band of a row into a slice. The fill goes down first so that it lies under the
    // cells, and each cell's border is stroked after its content.
    PdfSlice _rowSlice(QList<PdfSlices> cells, QList<double> widths, QList<double> offsets, double height,
                       std::optional<PdfRgb> fill) const
    {
        PdfSlice slice;
        slice.height = height;
        slice.paint = [cells = std::move(cells), widths = std::move(widths), offsets = std::move(offsets), height, fill,
                       border = m_table.border, pad = m_table.cellPadding](PdfPaintAt& at, double x, double top) {
            // Summed from the columns because fixed columns may be narrower or wider than the
            // width given to the table.
            double total = 0;
            for (const double w : widths)
                total += w;
            if (fill)
                at.page.fillRect(QRectF(x, top, total, height), *fill);
            double cx = x;
            for (qsizetype c = 0; c < cells.size(); ++c) {
                paintSlices(cells[c], at, cx + pad.left(), top + pad.top() + offsets[c]);
                if (border) {
                    PdfPath cell;
                    cell.addRect(QRectF(cx, top, widths[c], height));
                    at.page.stroke(cell, *border);
                }
                cx += widths[c];
            }
        };
        return slice;
    }

    PdfTable m_table;
};

// ---- boxes, pictures, figures, fields ----

class BoxElement final : public PdfElement {
public:
    explicit BoxElement(PdfBox box) : m_box(std::move(box)) {}

    PdfSlices layout(double width, double pageHeight) const override
    {
        // A set width is only an upper limit; the box never exceeds the width it is given.
        const double outer = m_box.width ? std::min(width, *m_box.width) : width;
        const QMarginsF pad = m_box.padding;
        const double inner = std::max(0.0, outer - pad.left() - pad.right());
        PdfSlices content = m_box.child ? m_box.child->layout(inner, pageHeight) : PdfSlices{};
        const double height = m_box.height ? *m_box.height : heightOf(content) + pad.top() + pad.bottom();
        // A box with a set height stays one slice of that height, whatever its content measures.
        // Only boxes sized by their content are split.
        if (m_box.height || height <= pageHeight + 1e-6)
            return {_part(std::move(content), outer, height, pad.top())};
        // Parts of at most a page each, cut between the content's slices;
        // the first keeps the top padding and the last the bottom one.
        PdfSlices parts;
        PdfSlices part;
        double used = pad.top();
        bool first = true;
        for (PdfSlice& s : content) {
            s.pageBreak = false;
            // Bottom padding is reserved for every slice, since any of them may turn out to be the
            // last. On a page of 700 with paddings of 10 and three slices of 300, the first part
            // takes two and is 610 high, and the last is 310.
            if (!part.isEmpty() && used + s.height + pad.bottom() > pageHeight + 1e-6) {
                parts.append(_part(std::move(part), outer, used, first ? pad.top() : 0));
                part = PdfSlices{};
                used = 0;
                first = false;
            }
            used += s.height;
            part.append(std::move(s));
        }
        parts.append(_part(std::move(part), outer, used + pad.bottom(), first ? pad.top() : 0));
        return parts;
    }

    double naturalWidth(double available) const override
    {
        if (m_box.width)
            return std::min(available, *m_box.width);
        if (!m_box.child)
            return 0;
        const double pads = m_box.padding.left() + m_box.padding.right();
        // The child is asked about the room inside the padding, and the padding is then added
        // back, so the result is an outer width.
        return std::min(available, m_box.child->naturalWidth(std::max(0.0, available - pads)) + pads);
    }

private:
    // Draws one part as a complete box with its own fill, side rule and border. The border comes
    // last and outside the clip, so content cannot cover it.
    PdfSlice _part(PdfSlices content, double outer, double height, double padTop) const
    {
        PdfSlice slice;
        slice.height = height;
        slice.paint = [content = std::move(content), box = m_box, outer, height, padTop](PdfPaintAt& at, double x,
                                                                                          double top) {
            const QRectF rect(x, top, outer, height);
            at.page.box(rect, box.radius, box.fill, std::nullopt);
            if (box.ruleWidth > 0)
                at.page.fillRect(QRectF(x, top, box.ruleWidth, height), box.ruleColor);
            if (box.clip) {
                // The save must be matched by the restore below, or the clip would stay in force
                // for whatever is painted next on the page.
                at.page.save();
                at.page.clipRect(rect, box.radius);
            }
            paintSlices(content, at, x + box.padding.left(), top + padTop);
            if (box.clip)
                at.page.restore();
            if (box.border)
                at.page.box(rect, box.radius, std::nullopt, box.border);
        };
        return slice;
    }

    PdfBox m_box;
};

class PictureElement final : public PdfElement {
public:
    PictureElement(PdfPicture picture, double height, std::optional<double> width, PdfFit fit)
        : m_picture(std::move(picture)), m_height(height), m_width(width), m_fit(fit)
    {
    }

    PdfSlices layout(double width, double pageHeight) const override
    {
        double w = m_width ? std::min(width, *m_width) : width;
        double h = m_height;
        // A picture box taller than a page shrinks in both directions and keeps its proportions:
        // 400 by 900 on a page of 600 becomes about 267 by 600. The width is scaled first because
        // the factor needs the old height.
        if (h > pageHeight && pageHeight > 0) {
            w *= pageHeight / h;
            h = pageHeight;
        }
        PdfSlice slice;
        slice.height = h;
        slice.paint = [picture = m_picture, w, h, fit = m_fit](PdfPaintAt& at, double x, double top) {
            const QRectF box(x, top, w, h);
            const double pw = picture.width(), ph = picture.height();
            // For a 400 by 400 picture in a box of 200 by 100, cover scales by 0.5 and the clip
            // cuts off the overhang, while the other case scales by 0.25 and centres it with 50
            // free on each side.
            const double scale = fit == PdfFit::cover ? std::max(w / pw, h / ph) : std::min(w / pw, h / ph);
            const QRectF drawn(x + (w - pw * scale) / 2, top + (h - ph * scale) / 2, pw * scale, ph * scale);
            at.page.save();
            at.page.clipRect(box);
            at.page.picture(picture, drawn);
            at.page.restore();
        };
        return {slice};
    }

    double naturalWidth(double available) const override
    {
        return m_width ? std::min(available, *m_width) : available;
    }

private:
    PdfPicture m_picture;
    double m_height;
    std::optional<double> m_width;
    PdfFit m_fit;
};

// An area painted by a callback and clipped to its rectangle. Its height is not reduced for short
// pages; addFlow cuts a slice that is too tall.
class FigureElement final : public PdfElement {
public:
    FigureElement(double width, double height, PdfAreaPaint paint)
        : m_width(width), m_height(height), m_paint(std::move(paint))
    {
    }

    PdfSlices layout(double width, double) const override
    {
        const double w = std::min(width, m_width);
        PdfSlice slice;
        slice.height = m_height;
        slice.paint = [paint = m_paint, w, h = m_height](PdfPaintAt& at, double x, double top) {
            const QRectF rect(x, top, w, h);
            at.page.save();
            at.page.clipRect(rect);
            if (paint)
                paint(at, rect);
            at.page.restore();
        };
        return {slice};
    }

    double naturalWidth(double available) const override { return std::min(available, m_width); }

private:
    double m_width;
    double m_height;
    PdfAreaPaint m_paint;
};

class FieldElement final : public PdfElement {
public:
    FieldElement(PdfField field, double height, std::optional<double> width)
        : m_field(std::move(field)), m_height(height), m_width(width)
    {
    }

    PdfSlices layout(double width, double) const override
    {
        const double w = m_width ? std::min(width, *m_width) : width;
        PdfSlice slice;
        slice.height = m_height;
        slice.paint = [field = m_field, w, h = m_height](PdfPaintAt& at, double x, double top) {
            // The field is registered with the document during painting, when its page index and
            // rectangle are finally known.
            at.doc.addField(at.page.index(), QRectF(x, top, w, h), field);
        };
        return {slice};
    }

    double naturalWidth(double available) const override
    {
        return m_width ? std::min(available, *m_width) : available;
    }

private:
    PdfField m_field;
    double m_height;
    std::optional<double> m_width;
};

} // namespace

PdfElementPtr pdfText(QList<PdfRun> runs, PdfAlign align, double lineSpacing)
{
    return std::make_shared<TextElement>(std::move(runs), align, lineSpacing);
}

PdfElementPtr pdfText(const QString& text, const PdfTextStyle& style, PdfAlign align, double lineSpacing)
{
    return pdfText(QList<PdfRun>{{text, style}}, align, lineSpacing);
}

PdfElementPtr pdfGap(double height) { return std::make_shared<GapElement>(height, false); }
PdfElementPtr pdfPageBreak() { return std::make_shared<GapElement>(0, true); }
PdfElementPtr pdfHeading(const QString& text) { return std::make_shared<HeadingElement>(text); }
PdfElementPtr pdfBullet(PdfElementPtr content) { return std::make_shared<BulletElement>(std::move(content)); }

PdfElementPtr pdfColumn(PdfElements children, double spacing)
{
    return std::make_shared<ColumnElement>(std::move(children), spacing);
}

PdfElementPtr pdfLeadIn(PdfElements lead, PdfElementPtr content)
{
    return std::make_shared<LeadInElement>(std::move(lead), std::move(content));
}

PdfElementPtr pdfWrap(PdfElements children, double spacing, double runSpacing)
{
    return std::make_shared<WrapElement>(std::move(children), spacing, runSpacing);
}

PdfElementPtr pdfTable(PdfTable table) { return std::make_shared<TableElement>(std::move(table)); }
PdfElementPtr pdfBox(PdfBox box) { return std::make_shared<BoxElement>(std::move(box)); }

PdfElementPtr pdfPicture(PdfPicture picture, double height, std::optional<double> width, PdfFit fit)
{
    return std::make_shared<PictureElement>(std::move(picture), height, width, fit);
}

PdfElementPtr pdfFigure(double width, double height, std::function<void(PdfPage&, const QRectF&)> paint)
{
    // An empty function has to be caught before it is wrapped: the wrapping lambda would count as
    // set, and painting would then call the empty function.
    if (!paint)
        return std::make_shared<FigureElement>(width, height, PdfAreaPaint{});
    return std::make_shared<FigureElement>(
        width, height, [paint = std::move(paint)](PdfPaintAt& at, const QRectF& rect) { paint(at.page, rect); });
}

PdfElementPtr pdfFigure(double width, double height, PdfAreaPaint paint)
{
    return std::make_shared<FigureElement>(width, height, std::move(paint));
}

PdfElementPtr pdfField(PdfField field, double height, std::optional<double> width)
{
    return std::make_shared<FieldElement>(std::move(field), height, width);
}

// ---- the flow ----

void PdfFlowDocument::addFlow(const PdfElements& elements, const PdfPageFormat& format, Footer footer)
{
    const QMarginsF& m = format.margins;
    const double contentWidth = std::max(1.0, format.width - m.left() - m.right());
    // The footer's room is taken from the bottom of every page's content.
    double footerHeight = 0;
    if (footer) {
        // Calls the footer with sample numbers just to measure it. Every page reserves this
        // height, so a footer that grows taller with larger page numbers would reach up into the
        // content.
        if (const PdfElementPtr sample = footer(1, 1))
            footerHeight = heightOf(sample->layout(contentWidth, format.height));
    }
    const double top = m.top();
    const double bottom = format.height - m.bottom() - footerHeight;
    const double room = std::max(1.0, bottom - top);

    PdfPage* page = nullptr;
    double y = top;
    // Moves to a fresh page and records it with its format and footer, so that save can draw the
    // footer later.
    auto newPage = [&] {
        page = &m_writer.addPage(format.width, format.height);
        m_flowPages.append({page->index(), format, footer});
        y = top;
    };
    // Every flow starts on its own page, so a flow without elements still adds one.
    newPage();
    for (const PdfElementPtr& element : elements) {
        if (!element)
            continue;
        for (const PdfSlice& slice : element->layout(contentWidth, room)) {
            if (slice.pageBreak) {
                // A break at the top of a page does nothing, so repeated breaks, or one just after
                // an automatic page change, leave no blank page.
                if (y > top)
                    newPage();
                continue;
            }
            if (slice.collapsible && y <= top)
                continue;
            // A slice moves to the next page whole. One already at the top is painted there even
            // if it does not fit, since another page would offer no more room.
            if (y + slice.height > bottom + 1e-6 && y > top)
                newPage();
            // Checked again because the gap itself may have caused the new page. With a bottom of
            // 750, a gap of 20 at 740 opens a page and is then dropped, so the next text starts at
            // the top.
            if (slice.collapsible && y <= top)
                continue;
            if (slice.paint) {
                PdfPaintAt at{m_writer, *page};
                const bool oversize = slice.height > room + 1e-6;
                if (oversize) {
                    // Taller than a page: shown cut to the content area.
                    page->save();
                    page->clipRect(QRectF(m.left(), top, contentWidth, room));
                }
                slice.paint(at, m.left(), y);
                if (oversize)
                    page->restore();
            }
            // After an oversize slice y lies beyond the bottom, so the next slice with any height
            // starts a new page.
            y += slice.height;
        }
    }
}

QByteArray PdfFlowDocument::save()
{
    // Counts all pages in the writer, which are complete only now. Each call paints the footers
    // onto the pages, so save is meant to run once, at the end.
    const int count = m_writer.pageCount();
    for (const FlowPage& fp : m_flowPages) {
        if (!fp.footer)
            continue;
        // Page indexes start at 0, the numbers handed to the footer at 1.
        const PdfElementPtr footer = fp.footer(fp.index + 1, count);
        if (!footer)
            continue;
        const QMarginsF& m = fp.format.margins;
        const double width = std::max(1.0, fp.format.width - m.left() - m.right());
        const PdfSlices slices = footer->layout(width, fp.format.height);
        PdfPaintAt at{m_writer, m_writer.page(fp.index)};
        // The footer ends at the bottom margin. On a page of 842 with a margin of 40 and a footer
        // of 20 it starts at 782, exactly where addFlow stopped the content.
        paintSlices(slices, at, m.left(), fp.format.height - m.bottom() - heightOf(slices));
    }
    return m_writer.save();
}

} // namespace tavrin::docs
