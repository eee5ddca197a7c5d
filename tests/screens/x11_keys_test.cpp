// The home screen in a real window on a real X server: a task's board note
// typed into by xdotool (the shortcuts' keys among the text), the board and
// the canvas pane closed by clicks on "Done", and what was stored read back
// with sqlite3. Run by the screens_x11_keys check under Xvfb, which sets
// TAVRIN_X11_KEYS; skipped in the offscreen suite.
#include "shell_fixture.h"
#include "state/repository/repository_fixture.h"

#include "state/repository/database_provider.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "support/x11_tools.h"
#include "widgets/board/board_item_editor.h"
#include "widgets/board/moodboard_canvas.h"
#include "widgets/board/moodboard_pane.h"
#include "widgets/common/named_views.h"
#include "widgets/inspector/canvas_pane.h"
#include "widgets/inspector/inspector_panel.h"
#include "widgets/inspector/page_blocks_section.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace tavrin::widgets {
namespace {

// Drives a board note and two panes of the home screen with real keys and clicks, then compares
// widgets, provider state and the database file. The fixture stores a task "a" with page blocks
// and a note "n" on its board before the host opens, so the screen loads them as it would load
// saved data. The test then goes one way: inspector, board, note editor, back to the inspector,
// canvas pane, and back again. Each stage waits for the one before, because keys and clicks go to
// whatever is on screen at that moment.
QString s(const char* text) { return QString::fromUtf8(text); }

class X11Keys : public test::X11Check<test::RepoTest> {
protected:
    QString flag() const override { return s("TAVRIN_X11_KEYS"); }
    QString check() const override { return s("screens_x11_keys"); }
    QStringList tools() const override { return {s("xdotool"), s("sqlite3")}; }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        inspector::registerInspectorViews();
        board::registerBoardViews();
        data::TaskBlock task = block(s("a"), at(9), at(10));
        // Page blocks are needed because inspectorShowsItsPage asks for at least one card; with an
        // empty page it would stay false.
        task.pageBlocksJson = s(R"([{"id":"b1","k":"pageTitle"},{"id":"b2","k":"text","b":"Packing list"},)"
                                R"({"id":"b5","k":"pageCanvas"},{"id":"b6","k":"pageBoard"}])");
        put(task);
        // The note starts without text, so whatever its content holds at the end was typed by the
        // test. Its blockId ties it to the board of task "a".
        data::BoardItem note;
        note.id = s("n");
        note.blockId = s("a");
        note.kind = s("note");
        note.width = 220;
        note.height = 140;
        note.createdAt = at(7);
        note.updatedAt = at(7);
        // Waits for the insert to finish, so the note is in the file before the screen starts to
        // read it.
        wait(db->upsertBoardItem(note.toCompanion()));
        // The screen's own repository over the test's file.
        host = std::make_unique<test::ShellHost>(std::vector<Override>{state::databaseProvider.overrideWithValue(db)},
                                                 QSize(1360, 860), AsyncValue<bool>::data(true), false);
        host->window.move(60, 60);
        host->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window));
        host->window.activateWindow();
        QApplication::setActiveWindow(&host->window);
        host->settle();
    }
    void TearDown() override
    {
        // Widgets first, then their view names, then the base with the database. The names were
        // registered for the whole process, not for this host, so they are emptied here to keep
        // them from leaking into a later test.
        host.reset();
        test::drainEvents(20);
        for (const char* name : {"InspectorPanel", "MultiSelectToolbar", "CanvasPane", "MoodboardPane"})
            registerView(s(name), nullptr);
        X11Check::TearDown();
    }
    ProviderContainer& c() { return host->container(); }
    QString sqlite(const QString& sql) { return test::sqliteRead(dbPath(), sql); }
    void clickAt(QPoint global, int clicks = 1)
    {
        // The two clicks of a double click must come close together to count as one; the drain
        // afterwards lets the screen handle them before the caller looks.
        test::xClickAt(global, clicks, 80);
        test::drainEvents(200);
    }
    // The inspector of "a" in the top pane once its page shows its blocks, by
    // its class: it has no meta-object of its own to search by.
    bool inspectorShowsItsPage()
    {
        // A panel alone is not enough: it has to be visible and hold a visible section with at
        // least one card. A panel that is still loading, or one left hidden behind a pane, gives
        // false.
        for (QWidget* w : host->home->findChildren<QWidget*>())
            if (auto* panel = dynamic_cast<inspector::InspectorPanel*>(w); panel && panel->isVisible())
                for (auto* section : panel->findChildren<PageBlocksSection*>())
                    if (section->isVisible() && !section->cardsInOrder().isEmpty())
                        return true;
        return false;
    }
    // True only when the pane has been deleted; one that is merely hidden is still found as a
    // child and counts as present.
    template <typename Pane>
    bool paneGone() const
    {
        return host->home->findChildren<Pane*>().isEmpty();
    }

    std::unique_ptr<test::ShellHost> host;
};

