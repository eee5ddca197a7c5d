// The inspector's board row clicked by xdotool in a real window: the
// thumbnail opens the framed preview, a drag in its frame stores the crop
// and its open button opens the task's board. Run by the
// inspector_x11_board check under Xvfb, which sets TAVRIN_X11_CLICKS;
// skipped in the offscreen suite.
#include "widgets/inspector/x11_inspector_fixture.h"

#include "models/tasks/task_block_x.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/workspace_state.h"
#include "widgets/board/framed_preview.h"
#include "widgets/inspector/stack_board_rows.h"
#include "widgets/inspector/task_sections.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>

namespace tavrin::widgets::inspector {
namespace {

// Takes one task's board card from its thumbnail in the inspector, to the framed preview, to the
// open board. Input goes through the X server and not through direct calls, so after each step the
// test polls for the effect before it goes on. The steps build on one another: the drag needs the
// preview opened by the first click, and the last click lands on a button of that same preview.
QString s(const char* text) { return QString::fromUtf8(text); }

class X11BoardRow : public test::X11InspectorTest {
protected:
    QString flag() const override { return s("TAVRIN_X11_CLICKS"); }
    QString check() const override { return s("inspector_x11_board"); }
    // No sqlite3 here: the stored crop is read back through the test's own db.
    QStringList tools() const override { return {s("xdotool")}; }
};

TEST_F(X11BoardRow, TheThumbnailOpensThePreviewWhoseDragIsStoredAndWhoseButtonOpensTheBoard)
{
    put(s("t"), at(9), at(10));
    data::BoardItem item;
    item.id = s("card");
    item.blockId = s("t");
    item.kind = s("note");
    item.width = 220;
    item.height = 140;
    item.createdAt = at(7);
    item.updatedAt = at(7);
    wait(db->upsertBoardItem(item.toCompanion()));
    // Selected first so that the last check means something: opening the board has to empty this
    // selection.
    c().read(state::selectionProvider.notifier()).selectOnly(s("t"));
    InspectorPanel* panel = open(s("t"), 1000);
    TaskBoardRow* row = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        row = panel->findChild<TaskBoardRow*>();
        if (row)
            row->refreshNow();
        // Exactly one item: the card written above, and so the one whose rectangle is clicked
        // next.
        return row && row->isVisible() && row->items().size() == 1;
    }));
    clickAt(row->mapToGlobal(row->cardRect().center().toPoint()));
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return row->preview() && row->preview()->isVisible();
    })) << "the thumbnail did not open the preview";

    board::PreviewViewer* viewer = row->preview()->viewer();
    // The drag starts at the viewer's middle, so its position is read only once it is visible and
    // its scale has left 1.
    ASSERT_TRUE(test::waitUntil([&] { return viewer->isVisible() && viewer->transform().scale != 1; }));
    const QPoint from = viewer->mapToGlobal(QPoint(viewer->width() / 2, viewer->height() / 2));
    xdotool({s("mousemove"), QString::number(from.x()), QString::number(from.y()), s("sleep"), s("0.2"), s("mousedown"),
             s("1")});
    test::drainEvents(100);
    // Four separate moves, to x + 10, 20, 30 and 40 at the same height, with events drained after
    // each, so that the viewer gets a drag in steps and not one jump.
    for (int step = 1; step <= 4; ++step) {
        xdotool({s("mousemove"), QString::number(from.x() + 10 * step), QString::number(from.y())});
        test::drainEvents(50);
    }
    xdotool({s("mouseup"), s("1")});
    ASSERT_TRUE(test::waitUntil([&] {
        // Reads the block anew on each try, so a crop that is only shown in the preview does not
        // pass.
        const auto task = wait(db->getBlock(s("t")));
        return task && models::TaskBlockX::boardFrame(*task).crop.has_value();
    })) << "the drag stored no crop";

    board::PreviewButton* openButton = row->preview()->button(2);
    clickAt(openButton->mapToGlobal(QPoint(openButton->width() / 2, openButton->height() / 2)));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::moodboardOpenProvider); })) << "the board did not open";
    EXPECT_EQ(c().read(state::openBoardBlockProvider), s("t"));
    EXPECT_TRUE(c().read(state::selectionProvider).ids.isEmpty());
}

} // namespace
} // namespace tavrin::widgets::inspector
