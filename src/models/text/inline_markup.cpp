/*
 * Reads light inline markup in two independent ways. parseInline recurses through nested markers
 * and gives spans with combined styles; parseInlineAsEdited adds italics from lone stars to its
 * result. renderMarkup instead goes line by line: Renderer settles the heading or prefix first,
 * then InlineScanner finds flat, unnested runs in the rest, which become styled runs. The two
 * readers know different markers, so "_" means italics to the first only and "==" highlights in
 * the second only. A change to one does not carry over to the other.
 */
#include "models/text/inline_markup.h"

#include <QColor>
#include <QStringList>
#include <QTextCharFormat>

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrin::models {

namespace {

// ---- parseInline ----

// In the order they are tried at a position.
constexpr QStringView kMarkers[] = {u"**", u"~~", u"`", u"_"};

std::optional<QStringView> markerAt(QStringView text, qsizetype pos)
{
    for (QStringView marker : kMarkers) {
        if (text.mid(pos).startsWith(marker))
            return marker;
    }
    return std::nullopt;
}

// Works on a copy and only adds to it, so nested markers combine: in "**a _b_**" the "b" is both
// bold and italic.
MarkupStyle applied(MarkupStyle style, QStringView marker)
{
    if (marker == u"**")
        style.bold = true;
    else if (marker == u"~~")
        style.strike = true;
    else if (marker == u"`")
        style.code = true;
    else
        style.italic = true;
    return style;
}

void scan(QStringView text, const MarkupStyle& style, QList<MarkupSpan>& out)
{
    if (style.code) {
        // Nothing inside code is markup.
        out.append({text.toString(), style});
        return;
    }
    // Holds literal characters until a marker pair with content is found. It must be flushed
    // before the recursion, or the text would land after the span that follows it.
    QString buffer;
    const auto flush = [&] {
        if (!buffer.isEmpty()) {
            out.append({buffer, style});
            buffer.clear();
        }
    };
    qsizetype pos = 0;
    while (pos < text.size()) {
        const std::optional<QStringView> marker = markerAt(text, pos);
        if (!marker) {
            buffer.append(text[pos]);
            ++pos;
            continue;
        }
        const qsizetype length = marker->size();
        // The nearest same marker closes, with no regard for word limits or other markers in
        // between: "a_b_c" makes the "b" italic.
        const qsizetype close = text.indexOf(*marker, pos + length);
        if (close < 0) {
            // Only the first character is literal; the next one may still
            // open a marker of its own.
            buffer.append(text[pos]);
            ++pos;
        } else if (close == pos + length) {
            // An empty pair gives only its opening marker as text, and the second one may still
            // open: "****a**" becomes a literal "**" and a bold "a".
            buffer.append(*marker);
            pos += length;
        } else {
            flush();
            // The content is shorter than the text by at least both markers, so the recursion
            // ends.
            scan(text.mid(pos + length, close - pos - length), applied(style, *marker), out);
            pos = close + length;
        }
    }
    flush();
}

QList<MarkupSpan> merged(const QList<MarkupSpan>& spans)
{
    QList<MarkupSpan> out;
    for (const MarkupSpan& span : spans) {
        // Empty spans are skipped before comparing, so they cannot keep two neighbours of the same
        // style apart.
        if (span.text.isEmpty())
            continue;
        if (!out.isEmpty() && out.last().style == span.style)
            out.last().text += span.text;
        else
            out.append(span);
    }
    return out;
}

// ---- renderMarkup ----

quint32 withOpacity(quint32 argb, double opacity)
{
    // Replaces the old alpha rather than scaling it; an opacity of 0.5 gives 128. The value must
    // lie between 0 and 1 to fit the byte.
    const auto alpha = static_cast<quint32>(std::lround(255.0 * opacity));
    return (alpha << 24) | (argb & 0x00FFFFFFu);
}

quint32 lerpColor(quint32 a, quint32 b, double t)
{
    quint32 out = 0;
    // Blends all four bytes, alpha included. A t of 0 gives a and 1 gives b; halfway from 0 to 255
    // rounds to 128.
    for (int shift = 0; shift <= 24; shift += 8) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        const auto c = static_cast<quint32>(std::lround(ca + (cb - ca) * t));
        out |= (c & 0xFF) << shift;
    }
    return out;
}

struct LinePrefix {
    enum Kind { none, todo, bullet, quote, number } kind = none;
    bool checked = false;
    // Characters of the source line taken up by the prefix, its closing space included.
    qsizetype length = 0;
};

LinePrefix linePrefix(QStringView line)
{
    // The task boxes must be tested before the bullet, because they also begin with "- ".
    if (line.startsWith(u"- [ ] "))
        return {LinePrefix::todo, false, 6};
    if (line.startsWith(u"- [x] ") || line.startsWith(u"- [X] "))
        return {LinePrefix::todo, true, 6};
    if (line.startsWith(u"- "))
        return {LinePrefix::bullet, false, 2};
    if (line.startsWith(u"> "))
        return {LinePrefix::quote, false, 2};
    qsizetype digits = 0;
    // Counts as far as a fourth digit so that the test below can refuse it: "12. a" is a numbered
    // line with length 4, while "2024. a" is plain text.
    while (digits < line.size() && digits < 4 && line[digits] >= u'0' && line[digits] <= u'9')
        ++digits;
    if (digits >= 1 && digits <= 3 && line.mid(digits).startsWith(u". "))
        return {LinePrefix::number, false, digits + 2};
    return {};
}

struct Heading {
    int level = 0;
    qsizetype length = 0;
    // Multiplies the look's text size: at 13 the levels 3, 2 and 1 come out as 15, 18 and 22.
    double factor = 1;
};

std::optional<Heading> headingOf(QStringView line)
{
    // The space is part of each test, so the three cases exclude one another and "#tag" is no
    // heading.
    if (line.startsWith(u"### "))
        return Heading{3, 4, 15.0 / 13};
    if (line.startsWith(u"## "))
        return Heading{2, 3, 18.0 / 13};
    if (line.startsWith(u"# "))
        return Heading{1, 2, 22.0 / 13};
    return std::nullopt;
}

enum class InlineKind { bold, strike, highlight, code, italic };

struct InlineMatch {
    qsizetype start = 0;        // of the opening marker
    qsizetype contentStart = 0;
    qsizetype contentEnd = 0;   // where the closing marker starts
    qsizetype end = 0;          // past the closing marker
    InlineKind kind = InlineKind::bold;
};

bool isWordChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// A lone "*" opens italics where it is neither after "*" or a word
// character nor before white space, and closes them where it is not after
// white space and not before "*" or a word character.
bool opensLoneStar(QStringView text, qsizetype i)
{
    if (text[i] != u'*' || (i > 0 && (text[i - 1] == u'*' || isWordChar(text[i - 1]))))
        return false;
    return i + 1 < text.size() && !text[i + 1].isSpace();
}

bool closesLoneStar(QStringView text, qsizetype j)
{
    if (text[j] != u'*' || j == 0 || text[j - 1].isSpace())
        return false;
    return j + 1 >= text.size() || (text[j + 1] != u'*' && !isWordChar(text[j + 1]));
}

// For each position, the first lone-star closer at or after it on the same
// line, or -1.
QList<qsizetype> loneStarClosers(QStringView text)
{
    // The extra entry at the end lets the last character read next[j + 1]. Filling from right to
    // left passes each closer back to the positions before it, until a line break resets it to -1.
    QList<qsizetype> next(text.size() + 1, -1);
    for (qsizetype j = text.size() - 1; j >= 0; --j)
        next[j] = text[j] == u'\n' ? -1 : closesLoneStar(text, j) ? j : next[j + 1];
    return next;
}

// The span cut where lone stars make italics, the stars dropped.
void splitLoneStars(const MarkupSpan& span, QList<MarkupSpan>& out)
{
    const QStringView text(span.text);
    const QList<qsizetype> closers = loneStarClosers(text);
    qsizetype cursor = 0;
    // The shortest italic run is a star, one character and a star, hence the search for a closer
    // from i + 2. In "a *b* c" the star at 2 finds the closer at 4, which gives "a ", an italic
    // "b" and " c".
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        if (!opensLoneStar(text, i) || closers[i + 2] < 0)
            continue;
        const qsizetype close = closers[i + 2];
        // This piece may be empty, for instance between two adjoining runs; merged removes it
        // later.
        out.append({text.mid(cursor, i - cursor).toString(), span.style});
        // Changes italic alone, so a bold or struck span keeps its style inside the stars.
        out.append({text.mid(i + 1, close - i - 1).toString(), span.style.copyWith({.italic = true})});
        cursor = close + 1;
        i = close;
    }
    out.append({text.mid(cursor).toString(), span.style});
}

