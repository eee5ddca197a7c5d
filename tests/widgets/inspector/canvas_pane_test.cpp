// The canvas pane over a real database: its title, the page it shows and
// saves to, playback positions stored without an undo step, "Done", and a
// task that goes away.
#include "widgets/app_scope_fixture.h"

#include "models/board/canvas_content.h"
#include "models/pages/block_page.h"
#include "state/atmosphere/board_audio_provider.h"
#include "state/atmosphere/canvas_video_provider.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/workspace_state.h"
#include "support/fake_clip_player.h"
#include "support/fake_video_player.h"
#include "widgets/inspector/canvas_pane.h"
#include "widgets/inspector/drawing_canvas_section.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

using widgets::CanvasPane;

// The titles compared here contain a middle dot, which is two bytes in UTF-8. Reading them as
// Latin-1 would give two wrong characters.
QString s(const char* text) { return QString::fromUtf8(text); }

TEST(CanvasPaneRules, TheTitleTrimsAndNamesThePageOfAManyPagedTask)
{
    struct Case {
        const char* title;
        int pages, page;
        const char* shown;
    };
    // The page number is added only when the task has more than one page. A title that is blank
    // after trimming falls back to "Canvas" and then carries no page, even with three of them.
    const Case cases[] = {{"  Atlas  ", 3, 3, "Atlas · p.3"}, {"Trip", 3, 2, "Trip · p.2"}, {"Trip", 1, 1, "Trip"},
                          {"   ", 3, 2, "Canvas"},            {"", 1, 1, "Canvas"}};
    for (const Case& c : cases)
        EXPECT_EQ(widgets::canvasPaneTitle(s(c.title), c.pages, c.page), s(c.shown)) << c.title;
    // The page asked for is held between 1 and the number of pages, so 9 of 3 becomes 3, and 0 or
    // a negative number becomes 1.
    EXPECT_EQ(widgets::canvasPanePage(9, 3), 3);
    EXPECT_EQ(widgets::canvasPanePage(5, 2), 2);
    EXPECT_EQ(widgets::canvasPanePage(0, 3), 1);
    EXPECT_EQ(widgets::canvasPanePage(-4, 1), 1);
}

class CanvasPaneTest : public AppScopeTest {
protected:
    // The factories return fakes, so a canvas with media items opens here without real playback.
    // Each call makes a new player and hands over its ownership.
    std::vector<Override> moreOverrides() override
    {
        return {state::canvasVideoPlayerFactoryProvider.overrideWithValue(
                    [] { return std::unique_ptr<media::VideoPlayer>(new FakeVideoPlayer); }),
                state::clipPlayerFactoryProvider.overrideWithValue(
                    [] { return std::unique_ptr<media::ClipPlayer>(new FakeClipPlayer); })};
    }
    // A task titled "  Atlas  " with two more pages, page 3's canvas holding one stroke.
    void putTask()
    {
        data::TaskBlock t = block(s("t"), at(9), at(10));
        t.title = s("  Atlas  ");
        models::BlockPage two, three;
        two.id = s("p2");
        three.id = s("p3");
        models::CanvasContent c;
        models::CanvasStroke stroke;
        stroke.points = {{1, 1}, {5, 5}};
        c.strokes = {stroke};
        // The first page's canvas is stored on the task itself, later pages' canvases in the list
        // of additional pages. Page 3 is therefore the second entry of that list.
        three.canvasStrokesJson = c.encode();
        t.additionalPagesJson = models::encodeAdditionalPages({two, three});
        // The task is stored only after all of its fields are set, so the pane cannot see a
        // half-filled row.
        put(t);
    }
    CanvasPane* openPane(int page)
    {
        // The open canvas is recorded before the pane is built, with the page just as asked for.
        // The pane has to bring it into range by itself.
        c().read(state::openCanvasProvider.notifier()).set(state::OpenCanvas{s("t"), page});
        pane = new CanvasPane(s("t"), page, host);
        pane->setGeometry(0, 0, 1000, 700);
        // A child widget is visible only when its parent is shown as well, and a later test asks
        // whether the title is visible.
        host->show();
        pane->show();
        pane->rebuildNow();
        return pane;
    }
    CanvasPane* pane = nullptr;
};

TEST_F(CanvasPaneTest, APageBeyondTheLastShowsAndSavesTheLast)
{
    putTask();
    openPane(9);
    // The canvas exists only once the row has been read from the database, so nothing may be asked
    // of it before this wait ends.
    ASSERT_TRUE(waitUntil([&] { return pane->canvas() != nullptr; }));
    EXPECT_EQ(pane->title(), s("Atlas · p.3"));
    EXPECT_EQ(pane->shownPage(), 3);
    EXPECT_EQ(pane->canvas()->content().strokes.size(), 1);
    EXPECT_TRUE(pane->canvas()->stage() == widgets::DrawingCanvasSection::Stage::edit);

    // An edit made while the pane stands for page 9 must land on page 3, the one shown.
    pane->canvas()->togglePaper();
    ASSERT_TRUE(waitUntil([&] {
        const auto r = row(s("t"));
        const QList<models::BlockPage> pages = models::decodeAdditionalPages(r->additionalPagesJson);
        // The number of pages is checked first, so a row that lost a page makes the wait fail
        // instead of reading past the end of the list. Index 1 is page 3.
        return pages.size() == 2 && models::CanvasContent::decode(pages[1].canvasStrokesJson).paper ==
                                        models::CanvasPaper::ruled;
    }));
    EXPECT_FALSE(row(s("t"))->canvasStrokesJson); // page 1 untouched
    // The returning row leaves the canvas as it is.
    drainEvents(50);
    // The pane sees its own save come back as a changed row. If it rebuilt the canvas from that
    // row, an edit made in the meantime could be lost.
    EXPECT_EQ(pane->canvas()->content().paper, models::CanvasPaper::ruled);
}

