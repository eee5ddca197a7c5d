// The signature pad stores each stroke in the sketch canvas's form, paints
// what it holds, reads any body without failing, and keeps its strokes
// against an older body; the signature line names its signer.
#include "widgets/inspector/page_blocks/editors_fixture.h"

#include "widgets/inspector/page_blocks/ghost_button.h"
#include "widgets/inspector/page_blocks/signature_editors.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextEdit>

namespace tavrin::widgets::page_blocks {
namespace {

using models::PageBlockKind;

class SignatureEditors : public test::EditorTest {};

TEST_F(SignatureEditors, AClickStoresOneDarkInkDotAndClearStoresNothing)
{
    SignaturePad* pad = show<SignaturePad>(block(PageBlockKind::signatureDrawn));
    ASSERT_TRUE(pad);
    EXPECT_FALSE(pad->clearButton()->isVisible()) << "no Clear before the first stroke";
    QTest::mouseClick(pad->surface(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 50));
    ASSERT_EQ(seen.size(), 1);
    // The body is compared as text, so the order of the keys and the decimals in 40.0 and 2.0 are
    // part of the stored form. A click without a move gives a single point.
    EXPECT_EQ(seen.last().body, QStringLiteral(R"([{"pts":[[40.0,50.0]],"c":4294373862,"w":2.0,"t":"pen"}])"));
    EXPECT_TRUE(pad->clearButton()->isVisible());
    pad->clear();
    ASSERT_EQ(seen.size(), 2);
    // A cleared pad is thereby stored just like one that was never signed.
    EXPECT_EQ(seen.last().body, QString()) << "the empty text, not an empty list";
    EXPECT_FALSE(pad->clearButton()->isVisible());
}

// Points are collected while the pointer moves and reported as one stroke at the end, so a drag
// makes one change to the page and not one for each move.
TEST_F(SignatureEditors, ADragCommitsOnceAtItsEnd)
{
    SignaturePad* pad = show<SignaturePad>(block(PageBlockKind::signatureDrawn));
    ASSERT_TRUE(pad);
    pad->strokeStart(QPointF(10, 10));
    pad->strokeMove(QPointF(20, 12));
    pad->strokeMove(QPointF(30, 14));
    EXPECT_TRUE(seen.isEmpty());
    pad->strokeEnd();
    ASSERT_EQ(seen.size(), 1);
    const QList<models::CanvasStroke> strokes = signature::read(seen.last().body);
    ASSERT_EQ(strokes.size(), 1);
    // The start and the two moves; the end adds no point of its own.
    EXPECT_EQ(strokes.first().points.size(), 3);
    EXPECT_EQ(strokes.first().width, 2.0);
    EXPECT_EQ(strokes.first().tool, models::CanvasTool::pen);
}

TEST_F(SignatureEditors, AnyBodyReadsAndABadOneGivesAnEmptyPad)
{
    // Three kinds of bad input: text that is not JSON, JSON that is not a list, and lists whose
    // entries are not strokes or have points of the wrong type. All of them read as no strokes.
    const QStringList bad{QStringLiteral("{}"), QStringLiteral("not json"), QStringLiteral("   "),
                          QStringLiteral(R"([{"pts":"x"}])"), QStringLiteral("[1,2,3]")};
    for (const QString& body : bad)
        EXPECT_TRUE(signature::read(body).isEmpty()) << body.toStdString();
    // Five megabytes of one long stroke: read, shown, no failure.
    QString huge = QStringLiteral(R"([{"pts":[)");
    // Each pair adds 10 characters, so the stroke ends up with over half a million points.
    while (huge.size() < 5 * 1024 * 1024)
        huge += QStringLiteral("[1.5,2.5],");
    // The last pair has no comma after it, which closes the list as valid JSON.
    huge += QStringLiteral(R"([3.0,4.0]],"c":4294373862,"w":2.0,"t":"pen"}])");
    models::PageBlock big = block(PageBlockKind::signatureDrawn);
    big.body = huge;
    SignaturePad* pad = show<SignaturePad>(big);
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->strokes().size(), 1);
    // Grabbing the surface forces it to paint, so the long stroke is drawn as well as read.
    pad->surface()->grab();