// Finds the runs of one line's rest, leftmost first; at a position the
// alternatives are tried in the order bold, strike, highlight, code, italic,
// each closing at the first place it can (content of one or more
// characters). Lone stars follow opensLoneStar and closesLoneStar, so "**"
// pairs and "2*3*4" never make italics. Linear in the line's length: failed
// searches are remembered, and the italic closers are found ahead of time.
class InlineScanner {
public:
    explicit InlineScanner(QStringView text) : m_text(text), m_n(text.size()), m_nextCloser(loneStarClosers(text))
    {
        // Marks that no search has failed yet: the value lies beyond any place where a closer
        // could be found.
        m_pairFailedFrom.fill(m_n + 1);
    }

    // Gives the first run starting at or after from. To go on, pass the end of the last match, as
    // inlineRuns does; a smaller value could return overlapping runs.
    std::optional<InlineMatch> next(qsizetype from)
    {
        for (qsizetype i = from; i < m_n; ++i) {
            if (const std::optional<InlineMatch> m = at(i))
                return m;
        }
        return std::nullopt;
    }

private:
    std::optional<InlineMatch> at(qsizetype i)
    {
        static constexpr QStringView pairs[] = {u"**", u"~~", u"=="};
        static constexpr InlineKind pairKinds[] = {InlineKind::bold, InlineKind::strike, InlineKind::highlight};
        for (int k = 0; k < 3; ++k) {
            if (!m_text.mid(i).startsWith(pairs[k]))
                continue;
            // Because of this "~~~~" strikes nothing out.
            const qsizetype from = i + 3; // one character of content at least
            // A search that found no closer from an earlier position cannot find one from here on,
            // so it is not repeated.
            if (from >= m_pairFailedFrom[k])
                continue;
            const qsizetype close = from < m_n ? m_text.indexOf(pairs[k], from) : -1;
            if (close < 0) {
                m_pairFailedFrom[k] = std::min(m_pairFailedFrom[k], from);
                continue;
            }
            // For "**ab**" at 0 this gives content from 2 to 4 and an end of 6.
            return InlineMatch{i, i + 2, close, close + 2, pairKinds[k]};
        }
        const QChar c = m_text[i];
        if (c == u'`') {
            const qsizetype close = m_text.indexOf(u'`', i + 1);
            // One comparison rejects both a missing closer and an empty pair. In "``a`" the first
            // backtick fails this way and the second opens the code run.
            if (close > i + 1)
                return InlineMatch{i, i + 1, close, close + 1, InlineKind::code};
        }
        // The bound keeps the index within the text and leaves room for one character of content.
        if (opensLoneStar(m_text, i) && i + 2 < m_n) {
            const qsizetype close = m_nextCloser[i + 2];
            if (close >= 0)
                return InlineMatch{i, i + 1, close, close + 1, InlineKind::italic};
        }
        return std::nullopt;
    }

