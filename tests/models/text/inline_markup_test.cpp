/*
 * Pins down how marked-up text becomes styled runs, along two routes. parseInline and
 * parseInlineAsEdited cut a text into spans with four style flags, while renderMarkup reads it
 * line by line and gives runs with full text styles, keeping or dropping the markers. The routes
 * differ in nesting: a span inside a span adds its flags, but a rendered run takes its inside as
 * plain text. The expected styles are built by small helpers that repeat the values of one look,
 * so a change in look() has to be carried into body(), marker() and prefix().
 */
#include "models/text/inline_markup.h"

#include <QColor>
#include <QTextCharFormat>

#include <gtest/gtest.h>

#include <ostream>

using namespace tavrin;
using namespace tavrin::models;

namespace tavrin::models {

// gtest looks for PrintTo in the namespace of the argument's type, so this has to sit in
// tavrin::models and would not be found from the anonymous namespace below. A bold italic "x"
// prints as "x"(bold+italic).
static void PrintTo(const MarkupSpan& span, std::ostream* os)
{
    QStringList flags;
    if (span.style.bold)
        flags << QStringLiteral("bold");
    if (span.style.italic)
        flags << QStringLiteral("italic");
    if (span.style.code)
        flags << QStringLiteral("code");
    if (span.style.strike)
        flags << QStringLiteral("strike");
    *os << '"' << span.text.toStdString() << "\"(" << (flags.isEmpty() ? "plain" : flags.join('+').toStdString())
        << ')';
}

// Only the text is printed. When two lists of runs look alike in a failure message, the difference
// is in their styles.
static void PrintTo(const StyledRun& run, std::ostream* os)
{
    *os << '"' << run.text.toStdString() << '"';
}

} // namespace tavrin::models

namespace {

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Flags left out of the braces keep their defaults, which for P means no style at all. BI and BS
// are what nested markers add up to: "~~**x**~~" gives one span with both flags.
const MarkupStyle P{};
const MarkupStyle B{.bold = true};
const MarkupStyle I{.italic = true};
const MarkupStyle C{.code = true};
const MarkupStyle S{.strike = true};
const MarkupStyle BI{.bold = true, .italic = true};
const MarkupStyle BS{.bold = true, .strike = true};

MarkupSpan span(const char* text, MarkupStyle style)
{
    return {q(text), style};
}

} // namespace