    models::PageBlock object = block(PageBlockKind::signatureDrawn, QStringLiteral("b2"));
    object.body = QStringLiteral("{}");
    SignaturePad* empty = show<SignaturePad>(object);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->strokes().isEmpty());
    empty->strokeStart(QPointF(1, 1));
    empty->strokeEnd();
    // The unreadable body counts as empty, so the new body holds the one new stroke and nothing of
    // the old text.
    EXPECT_EQ(signature::read(seen.last().body).size(), 1) << "the first stroke replaces that body";
}

// The pad holds two strokes when it is handed the body it reported after the first, and it keeps
// both. A body that extends the two by a third is taken over.
TEST_F(SignatureEditors, AnOlderBodyLeavesThePadAndANewerOneReplacesIt)
{
    SignaturePad* pad = show<SignaturePad>(block(PageBlockKind::signatureDrawn));
    ASSERT_TRUE(pad);
    pad->strokeStart(QPointF(1, 1));
    pad->strokeEnd();
    const QString one = seen.last().body;
    pad->strokeStart(QPointF(2, 2));
    pad->strokeEnd();
    const QString two = seen.last().body;
    // A copy of the last report, so only the body differs from what the pad already has.
    models::PageBlock back = seen.last();
    back.body = one;
    pad->showBlock(back, std::nullopt);
    EXPECT_EQ(pad->strokes().size(), 2) << "an undo of the last stroke does not take it away";
    QList<models::CanvasStroke> three = signature::read(two);
    three.append(three.first());
    back.body = signature::write(three);
    pad->showBlock(back, std::nullopt);
    EXPECT_EQ(pad->strokes().size(), 3);
}

TEST_F(SignatureEditors, ThePadsBaselineRunsTenInFromTheSidesFourteenAboveTheBottom)
{
    const theme::TavrixColors& c = theme::TavrixColors::dark();
    QImage image(signature::kPadWidth, signature::kPadHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter p(&image);
        signature::paintPad(p, c, {}, QFont());
    }
    // The line is one pixel high and has 14 free rows below it, which puts it in row height - 15.
    const int y = signature::kPadHeight - 14 - 1;
    const QRgb line = c.borderSoft, ground = c.background;
    EXPECT_EQ(image.pixel(10, y), line);
    // Columns 10 to 249 make 240 pixels, which leaves 10 on each side of a pad 260 wide. The
    // colours are compared exactly, so the line must have sharp ends and no smoothing into the
    // rows above and below.
    EXPECT_EQ(image.pixel(249, y), line);
    EXPECT_EQ(image.pixel(9, y), ground);
    EXPECT_EQ(image.pixel(250, y), ground);
    EXPECT_EQ(image.pixel(100, y - 1), ground);
    EXPECT_EQ(image.pixel(100, y + 1), ground);

    // One point is a dot of the stroke's width in its colour.
    QImage dot(20, 20, QImage::Format_ARGB32);
    dot.fill(Qt::black);
    {
        QPainter p(&dot);
        models::CanvasStroke s;
        s.points = {models::CanvasPoint{10, 10}};
        s.color = 0xFFFFFFFF;
        s.width = 6;
        signature::paintStrokes(p, {s});
    }
    EXPECT_EQ(dot.pixel(10, 10), 0xFFFFFFFFu);
    // A width of 6 is a radius of 3, so the dot reaches down to about 13 and row 16 stays black.
    EXPECT_EQ(dot.pixel(10, 16), 0xFF000000u);
}

TEST_F(SignatureEditors, TypingANameChangesOnlyTheTitle)
{
    models::PageBlock b = block(PageBlockKind::signature);
    // The body is filled beforehand to show that an edit of the name carries it along unchanged.
    b.body = QStringLiteral("kept");
    SignatureLine* line = show<SignatureLine>(b);
    ASSERT_TRUE(line);
    line->nameField()->editor()->setFocus();
    QTest::keyClicks(line->nameField()->editor(), QStringLiteral("Ann"));
    line->nameField()->flushPending();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().title, QStringLiteral("Ann"));
    EXPECT_EQ(seen.last().body, QStringLiteral("kept"));
    // Both columns keep their widths at 1000 and at 330, where 200 + 110 leaves only 20 to spare.
    const auto [left, right] = SignatureLine::columns(1000);
    EXPECT_DOUBLE_EQ(left, 200);
    EXPECT_DOUBLE_EQ(right, 110);
    const auto [l2, r2] = SignatureLine::columns(330);
    EXPECT_DOUBLE_EQ(l2, 200);
    EXPECT_DOUBLE_EQ(r2, 110);
}

} // namespace
} // namespace tavrin::widgets::page_blocks
