// The page block list in the inspector's column over a real store: a new
// task's page shows its blocks with the title in its card, edits are stored
// and the sections under the list follow its height.
#include "widgets/inspector/inspector_fixture.h"

#include "models/pages/page_layout.h"
#include "models/tasks/task_block_x.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/workspace_state.h"
#include "widgets/inspector/inspector_sections.h"
#include "widgets/inspector/page_blocks/add_block_bar.h"
#include "widgets/inspector/page_blocks_place.h"
#include "widgets/inspector/page_blocks_section.h"
#include "widgets/inspector/title_field.h"

#include <QScrollArea>

namespace tavrin::widgets::inspector {
namespace {

// Decodes the literal as UTF-8, so expected texts compare as QString with what the widgets and the
// store return.
QString s(const char* text) { return QString::fromUtf8(text); }
using models::PageBlock;
using models::PageBlockKind;

// A history place of a fixed height, to see where the column puts it.
struct FixedView : SectionView {
    Q_OBJECT

public:
    using SectionView::SectionView;
    // The context is ignored, so nothing the column passes can change this view's size.
    void setContext(const SectionContext&) override {}
    // With a constant 40 px hint, a change in the view's position can come only from what stands
    // above it.
    QSize sizeHint() const override { return {300, 40}; }
};

class InspectorPageBlocks : public test::InspectorTest {
protected:
    // The makers are set after the base fixture is up and before a test calls open(), so the first
    // build of a panel already finds them. The fixed view takes the history's place for every test
    // of this fixture.
    void SetUp() override
    {
        InspectorTest::SetUp();
        registerPageBlocksSection();
        setSectionMaker(InspectorSection::history,
                        [](const SectionContext&, QWidget* parent) -> SectionView* { return new FixedView(parent); });
    }
    // The registrations are made through free functions and do not end with the fixture object.
    // They are cleared by hand so that a later test does not get these makers.
    void TearDown() override
    {
        setSectionMaker(InspectorSection::pageBlocks, nullptr);
        setSectionMaker(InspectorSection::history, nullptr);
        InspectorTest::TearDown();
    }
    // A task with the page a new task gets.
    void putDefault(const QString& id)
    {
        auto t = block(id, at(14), at(16));
        t.pageBlocksJson = models::defaultPageText();
        put(t);
    }
    // Looks the view up anew on every call, because a rebuild or a change of page may replace it.
    // Returns null while the column has no page block view, so callers assert it before use.
    PageBlocksSection* section() const
    {
        auto* view = panel->findChild<PageBlocksView*>();
        return view ? view->section() : nullptr;
    }
    // Lets queued events run first, so a step still on its way to the undo history is counted.
    // With nothing to undo the result is an empty string.
    QString undoLabel()
    {
        test::drainEvents(20);
        return c().read(state::undoManagerProvider).undoLabel.value_or(QString());
    }
    InspectorPanel* panel = nullptr;
};

TEST_F(InspectorPageBlocks, ANewTasksPageShowsItsBlocksWithTheTitleInItsCard)
{
    putDefault(s("t"));
    panel = open(s("t"));
    PageBlocksSection* list = section();
    ASSERT_TRUE(list);
    // The cards may come after the panel's first build, so their number is waited for. Four is the
    // number of blocks on the default page, and later counts start from it.
    ASSERT_TRUE(test::waitUntil([&] { return list->cardsInOrder().size() == 4; }));
    const QList<page_blocks::BlockCard*> cards = list->cardsInOrder();
    EXPECT_EQ(cards.at(0)->args().block.kind, PageBlockKind::pageTitle);
    QWidget* placed = cards.at(0)->editor();
    ASSERT_TRUE(placed);
    TitleField* field = panel->titleField();
    ASSERT_TRUE(field);
    // The panel still hands out the field through titleField(), but the widget has to sit inside
    // the first card's editor.
    EXPECT_TRUE(placed->isAncestorOf(field)) << "the title is the header's, not the card's";
    EXPECT_EQ(field->text(), s("Task t"));
    EXPECT_TRUE(field->isVisibleTo(panel));
    ASSERT_TRUE(test::waitUntil([&] { return field->height() > 0; })) << "the card gave the title no room";

    // The signal is emitted by hand to stand in for typing, and flush() then asks for the save at
    // once.
    field->setText(s("Placed"));
    emit field->textEdited(field->text());
    field->flush();
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) { return r.title == s("Placed"); }));

    // An outside rename reaches the unfocused placed field.
    wait(repo->setTitle(s("t"), s("From elsewhere")));
    // Each try settles the panel again, since the field takes the stored title over during a
    // rebuild.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return field->text() == s("From elsewhere");
    }));
}

