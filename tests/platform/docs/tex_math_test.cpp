// The TeX math layout: what it reads and why it refuses the rest, that deep
// or huge input ends quickly, and how a laid-out formula paints.
#include "platform/docs/tex_math.h"

#include "support/tex_corpus.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tavrin::docs;

// GoogleTest finds a PrintTo by looking in the namespace of its argument's type, so this one must
// stand where QString does, which is a namespace of its own when Qt is built with one. With it, a
// failed comparison shows the two error texts as readable strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Loads the math face once, on the first call, and hands the same engine to every test after that,
// so formulas laid out by one test may still be cached in the next. The pointer is null when no
// face was found.
std::shared_ptr<OpenTypeTexMath> engine()
{
    static std::shared_ptr<OpenTypeTexMath> e = OpenTypeTexMath::fromSystem();
    return e;
}

class TexMathTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, which is why lay() can use
    // engine() without checking it for null.
    void SetUp() override { ASSERT_TRUE(engine()) << "no math face: run scripts/setup (fonts-texgyre-math)"; }
    TexMathResult lay(const QString& source, double size = 17) { return engine()->layout(source, size); }
};

// The ink's bounding box of a painted formula, or an empty rect.
QRect inkOf(const QImage& image, int fromX = 0)
{
    // Starts null, and uniting a null rect with a pixel gives just that pixel. Alpha of 40 or less
    // counts as no ink, so the faint edge of antialiasing doesn't widen the box. With fromX a
    // caller leaves out the glyphs to the left of a column.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// On one canvas, baseline at y = 100, so that inks compare across formulas.
QImage painted(const TexFormula& f)
{
    QImage image(int(f.width()) + 20, 200, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and inkOf() reads alpha everywhere, so the image has to
    // be cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    f.paint(p, QPointF(10, 100), Qt::black);
    return image;
}

TEST_F(TexMathTest, TheSubsetLaysOut)
{
    // Among these are the forms that are easy to lose: \frac12 takes one digit for each argument,
    // \right. closes a fence with no visible delimiter, ^2 has no base, and f''^2 puts a
    // superscript after primes, although the reverse order, x^2', is refused in the next test.
    const char* readable[] = {
        "E = mc^2", "\\frac{1}{2}", "\\sqrt[3]{x}", "\\sum_{i=1}^n i", "\\frac12", "x_1^2 + x_{i,j}",
        "\\alpha + \\beta \\cdot \\Gamma \\leq \\Omega", "a \\to b \\Rightarrow c \\iff d",
        "\\left( \\frac{a}{b} \\right)", "\\left\\{ x \\right.", "\\left[ x \\right| ", "\\prod_{k=1}^{n} k",
        "\\int_0^1 f(x)\\,dx", "\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1", "\\hat{x} \\bar y \\vec{v} \\dot x \\tilde n",
        "\\text{if } x > 0", "\\mathrm{d}x", "a\\,b\\;c\\quad d", "f'(x) + f''^2", "\\sqrt{\\sqrt{\\sqrt{2}}}",
        "-1", "\\infty \\partial \\nabla \\pm \\times \\div", "\\{ a \\}", "e^{-x^2}", "{}", "^2",
        "\\varepsilon \\vartheta \\varphi \\rho \\sigma \\varsigma \\omega",
    };
    for (const char* source : readable) {
        const TexMathResult r = lay(QString::fromUtf8(source));
        EXPECT_TRUE(r.readable()) << source << ": " << r.error.toStdString();
        // The syntax check and the layout are separate entry points and must agree on each source,
        // here and for the refused ones below.
        EXPECT_EQ(texMathSyntaxError(QString::fromUtf8(source)), std::nullopt) << source;
        // The empty group is readable but need not take up any room, so its extents are not
        // checked. Testing readable() first keeps a failed layout from being dereferenced.
        if (r.readable() && QByteArray(source) != "{}") {
            EXPECT_GT(r.formula->width(), 0) << source;
            EXPECT_GT(r.formula->ascent() + r.formula->descent(), 0) << source;
        }
    }
}

TEST_F(TexMathTest, WhatLiesOutsideTheSubsetIsRefusedWithTheReason)
{
    struct Case {
        QString source;
        QString error;
    };
    // Positions count from 1. In x^{2 the open brace is the third character, hence "at 3". A
    // missing argument is reported where its command starts, so \frac{a} gives 1, while an
    // unclosed \left( is reported at its delimiter, 6.
    const Case cases[] = {
        {"x^{2", "Unbalanced braces: { is never closed at 3"},
        {"x}", "Unbalanced braces: } closes nothing at 2"},
        {"\\foo", "Unknown command \\foo at 1"},
        {"a_", "Missing argument for _ at 2"},
        {"\\frac{a}", "Missing argument for \\frac at 1"},
        {"\\sqrt", "Missing argument for \\sqrt at 1"},
        {"x^2^3", "Double superscript at 4"},
        {"x_1_2", "Double subscript at 4"},
        {"x^2'", "Double superscript at 4"},
        {"\\left( x", "\\left without \\right at 6"},
        {"x \\right)", "\\right without \\left at 3"},
        {"\\left< x \\right>", "Missing or unsupported delimiter after \\left at 1"},
        {"\\frac\\sqrt{2}{3}", "\\sqrt cannot stand as an argument without braces at 6"},
        {"$x$", "Unsupported character '$' at 1"},
        {"a & b", "Unsupported character '&' at 3"},
        {"x \\\\ y", "Unknown command \\\\ at 3"},
        {QString::fromUtf8("é"), QString::fromUtf8("Unsupported character 'é' at 1")},
        {QStringLiteral("x") + QChar(0xD800), "Unsupported character U+D800 at 2"},
        {"\\text{a\\b}", "\\text cannot hold '\\' at 8"},
        {"\\text x", "\\text needs its text in braces at 1"},
        {"\\", "A lone \\ at the end at 1"},
        // What would break the reason's line, or print as nothing, is named by its code.
        {"x \\\n", "Unsupported character U+000A at 4"},
        {QStringLiteral("x") + QChar(0x2028), "Unsupported character U+2028 at 2"},
        {QStringLiteral("\\text{a") + QChar(0x2029) + QStringLiteral("b}"), "Unsupported character U+2029 at 8"},
        {QStringLiteral("\\text{a\u0085}"), "Unsupported character U+0085 at 8"},
        {QStringLiteral("x") + QChar(0x200B), "Unsupported character U+200B at 2"},
    };
    for (const Case& c : cases) {
        const TexMathResult r = lay(c.source);
        EXPECT_FALSE(r.readable()) << c.source.toStdString();
        EXPECT_EQ(r.error, c.error) << c.source.toStdString();
        // Every expected error is non-empty, so turning "no error" into an empty string makes a
        // source that the check wrongly accepts fail the comparison.
        EXPECT_EQ(texMathSyntaxError(c.source).value_or(QString()), c.error) << c.source.toStdString();
    }
}

TEST_F(TexMathTest, DeepOrHugeInputIsRefusedQuickly)
{
    QElapsedTimer clock;
    clock.start();
    // This comes to 20001 characters, and the expected reason is the length: that limit must be
    // applied before any nesting is followed.
    const QString braces = QString(10000, u'{') + u'x' + QString(10000, u'}');
    EXPECT_EQ(lay(braces).error, QStringLiteral("Longer than 4000 characters"));
    // At 2001 characters this passes the length limit, so the depth limit has to stop it. The 65th
    // brace is the first one too deep and also the 65th character.
    const QString deep = QString(1000, u'{') + u'x' + QString(1000, u'}');
    EXPECT_EQ(lay(deep).error, QStringLiteral("Nested deeper than 64 levels at 65"));
    QString lefts;
    // Fences count as levels too, not just braces. The text is only 600 characters long, so length
    // cannot be what refuses it.
    for (int k = 0; k < 100; ++k)
        lefts += QStringLiteral("\\left(");
    EXPECT_TRUE(lay(lefts).error.startsWith(QStringLiteral("Nested deeper than 64 levels")));
    EXPECT_EQ(lay(QString(100000, u'x')).error, QStringLiteral("Longer than 4000 characters"));
    // At the limits: 64 levels of fractions in roots, and 4,000 characters.
    QString nested = QStringLiteral("x");
    // Each round puts the formula inside a fence and a fraction's argument, two levels, so 32
    // rounds reach 64. A round adds 23 characters, which keeps the result at 737, far below the
    // length limit.
    for (int k = 0; k < 32; ++k)
        nested = QStringLiteral("\\left(\\frac{%1}{y}\\right)").arg(nested);
    EXPECT_TRUE(lay(nested).readable()) << lay(nested).error.toStdString();
    QString wide;
    // Each piece is 9 characters long, so the loop ends after 444 of them, at 3996.
    while (wide.size() < 3990)
        wide += QStringLiteral("\\alpha^2+");
    wide.chop(wide.size() - 3999);
    wide += u'x';
    EXPECT_LE(wide.size(), kTexMathMaxLength);
    const TexMathResult r = lay(wide);
    EXPECT_TRUE(r.readable()) << r.error.toStdString();
    // One time limit covers all the layouts above, accepted and refused together.
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(TexMathTest, AScriptIsSmallerAndRaisedAndAFractionIsTall)
{
    const TexMathResult x = lay("x"), x2 = lay("x^2"), two = lay("2");
    ASSERT_TRUE(x.readable() && x2.readable() && two.readable());
    const QRect xInk = inkOf(painted(*x.formula));
    const QImage both = painted(*x2.formula);
    // The x sits in the same columns in both images, since both formulas start at x = 10.
    // Searching from two columns past its last inked one leaves only the ink of the 2.
    const QRect twoInk = inkOf(both, xInk.right() + 2);
    ASSERT_FALSE(twoInk.isEmpty());
    EXPECT_LT(twoInk.top(), xInk.top()) << "the 2 reaches above the x";
    EXPECT_LT(twoInk.height(), inkOf(painted(*two.formula)).height()) << "and is smaller than a 2 of its own";
    EXPECT_EQ(inkOf(both).left(), xInk.left());

    const TexMathResult half = lay("\\frac{1}{2}"), one = lay("1");
    ASSERT_TRUE(half.readable() && one.readable());
    // The reported metrics and the painted ink are checked separately, as either could be right
    // without the other.
    EXPECT_GT(half.formula->ascent() + half.formula->descent(), 1.5 * (one.formula->ascent() + one.formula->descent()));
    EXPECT_GT(inkOf(painted(*half.formula)).height(), 1.5 * inkOf(painted(*one.formula)).height());

    // A root covers its body, a fence grows with what it holds.
    const TexMathResult root = lay("\\sqrt{\\frac{a}{b}}"), fence = lay("\\left(\\frac{a}{b}\\right)");
    ASSERT_TRUE(root.readable() && fence.readable());
    // The plain fraction from above is the measure here: the root's sign has to reach over its
    // body and so end up higher.
    EXPECT_GT(root.formula->ascent(), half.formula->ascent());
    const QRect fenceInk = inkOf(painted(*fence.formula));
    const QRect paren = inkOf(painted(*lay("(").formula));
    EXPECT_GT(fenceInk.height(), paren.height() * 1.3);
}

TEST_F(TexMathTest, ResultsAreCachedBySourceAndSize)
{
    const TexMathResult a = lay("a+b", 17), again = lay("a+b", 17), bigger = lay("a+b", 34);
    // The same pointer shows that the second call returned the stored formula instead of laying it
    // out again.
    EXPECT_EQ(a.formula.get(), again.formula.get());
    EXPECT_NE(a.formula.get(), bigger.formula.get());
    EXPECT_NEAR(bigger.formula->width(), 2 * a.formula->width(), 0.5);
    EXPECT_FALSE(lay("a", 0).readable());
    // NaN compares false with everything, so a test such as size <= 0 would not catch it.
    EXPECT_FALSE(lay("a", std::nan("")).readable());
}

// Uses no fixture, so it runs even where no math face is installed.
TEST(TexMathAbsent, ReadsNothing)
{
    AbsentTexMath absent;
    EXPECT_FALSE(absent.layout("x", 17).readable());
    EXPECT_FALSE(absent.layout("x", 17).error.isEmpty());
    EXPECT_EQ(OpenTypeTexMath::fromFile("/nonexistent.otf"), nullptr);
    // A text face without a MATH table is no math face.
    EXPECT_EQ(OpenTypeTexMath::fromFile("/usr/share/fonts/opentype/inter/Inter-Regular.otf"), nullptr);
}

TEST_F(TexMathTest, ACorpusFromTheGrammarLaysOutAndItsBrokenFormsDoNot)
{
    tavrin::test::TexCorpus corpus(75);
    int made = 0;
    for (int k = 0; k < 500; ++k) {
        const QString good = corpus.formula();
        // Such a formula would be refused for its length alone, which says nothing about the
        // grammar.
        if (good.size() > kTexMathMaxLength)
            continue;
        ++made;
        const TexMathResult r = lay(good);
        EXPECT_TRUE(r.readable()) << good.toStdString() << ": " << r.error.toStdString();
        const QString bad = corpus.broken(good);
        EXPECT_FALSE(lay(bad).readable()) << bad.toStdString();
    }
    // Guards against a corpus that is mostly skipped: at most 49 of the 500 formulas may be too
    // long.
    EXPECT_GT(made, 450);
}

} // namespace
