// The equation block: the formula over the source, the source in monospace
// when the layout cannot read it, no line for a blank source, and edits of
// the source and the caption reported as copies of the block.
#include "widgets/inspector/section_fixture.h"

#include "widgets/inspector/page_blocks/equation_editor.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTextEdit>

namespace tavrin::widgets {
namespace {

using namespace test;
using page_blocks::EquationEditor;

// Keeps the last report in block, so a test can go on from what the editor last handed out.
class EquationBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = new QWidget;
        host->resize(420, 300);
        new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, host);
    }
    void TearDown() override
    {
        delete host;
        drainEvents(10);
    }
    // Each call adds an editor under the same host and points editor at it; those before it live
    // until they are deleted or the host goes.
    EquationEditor* make(const QString& body, const QString& caption = {})
    {
        PageBlock b = blk("E", PageBlockKind::equation);
        b.body = body;
        b.title = caption;
        block = b;
        editor = new EquationEditor(b, [this](const PageBlock& changed) {
            reported.append(changed);
            block = changed;
        }, host);
        editor->setGeometry(0, 0, 400, editor->heightForWidth(400));
        editor->show();
        host->show();
        return editor;
    }
    QWidget* host = nullptr;
    EquationEditor* editor = nullptr;
    PageBlock block;
    QList<PageBlock> reported;
};

TEST_F(EquationBlock, ReadableSourcesShowAFormulaAndOthersTheirSource)
{
    struct Case {
        const char* source;
        bool formula;
    };
    // The unreadable ones each break in their own way: an unclosed brace, an unknown command, a
    // subscript without content, a fraction without its denominator and a \left without its
    // \right.
    const Case cases[] = {{"E = mc^2", true},   {"\\frac{1}{2}", true}, {"\\sqrt[3]{x}", true},
                          {"\\sum_{i=1}^n i", true}, {"x^{2", false},   {"\\foo", false},
                          {"a_", false},        {"\\frac{a}", false},   {"\\left(", false}};
    for (const Case& c : cases) {
        // The blanks and the line break around the source must not keep it from being read.
        make(QStringLiteral("  ") + QString::fromUtf8(c.source) + QStringLiteral("\n"));
        EXPECT_EQ(editor->formula()->showsFormula(), c.formula) << c.source;
        EXPECT_TRUE(editor->formula()->isVisibleTo(editor)) << c.source;
        // The error text is empty exactly when a formula is shown, so either one tells the state.
        EXPECT_EQ(editor->formula()->result().error.isEmpty(), c.formula) << c.source;
        EXPECT_GT(editor->formula()->heightForWidth(400), 12) << c.source;
        delete editor;
    }
}

TEST_F(EquationBlock, ABlankSourceDrawsNoFormulaLine)
{
    make(QStringLiteral("   "));
    EXPECT_FALSE(editor->formula()->isVisibleTo(editor));
    EXPECT_EQ(editor->formula()->heightForWidth(400), 0);
    const int blank = editor->heightForWidth(400);
    // The copy keeps id and caption and changes the body alone. The same editor takes it over, so
    // the formula line has to appear and add to the height without a rebuild.
    editor->showBlock([&] { PageBlock b = block; b.body = QStringLiteral("x"); return b; }(), std::nullopt);
    EXPECT_TRUE(editor->formula()->isVisibleTo(editor));
    EXPECT_GT(editor->heightForWidth(400), blank);
}