TEST_F(X11Keys, ANoteTypedIntoKeepsEveryKeyAndDoneBringsBackTheInspector)
{
    c().read(state::selectionProvider.notifier()).selectOnly(s("a"));
    ASSERT_TRUE(test::waitUntil([&] { return inspectorShowsItsPage(); }));
    // Moves the timeline away from now before the typing, so a "t" that reached the shortcuts
    // would show as autoFollow being on in the check further down.
    c().read(state::timelineViewportProvider.notifier()).panByPixels(4000);
    // As the inspector's board row opens the task's board.
    state::openBoard(c(), s("a"));
    c().read(state::selectionProvider.notifier()).clear();
    board::MoodboardPane* pane = nullptr;
    // The pane is looked up anew each round, as it appears only after the board opens. Waiting for
    // exactly one live item also makes the first() below valid, since the list cannot be empty
    // then.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto panes = host->home->findChildren<board::MoodboardPane*>();
        pane = panes.isEmpty() ? nullptr : panes.first();
        return pane && pane->canvas()->liveItems().size() == 1;
    }));
    test::drainEvents(300);
    board::MoodboardCanvas* canvas = pane->canvas();
    // The item's place is in board units, so its middle goes through the viewport to canvas pixels
    // and then to the screen. A 220 by 140 note at 0, 0 has its middle at 110, 70 on the board,
    // and pan and zoom decide where that is on the canvas.
    const auto item = canvas->liveItems().first();
    const auto middle = c().read(state::moodboardControllerProvider)
                            .viewport.boardToScreen({item.x + item.width / 2, item.y + item.height / 2});
    clickAt(canvas->mapToGlobal(QPointF(middle.x, middle.y).toPoint()), 2);
    ASSERT_TRUE(test::waitUntil([&] { return canvas->editor() && canvas->editor()->field()->hasFocus(); }))
        << "the double click did not open the note";

    // "t" jumps to today and Backspace deletes the selection when they reach
    // the shortcuts; Ctrl+Z is the note's own.
    test::xdotool({s("type"), s("--delay"), s("40"), s("tea timex")});
    // Backspace turns "tea timex" into "tea time". Left and Right bring the caret back to the end,
    // where Delete finds nothing to remove. The "!" then makes "tea time!", and Ctrl+Z takes just
    // that away, which leaves "tea time".
    test::xdotool({s("key"), s("--delay"), s("60"), s("BackSpace"), s("Left"), s("Right"), s("Delete")});
    test::xdotool({s("type"), s("--delay"), s("40"), s("!")});
    test::xdotool({s("key"), s("ctrl+z")});
    test::drainEvents(200);
    ASSERT_NE(canvas->editor(), nullptr) << "the note went while it was written in";
    EXPECT_EQ(canvas->editor()->text(), s("tea time"));
    EXPECT_FALSE(c().read(state::timelineViewportProvider).autoFollow) << "T jumped to today";

    const QPushButton* done = pane->closeButton();
    ASSERT_EQ(done->text(), s("Done"));
    clickAt(done->mapToGlobal(done->rect().center()));
    ASSERT_TRUE(test::waitUntil([&] { return !c().read(state::moodboardOpenProvider); })) << "Done did not close";
    // Closing the board may come before the write, so the file is polled until the text arrives.
    EXPECT_TRUE(test::waitUntil([&] {
        return sqlite(s("SELECT content FROM board_items WHERE id = 'n';")) == s("tea time");
    })) << "stored: " << sqlite(s("SELECT content FROM board_items WHERE id = 'n';")).toStdString();
    // One row means that the keys neither removed the note nor added another; the task's deleted
    // flag still at 0 means that Backspace and Delete stayed inside the note.
    EXPECT_EQ(sqlite(s("SELECT count(*) FROM board_items;")), s("1"));
    EXPECT_EQ(sqlite(s("SELECT deleted FROM task_blocks WHERE id = 'a';")), s("0"));
    EXPECT_TRUE(test::waitUntil([&] { return paneGone<board::MoodboardPane>(); })) << "the board pane stayed";
    // The selection was cleared after the board opened, so here the inspector has to return
    // without the test selecting the task again.
    EXPECT_TRUE(test::waitUntil([&] { return inspectorShowsItsPage(); })) << "the inspector shows no page blocks";

    // The canvas pane's "Done" the same way.
    c().read(state::openCanvasProvider.notifier()).set(state::OpenCanvas{s("a"), 1});
    CanvasPane* canvasPane = nullptr;
    // Waits for the button and not just the pane, because the click is aimed at the button's
    // centre and needs it on screen.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto panes = host->home->findChildren<CanvasPane*>();
        canvasPane = panes.isEmpty() ? nullptr : panes.first();
        return canvasPane && canvasPane->doneButton()->isVisible();
    }));
    test::drainEvents(300);
    const QPushButton* canvasDone = canvasPane->doneButton();
    clickAt(canvasDone->mapToGlobal(canvasDone->rect().center()));
    ASSERT_TRUE(test::waitUntil([&] { return !c().read(state::openCanvasProvider); })) << "Done did not close";
    EXPECT_TRUE(test::waitUntil([&] { return paneGone<CanvasPane>(); })) << "the canvas pane stayed";
    EXPECT_TRUE(test::waitUntil([&] { return inspectorShowsItsPage(); })) << "the inspector shows no page blocks";
    // Asked once more at the end, since the task must also survive the canvas pane's opening and
    // closing.
    EXPECT_EQ(sqlite(s("SELECT deleted FROM task_blocks WHERE id = 'a';")), s("0"));
}

} // namespace
} // namespace tavrin::widgets
