// The tool bar above a timeline canvas, worked by the X server's own
// pointer and keyboard: run by the toolbar_x11_clicks check under Xvfb,
// which sets TAVRIN_X11_CLICKS; skipped in the offscreen suite.
#include "widgets/toolbar/toolbar_fixture.h"

#include "state/workspace/timeline_chrome_state.h"
#include "state/workspace/workspace_state.h"
#include "widgets/timeline/timeline_canvas.h"
#include "widgets/timeline/timeline_gestures.h"
#include "widgets/toolbar/toolbar_groups.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11Toolbar : public test::ToolbarTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("TAVRIN_X11_CLICKS") != s("1"))
            GTEST_SKIP() << "runs under Xvfb as toolbar_x11_clicks";
        ASSERT_FALSE(QStandardPaths::findExecutable(s("xdotool")).isEmpty()) << "xdotool is missing (scripts/setup)";
        ToolbarTest::SetUp();
        bar->setGeometry(0, 0, 1360, 36);
        canvas = new TimelineCanvas(host);
        canvas->setGeometry(0, 36, 1360, 824);
        attachGestures(canvas);
        host->setGeometry(100, 100, 1360, 860);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        auto& v = c().read(state::timelineViewportProvider.notifier());
        v.setViewportWidth(1338);
        v.setVisibleRange(at(6), at(6) + Duration::fromHours(12));
        settleBar();
    }
    void TearDown() override
    {
        delete canvas;
        if (host)
            ToolbarTest::TearDown();
    }
    static void xdotool(const QStringList& args)
    {
        QProcess run;
        run.start(s("xdotool"), args);
        ASSERT_TRUE(run.waitForFinished(10000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    }
    static void clickAt(QPoint global)
    {
        xdotool({s("mousemove"), QString::number(global.x()), QString::number(global.y()), s("sleep"), s("0.2"),
                 s("click"), s("1"), s("sleep"), s("0.2")});
    }
    void clickControl(const QString& key, double dx = -1)
    {
        const QRectF r = *toolRow().rectOf(key);
        const QPointF at = dx < 0 ? r.center() : QPointF(r.left() + dx, r.center().y());
        clickAt(toolRow().mapToGlobal(at.toPoint()));
        test::drainEvents(50);
    }

    TimelineCanvas* canvas = nullptr;
};

TEST_F(X11Toolbar, BlockMakesAHalfHourRowAndUndoTakesItAway)
{
    clickControl(kCreateButtonKey, 10);
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 1; })) << "no block was made";
    const data::TaskBlock made = rows().first();
    EXPECT_EQ((made.end - made.start).inSeconds(), 1800);
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{made.id});
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return tip(s("undo")) == s("Undo Create block");
    }));
    clickControl(s("undo"));
    EXPECT_TRUE(test::waitUntil([&] { return rows().isEmpty(); })) << "undo left the block";
}

TEST_F(X11Toolbar, APingPlacedWithItsToolIsNamedInTheBarAndEnterGoesBackToSelect)
{
    clickControl(s("tool:ping"));
    ASSERT_EQ(c().read(state::timelineToolProvider), state::TimelineTool::ping);
    clickAt(canvas->mapToGlobal(QPoint(600, 70)));
    ASSERT_TRUE(test::waitUntil([&] {
        settleBar();
        return toolRow().keptWidget(s("ping:name")) != nullptr;
    })) << "no ping was placed and selected";
    EXPECT_EQ(c().read(state::timelineToolProvider), state::TimelineTool::select);
    host->activateWindow();
    QApplication::setActiveWindow(host);
    clickControl(s("ping:name"));
    QPointer<QLineEdit> field = qobject_cast<QLineEdit*>(toolRow().keptWidget(s("ping:name")));
    ASSERT_TRUE(field);
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); })) << "the click did not focus the name field";
    // "type" takes every argument after it as text.
    xdotool({s("type"), s("--delay"), s("40"), s("Standup")});
    xdotool({s("key"), s("--delay"), s("100"), s("Return")});
    ASSERT_TRUE(test::waitUntil([&] {
        const auto pings = test::await(db->getAllMarkers());
        return pings.size() == 1 && pings.first().label == s("Standup");
    })) << "the name was not stored; the field reads \"" << (field ? field->text().toStdString() : "<gone>")
        << "\", pings: " << test::await(db->getAllMarkers()).size();
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(state::selectedPingIdProvider); }));
    EXPECT_EQ(c().read(state::timelineToolProvider), state::TimelineTool::select);
}

} // namespace
} // namespace tavrin::widgets