TEST_F(CanvasPaneTest, NewItemsLandBelowThePanesTitle)
{
    data::TaskBlock t = block(s("t"), at(9), at(10));
    t.title = s("Trip planning, yearly");
    put(t);
    openPane(1);
    ASSERT_TRUE(waitUntil([&] { return pane->canvas() != nullptr; }));
    auto* title = pane->findChild<QLabel*>(s("canvasTitle"));
    ASSERT_TRUE(title && title->isVisible());
    widgets::DrawingCanvasSection* canvas = pane->canvas();
    // The item's position goes from canvas to surface coordinates and then to the pane's, because
    // the title's geometry is in the pane's coordinates.
    const auto screenTop = [&](models::CanvasPoint at) {
        return canvas->mapTo(pane, canvas->view().toSurface(QPointF(at.x, at.y)).toPoint()).y();
    };
    canvas->addText();
    ASSERT_EQ(canvas->content().texts.size(), 1);
    const models::CanvasPoint first = canvas->content().texts[0].position;
    // Only the height gives way to the title; the column stays where new items start.
    EXPECT_EQ(first.x, 24) << "the spot's column";
    EXPECT_GT(screenTop(first), title->geometry().bottom()) << "not on top of the title";

    canvas->addPicked(widgets::canvas::ItemKind::image, {s("/nowhere/a.png")});
    ASSERT_EQ(canvas->content().images.size(), 1);
    // The second item starts lower by itself, so it must not be pushed down further. A shift added
    // to every new item would show here.
    EXPECT_EQ(canvas->content().images[0].position, (models::CanvasPoint{50, 46})) << "clear of it already";
}

TEST_F(CanvasPaneTest, PositionsAreStoredWithoutAnUndoStep)
{
    data::TaskBlock t = block(s("t"), at(9), at(10));
    // The title is spaces only, which also lets the test see the fallback title in a real pane.
    t.title = s("   ");
    models::CanvasContent content;
    models::CanvasAudioItem clip;
    clip.id = s("a");
    clip.width = 220;
    clip.height = 64;
    clip.path = s("/nowhere/a.mp3");
    content.audios = {clip};
    t.canvasStrokesJson = content.encode();
    put(t);
    openPane(1);
    ASSERT_TRUE(waitUntil([&] { return pane->canvas() != nullptr; }));
    EXPECT_EQ(pane->title(), s("Canvas"));
    const auto undo = [&] { return c().read(state::undoManagerProvider); };
    // Storing the task must leave no undo step of its own, or the later checks would prove
    // nothing.
    ASSERT_FALSE(undo().canUndo);
    pane->canvas()->reportPosition(s("a"), 2500);
    ASSERT_TRUE(waitUntil([&] {
        return models::CanvasContent::decode(row(s("t"))->canvasStrokesJson).audios.value(0).positionMs == 2500;
    }));
    // An undo step could arrive a little after the row, so events run on for a moment before its
    // absence is checked.
    drainEvents(30);
    EXPECT_FALSE(undo().canUndo);
    // A move is a real edit and has to create a step. This shows that the check above would have
    // noticed one.
    pane->canvas()->moveItem(s("a"), {10, 10});
    ASSERT_TRUE(waitUntil([&] { return undo().canUndo; }));
    EXPECT_EQ(undo().undoLabel, s("Edit canvas"));
}

TEST_F(CanvasPaneTest, DoneClosesAndAVanishedTaskClosesThePane)
{
    putTask();
    openPane(1);
    ASSERT_TRUE(waitUntil([&] { return pane->canvas() != nullptr; }));
    EXPECT_EQ(pane->title(), s("Atlas · p.1"));
    pane->doneButton()->click();
    // Closing is read straight after the click, without a wait: the button clears the open canvas
    // itself and does not go through the database.
    EXPECT_FALSE(c().read(state::openCanvasProvider));

    // The same pane stays in place and only the record of the open canvas is set again, so it must
    // be the pane that clears it when the task goes.
    c().read(state::openCanvasProvider.notifier()).set(state::OpenCanvas{s("t"), 1});
    wait(db->hardDeleteBlock(s("t")));
    // The deletion reaches the pane through the database, so this time the close has to be waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return !c().read(state::openCanvasProvider); }));
    EXPECT_FALSE(pane->canvas());
}

} // namespace
} // namespace tavrin::test
