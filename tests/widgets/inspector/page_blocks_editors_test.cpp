// What the page block list tells the widgets inside it: editors hear of a
// change of the page's blocks, the headers say which block is selected to
// assistive tools, an editor that grows moves the cards under it, the text
// scale reaches the labels, and the ghost button's press shows its splash.
#include "widgets/inspector/section_fixture.h"

#include "widgets/inspector/page_blocks/add_block_bar.h"
#include "widgets/inspector/page_blocks/block_card.h"
#include "widgets/inspector/page_blocks/chart_editor.h"
#include "widgets/inspector/page_blocks/contents_editor.h"
#include "widgets/inspector/page_blocks/ghost_button.h"
#include "widgets/inspector/page_blocks/group_editors.h"
#include "widgets/inspector/page_blocks/table_editor.h"
#include "widgets/inspector/page_blocks/text_editors.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTextEdit>

namespace tavrin::widgets {
namespace {

using namespace test;
using page_blocks::BlockEditor;

// A page part that reads the page's blocks whenever it hears they changed.
class ReadingEditor : public BlockEditor {
    Q_OBJECT

public:
    using BlockEditor::BlockEditor;
    // Left empty because this part shows nothing of its block; what matters here is when it is
    // told of changes.
    void showBlock(const PageBlock&, const std::optional<page_blocks::BlockTreeControls>&) override {}
    // Adds the number of blocks on the page at each notice, so the length of seen is the number of
    // notices and its values are the page's sizes at those moments.
    void pageContentsChanged() override { seen.append(page_blocks::pageContentsOf(this).size()); }
    // Changing tall has no effect on the layout until updateGeometry() announces the new hint.
    QSize sizeHint() const override { return {200, tall}; }
    QList<qsizetype> seen;
    int tall = 30;
};

// Adds a page whose page part is a ReadingEditor. The editor pointer is set by the part builder
// and refers to the part built last, so the pages given to makeWithPart hold just one page part.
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
        // Asked for page parts such as the notes; the text blocks in these tests bring an editor
        // of their own.
        args.partBuilder = [this](PageBlockKind) -> QWidget* { return editor = new ReadingEditor; };
        args.ids = countingIds();
        section = new widgets::PageBlocksSection(std::move(args), host);
        section->setGeometry(0, 0, 480, 800);
        host->show(); // a hidden widget's geometry requests go nowhere
        // Builds the cards at once, so editor is set when this returns.
        section->rebuildNow();
    }
};

TEST_F(PageEditors, EditorsHearOfAChangeOfThePagesBlocksAndOfNothingElse)
{
    makeWithPart({blk("N", PageBlockKind::pageNotes), blk("T", PageBlockKind::text)});
    ASSERT_TRUE(editor);
    // Building the page may already have sent notices, so the count starts again from here.
    editor->seen.clear();
    section->add(blk("X", PageBlockKind::divider));
    // One notice for one change, and the new block is already counted: N, T and X make 3.
    EXPECT_EQ(editor->seen, QList<qsizetype>{3});
    section->select(QStringLiteral("T"));
    EXPECT_EQ(editor->seen, QList<qsizetype>{3}) << "a selection is no change of the blocks";
    section->setBlocks({blk("N", PageBlockKind::pageNotes)});
    EXPECT_EQ(editor->seen, (QList<qsizetype>{3, 1}));
    // The same content again tells nobody.
    section->setBlocks({blk("N", PageBlockKind::pageNotes)});
    EXPECT_EQ(editor->seen, (QList<qsizetype>{3, 1}));
}

