// What the page block list tells the widgets inside it: editors hear of a
// change of the page's blocks, the headers say which block is selected to
// assistive tools, an editor that grows moves the cards under it, the text
// scale reaches the labels, and the ghost button's press shows its splash.
#include "widgets/inspector/section_fixture.h"

#include "widgets/inspector/page_blocks/add_block_bar.h"
#include "widgets/inspector/page_blocks/block_card.h"
#include "widgets/inspector/page_blocks/ghost_button.h"

#include <QAccessible>
#include <QImage>
#include <QTest>

namespace tavrin::widgets {
namespace {

using namespace test;
using page_blocks::BlockEditor;

// A page part that reads the page's blocks whenever it hears they changed.
class ReadingEditor : public BlockEditor {
    Q_OBJECT

public:
    using BlockEditor::BlockEditor;
    void showBlock(const PageBlock&, const std::optional<page_blocks::BlockTreeControls>&) override {}
    void pageContentsChanged() override { seen.append(page_blocks::pageContentsOf(this).size()); }
    QSize sizeHint() const override { return {200, tall}; }
    QList<qsizetype> seen;
    int tall = 30;
};

class PageEditors : public SectionTest {
protected:
    ReadingEditor* editor = nullptr;

    void makeWithPart(const Blocks& blocks)
    {
        widgets::PageBlocksSectionArgs args;
        args.blocks = blocks;
        args.onChanged = [this](Blocks list) -> Task<void> {
            commits.append(list);
            co_return;
        };
        args.partBuilder = [this](PageBlockKind) -> QWidget* { return editor = new ReadingEditor; };
        args.ids = countingIds();
        section = new widgets::PageBlocksSection(std::move(args), host);
        section->setGeometry(0, 0, 480, 800);
        host->show(); // a hidden widget's geometry requests go nowhere
        section->rebuildNow();
    }
};

TEST_F(PageEditors, EditorsHearOfAChangeOfThePagesBlocksAndOfNothingElse)
{
    makeWithPart({blk("N", PageBlockKind::pageNotes), blk("T", PageBlockKind::text)});
    ASSERT_TRUE(editor);
    editor->seen.clear();
    section->add(blk("X", PageBlockKind::divider));
    EXPECT_EQ(editor->seen, QList<qsizetype>{3});
    section->select(QStringLiteral("T"));
    EXPECT_EQ(editor->seen, QList<qsizetype>{3}) << "a selection is no change of the blocks";
    section->setBlocks({blk("N", PageBlockKind::pageNotes)});
    EXPECT_EQ(editor->seen, (QList<qsizetype>{3, 1}));
    // The same content again tells nobody.
    section->setBlocks({blk("N", PageBlockKind::pageNotes)});
    EXPECT_EQ(editor->seen, (QList<qsizetype>{3, 1}));
}

TEST_F(PageEditors, AGrowingEditorMovesTheCardsUnderIt)
{
    makeWithPart({blk("N", PageBlockKind::pageNotes), blk("T", PageBlockKind::text)});
    const int before = section->card("T")->y();
    const int height = section->heightForWidth(480);
    editor->tall = 130;
    editor->updateGeometry();
    ASSERT_TRUE(test::waitUntil([&] { return section->card("T")->y() == before + 100; }))
        << section->card("T")->y() << " from " << before;
    EXPECT_EQ(section->heightForWidth(480), height + 100);
}

TEST_F(PageEditors, TheSelectedHeaderSaysSoToAssistiveTools)
{
    make({blk("A", PageBlockKind::text), blk("B", PageBlockKind::checklist)});
    const auto selected = [&](const char* id) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(section->card(QString::fromLatin1(id))->header());
        EXPECT_TRUE(a);
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_TRUE(a->state().selectable);
        return a && a->state().selected;
    };
    EXPECT_FALSE(selected("A"));
    EXPECT_FALSE(selected("B"));
    section->select(QStringLiteral("B"));
    EXPECT_FALSE(selected("A"));
    EXPECT_TRUE(selected("B"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(section->card("B")->header())->text(QAccessible::Name),
              QStringLiteral("Checklist block"));
    section->select(std::nullopt);
    EXPECT_FALSE(selected("B"));
}

TEST_F(PageEditors, TheTextScaleGrowsTheLabelsAndNothingElse)
{
    make({blk("A", PageBlockKind::text)});
    auto* card = section->card("A");
    const int headerBefore = card->header()->lineHeight();
    const int tileWidth = section->addBar()->width();
    section->setContentScale(1.5);
    EXPECT_GT(card->header()->lineHeight(), headerBefore);
    EXPECT_EQ(card->header()->height(), card->header()->lineHeight());
    EXPECT_EQ(section->addBar()->width(), tileWidth);
    EXPECT_EQ(page_blocks::textScaleOf(card->header()), 1.5);
    // A scale that makes no sense reads as none.
    section->setContentScale(std::nan(""));
    EXPECT_EQ(section->contentScale(), 1.0);
    EXPECT_EQ(card->header()->lineHeight(), headerBefore);
}

TEST_F(PageEditors, AGhostButtonsPressSpreadsAnInkSplashInsideItsCorners)
{
    int taps = 0;
    page_blocks::GhostButton button(Glyph::add, QStringLiteral("Add a row"), false, [&] { ++taps; }, host);
    button.resize(button.sizeHint());
    const auto shot = [&] {
        QImage image(button.size(), QImage::Format_ARGB32);
        image.fill(0xFF020202);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QPoint press(button.width() - 6, button.height() / 2);
    const QRgb before = shot().pixel(press);
    QTest::mousePress(&button, Qt::LeftButton, {}, press);
    QTest::qWait(page_blocks::GhostButton::kSplashMs / 3);
    EXPECT_GT(button.splash(), 0);
    const QImage during = shot();
    EXPECT_GT(qBlue(during.pixel(press)), qBlue(before) + 3) << std::hex << during.pixel(press);
    // The corner outside the rounded box stays the background.
    EXPECT_EQ(during.pixel(0, 0), 0xFF020202u);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, press);
    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(test::waitUntil([&] { return button.splash() == 0; }));
    EXPECT_EQ(shot().pixel(press), before);
}

} // namespace
} // namespace tavrin::widgets

#include "page_blocks_editors_test.moc"
