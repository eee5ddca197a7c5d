/*
 * Checks the look of cards, drop slots and ghost buttons by reading pixels from rendered images,
 * then how the section copes with damaged pages. Colours change over a short animation, so after a
 * state changes the tests wait 160 ms before shot() takes the image. The BadPages tests look at no
 * pixels; they compare the blocks the section holds and the pages it commits.
 */
#include "widgets/inspector/section_fixture.h"

#include "widgets/inspector/page_blocks/block_card.h"
#include "widgets/inspector/page_blocks/ghost_button.h"

#include <QImage>
#include <QTest>

namespace tavrin::widgets {
namespace {

using namespace test;
using page_blocks::BlockCard;
using page_blocks::DropSlot;

// Without DrawWindowBackground Qt does not fill in the widget's background first, so translucent
// paint lands on the opaque near-black set here. The image has the widget's size, so widget
// coordinates can be used to read it.
QImage shot(QWidget* w)
{
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(0xFF020202);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Compares red, green and blue separately and ignores alpha. With tolerance 1, 0x0B matches 0x0A
// to 0x0C but not 0x0F.
bool near(QRgb a, quint32 b, int tolerance = 1)
{
    return std::abs(qRed(a) - int((b >> 16) & 0xFF)) <= tolerance &&
           std::abs(qGreen(a) - int((b >> 8) & 0xFF)) <= tolerance && std::abs(qBlue(a) - int(b & 0xFF)) <= tolerance;
}

class CardPaint : public SectionTest {
protected:
    // A point inside the card under its header, clear of any ink.
    QRgb interior(BlockCard* card)
    {
        // The wait outlasts the change by 50 ms and lets the event loop run, so callers may send
        // an event and call this straight away.
        QTest::qWait(160); // the look's 110 ms change
        const QImage image = shot(card);
        return image.pixel(card->width() / 2, card->height() - 4);
    }
};

TEST_F(CardPaint, TheCardFillFollowsHoverSelectionAndHidden)
{
    PageBlock hidden = blk("H", PageBlockKind::checklist);
    hidden.hidden = true;
    make({blk("A", PageBlockKind::text), blk("S", PageBlockKind::text), hidden});
    section->select(QStringLiteral("S"));
    // The expected greys lie four steps apart, 0x07 hidden, 0x0B at rest and 0x0F selected or
    // hovered, so a tolerance of 1 cannot confuse them.
    EXPECT_TRUE(near(interior(section->card("A")), 0xFF0B0B0B)) << std::hex << interior(section->card("A"));
    EXPECT_TRUE(near(interior(section->card("S")), 0xFF0F0F0F)) << std::hex << interior(section->card("S"));
    EXPECT_TRUE(near(interior(section->card("H")), 0xFF070707)) << std::hex << interior(section->card("H"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(section->card("A"), &enter);
    EXPECT_TRUE(section->card("A")->hovered());
    EXPECT_TRUE(near(interior(section->card("A")), 0xFF0F0F0F)) << std::hex << interior(section->card("A"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(section->card("A"), &leave);
    EXPECT_TRUE(near(interior(section->card("A")), 0xFF0B0B0B));
}

TEST_F(CardPaint, AHiddenBlockSaysSoInItsHeader)
{
    PageBlock hidden = blk("H", PageBlockKind::checklist);
    hidden.hidden = true;
    make({hidden, blk("C", PageBlockKind::checklist)});
    EXPECT_EQ(section->card("H")->header()->accessibleName(), "Checklist block, hidden from the PDF");
    EXPECT_EQ(section->card("C")->header()->accessibleName(), "Checklist block");
    // "NOT IN PDF" stands after the label: ink there only on the hidden one.
    const QImage a = shot(section->card("H")->header()), b = shot(section->card("C")->header());
    // Counts bright pixels in the columns from "from" up to, but not including, "to". Both blocks
    // are checklists, so their labels take the same room and a difference in columns 90 to 149
    // comes from the mark.
    auto inkAfter = [](const QImage& image, int from, int to) {
        int ink = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.height(); ++y)
                ink += qGreen(image.pixel(x, y)) > 0x40;
        return ink;
    };
    EXPECT_GT(inkAfter(a, 90, 150), 10);
    EXPECT_EQ(inkAfter(b, 90, 150), 0);
}

TEST_F(CardPaint, AHoveredSlotShowsAThreePixelAccentLine)
{
    make({blk("A", PageBlockKind::text), blk("B", PageBlockKind::text)});
    DropSlot* slot = section->slotAfter("A");
    ASSERT_EQ(slot->height(), 4);
    auto rows = [&] {
        QTest::qWait(160);
        const QImage image = shot(slot);
        QList<bool> accent;
        for (int y = 0; y < 4; ++y)
            accent.append(near(image.pixel(slot->width() / 2, y), 0xFFF3EDE0, 2));
        return accent;
    };
    EXPECT_EQ(rows(), (QList<bool>{false, false, false, false}));
    slot->setHovered(true);
    const QList<bool> lit = rows();
    // In a slot four pixels high, a three-pixel line covers rows 1 and 2 whether it sits at the
    // top or at the bottom, so the outer rows are left open.
    EXPECT_TRUE(lit[1] && lit[2]) << lit[0] << lit[1] << lit[2] << lit[3];
    slot->setHovered(false);
    EXPECT_EQ(rows(), (QList<bool>{false, false, false, false}));
}

TEST_F(CardPaint, AHoveredGhostButtonTurnsToTheAccent)
{
    page_blocks::GhostButton regular(Glyph::add, "Add to this page", false, {}, host);
    page_blocks::GhostButton compact(Glyph::add, "Add", true, {}, host);
    EXPECT_GT(regular.sizeHint().height(), compact.sizeHint().height());
    regular.resize(regular.sizeHint());
    const QImage idle = shot(&regular);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&regular, &enter);
    QTest::qWait(160);
    const QImage lit = shot(&regular);
    // The border: the line colour idle, the accent at half strength lit.
    const QRgb idleEdge = idle.pixel(regular.width() / 2, 0), litEdge = lit.pixel(regular.width() / 2, 0);
    // A red of 0xF3, as in the slot's accent, adds about 0x79 at half strength, which clears 0x60,
    // while the idle line stays under 0x30.
    EXPECT_LT(qRed(idleEdge), 0x30);
    EXPECT_GT(qRed(litEdge), 0x60);
}

// Inputs a damaged or hand-made page may hold.
class BadPages : public SectionTest {};

TEST_F(BadPages, ADeepPageIsShownAndWrittenBackWhole)
{
    QString text = QStringLiteral("{\"id\":\"leaf\",\"k\":\"text\",\"t\":\"deep\"}");
    for (int i = 0; i < 40; ++i)
        text = QStringLiteral("{\"id\":\"g%1\",\"k\":\"frame\",\"ch\":[%2]}").arg(i).arg(text);
    const Blocks page = models::decodePageBlocks(QStringLiteral("[") + text + QStringLiteral(",{\"id\":\"z\",\"k\":\"text\"}]"));
    // Wrapping ran from the inside out, so g39 is the outermost group. Decoding keeps 33 levels,
    // g39 down to g7, and cuts off g0 to g6 with the leaf.
    ASSERT_EQ(page_blocks::treeLevels(page), 33);
    make(page);
    EXPECT_EQ(section->cardsInOrder().size(), 2);
    // Another level would push the deepest block out of what can be stored.
    section->wrapInGroup("g39");
    section->reparent("z", std::nullopt, QStringLiteral("g7")); // the deepest group kept
    EXPECT_TRUE(commits.isEmpty());
    // Moving z ahead of the group adds no level, so unlike the two calls above it is committed.
    section->move("z", -1);
    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(page_blocks::treeLevels(commits.last()), 33);
    EXPECT_EQ(models::encodePageBlocks(commits.last()),
              models::encodePageBlocks({page[1], page[0]}));
}

TEST_F(BadPages, RepeatedAndMissingIdsGetTheirOwnAndNothingIsLost)
{
    PageBlock one = blk("x", PageBlockKind::text, {}, "first");
    PageBlock two = blk("x", PageBlockKind::text, {}, "second");
    PageBlock none = blk("", PageBlockKind::quote, {}, "no id");
    // The first block with an id keeps it; the nested repeat and the block with an empty id are
    // given new ones.
    const Blocks page{one, blk("G", PageBlockKind::frame, {two}), none};
    make(page);
    const Blocks shown = section->blocks();
    EXPECT_EQ(shown[0].id, "x");
    EXPECT_NE(shown[1].children[0].id, "x");
    EXPECT_FALSE(shown[2].id.isEmpty());
    EXPECT_EQ(section->cardsInOrder().size(), 3);
    // The owner's same list again changes nothing until an own write.
    section->setBlocks(Blocks(page));
    EXPECT_EQ(section->blocks(), shown);
    section->remove("x");
    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(commits.last().size(), 2);
    EXPECT_EQ(commits.last()[0].children[0].title, "second");
    EXPECT_EQ(commits.last()[1].title, "no id");
}

TEST_F(BadPages, AnUnknownKindReadsAsATitleAndKeepsItsText)
{
    const Blocks page = models::decodePageBlocks(
        QStringLiteral("[{\"id\":\"u\",\"k\":\"hologram\",\"t\":\"kept\",\"b\":\"body\"},{\"k\":\"text\",\"t\":\"no id\"}]"));
    make(page);
    // The entry with no id field is dropped in decoding, whereas a block that reaches the section
    // with an empty id is given one.
    ASSERT_EQ(section->blocks().size(), 1);
    EXPECT_EQ(section->blocks()[0].kind, PageBlockKind::heading);
    EXPECT_EQ(section->blocks()[0].title, "kept");
    section->duplicate("u");
    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(commits.last()[1].body, "body");
}

} // namespace
} // namespace tavrin::widgets