// An edit inside one block reaches the editors that read the page, with
// no rebuild: a chart shows its table's new rows, the contents list a
// heading once it has text, and the edited field keeps focus and caret.
TEST_F(PageEditors, AnEditInsideABlockReachesTheEditorsThatReadThePage)
{
    PageBlock table = blk("T", PageBlockKind::table);
    // The first row holds the headers. In the rows under it the first column names a bar and the
    // second gives its value, so this table gives the one bar Tea, 4.
    table.cells = {{"Item", "Cost"}, {"Tea", "4"}};
    PageBlock chart = blk("C", PageBlockKind::chart);
    chart.sourceId = QStringLiteral("T");
    // A chart in the same group as its table hears of it too.
    PageBlock inner = blk("IT", PageBlockKind::table);
    inner.cells = {{"Day", "Km"}, {"Mon", "3"}};
    PageBlock innerChart = blk("IC", PageBlockKind::chart);
    innerChart.sourceId = QStringLiteral("IT");
    make({blk("H", PageBlockKind::heading), table, chart, blk("O", PageBlockKind::tableOfContents),
          blk("G", PageBlockKind::frame, {inner, innerChart})});
    host->show();
    // A widget has the keyboard focus only in an active window, and the checks below depend on the
    // focus.
    QApplication::setActiveWindow(host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(host));
    auto* tableEditor = dynamic_cast<page_blocks::TableEditor*>(section->card("T")->editor());
    auto* chartEditor = dynamic_cast<page_blocks::ChartEditor*>(section->card("C")->editor());
    auto* contents = dynamic_cast<page_blocks::TableOfContentsEditor*>(section->card("O")->editor());
    auto* heading = dynamic_cast<page_blocks::TitledTextEditor*>(section->card("H")->editor());
    ASSERT_TRUE(tableEditor && chartEditor && contents && heading);
    // The chart was made without bars of its own, so this one can only come from the table.
    EXPECT_EQ(chartEditor->block().bars, (QList<models::PageBlockBar>{{"Tea", 4}}));
    // The heading has no text yet, and a heading without text gets no entry.
    EXPECT_TRUE(contents->entries().isEmpty());

    // Types as a user would, replacing the old text, and then hands the text on at once so that
    // the effects can be checked without a wait.
    auto type = [](page_blocks::BlockField* field, const QString& text) {
        field->editor()->setFocus();
        field->editor()->selectAll();
        QTest::keyClicks(field->editor(), text);
        field->flushPending();
    };
    // Row and column count from 0 and the header row counts too, so this is the cell with "4".
    page_blocks::BlockField* cell = tableEditor->openCell(1, 1);
    ASSERT_TRUE(cell);
    type(cell, QStringLiteral("12"));
    // The edit makes one commit. The chart following its table adds none.
    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(chartEditor->block().bars, (QList<models::PageBlockBar>{{"Tea", 12}}));
    EXPECT_EQ(section->card("C")->editor(), chartEditor) << "the chart keeps its editor";
    EXPECT_EQ(section->card("T")->editor(), tableEditor);
    EXPECT_TRUE(cell->editor()->hasFocus());
    // The caret stands behind the two typed characters. Had the field been rebuilt or filled
    // again, it would have lost its place.
    EXPECT_EQ(cell->editor()->textCursor().position(), 2);
    // Index 2 is the chart, after the heading and the table. The bars it shows are worked out from
    // the table and must not slip into what is stored.
    EXPECT_EQ(commits.last()[2].bars, chart.bars) << "the chart's stored bars stay as they were";

    type(heading->titleField(), QStringLiteral("Plan"));
    ASSERT_EQ(contents->entries().size(), 1);
    EXPECT_EQ(contents->entries().first().id, QStringLiteral("H"));
    EXPECT_EQ(contents->entries().first().text, QStringLiteral("Plan"));
    EXPECT_TRUE(heading->titleField()->editor()->hasFocus());
    EXPECT_EQ(heading->titleField()->editor()->textCursor().position(), 4);

    // Blocks inside a group are not asked for through section->card() here; their editors are
    // found under the group's own editor. It holds one table and one chart, so each loop ends on
    // the right one.
    auto* group = dynamic_cast<page_blocks::FrameEditor*>(section->card("G")->editor());
    ASSERT_TRUE(group);
    page_blocks::TableEditor* innerEditor = nullptr;
    page_blocks::ChartEditor* innerChartEditor = nullptr;
    for (page_blocks::TableEditor* each : group->findChildren<page_blocks::TableEditor*>())
        innerEditor = each;
    for (page_blocks::ChartEditor* each : group->findChildren<page_blocks::ChartEditor*>())
        innerChartEditor = each;
    ASSERT_TRUE(innerEditor && innerChartEditor);
    page_blocks::BlockField* innerCell = innerEditor->openCell(1, 1);
    ASSERT_TRUE(innerCell);
    type(innerCell, QStringLiteral("8"));
    // The news goes through the group here, so unlike for the chart at the top level the test
    // allows it some time.
    ASSERT_TRUE(test::waitUntil([&] {
        return innerChartEditor->block().bars == QList<models::PageBlockBar>{{"Mon", 8}};
    }));
    EXPECT_TRUE(innerCell->editor()->hasFocus());
    EXPECT_EQ(innerCell->editor()->textCursor().position(), 1);
}