    QStringView m_text;
    qsizetype m_n;
    QList<qsizetype> m_nextCloser;
    // For each pair in the order of pairs, the lowest position from which a search for its closer
    // found nothing.
    std::array<qsizetype, 3> m_pairFailedFrom{};
};

// Builds one StyledText for one text. With markers shown, each source character goes into exactly
// one run, so the joined runs equal the input; with markers hidden, offsets in the output no
// longer fit the source. It keeps a reference to the look, which must outlive it.
class Renderer {
public:
    Renderer(const MarkupLook& look, bool showMarkers, const MarkupTextStyle& base)
        : m_look(look), m_show(showMarkers)
    {
        // Fields of base that the look does not set stay in force. The marker and prefix styles
        // are copied from the body, so they must come after it is filled.
        m_body = base;
        m_body.color = look.text;
        m_body.fontSize = look.textSize;
        m_body.fontFamily = look.fontFamily;
        m_body.lineHeight = 1.5;
        m_marker = m_body;
        m_marker.color = withOpacity(look.accent, kMarkerOpacity);
        m_prefix = m_body;
        m_prefix.color = look.prefix;
        m_prefix.fontWeight = 700;
        m_out.style = m_body;
    }

    // Call it once per object, as the result is moved out at the end.
    StyledText render(const QString& text)
    {
        const QList<QStringView> lines = QStringView(text).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Breaks are put between lines and not after the last, and empty lines add no run of
            // their own, so the number of breaks matches the source.
            if (i > 0)
                put(QStringLiteral("\n"), m_body);
            line(lines[i]);
        }
        return std::move(m_out);
    }

