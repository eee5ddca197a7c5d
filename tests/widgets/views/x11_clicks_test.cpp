// Real pointer clicks on a real X server: run by the views_x11_clicks check
// under Xvfb, which sets TAVRIN_X11_CLICKS; skipped in the offscreen suite.
#include "state/repository/repository_fixture.h"
#include "support/x11_tools.h"

#include "platform/reactive/provider_scope.h"
#include "platform/time/ticker.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/views/month_view.h"
#include "widgets/views/painted_area.h"
#include "widgets/views/trash_dialog.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets::views {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

// Holds one top-level window and the provider scope built on it; the test gives that window as
// parent to both the month view and the trash dialog.
class X11Clicks : public test::X11Check<test::RepoTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_CLICKS"); }
    QString check() const override { return QStringLiteral("views_x11_clicks"); }
    void SetUp() override
    {
        X11Check::SetUp();
        // A return or skip inside the base SetUp ends only that function, so ready() is asked
        // again before anything is built.
        if (!ready())
            return;
        window.setGeometry(100, 100, 1000, 700);
        // The overrides hand the widgets the fixture's own repository, so a row the test stores
        // reaches the dialog and a restore by click can be read back.
        scope = new ProviderScope({state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo)),
                                   state::clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker))},
                                  &window);
    }
    void TearDown() override
    {
        // The scope stays null when SetUp stopped early. Otherwise it goes first, and pending
        // events are drained before the base class tears down.
        if (ready()) {
            delete scope;
            test::drainEvents(20);
        }
        X11Check::TearDown();
    }
    // A left click at a point of the screen, by the X server's own pointer.
    static void clickAt(QPoint global)
    {
        QProcess xdotool;
        xdotool.start(q("xdotool"), {q("mousemove"), QString::number(global.x()), QString::number(global.y()),
                                     q("click"), q("1")});
        // Waits up to 10 seconds. A failed ASSERT here returns only from clickAt, not from the
        // test. Success means that xdotool has exited, not that Qt has handled the click, so
        // callers must poll for its effect.
        ASSERT_TRUE(xdotool.waitForFinished(10000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    }

    std::shared_ptr<ManualTicker> ticker = std::make_shared<ManualTicker>();
    QWidget window;
    ProviderScope* scope = nullptr;
};

TEST_F(X11Clicks, ADayOfTheMonthOpensTheTimelineAtItsNoonAndPutItBackRestores)
{
    ProviderContainer& c = scope->container();
    // Month and view are set before the widget is created, so that day 20 below means 20 May 2026.
    c.read(visibleMonthProvider.notifier()).set(DateTime::local(2026, 5, 1));
    c.read(state::workspaceViewProvider.notifier()).set(state::WorkspaceView::month);
    auto* month = new MonthView(&window);
    month->setGeometry(0, 0, 1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    month->rebuildNow();
    test::drainEvents(100);
    // The cell's centre is in widget coordinates and must be mapped to the screen, where the
    // pointer moves.
    clickAt(month->mapToGlobal(month->dayRect(20).center().toPoint()));
    ASSERT_TRUE(test::waitUntil([&] { return c.read(state::workspaceViewProvider) == state::WorkspaceView::timeline; }));
    EXPECT_EQ(c.read(state::timelineViewportProvider).centerTime(), DateTime::local(2026, 5, 20, 12, 0));

    auto b = block(q("gone"), at(9), at(10));
    b.deleted = true;
    put(b);
    TrashDialog trash(&window);
    // With the window at (100, 100), the dialog is asked to go to (300, 200).
    trash.move(window.geometry().topLeft() + QPoint(200, 100));
    trash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&trash));
    // The row must be listed before restoreCenter(0) can give a point to click.
    ASSERT_TRUE(test::waitUntil([&] { return trash.rows().size() == 1; }));
    test::drainEvents(100);
    clickAt(trash.mapToGlobal(trash.restoreCenter(0).toPoint()));
    ASSERT_TRUE(test::waitUntil([&] { return !row(q("gone"))->deleted; }));
    // The stored row and the dialog's list are polled separately, since the list may empty later
    // than the repository changes.
    EXPECT_TRUE(test::waitUntil([&] { return trash.rows().isEmpty(); }));
}

} // namespace
} // namespace tavrin::widgets::views
