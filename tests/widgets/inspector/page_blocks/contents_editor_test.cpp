// The contents block over a real page block list: levels and insets from
// the nesting, the hint of an empty outline, live updates, and taps that
// select a heading's block only where the list gives a way to select.
#include "widgets/inspector/section_fixture.h"

#include "widgets/inspector/page_blocks/contents_editor.h"

#include <QImage>
#include <QTest>

namespace tavrin::widgets {
namespace {

using namespace test;
using page_blocks::TableOfContentsEditor;

// Each test fills the page through make() before it calls contents(), and gives the contents block
// the id C, because the lookup goes by that id.
class ContentsEditor : public SectionTest {
protected:
    // The card is looked up anew on each call, and the cast gives null when its editor is of
    // another type, so tests assert the pointer before they use it.
    TableOfContentsEditor* contents()
    {
        return qobject_cast<TableOfContentsEditor*>(section->card(QStringLiteral("C"))->editor());
    }
};

TEST_F(ContentsEditor, ListsTheHeadingsAtTheirDepthAndSkipsBlankOnes)
{
    // A level is the number of enclosing blocks, plus one for a subtitle: GS is a subtitle in one
    // frame (1 + 1 = 2) and TH a heading in two toggles (2 + 0 = 2). The blanks around "Why" are
    // trimmed, and B has nothing left after trimming, so it gets no entry.
    make({blk("C", PageBlockKind::tableOfContents), blk("H", PageBlockKind::heading, {}, "Plan"),
          blk("S", PageBlockKind::subtitle, {}, "  Why  "),
          blk("G", PageBlockKind::frame, {blk("GS", PageBlockKind::subtitle, {}, "In a group")}),
          blk("T", PageBlockKind::toggle,
              {blk("TT", PageBlockKind::toggle, {blk("TH", PageBlockKind::heading, {}, "Deep")})}),
          blk("B", PageBlockKind::heading, {}, "   ")});
    host->show();
    ASSERT_TRUE(contents());
    QStringList got;
    for (const auto& e : contents()->entries())
        got.append(QStringLiteral("%1:%2:%3").arg(e.id, e.text).arg(e.level));
    EXPECT_EQ(got, (QStringList{"H:Plan:0", "S:Why:1", "GS:In a group:2", "TH:Deep:2"}));
    // Each level insets a line by 12 pixels, so level 2 starts at 24. The right edge doesn't move
    // with the level.
    EXPECT_EQ(contents()->lineRect(2).left(), 24);
    EXPECT_EQ(contents()->lineRect(0).left(), 0);
    EXPECT_EQ(contents()->lineRect(2).right(), contents()->width() - 4);
    EXPECT_GT(contents()->lineRect(1).top(), contents()->lineRect(0).top());
}

TEST_F(ContentsEditor, AnEmptyOutlineShowsTheHintAndANewHeadingAppearsAtOnce)
{
    make({blk("C", PageBlockKind::tableOfContents), blk("B", PageBlockKind::heading, {}, "  ")});
    host->show();
    ASSERT_TRUE(contents());
    EXPECT_TRUE(contents()->entries().isEmpty());
    EXPECT_GT(contents()->heightForWidth(300), 0);
    QImage image(contents()->size(), QImage::Format_ARGB32);
    image.fill(0xFF020202);
    contents()->render(&image);
    bool ink = false;
    // One pixel that differs from the fill is enough, so both loops stop at the first.
    for (int y = 0; y < image.height() && !ink; ++y)
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = image.pixel(x, y) != 0xFF020202u;
    EXPECT_TRUE(ink) << "the hint is drawn";

    // Nothing tells the contents editor about the new block, so its entries must follow the page
    // by themselves. B is still blank and still left out, hence a size of one.
    section->add(blk("N", PageBlockKind::heading, {}, "Budget"));
    ASSERT_EQ(contents()->entries().size(), 1);
    EXPECT_EQ(contents()->entries()[0].text, QStringLiteral("Budget"));
}

TEST_F(ContentsEditor, ATapSelectsTheHeadingsBlockAndWithoutSelectNothingHappens)
{
    make({blk("C", PageBlockKind::tableOfContents), blk("H", PageBlockKind::heading, {}, "Plan"),
          blk("S", PageBlockKind::subtitle, {}, "Why")});
    host->show();
    ASSERT_TRUE(contents());
    QTest::mouseClick(contents(), Qt::LeftButton, {}, contents()->lineRect(1).center().toPoint());
    EXPECT_EQ(section->selectedId(), QStringLiteral("S"));

    // As a synced block shows it: the page's headings, taps going nowhere.
    auto* shown = new TableOfContentsEditor({}, section->card(QStringLiteral("H")));
    // No layout places this editor, so it gets its size by hand; the line rectangles used for the
    // tap depend on it.
    shown->setGeometry(0, 0, 300, shown->heightForWidth(300));
    shown->show();
    ASSERT_EQ(shown->entries().size(), 2);
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->lineRect(0).center().toPoint());
    EXPECT_EQ(section->selectedId(), QStringLiteral("S"));

    // Outside any page there is nothing to list.
    TableOfContentsEditor alone({});
    EXPECT_TRUE(alone.entries().isEmpty());
}

} // namespace
} // namespace tavrin::widgets