private:
    void put(const QString& text, const MarkupTextStyle& style)
    {
        if (!text.isEmpty())
            m_out.runs.append({text, style});
    }

    void line(QStringView line)
    {
        // A heading takes the whole line, so a prefix behind it is not read: "# - a" is a heading
        // with the text "- a".
        if (const std::optional<Heading> heading = headingOf(line)) {
            MarkupTextStyle style = m_body;
            style.fontSize = m_look.textSize * heading->factor;
            style.fontWeight = 700;
            style.lineHeight = 1.3;
            if (m_show)
                put(line.left(heading->length).toString(), markerAt(style));
            inlineRuns(line.mid(heading->length), style);
            return;
        }
        const LinePrefix prefix = linePrefix(line);
        if (prefix.kind == LinePrefix::none) {
            inlineRuns(line, m_body);
            return;
        }
        MarkupTextStyle style = m_body;
        // Starts as the source characters and is replaced by a symbol only when markers are
        // hidden. A number keeps its digits either way.
        QString shown = line.left(prefix.length).toString();
        switch (prefix.kind) {
        case LinePrefix::todo:
            if (prefix.checked) {
                style.color = m_look.accent;
                style.strike = true;
            }
            if (!m_show)
                shown = prefix.checked ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ");
            break;
        case LinePrefix::bullet:
            if (!m_show)
                shown = QStringLiteral("\u2022  ");
            break;
        case LinePrefix::quote:
            style.color = lerpColor(m_look.text, m_look.accent, kQuoteTint);
            style.italic = true;
            if (!m_show)
                shown = QStringLiteral("\u2503 ");
            break;
        case LinePrefix::number:
        case LinePrefix::none:
            break;
        }
        put(shown, m_prefix);
        inlineRuns(line.mid(prefix.length), style);
    }

    MarkupTextStyle markerAt(const MarkupTextStyle& lineStyle) const
    {
        MarkupTextStyle style = m_marker;
        // Only the font size follows the line, so markers in a heading match its size but keep the
        // body's weight and line height.
        style.fontSize = lineStyle.fontSize;
        return style;
    }

    void inlineRuns(QStringView rest, const MarkupTextStyle& lineStyle)
    {
        // A new scanner for each line's rest, so no run crosses a line break and the text after a
        // prefix counts as a beginning.
        InlineScanner scanner(rest);
        qsizetype cursor = 0;
        while (const std::optional<InlineMatch> m = scanner.next(cursor)) {
            put(rest.mid(cursor, m->start - cursor).toString(), lineStyle);
            // Starts from the line's style, so a bold run in a quote keeps the tint and the
            // italics. The content is not scanned again: in "**a ~~b~~**" the tildes appear as
            // text inside the bold run.
            MarkupTextStyle content = lineStyle;
            switch (m->kind) {
            case InlineKind::bold:
                content.fontWeight = 700;
                break;
            case InlineKind::strike:
                content.strike = true;
                break;
            case InlineKind::highlight:
                content.background = m_look.highlight;
                break;
            case InlineKind::code:
                content.fontFamily = QString::fromLatin1(kCodeFontFamily);
                // Relative to the line, so code in a heading grows with it; at a size of 13 it is
                // 11.96.
                content.fontSize = 0.92 * lineStyle.fontSize.value_or(m_look.textSize);
                content.background = m_look.codeFill;
                break;
            case InlineKind::italic:
                content.italic = true;
                break;
            }
            if (m_show)
                put(rest.mid(m->start, m->contentStart - m->start).toString(), markerAt(lineStyle));
            put(rest.mid(m->contentStart, m->contentEnd - m->contentStart).toString(), content);
            if (m_show)
                put(rest.mid(m->contentEnd, m->end - m->contentEnd).toString(), markerAt(lineStyle));
            // The end lies past the closing marker, so each round moves forward and the loop ends.
            cursor = m->end;
        }
        put(rest.mid(cursor).toString(), lineStyle);
    }

    const MarkupLook& m_look;
    const bool m_show;
    MarkupTextStyle m_body, m_marker, m_prefix;
    StyledText m_out;
};

} // namespace

