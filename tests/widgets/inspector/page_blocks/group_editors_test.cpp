// The group's layout as arithmetic, and the group and toggle editors in a
// page: child edits reach the page, a collapsed toggle keeps its children,
// an empty group inside a synced view shows its box and no drop hint.
#include "widgets/inspector/section_fixture.h"

#include "widgets/inspector/page_blocks/add_block_bar.h"
#include "widgets/inspector/page_blocks/ghost_button.h"
#include "widgets/inspector/page_blocks/group_editors.h"
#include "widgets/inspector/page_blocks/signature_editors.h"

#include <QTest>

namespace tavrin::widgets::page_blocks {
namespace {

using models::FrameAlign;
using models::FrameDirection;
using models::PageFrame;
using test::blk;

// The height callback ignores the width it is asked about, so the tests can add up heights without
// caring how wide the layout makes a card. It captures the height by value, so the item stays
// usable after this helper has returned.
group::Item item(double hint, bool grow = false, double height = 40)
{
    return group::Item{hint, grow, [height](double) { return height; }};
}

TEST(GroupLayout, SlotsShowAtMostFivePixelsAndThreeForNoGap)
{
    // Each pair is a gap and the slot drawn for it. Small gaps pass through (4 gives 4, 1 gives
    // 1), larger ones are cut to 5, and a gap of 0 still gets 3 so that there is something to drop
    // on.
    const QList<std::pair<double, double>> cases{{4, 4}, {12, 5}, {0, 3}, {200, 5}, {1, 1}};
    for (const auto& [gap, extent] : cases)
        EXPECT_DOUBLE_EQ(group::slotExtent(gap), extent) << gap;
}

// With wrap off, the width left after the slots is split evenly. Three cards have four slots
// around them, and the gap of 10 gives slots of 5, so a share is (1000 - 4 * 5) / 3 = 326.67. A
// card is then narrowed within its share by its hint and, without grow, by the 320 limit.
TEST(GroupLayout, ARowThatDoesNotWrapSharesItsWidthEqually)
{
    PageFrame frame;
    frame.direction = FrameDirection::row;
    frame.wrap = false;
    frame.gap = 10;
    const group::Placed placed = group::layout(frame, 1000, {item(400), item(400, true), item(100)});
    EXPECT_NEAR(group::rowShare(1000, 3, 5), 326.67, 0.01);
    ASSERT_EQ(placed.children.size(), 3);
    ASSERT_EQ(placed.dropSlots.size(), 4);
    EXPECT_DOUBLE_EQ(placed.children[0].width(), 320) << "a card without grow stays at most 320";
    EXPECT_NEAR(placed.children[1].width(), 326.67, 0.01) << "a growing card fills its share";
    // The hint is the smallest bound here: 100 is below both the 320 limit and the share of
    // 326.67.
    EXPECT_DOUBLE_EQ(placed.children[2].width(), 100);
    // Each share starts after its slot: 5, then 5 + 326.67 + 5 ...
    EXPECT_DOUBLE_EQ(placed.children[0].left(), 5);
    // The second card is placed after the whole first share, not after the 320 the first card
    // uses, so the unused 6.67 stays empty inside that share.
    EXPECT_NEAR(placed.children[1].left(), 5 + 326.67 + 5, 0.01);
    // Four slots of 5 and three shares of 326.67 add up to the full 1000, so the last slot ends at
    // the group's right edge.
    EXPECT_NEAR(placed.dropSlots[3].right(), 1000, 0.01);
}

// A default frame is a column that stretches its cards: both become 600 wide although their hints
// are 200, with or without grow. The height counts a slot before, between and after the cards, 3 *
// 5 + 2 * 40 = 95.
TEST(GroupLayout, AColumnStretchesItsCardsUnlessAligned)
{
    PageFrame frame;
    const group::Placed stretched = group::layout(frame, 600, {item(200), item(200, true)});
    EXPECT_DOUBLE_EQ(stretched.children[0].width(), 600);
    EXPECT_DOUBLE_EQ(stretched.children[1].width(), 600);
    EXPECT_DOUBLE_EQ(stretched.height, 5 + 40 + 5 + 40 + 5);

    // Any alignment other than stretch brings the hint back into play, so the same column now
    // gives three different widths, each set by a different bound.
    frame.align = FrameAlign::end;
    const group::Placed ended = group::layout(frame, 600, {item(500), item(500, true), item(900, true)});
    EXPECT_DOUBLE_EQ(ended.children[0].width(), 320);
    // The card is 320 wide and ends at 600, so it starts at 280.
    EXPECT_DOUBLE_EQ(ended.children[0].right(), 600);
    EXPECT_DOUBLE_EQ(ended.children[1].width(), 500) << "grow lifts the 320 limit";
    EXPECT_DOUBLE_EQ(ended.children[2].width(), 600) << "but not the group's width";
}

// Wrap is left at its default, which is on. Two cards of 300 fit on a line of 700 and the third
// does not, so it starts a new line. The gap of 200 is seen between the lines; inside a line the
// cards sit closer, since 300 + 200 + 300 would already be too wide.
TEST(GroupLayout, AWrappingRowBreaksIntoLinesTheGapApart)
{
    PageFrame frame;
    frame.direction = FrameDirection::row;
    frame.gap = 200;
    const group::Placed placed = group::layout(frame, 700, {item(300, false, 40), item(300, false, 20), item(300)});
    ASSERT_EQ(placed.children.size(), 3);
    EXPECT_DOUBLE_EQ(placed.children[0].top(), 0);
    // The line is as high as its tallest card, 40, so the card of 20 starts at (40 - 20) / 2 = 10.
    EXPECT_DOUBLE_EQ(placed.children[1].top(), 10) << "centred in its line";
    EXPECT_DOUBLE_EQ(placed.children[2].top(), 40 + 200);
    EXPECT_DOUBLE_EQ(placed.children[2].left(), 0);
    EXPECT_DOUBLE_EQ(placed.height, 40 + 200 + 40);
    // On a wrapping line grow only lifts the 320 limit. The growing card keeps its hint of 900 and
    // does not take up the rest of the 2000.
    const group::Placed wide = group::layout(frame, 2000, {item(900), item(900, true)});
    EXPECT_DOUBLE_EQ(wide.children[0].width(), 320);
    EXPECT_DOUBLE_EQ(wide.children[1].width(), 900);
}

class GroupEditors : public test::SectionTest {
protected:
    // Gives null when no section has been made, when no card has this id, or when the card's
    // editor is of another type. Callers assert the result before using it, so a wrong type ends
    // the test instead of crashing it.
    template <typename E>
    E* editorOf(const QString& id)
    {
        return section && section->card(id) ? dynamic_cast<E*>(section->card(id)->editor()) : nullptr;
    }
};

TEST_F(GroupEditors, AChildEditReachesThePageAndACollapsedToggleKeepsItsChildren)
{
    models::PageBlock toggle = blk("T", models::PageBlockKind::toggle, {blk("S", models::PageBlockKind::signatureDrawn)});
    make({toggle});
    host->show();
    auto* editor = editorOf<ToggleEditor>("T");
    ASSERT_TRUE(editor);
    FrameChild* child = editor->childCard("S");
    ASSERT_TRUE(child);
    auto* pad = dynamic_cast<SignaturePad*>(child->editor());
    ASSERT_TRUE(pad);
    // A start and an end with no move between them already make a stroke, so this is the shortest
    // edit that changes the child's body.
    pad->strokeStart(QPointF(5, 5));
    pad->strokeEnd();
    ASSERT_FALSE(commits.isEmpty());
    // Each commit carries the page's list of blocks. The first block is the toggle, so the pad's
    // new body is looked up one level down, in the toggle's children.
    EXPECT_FALSE(commits.last().first().children.first().body.isEmpty());

    editor->flip();
    // A copy taken while the toggle is collapsed. It is compared after the second flip, when newer
    // commits have been added to the list.
    const models::PageBlock stored = commits.last().first();
    EXPECT_FALSE(stored.expanded);
    EXPECT_EQ(stored.children.size(), 1);
    EXPECT_TRUE(stored.toJson().contains("ex"));
    EXPECT_TRUE(editor->childCards().isEmpty()) << "collapsed, only the header shows";
    editor->flip();
    EXPECT_TRUE(commits.last().first().expanded);
    ASSERT_EQ(editor->childCards().size(), 1);
    // The cards were gone while the toggle was collapsed, so this one was made again from the
    // stored children and must carry the stroke drawn before.
    EXPECT_EQ(editor->childCards().first()->args().block.body, stored.children.first().body);
}

TEST_F(GroupEditors, AnEmptyGroupShowsADropHintOnThePageAndABoxWithoutTreeControls)
{
    make({blk("G", models::PageBlockKind::frame)});
    host->show();
    auto* onPage = editorOf<FrameEditor>("G");
    ASSERT_TRUE(onPage);
    ASSERT_TRUE(onPage->emptySlot());
    EXPECT_FALSE(onPage->showsEmptyBox());
    EXPECT_EQ(onPage->addBar()->closedButton()->label(), QStringLiteral("Add to this group"));

    // Built directly on the host instead of by the section, with empty callbacks and no optional
    // value. The editor then has no slot to drop on and draws the box in its place.
    FrameEditor bare(blk("G2", models::PageBlockKind::frame), {}, {}, std::nullopt, QString(), 1, host);
    EXPECT_FALSE(bare.emptySlot());
    EXPECT_TRUE(bare.showsEmptyBox());
    // Adding through the bar appends the new block.
    QList<models::PageBlock> seen;
    // The callback writes to the list by reference, so the list is declared first and outlives the
    // editor.
    FrameEditor adding(blk("G3", models::PageBlockKind::frame), [&](const models::PageBlock& b) { seen.append(b); }, {},
                       std::nullopt, QString(), 1, host);
    adding.addChild(blk("X", models::PageBlockKind::divider));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().children.size(), 1);
    // The test never hands the changed block back through the callback, so the editor shows the
    // new card from its own copy.
    EXPECT_EQ(adding.childCards().size(), 1);
}

TEST_F(GroupEditors, AHiddenChildSaysNotInPdfAndAGroupsSlotsFollowItsChildren)
{
    models::PageBlock a = blk("A", models::PageBlockKind::signature);
    a.hidden = true;
    models::PageBlock g = blk("G", models::PageBlockKind::frame, {a, blk("B", models::PageBlockKind::signature)});
    make({g});
    host->show();
    auto* editor = editorOf<FrameEditor>("G");
    ASSERT_TRUE(editor);
    // Two children give three slots: one before the first child and one after each child.
    ASSERT_EQ(editor->dropSlots().size(), 3);
    // No id means the place before the first child; the last slot names the child it follows.
    EXPECT_EQ(editor->dropSlots()[0]->args().afterId, std::nullopt);
    EXPECT_EQ(editor->dropSlots()[2]->args().afterId, QStringLiteral("B"));
    EXPECT_EQ(editor->dropSlots()[1]->args().groupId, QStringLiteral("G"));
    EXPECT_EQ(editor->childCard("A")->header()->accessibleName(), QStringLiteral("Signature line block, hidden from the PDF"));
    // The effect marks the hidden card alone; its visible sibling must have none.
    EXPECT_TRUE(editor->childCard("A")->graphicsEffect());
    EXPECT_FALSE(editor->childCard("B")->graphicsEffect());
    // A tap on a child's header selects it.
    QTest::mouseClick(editor->childCard("B")->header(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // The section keeps one selected id for the whole page, and a block nested in a group can hold
    // it.
    EXPECT_EQ(section->selectedId(), QStringLiteral("B"));
}

} // namespace
} // namespace tavrin::widgets::page_blocks