TEST_F(EquationBlock, HugeOrBrokenSourcesShowAsTextWithoutACrash)
{
    // One unbroken line of 100,000 characters: what the line shows is cut.
    QElapsedTimer clock;
    clock.start();
    page_blocks::FormulaView view;
    // Sources above 4000 characters are refused with an error instead of being laid out, and the
    // text shown in their place is cut to 4000 characters plus an ellipsis.
    view.setSource(QString(100000, u'x'), theme::TavrixColors::dark());
    EXPECT_FALSE(view.showsFormula());
    EXPECT_EQ(view.result().error, QStringLiteral("Longer than 4000 characters"));
    EXPECT_EQ(view.shownText(), QString(4000, u'x') + QChar(0x2026));
    // A height above 100 means the text wraps, although it has no blank to break at.
    EXPECT_GT(view.heightForWidth(400), 100);
    // Covers setting the source as well as measuring it.
    EXPECT_LT(clock.elapsed(), 2000);
    // A cut never splits a surrogate pair.
    view.setSource(QString(3999, u'x') + QString::fromUtf8("🙂🙂"), theme::TavrixColors::dark());
    // Each emoji takes two UTF-16 units, so the limit of 4000 falls between the halves of the
    // first. The cut steps back to 3999 rather than leave half a character before the ellipsis.
    EXPECT_EQ(view.shownText(), QString(3999, u'x') + QChar(0x2026));

    // Again 100,000 characters, this time with blanks to break at and through the whole editor.
    make(QStringLiteral("x + ").repeated(25000));
    EXPECT_FALSE(editor->formula()->showsFormula());
    EXPECT_GT(editor->formula()->heightForWidth(400), 100);
    // A lone low surrogate is not valid text, yet it has to be shown as it came, neither dropped
    // nor replaced.
    make(QStringLiteral("x") + QChar(0xDC00) + QStringLiteral("y"));
    EXPECT_FALSE(editor->formula()->showsFormula());
    EXPECT_EQ(editor->formula()->shownText(), QStringLiteral("x") + QChar(0xDC00) + QStringLiteral("y"));
    make(QStringLiteral("\\left( x"));
    EXPECT_FALSE(editor->formula()->showsFormula());
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(0xFF020202);
    // No pixel is compared; the point is that painting an unreadable source gets through.
    editor->render(&image);
}

TEST_F(EquationBlock, EditsOfSourceAndCaptionAreReportedAndAnEmptyBlockTakesTheFocus)
{
    // An empty source asks for the focus; the editor made with "x" at the end does not.
    make({});
    EXPECT_TRUE(editor->sourceField()->params().autofocus);
    EXPECT_EQ(editor->sourceField()->params().style->family, QStringLiteral("monospace"));
    EXPECT_EQ(editor->sourceField()->params().hint, QStringLiteral("TeX, e.g. E = mc^2 or \\frac{a}{b}"));
    EXPECT_FALSE(editor->formula()->isVisibleTo(editor));
    editor->sourceField()->editor()->setFocus();
    QTest::keyClicks(editor->sourceField()->editor(), QStringLiteral("\\frac{a}{b}"));
    // The report may come some time after the keys, so the test waits for it. The caption below is
    // flushed instead, which sends its pending edit at once.
    ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }, 2000));
    EXPECT_EQ(reported.last().body, QStringLiteral("\\frac{a}{b}"));
    EXPECT_EQ(reported.last().id, QStringLiteral("E"));
    EXPECT_TRUE(editor->formula()->showsFormula());

    QTest::keyClicks(editor->captionField()->editor(), QStringLiteral("Half"));
    editor->captionField()->flushPending();
    EXPECT_EQ(reported.last().title, QStringLiteral("Half"));
    // The caption's report must carry the source typed just before, so the editor has to build on
    // its latest block and not on the one it was made with.
    EXPECT_EQ(reported.last().body, QStringLiteral("\\frac{a}{b}"));
    EXPECT_EQ(editor->captionField()->height(), 22);

    make(QStringLiteral("x"));
    EXPECT_FALSE(editor->sourceField()->params().autofocus);
}

TEST_F(EquationBlock, AWideFormulaScrollsSideways)
{
    QString wide;
    // Forty terms, x_0 to x_39, make the formula wider than the 400 pixels of the editor.
    for (int k = 0; k < 40; ++k)
        wide += QStringLiteral("x_%1 + ").arg(k);
    make(wide + QStringLiteral("y"));
    ASSERT_TRUE(editor->formula()->showsFormula());
    ASSERT_GT(editor->formula()->result().formula->width(), 400);
    // Scrolling is held between 0 and the formula's width less the view's width, so a value far
    // beyond the end stops at the end and a negative one at 0.
    editor->formula()->scrollTo(1e9);
    EXPECT_NEAR(editor->formula()->scroll(), editor->formula()->result().formula->width() - editor->formula()->width(),
                0.01);
    editor->formula()->scrollTo(-5);
    EXPECT_EQ(editor->formula()->scroll(), 0);
}

} // namespace
} // namespace tavrin::widgets