TEST_F(InspectorPageBlocks, AnEditIsStoredAndTheSectionsUnderTheListFollowItsHeight)
{
    putDefault(s("t"));
    panel = open(s("t"));
    PageBlocksSection* list = section();
    ASSERT_TRUE(list);
    ASSERT_TRUE(test::waitUntil([&] { return list->cardsInOrder().size() == 4; }));
    SectionColumn* column = panel->sectionColumn();
    SectionView* history = column->view(s("history-t"));
    ASSERT_TRUE(history);
    // View keys are the section's name, the task's id and, for sections kept per page, the page's
    // id. The first page has an empty id there, which leaves the trailing dash.
    const auto listView = column->view(s("page-blocks-t-"));
    ASSERT_TRUE(listView);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the first row
    // below it, then the gap of 12. A list at y 100 and 200 high has its bottom at 299, and the
    // history starts at 312.
    const auto underTheList = [&] { return history->y() == listView->geometry().bottom() + 1 + 12; };
    ASSERT_TRUE(test::waitUntil(underTheList)) << history->y() << " under " << listView->geometry().bottom();

    // The add bar opens inside the list: taller, and the history moves down.
    const int before = history->y();
    list->addBar()->setOpen(true);
    ASSERT_TRUE(test::waitUntil([&] { return history->y() > before; })) << "the column did not place its views again";
    EXPECT_TRUE(underTheList());
    // The column has to grow along with the moved view, or the history would be cut off at its
    // lower edge.
    EXPECT_GE(column->height(), history->geometry().bottom());

    // A block added through the list is one stored step.
    list->add(models::blankPageBlock(PageBlockKind::divider, models::randomIds()));
    // The four default blocks and the new divider make five.
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        return models::TaskBlockX::pageBlocksFor(r, 1).size() == 5;
    }));
    EXPECT_EQ(undoLabel(), s("Edit page blocks"));
    settle(panel);
    // Compares pointers: the rebuild after the list's own write has to keep the same widget, as a
    // new one would lose state such as the open add bar.
    EXPECT_EQ(section(), list) << "the list was made again on its own write";
    EXPECT_EQ(list->cardsInOrder().size(), 5);

    // Deleting the title block hides the title: no field comes back in the header.
    const QString titleId = list->cardsInOrder().at(0)->args().block.id;
    list->remove(titleId);
    // Removing the card does more than drop a block: the page's layout must also stop showing the
    // title section.
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        return !models::TaskBlockX::pageLayoutFor(r, 1).shows(models::PageSection::title);
    }));
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return list->cardsInOrder().size() == 4;
    }));
    test::drainEvents(20); // the title's card goes once the event is over
    EXPECT_FALSE(panel->titleField());
}

TEST_F(InspectorPageBlocks, TheListFollowsTheShownPageAndTheTextScale)
{
    putDefault(s("t"));
    const int p2 = wait(repo->addPage(s("t")));
    panel = open(s("t"));
    ASSERT_TRUE(section());
    panel->showPage(p2);
    // A page added through the repository starts without blocks, so an empty list shows that the
    // switch has happened. The section is looked up on each try because the old page's view may be
    // gone.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return panel->sectionColumn() && section() && section()->cardsInOrder().isEmpty();
    }));
    PageBlocksSection* list = section();
    list->add(models::blankPageBlock(PageBlockKind::text, models::randomIds()));
    ASSERT_TRUE(waitRow(s("t"), [&](const data::TaskBlock& r) {
        return models::TaskBlockX::pageBlocksFor(r, p2).size() == 1;
    }));
    // The first page keeps its four blocks, which shows that the write used the shown page's
    // number.
    EXPECT_EQ(models::TaskBlockX::pageBlocksFor(*row(s("t")), 1).size(), 4) << "written to the task's own page";
    EXPECT_EQ(undoLabel(), s("Edit page"));

    // Measured before the scale changes, as the base for the last check.
    const int cardHeight = list->cardsInOrder().at(0)->height();
    c().read(state::contentScaleProvider.notifier()).set(1.5);
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return list->contentScale() == 1.5;
    }));
    EXPECT_GT(list->cardsInOrder().at(0)->header()->lineHeight(), page_blocks::CardHeader::kHeight);
    // Waited for apart from the scale itself, because the card gets its new height in a later
    // layout pass.
    ASSERT_TRUE(test::waitUntil([&] { return list->cardsInOrder().at(0)->height() > cardHeight; }));
}

} // namespace
} // namespace tavrin::widgets::inspector

#include "inspector_page_blocks_test.moc"