TEST(ParseInline, RunsWithoutMarkers)
{
    struct Case {
        const char* text;
        QList<MarkupSpan> expected;
    };
    // Markers pair from the left. In "**a **b** c**" the second "**" closes the first, so "b"
    // falls between two bold runs. "**a****b**" closes and reopens bold, and the equal neighbours
    // join into "ab". An underscore pair works inside words too. A marker without a partner, or a
    // pair with nothing between, stays as text.
    const QList<Case> cases = {
        {"", {}},
        {"no markers at all", {span("no markers at all", P)}},
        {"a **b** c", {span("a ", P), span("b", B), span(" c", P)}},
        {"**a **b** c**", {span("a ", B), span("b", P), span(" c", B)}}, // no nesting in itself
        {"**bold _both_**", {span("bold ", B), span("both", BI)}},
        {"**a ~~b** c~~", {span("a ~~b", B), span(" c~~", P)}},           // overlap: one applies
        {"_a **b** c_", {span("a ", I), span("b", BI), span(" c", I)}},
        {"~~**x**~~", {span("x", BS)}},
        {"**a****b**", {span("ab", B)}},                                  // neighbours merge
        {"snake_case_name", {span("snake", P), span("case", I), span("name", P)}},
        {"`a **b** _c_`", {span("a **b** _c_", C)}},                       // nothing inside code
        {"x `~~y~~` z", {span("x ", P), span("~~y~~", C), span(" z", P)}},
        {"a\\**b**", {span("a\\", P), span("b", B)}},                     // no escape character
        {"****", {span("****", P)}},
        {"``", {span("``", P)}},
        {"**x", {span("**x", P)}},
        {"* one *", {span("* one *", P)}},
        {"~ a ~", {span("~ a ~", P)}},
        {"ends in _", {span("ends in _", P)}},
        {"~~~a~~", {span("~a", S)}},                                       // the first closing wins
        {"_**_", {span("**", I)}},
        {"\xF0\x9F\x98\x80**\xF0\x9F\x98\x80**", {span("\xF0\x9F\x98\x80", P), span("\xF0\x9F\x98\x80", B)}},
        {"line\n**two**", {span("line\n", P), span("two", B)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseInline(q(c.text)), c.expected) << c.text;
}

TEST(ParseInline, TextWithoutMarkersSurvives)
{
    // The runs' texts are the text with only the matched markers taken out.
    for (const char* text : {"a_b", "x * y", "~~", "trailing **", "**", "a`b"})
        EXPECT_EQ(parseInline(q(text)), QList<MarkupSpan>{span(text, P)}) << text;
}

TEST(HasInlineMarkup, OnlyStyledRunsCount)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // "a_b_" counts because its two underscores pair around "b". "*x*" does not, as parseInline
    // leaves single stars alone, although parseInlineAsEdited reads them as italic.
    const Case cases[] = {
        {"", false},     {"plain", false}, {"**", false},  {"*", false}, {"*x*", false},
        {"a_b", false},  {"****", false},  {"`x`", true},  {"a_b_", true}, {"~~x~~", true},
        {"**b**", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasInlineMarkup(q(c.text)), c.expected) << c.text;
}

// What prints is what the editor draws: a lone "*" pair is italic, inside
// other runs too, but not in code, inside words or across lines.
TEST(ParseInlineAsEdited, LoneStarsAreItalicAsInTheEditor)
{
    struct Case {
        const char* text;
        QList<MarkupSpan> expected;
    };
    // Only the single star is read differently from parseInline. Inside bold it adds its flag, so
    // "both" ends as BI and the bold goes on after it.
    const QList<Case> cases = {
        {"an *italic* word", {span("an ", P), span("italic", I), span(" word", P)}},
        {"*a* and *b*", {span("a", I), span(" and ", P), span("b", I)}},
        {"**bold *both* more**", {span("bold ", B), span("both", BI), span(" more", B)}},
        {"_x_ *y*", {span("x", I), span(" ", P), span("y", I)}},
        {"`*code*`", {span("*code*", C)}},
        {"2*3*4", {span("2*3*4", P)}},
        {"* one *", {span("* one *", P)}},
        {"*x", {span("*x", P)}},
        {"*a\nb*", {span("*a\nb*", P)}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseInlineAsEdited(q(c.text)), c.expected) << c.text;
    // Where only lone stars mark, the italic characters are the editor's.
    for (const char* text : {"an *italic* word", "*a* b *c d*", "x*y* *z*", "(*p*)", "*a *b* c*"}) {
        // Each side becomes a mask without markers, italic characters kept and the others turned
        // into dots: "an *italic* word" gives "...italic.....". This compares which characters are
        // italic and ignores where the two functions split their runs. The rendered field is
        // optional, and unset counts as not italic.
        QString edited, printed;
        for (const StyledRun& run : renderMarkup(q(text), MarkupLook{}, false).runs)
            edited += run.style.italic.value_or(false) ? run.text : QString(run.text.size(), u'.');
        for (const MarkupSpan& run : parseInlineAsEdited(q(text)))
            printed += run.style.italic ? run.text : QString(run.text.size(), u'.');
        EXPECT_EQ(printed, edited) << text;
    }
}

TEST(MarkupStyle, EqualityAndCopyWith)
{
    EXPECT_EQ(P, MarkupStyle{});
    EXPECT_NE(B, P);
    EXPECT_NE(B, I);
    // copyWith must tell a flag that was not given from one given as false: {.bold = false} clears
    // bold and leaves italic, while {} changes nothing.
    EXPECT_EQ(B.copyWith({.italic = true}), BI);
    EXPECT_EQ(BI.copyWith({.bold = false}), I);
    EXPECT_EQ(BI.copyWith({}), BI);
    EXPECT_NE(span("x", P), span("x", B));
}

namespace {

// The colours all differ, so a run that takes the wrong one fails its comparison. Black text and a
// white accent also make blends easy to work out by hand.
MarkupLook look()
{
    MarkupLook l;
    l.text = 0xFF000000;
    l.accent = 0xFFFFFFFF;
    l.prefix = 0xFF336699;
    l.highlight = 0xFFFFEE00;
    l.codeFill = 0xFF222222;
    l.fontFamily = QStringLiteral("Inter");
    l.textSize = 13;
    return l;
}

// The style of unmarked text. Fields not set here stay unset, and the comparisons rely on that: a
// run with an explicit normal weight would not be the same as one without a weight.
MarkupTextStyle body()
{
    MarkupTextStyle s;
    s.color = 0xFF000000;
    s.fontFamily = QStringLiteral("Inter");
    s.fontSize = 13;
    s.lineHeight = 1.5;
    return s;
}

// Markers take the accent with a lower alpha: 0.55 * 255 is about 140, or 0x8C. The size is a
// parameter because a marker in a heading has the heading's size.
MarkupTextStyle marker(double size = 13)
{
    MarkupTextStyle s = body();
    s.color = 0x8CFFFFFF; // 55 % opacity
    s.fontSize = size;
    return s;
}

MarkupTextStyle prefix()
{
    MarkupTextStyle s = body();
    s.color = 0xFF336699;
    s.fontWeight = 700;
    return s;
}

QStringList texts(const StyledText& styled)
{
    QStringList out;
    for (const StyledRun& run : styled.runs)
        out.append(run.text);
    return out;
}

} // namespace

TEST(RenderMarkup, InlineRunsWithAndWithoutMarkers)
{
    const StyledText hidden = renderMarkup(q("a **b** c"), look(), false);
    MarkupTextStyle bold = body();
    bold.fontWeight = 700;
    EXPECT_EQ(hidden.style, body());
    EXPECT_EQ(hidden.runs, (QList<StyledRun>{{q("a "), body()}, {q("b"), bold}, {q(" c"), body()}}));

    const StyledText shown = renderMarkup(q("a **b** c"), look(), true);
    // Showing the markers adds runs of their own and leaves the style of "b" as it was. The joined
    // text is then the source again.
    EXPECT_EQ(shown.runs, (QList<StyledRun>{{q("a "), body()},
                                            {q("**"), marker()},
                                            {q("b"), bold},
                                            {q("**"), marker()},
                                            {q(" c"), body()}}));
}

TEST(RenderMarkup, EveryInlineStyle)
{
    const StyledText r = renderMarkup(q("~~s~~ ==h== `c` *i* **b**"), look(), false);
    // The single spaces are runs too, so the styled ones have the even indexes used below. The
    // assertion stops the test before a missing run could be indexed.
    ASSERT_EQ(texts(r), (QStringList{q("s"), q(" "), q("h"), q(" "), q("c"), q(" "), q("i"), q(" "), q("b")}));
    MarkupTextStyle strike = body(), high = body(), code = body(), italic = body(), bold = body();
    strike.strike = true;
    high.background = 0xFFFFEE00;
    code.fontFamily = QStringLiteral("JetBrainsMono");
    // 11.96, since code is set a little smaller than the text around it.
    code.fontSize = 13 * 0.92;
    code.background = 0xFF222222;
    italic.italic = true;
    bold.fontWeight = 700;
    EXPECT_EQ(r.runs[0].style, strike);
    EXPECT_EQ(r.runs[2].style, high);
    EXPECT_EQ(r.runs[4].style, code);
    EXPECT_EQ(r.runs[6].style, italic);
    EXPECT_EQ(r.runs[8].style, bold);
}

TEST(RenderMarkup, SingleStarsInsideWordsAreNoItalics)
{
    // A star pair needs a word edge outside and no space inside. "2*3*4" fails the first condition
    // and "* x *" the second.
    EXPECT_EQ(texts(renderMarkup(q("2*3*4"), look(), false)), QStringList{q("2*3*4")});
    EXPECT_EQ(texts(renderMarkup(q("* x *"), look(), false)), QStringList{q("* x *")});
    EXPECT_EQ(texts(renderMarkup(q("a *b* c"), look(), false)), (QStringList{q("a "), q("b"), q(" c")}));
    EXPECT_EQ(texts(renderMarkup(q("x**y"), look(), false)), QStringList{q("x**y")});
}

TEST(RenderMarkup, RunsDoNotNest)
{
    // The backticks claim everything between them, so the inner stars stay as text and no weight
    // is set. The last check shows the same for single stars inside bold, which
    // parseInlineAsEdited would make italic.
    const StyledText r = renderMarkup(q("`a**b**`"), look(), false);
    ASSERT_EQ(r.runs.size(), 1);
    EXPECT_EQ(r.runs[0].text, q("a**b**"));
    EXPECT_FALSE(r.runs[0].style.fontWeight.has_value());
    EXPECT_EQ(r.runs[0].style.fontFamily, QStringLiteral("JetBrainsMono"));
    EXPECT_EQ(texts(renderMarkup(q("**a *b* c**"), look(), false)), QStringList{q("a *b* c")});
}

TEST(RenderMarkup, Headings)
{
    const StyledText shown = renderMarkup(q("## Plan"), look(), true);
    MarkupTextStyle heading = body();
    heading.fontSize = 18;
    heading.fontWeight = 700;
    heading.lineHeight = 1.3;
    ASSERT_EQ(shown.runs.size(), 2);
    // The marker run takes only the size from the heading. Its line height stays at the body's 1.5
    // and it has no weight, while the title itself has 1.3 and 700.
    EXPECT_EQ(shown.runs[0], (StyledRun{q("## "), marker(18)}));
    EXPECT_EQ(shown.runs[1].text, q("Plan"));
    EXPECT_DOUBLE_EQ(*shown.runs[1].style.fontSize, 18);
    EXPECT_EQ(shown.runs[1].style.fontWeight, 700);
    EXPECT_EQ(shown.runs[1].style.lineHeight, 1.3);

    const StyledText hidden = renderMarkup(q("## Plan"), look(), false);
    ASSERT_EQ(texts(hidden), QStringList{q("Plan")});

    // One, two and three hashes give 22, 18 and 15. The space after them is required, and a fourth
    // hash makes the line ordinary text.
    EXPECT_DOUBLE_EQ(*renderMarkup(q("# A"), look(), false).runs[0].style.fontSize, 22);
    EXPECT_DOUBLE_EQ(*renderMarkup(q("### A"), look(), false).runs[0].style.fontSize, 15);
    EXPECT_EQ(renderMarkup(q("#Plan"), look(), false).runs, (QList<StyledRun>{{q("#Plan"), body()}}));
    EXPECT_EQ(texts(renderMarkup(q("#### A"), look(), false)), QStringList{q("#### A")});
    // "# - x" is a heading, so the bullet stays text.
    EXPECT_EQ(texts(renderMarkup(q("# - x"), look(), false)), QStringList{q("- x")});

    // Code in a heading is 0.92 of the heading's size.
    const StyledText code = renderMarkup(q("# `x`"), look(), true);
    ASSERT_EQ(texts(code), (QStringList{q("# "), q("`"), q("x"), q("`")}));
    // 22 * 0.92 = 20.24 for the code itself, while its backticks keep the full 22.
    EXPECT_DOUBLE_EQ(*code.runs[2].style.fontSize, 22 * 0.92);
    EXPECT_DOUBLE_EQ(*code.runs[1].style.fontSize, 22);
}

TEST(RenderMarkup, LinePrefixes)
{
    struct Case {
        const char* line;
        const char* shownPrefix; // with the markers hidden
        const char* rest;
    };
    // A prefix must start the line and end in a space. Numbers may have up to three digits: "123.
    // " is a prefix and "1234. " is not. With markers hidden, a number keeps its text, while
    // boxes, bullets and quotes are replaced by a symbol; the bullet is followed by two spaces.
    const Case cases[] = {
        {"- [ ] buy milk", "\u2610 ", "buy milk"}, {"- [x] buy milk", "\u2611 ", "buy milk"},
        {"- [X] buy milk", "\u2611 ", "buy milk"}, {"- item", "\u2022  ", "item"},
        {"> said", "\u2503 ", "said"},             {"1. one", "1. ", "one"},
        {"123. x", "123. ", "x"},
    };
    for (const Case& c : cases) {
        const StyledText hidden = renderMarkup(q(c.line), look(), false);
        ASSERT_EQ(hidden.runs.size(), 2) << c.line;
        EXPECT_EQ(hidden.runs[0], (StyledRun{q(c.shownPrefix), prefix()})) << c.line;
        EXPECT_EQ(hidden.runs[1].text, q(c.rest)) << c.line;
        const StyledText shown = renderMarkup(q(c.line), look(), true);
        // With markers shown, the prefix keeps its source characters but is coloured like the
        // symbol that would replace it.
        EXPECT_EQ(shown.plainText(), q(c.line));
        EXPECT_EQ(shown.runs[0].style, prefix()) << c.line;
    }
    // Not prefixes.
    for (const char* line : {"1234. x", "1.x", "-x", ">x", "a. x", " - x"})
        EXPECT_EQ(renderMarkup(q(line), look(), false).runs, (QList<StyledRun>{{q(line), body()}})) << line;
}

TEST(RenderMarkup, DoneTodoAndQuoteLines)
{
    const StyledText done = renderMarkup(q("- [x] buy **milk**"), look(), false);
    MarkupTextStyle struck = body();
    // The rest of a done line takes the accent colour and a strike, and the box keeps the prefix
    // style. Inline styles go on top of that, so "milk" is struck and bold.
    struck.color = 0xFFFFFFFF;
    struck.strike = true;
    MarkupTextStyle struckBold = struck;
    struckBold.fontWeight = 700;
    EXPECT_EQ(done.runs, (QList<StyledRun>{{q("\u2611 "), prefix()}, {q("buy "), struck}, {q("milk"), struckBold}}));

    const StyledText quote = renderMarkup(q("> wise"), look(), false);
    MarkupTextStyle tinted = body();
    // 0.35 * 255 = 89.25, which is 0x59 in each channel.
    tinted.color = 0xFF595959; // 35 % of the way from black to white
    tinted.italic = true;
    EXPECT_EQ(quote.runs[1], (StyledRun{q("wise"), tinted}));
}

TEST(RenderMarkup, LinesAreReadOneByOne)
{
    const StyledText r = renderMarkup(q("**a\nb**\n\n- x"), look(), false);
    // A pair cannot span lines, so both "**" stay as text. Each line break is a run of its own in
    // the body style, and the empty line adds no run, which leaves two breaks side by side.
    EXPECT_EQ(texts(r), (QStringList{q("**a"), q("\n"), q("b**"), q("\n"), q("\n"), q("\u2022  "), q("x")}));
    EXPECT_EQ(r.runs[1].style, body());
}

TEST(RenderMarkup, ShownMarkersKeepEveryCharacter)
{
    // The samples mix paired, unpaired and overlapping markers, prefixes with nothing after them,
    // a trailing line break, and emoji that take two UTF-16 units. Losing or doubling any of these
    // would shift positions between the styled text and its source.
    const char* const samples[] = {
        "",
        "plain",
        "a **b** c ~~d~~ ==e== `f` *g*",
        "## Plan with **bold**",
        "- [ ] todo\n- [x] done\n- bullet\n> quote\n12. number\n",
        "**a ~~b** c~~ snake_case 2*3*4",
        "\xF0\x9F\x98\x80 *\xF0\x9F\x98\x80* ==\xF0\x9F\x98\x80==",
        "\n\n# \n- \n> ",
        "***x*** ``` ==== ~~~~",
    };
    for (const char* sample : samples)
        EXPECT_EQ(renderMarkup(q(sample), look(), true).plainText(), q(sample)) << sample;
}

TEST(RenderMarkup, BaseStyleUnderTheLook)
{
    MarkupTextStyle base;
    base.color = 0xFF00FF00;   // the look's colour wins
    base.fontSize = 40;        // and its size
    base.background = 0x11223344; // kept
    const StyledText r = renderMarkup(q("x"), look(), false, base);
    // The look fills in its own fields over the base, so only a field it leaves unset, here the
    // background, comes through from below. The result reaches both the whole text and its runs.
    MarkupTextStyle expected = body();
    expected.background = 0x11223344;
    EXPECT_EQ(r.style, expected);
    EXPECT_EQ(r.runs[0].style, expected);
}

TEST(MarkupTextStyle, CharFormatCarriesTheSetFields)
{
    MarkupTextStyle s;
    s.color = 0x80FF0000;
    s.fontWeight = 700;
    s.italic = true;
    s.fontFamily = QStringLiteral("JetBrainsMono");
    s.fontSize = 12;
    const QTextCharFormat f = s.toCharFormat();
    // The colour is laid out as alpha, red, green, blue, so the half-transparent alpha has to
    // survive the conversion.
    EXPECT_EQ(f.foreground().color().rgba(), 0x80FF0000u);
    EXPECT_EQ(f.fontWeight(), 700);
    EXPECT_TRUE(f.fontItalic());
    EXPECT_FALSE(f.fontStrikeOut());
    EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{QStringLiteral("JetBrainsMono")});
    EXPECT_EQ(f.fontPointSize(), 12);
    // A field that was not set must leave no property behind. fontStrikeOut() above returns false
    // for a missing property as well as for a false one, so only hasProperty() can tell the two
    // apart.
    EXPECT_FALSE(f.hasProperty(QTextFormat::BackgroundBrush));
}