TEST_F(PageEditors, AGrowingEditorMovesTheCardsUnderIt)
{
    makeWithPart({blk("N", PageBlockKind::pageNotes), blk("T", PageBlockKind::text)});
    const int before = section->card("T")->y();
    const int height = section->heightForWidth(480);
    editor->tall = 130;
    // Tells the layout that sizeHint() has changed. The part goes from 30 to 130, so everything
    // under it has to move down by 100.
    editor->updateGeometry();
    ASSERT_TRUE(test::waitUntil([&] { return section->card("T")->y() == before + 100; }))
        << section->card("T")->y() << " from " << before;
    // The section has to ask for the extra 100 as well, or the last cards would not fit in the
    // space it is given.
    EXPECT_EQ(section->heightForWidth(480), height + 100);
}

TEST_F(PageEditors, TheSelectedHeaderSaysSoToAssistiveTools)
{
    make({blk("A", PageBlockKind::text), blk("B", PageBlockKind::checklist)});
    // Checks on each call that the header is a button that can be selected, selected or not, and
    // then gives back whether it is.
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
    // The spoken name comes from the kind of block, as B was made without a title.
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
    // The header takes its new height at once, with no wait for another layout.
    EXPECT_EQ(card->header()->height(), card->header()->lineHeight());
    EXPECT_EQ(section->addBar()->width(), tileWidth);
    // The scale is set on the section and read from a widget deep inside it.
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
    // Draws the button alone over a fixed dark colour. The window background is left out, so a
    // pixel the button does not paint keeps that colour exactly.
    const auto shot = [&] {
        QImage image(button.size(), QImage::Format_ARGB32);
        image.fill(0xFF020202);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // Serves both as the point pressed and as the pixel compared: the splash spreads from here, so
    // this is where it shows first.
    const QPoint press(button.width() - 6, button.height() / 2);
    const QRgb before = shot().pixel(press);
    QTest::mousePress(&button, Qt::LeftButton, {}, press);
    // A third of the way in, the splash has begun and is not over yet.
    QTest::qWait(page_blocks::GhostButton::kSplashMs / 3);
    EXPECT_GT(button.splash(), 0);
    const QImage during = shot();
    // Blue has to rise by more than 3 of 255, so a rounding difference does not pass for a splash.
    EXPECT_GT(qBlue(during.pixel(press)), qBlue(before) + 3) << std::hex << during.pixel(press);
    // The corner outside the rounded box stays the background.
    EXPECT_EQ(during.pixel(0, 0), 0xFF020202u);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, press);
    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(test::waitUntil([&] { return button.splash() == 0; }));
    // Once the splash has faded, the pixel has to be exactly what it was before the press.
    EXPECT_EQ(shot().pixel(press), before);
}

} // namespace
} // namespace tavrin::widgets

#include "page_blocks_editors_test.moc"
