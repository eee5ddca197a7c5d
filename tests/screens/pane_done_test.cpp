// "Done" on the canvas pane and the board pane, pressed in the home screen:
// the pane goes, and the inspector that takes its place shows its page.
#include "shell_fixture.h"
#include "state/repository/repository_fixture.h"

#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/workspace_state.h"
#include "widgets/board/moodboard_pane.h"
#include "widgets/common/named_views.h"
#include "widgets/inspector/canvas_pane.h"
#include "widgets/inspector/inspector_panel.h"
#include "widgets/inspector/page_blocks_section.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

class PaneDone : public test::RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        inspector::registerInspectorViews();
        board::registerBoardViews();
        // The page a new task gets, with a text of its own.
        data::TaskBlock task = block(q("a"), at(9), at(10));
        task.pageBlocksJson = q(R"([{"id":"b1","k":"pageTitle"},{"id":"b2","k":"text","b":"Packing list"},)"
                                R"({"id":"b3","k":"frame","ch":[{"id":"b4","k":"pageNotes"}]},)"
                                R"({"id":"b5","k":"pageCanvas"},{"id":"b6","k":"pageBoard"}])");
        put(task);
        host = std::make_unique<test::ShellHost>(
            std::vector<Override>{state::databaseProvider.overrideWithValue(db),
                                  state::taskRepositoryProvider.overrideWithValue(
                                      std::shared_ptr<state::TaskRepository>(repo))},
            QSize(1200, 760), AsyncValue<bool>::data(true), false);
        host->window.show();
        host->settle();
    }
    void TearDown() override
    {
        host.reset();
        test::drainEvents(20);
        // The rest of the suite keeps its placeholders.
        for (const char* name : {"InspectorPanel", "MultiSelectToolbar", "CanvasPane", "MoodboardPane"})
            registerView(q(name), nullptr);
        RepoTest::TearDown();
    }
    ProviderContainer& c() { return host->container(); }

    // The inspector in the top pane, once its page shows its blocks.
    inspector::InspectorPanel* inspectorWithBlocks()
    {
        inspector::InspectorPanel* shown = nullptr;
        const bool found = test::waitUntil([&] {
            shown = nullptr;
            for (auto* panel : panels())
                if (panel->isVisible() && panel->taskId() == q("a"))
                    shown = panel;
            return shown && !blockCards(shown).isEmpty();
        });
        return found ? shown : nullptr;
    }
    // By the class itself: it has no meta-object of its own to search by.
    QList<inspector::InspectorPanel*> panels() const
    {
        QList<inspector::InspectorPanel*> out;
        for (QWidget* w : host->home->findChildren<QWidget*>())
            if (auto* panel = dynamic_cast<inspector::InspectorPanel*>(w))
                out.append(panel);
        return out;
    }
    static QList<page_blocks::BlockCard*> blockCards(QWidget* panel)
    {
        QList<page_blocks::BlockCard*> cards;
        for (auto* section : panel->findChildren<PageBlocksSection*>())
            if (section->isVisible())
                cards += section->cardsInOrder();
        return cards;
    }
    // Whatever the pane left behind: a widget of that class, shown or not.
    template <typename Pane>
    int leftOver() const
    {
        return int(host->home->findChildren<Pane*>().size());
    }
    // What a press at the middle of the top pane reaches.
    QWidget* atTopPane() const
    {
        const QPoint middle = host->home->topPaneRect().center();
        return host->home->childAt(middle);
    }
    static bool inside(const QWidget* w, const QWidget* ancestor)
    {
        for (; w; w = w->parentWidget())
            if (w == ancestor)
                return true;
        return false;
    }
    // Presses the pane's button and, in the same turn of the event loop as
    // the home screen puts the inspector in its place, looks at the pane.
    void pressThenLook(QWidget* pane, QWidget* button)
    {
        const QPointer<QWidget> gone(pane);
        bool looked = false;
        QTimer::singleShot(0, host->home, [&] {
            QTest::mouseClick(button, Qt::LeftButton);
            host->home->rebuildNow();
            EXPECT_TRUE(!gone || gone->isHidden()) << "the closed pane is still drawn over the top pane";
            looked = true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return looked; }));
        host->settle();
    }
    void checkInspectorBack(const char* after)
    {
        inspector::InspectorPanel* panel = inspectorWithBlocks();
        ASSERT_NE(panel, nullptr) << "after " << after << " the inspector shows no page blocks";
        EXPECT_EQ(host->home->topViewName(), q("InspectorPanel"));
        EXPECT_TRUE(inside(atTopPane(), panel)) << "a press on the top pane misses the inspector after " << after;
        // The picture drawn is the inspector's, with nothing of the pane over it.
        const QImage drawn = host->home->grab(host->home->topPaneRect()).toImage();
        const QImage own = panel->grab().toImage().scaled(drawn.size());
        EXPECT_EQ(drawn.pixel(drawn.width() / 2, drawn.height() / 2), own.pixel(own.width() / 2, own.height() / 2));
    }

    std::unique_ptr<test::ShellHost> host;
};

TEST_F(PaneDone, DoneOnTheCanvasPaneBringsBackTheInspectorWithItsPage)
{
    c().read(state::selectionProvider.notifier()).selectOnly(q("a"));
    ASSERT_NE(inspectorWithBlocks(), nullptr);
    for (int round = 1; round <= 2; ++round) {
        c().read(state::openCanvasProvider.notifier()).set(state::OpenCanvas{q("a"), 1});
        CanvasPane* pane = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            const auto panes = host->home->findChildren<CanvasPane*>();
            pane = panes.isEmpty() ? nullptr : panes.first();
            return pane && pane->doneButton()->isVisible();
        }));
        pressThenLook(pane, pane->doneButton());
        EXPECT_EQ(c().read(state::openCanvasProvider), std::nullopt);
        EXPECT_TRUE(test::waitUntil([&] { return leftOver<CanvasPane>() == 0; })) << "the canvas pane stayed";

        checkInspectorBack("the canvas pane's Done");
    }
}

TEST_F(PaneDone, DoneOnTheTasksBoardBringsBackTheInspectorWithItsPage)
{
    c().read(state::selectionProvider.notifier()).selectOnly(q("a"));
    ASSERT_NE(inspectorWithBlocks(), nullptr);
    for (int round = 1; round <= 2; ++round) {
        // As the inspector's board row opens it.
        state::openBoard(c(), q("a"));
        c().read(state::selectionProvider.notifier()).clear();
        board::MoodboardPane* pane = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            const auto panes = host->home->findChildren<board::MoodboardPane*>();
            pane = panes.isEmpty() ? nullptr : panes.first();
            return pane && pane->closeButton()->isVisible() && pane->closeButton()->text() == q("Done");
        }));
        pressThenLook(pane, pane->closeButton());
        EXPECT_FALSE(c().read(state::moodboardOpenProvider));
        EXPECT_TRUE(test::waitUntil([&] { return leftOver<board::MoodboardPane>() == 0; })) << "the board pane stayed";
        checkInspectorBack("the board's Done");
    }
}

} // namespace
} // namespace tavrin::widgets