MarkupStyle MarkupStyle::copyWith(const Changes& changes) const
{
    MarkupStyle out = *this;
    // A change that is set wins even when it is false, so a style can also be cleared; an unset
    // one keeps the present value.
    out.bold = changes.bold.value_or(bold);
    out.italic = changes.italic.value_or(italic);
    out.code = changes.code.value_or(code);
    out.strike = changes.strike.value_or(strike);
    return out;
}

QList<MarkupSpan> parseInline(const QString& text)
{
    QList<MarkupSpan> spans;
    scan(text, MarkupStyle{}, spans);
    return merged(spans);
}

QList<MarkupSpan> parseInlineAsEdited(const QString& text)
{
    QList<MarkupSpan> out;
    // Lone stars are paired within one span only: in "*a **b** c*" the bold part separates them
    // and no italics arise. Code is passed through, so its stars stay literal.
    for (const MarkupSpan& span : parseInline(text)) {
        if (span.style.code)
            out.append(span);
        else
            splitLoneStars(span, out);
    }
    return merged(out);
}

bool hasInlineMarkup(const QString& text)
{
    // Sees only what parseInline sees: "*a*", headings and line prefixes do not count, and empty
    // text gives false.
    const QList<MarkupSpan> spans = parseInline(text);
    return std::any_of(spans.begin(), spans.end(), [](const MarkupSpan& s) { return !s.style.isPlain(); });
}

QTextCharFormat MarkupTextStyle::toCharFormat() const
{
    // Only fields that are set become properties, so merging the format into another leaves the
    // rest alone. The line height is not carried over, as Qt keeps it in the block format.
    QTextCharFormat format;
    if (color)
        format.setForeground(QColor::fromRgba(*color));
    if (background)
        format.setBackground(QColor::fromRgba(*background));
    if (fontFamily)
        format.setFontFamilies(QStringList{*fontFamily});
    if (fontSize)
        format.setFontPointSize(*fontSize);
    if (fontWeight)
        format.setFontWeight(*fontWeight);
    if (italic)
        format.setFontItalic(*italic);
    if (strike)
        format.setFontStrikeOut(*strike);
    return format;
}

QString StyledText::plainText() const
{
    QString text;
    for (const StyledRun& run : runs)
        text += run.text;
    return text;
}

StyledText renderMarkup(const QString& text, const MarkupLook& look, bool showMarkers, const MarkupTextStyle& base)
{
    // The Renderer lives only for this expression, so its reference to look stays valid
    // throughout.
    return Renderer(look, showMarkers, base).render(text);
}

} // namespace tavrin::models
