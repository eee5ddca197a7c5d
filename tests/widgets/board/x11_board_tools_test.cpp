// The moodboard's tool row clicked by xdotool in a real window over the
// board pane, with the clipboard filled by xclip: run by the
// board_x11_tools check under Xvfb, which sets TAVRIN_X11_BOARD; skipped
// in the offscreen suite.
#include "widgets/app_scope_fixture.h"
#include "support/x11_tools.h"

#include "state/repository/task_repository_provider.h"
#include "state/workspace/moodboard_state.h"
#include "widgets/board/moodboard_pane.h"
#include "widgets/board/moodboard_tools.h"
#include "widgets/toolbar/timeline_toolbar.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace tavrin::widgets::board {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11BoardTools : public test::X11Check<test::AppScopeTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_BOARD"); }
    QString check() const override { return QStringLiteral("board_x11_tools"); }
    // Besides xdotool this check needs xclip, which fills the clipboard for the paste.
    QStringList tools() const override { return {QStringLiteral("xdotool"), QStringLiteral("xclip")}; }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        // The builder is set through a free function and not on the fixture, so it would outlast
        // the test; TearDown takes it out again under the same ready() condition.
        registerMoodboardTools();
    }
    void TearDown() override
    {
        // A null builder clears the group, and this happens before the base takes down its own
        // state.
        if (ready())
            setToolGroupBuilder(ToolGroup::moodboardTools, nullptr);
        X11Check::TearDown();
    }
    // Runs a program to its end and fails on a timeout of ten seconds or a nonzero exit code. A
    // failed ASSERT leaves only this function, and the calling test goes on to its next check.
    static void run(const QString& program, const QStringList& args, const QByteArray& input = {})
    {
        QProcess process;
        process.start(program, args);
        if (!input.isEmpty()) {
            process.write(input);
            // xclip reads its input until end of file; with the channel left open it would keep
            // waiting and the run would time out.
            process.closeWriteChannel();
        }
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    // Finds the button by its key, "board:" plus the tooltip, so "Note" looks up "board:Note". The
    // rect is in the row's coordinates and has to be mapped to the screen, where xdotool works.
    void click(TimelineToolbar* bar, const char* tooltip)
    {
        const auto rect = bar->row()->rectOf(s("board:") + s(tooltip));
        ASSERT_TRUE(rect) << tooltip << " is not on the bar";
        const QPoint at = bar->row()->mapToGlobal(rect->center().toPoint());
        run(s("xdotool"), {s("mousemove"), QString::number(at.x()), QString::number(at.y()), s("sleep"), s("0.2"),
                           s("click"), s("1")});
        test::drainEvents(100);
    }
    // Asks the database anew on each call, so polling it in waitUntil sees cards as they arrive.
    QList<data::BoardItem> cards() { return wait(db->getBoardItems(std::nullopt, true)); }
};

TEST_F(X11BoardTools, NoteLandsUnderTheViewCentreAndPasteAddsTheClipboardText)
{
    state::openBoard(c());
    auto* pane = new MoodboardPane(host);
    pane->setGeometry(0, 0, 1360, 800);
    auto* bar = new TimelineToolbar(host);
    // The bar starts at 812, below the pane's 800, and ends at 848 inside the 860 high host, so
    // the pane does not cover its buttons.
    bar->setGeometry(0, 812, 1360, 36);
    host->setGeometry(100, 100, 1360, 860);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    host->activateWindow();
    QApplication::setActiveWindow(host);
    auto& controller = c().read(state::moodboardControllerProvider.notifier());
    // Two things must be ready before the first click: the Note button has its place on the bar,
    // and the controller knows a view size, without which there is no view centre to drop at. The
    // bar is rebuilt on each poll so that rectOf() answers from the current layout.
    ASSERT_TRUE(test::waitUntil([&] {
        bar->rebuildNow();
        return bar->row()->rectOf(s("board:Note")).has_value() &&
               c().read(state::moodboardControllerProvider).viewSize.width > 0;
    }));

    // Taken before the click, so the stored place is compared with the view as it was when the
    // note was made.
    const models::CanvasPoint drop = controller.dropPoint();
    click(bar, "Note");
    ASSERT_TRUE(test::waitUntil([&] { return cards().size() == 1; }));
    EXPECT_EQ(cards().first().kind, s("note"));
    EXPECT_DOUBLE_EQ(cards().first().x, drop.x);
    EXPECT_DOUBLE_EQ(cards().first().y, drop.y);

    // The text goes in through standard input, and run() closes that channel after it.
    run(s("xclip"), {s("-selection"), s("clipboard")}, "milk");
    ASSERT_TRUE(test::waitUntil([&] {
        bar->rebuildNow();
        return bar->row()->rectOf(s("board:Paste")).has_value();
    }));
    // The new note is selected by nobody: the creation tools stay.
    controller.clearSelection();
    // Lets the cleared selection take effect before the bar is rebuilt, so that click() looks
    // Paste up in the layout that is on screen.
    test::drainEvents(50);
    bar->rebuildNow();
    click(bar, "Paste");
    ASSERT_TRUE(test::waitUntil([&] { return cards().size() == 2; }));
    // Contents are gathered and searched as a list, so the test does not depend on the order in
    // which the two cards come back.
    QStringList contents;
    for (const data::BoardItem& item : cards())
        contents << item.content;
    EXPECT_TRUE(contents.contains(s("milk"))) << contents.join(s("|")).toStdString();
}

} // namespace
} // namespace tavrin::widgets::board
