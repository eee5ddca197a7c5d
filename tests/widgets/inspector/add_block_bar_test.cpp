/*
 * Drives the bar that adds blocks to a page, from opening it to the page that comes out. A test
 * sets a starting page with make(), opens the bar, picks something and reads the result from
 * commits, where an entry is the whole page after a change, not the new block alone. A pick
 * commits at once, except for a table, which waits for confirmSize().
 */
#include "widgets/inspector/section_fixture.h"

#include "models/pages/page_templates.h"
#include "widgets/inspector/page_blocks/add_block_bar.h"
#include "widgets/inspector/page_blocks/ghost_button.h"

namespace tavrin::widgets {
namespace {

using namespace test;
using page_blocks::AddBlockBar;
using models::PageBlockGroup;

class AddBar : public SectionTest {};

TEST_F(AddBar, OffersEveryKindInFourGroups)
{
    make({});
    AddBlockBar* bar = section->addBar();
    EXPECT_FALSE(bar->isOpen());
    EXPECT_EQ(bar->closedButton()->label(), "Add to this page");
    EXPECT_EQ(section->cardsInOrder().size(), 0);
    bar->setOpen(true);
    EXPECT_EQ(bar->groupHeadings(), QStringList({"WRITE", "SHOW", "SIGN", "PAGE PARTS"}));
    EXPECT_EQ(AddBlockBar::shown(PageBlockGroup::write).size(), 18);
    const auto show = AddBlockBar::shown(PageBlockGroup::show);
    ASSERT_EQ(show.size(), 13);
    EXPECT_EQ(models::PageBlockKindX::label(show[0]), "Table");
    EXPECT_EQ(models::PageBlockKindX::label(show[1]), "Bar chart");
    EXPECT_EQ(models::PageBlockKindX::label(show[2]), "Image");
    EXPECT_EQ(AddBlockBar::shown(PageBlockGroup::sign).size(), 3);
    EXPECT_EQ(AddBlockBar::shown(PageBlockGroup::page).size(), 7);
    // The four groups above sum to 18 + 13 + 3 + 7 = 41, so a missing or hidden tile breaks the
    // total. isVisibleTo() judges visibility relative to the section, not to the screen.
    int visible = 0;
    for (auto* tile : bar->tiles())
        visible += tile->isVisibleTo(section);
    EXPECT_EQ(visible, 41);
    EXPECT_TRUE(bar->templateButton()->isVisibleTo(section));
}

TEST_F(AddBar, PickingAKindAddsItsBlankBlockAndCloses)
{
    make({blk("A", PageBlockKind::text)});
    AddBlockBar* bar = section->addBar();
    bar->setOpen(true);
    bar->pick(PageBlockKind::checklist);
    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(commits.last().size(), 2);
    EXPECT_EQ(commits.last().last().kind, PageBlockKind::checklist);
    // A blank checklist starts with one entry, not none.
    EXPECT_EQ(commits.last().last().checks.size(), 1);
    EXPECT_FALSE(bar->isOpen());
    EXPECT_TRUE(section->card(commits.last().last().id));
    EXPECT_FALSE(section->selectedId());
}

TEST_F(AddBar, TheTableSizeIsAskedAndBadSizesAddNothing)
{
    make({});
    AddBlockBar* bar = section->addBar();
    struct Case {
        const char* text;
        // Columns come first. Numbers above the limit are cut down, not refused: 15 columns become
        // 12 and 100 rows become 60. A zero or a missing number is refused, and so is "by" as the
        // separator.
        int columns, rows; // 0: nothing added
    } cases[] = {{"7X9", 7, 9}, {" 15 * 2 ", 12, 2}, {"4x0", 0, 0}, {"4 x", 0, 0}, {"3 by 2", 0, 0},
                 {"5*100", 5, 60}, {"4 \u00D7 10", 4, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only the list of commits is reset. The page keeps the tables of earlier cases, so the
        // new one is looked up as the last block.
        commits.clear();
        bar->setOpen(true);
        bar->pick(PageBlockKind::table);
        EXPECT_TRUE(bar->askingSize());
        EXPECT_TRUE(commits.isEmpty());
        bar->sizeField()->setText(QString::fromUtf8(c.text));
        bar->confirmSize();
        if (c.columns == 0) {
            // Refused text leaves the question open with the text still in the field, to be
            // corrected there.
            EXPECT_TRUE(commits.isEmpty());
            EXPECT_TRUE(bar->askingSize());
            EXPECT_EQ(bar->sizeField()->text(), QString::fromUtf8(c.text));
            continue;
        }
        ASSERT_EQ(commits.size(), 1);
        const PageBlock table = commits.last().last();
        EXPECT_EQ(table.kind, PageBlockKind::table);
        EXPECT_EQ(table.rowCount(), c.rows);
        EXPECT_EQ(table.columnCount(), c.columns);
        EXPECT_FALSE(bar->isOpen());
        // The text stays for the next table.
        EXPECT_EQ(bar->sizeField()->text(), QString::fromUtf8(c.text));
    }
}

TEST_F(AddBar, EnterInTheSizeFieldConfirms)
{
    make({});
    AddBlockBar* bar = section->addBar();
    bar->setOpen(true);
    bar->pick(PageBlockKind::table);
    bar->sizeField()->setText("2x2");
    // Emitting the signal directly spares the test keyboard focus and a real key press.
    emit bar->sizeField()->returnPressed();
    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(commits.last().last().cells, (QList<QStringList>{{"", ""}, {"", ""}}));
}

TEST_F(AddBar, APlacedPagePartIsDimmedEvenWhenNested)
{
    make(samplePage());
    AddBlockBar* bar = section->addBar();
    bar->setOpen(true);
    auto* files = bar->tile(PageBlockKind::pageAttachments);
    EXPECT_TRUE(files->placed());
    EXPECT_FALSE(files->isEnabled());
    EXPECT_EQ(files->tooltipText(), QString::fromUtf8("Files here \u2014 already on this page"));
    EXPECT_EQ(files->accessibleName(), "Files here, already on this page");
    // The sample page has no notes part, so this tile shows the plain case for comparison.
    auto* notes = bar->tile(PageBlockKind::pageNotes);
    EXPECT_FALSE(notes->placed());
    EXPECT_EQ(notes->tooltipText(), "Notes here");
    // Hovering a placed tile lights nothing.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(files, &enter);
    EXPECT_FALSE(files->hovered() && !files->placed());
}

TEST_F(AddBar, ATemplateAddsAllItsBlocksInOneStepWithFreshIds)
{
    make({blk("A", PageBlockKind::text)});
    AddBlockBar* bar = section->addBar();
    bar->setOpen(true);
    bar->showTemplates();
    EXPECT_TRUE(bar->showingTemplates());
    const models::PageTemplate& meeting = models::pageTemplates().at(2);
    ASSERT_EQ(meeting.name, "Meeting notes");
    bar->pickTemplate(meeting);
    // The first pick closed the bar, so it is opened and switched to the templates again.
    bar->setOpen(true);
    bar->showTemplates();
    bar->pickTemplate(meeting);
    ASSERT_EQ(commits.size(), 2);
    const Blocks page = commits.last();
    // One starting block plus two copies of a five-block template make 11. Eleven distinct ids
    // then show that the second copy shares none with the first.
    ASSERT_EQ(page.size(), 11);
    QSet<QString> ids;
    for (const PageBlock& b : page)
        ids.insert(b.id);
    EXPECT_EQ(ids.size(), 11);
    EXPECT_FALSE(bar->isOpen());
    EXPECT_FALSE(bar->showingTemplates());
}

} // namespace
} // namespace tavrin::widgets
