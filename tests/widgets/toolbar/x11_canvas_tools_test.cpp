// The canvas tools over a stub canvas that logs its callbacks and publishes
// a fresh channel after each, worked by the X server's own pointer: run by
// the toolbar_x11_canvas check under Xvfb, which sets TAVRIN_X11_CANVAS;
// skipped in the offscreen suite.
#include "widgets/toolbar/toolbar_fixture.h"
#include "support/x11_tools.h"

#include "state/workspace/toolbar_channels.h"
#include "state/workspace/workspace_state.h"
#include "widgets/toolbar/canvas_tools.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The members at the end of the class are the stub's whole state. Each publish() builds a complete
// controller from them, so a callback only changes its member and asks for a fresh channel.
class X11CanvasTools : public test::X11Check<test::ToolbarTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_CANVAS"); }
    QString check() const override { return QStringLiteral("toolbar_x11_canvas"); }
    void SetUp() override
    {
        X11Check::SetUp();
        // The base SetUp comes back here even when the check is not to run, so nothing below may
        // touch the window unless ready() holds; stub then stays null.
        if (!ready())
            return;
        // The bar sits 300 px down so that the window has room above it, where the size slider
        // opens. 300 + 36 = 336 is the stub's top, and 336 + 524 = 860 is the host's height.
        bar->setGeometry(0, 300, 1360, 36);
        stub = new QWidget(host);
        stub->setGeometry(0, 336, 1360, 524);
        host->setGeometry(100, 100, 1360, 860);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        c().read(state::openCanvasProvider.notifier()).set(state::OpenCanvas{s("t1"), 1});
        publish();
        settleBar();
    }
    // The stub canvas: applies what the row asks and publishes again.
    void publish()
    {
        state::CanvasToolbarController k;
        // One owner is kept for the fixture's life, so successive controllers replace each other
        // under the same owner.
        k.owner = owner;
        k.tool = tool;
        k.filled = filled;
        k.strokeWidth = width;
        k.color = 0xFF2DD4C7;
        k.palette = {0xFF8B5CF6, 0xFF2DD4C7};
        k.onTool = [this](models::CanvasTool t) {
            log << s("onTool(%1)").arg(models::CanvasToolX::toName(t));
            tool = t;
            publishLater();
        };
        k.onToggleFilled = [this] {
            log << s("onToggleFilled");
            filled = !filled;
            publishLater();
        };
        k.onStrokeWidth = [this](double w) {
            // One fixed decimal makes the log text exact: a width of 9 is logged as 9.0, the form
            // the test looks for.
            log << s("onStrokeWidth(%1)").arg(w, 0, 'f', 1);
            width = w;
            publishLater();
        };
        state::publishChannel(c(), state::canvasToolbarProvider, k);
    }
    // As the canvas does: the fresh channel after the tap has returned.
    void publishLater()
    {
        // host is the timer's context object, so a publish still pending when host is destroyed is
        // dropped.
        QTimer::singleShot(0, host, [this] { publish(); });
    }
    // Waiting for the process does not run this process's event loop, so clicks sent here are
    // handled only at the next waitUntil or drainEvents. A failed ASSERT ends this helper, not the
    // calling test.
    static void xdotool(const QStringList& args)
    {
        QProcess run;
        run.start(s("xdotool"), args);
        ASSERT_TRUE(run.waitForFinished(10000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    }
    // EXPECT stands here because ASSERT cannot be used in a function that returns a value. With no
    // such key the test is marked failed and the row's top left corner is returned.
    QPoint centreOf(const QString& key)
    {
        const auto r = toolRow().rectOf(key);
        EXPECT_TRUE(r) << key.toStdString();
        return toolRow().mapToGlobal(r ? r->center().toPoint() : QPoint());
    }
    // Returns arguments instead of running them, so moves, pauses and button presses can be joined
    // into one xdotool run.
    static QStringList moveTo(QPoint p) { return {s("mousemove"), QString::number(p.x()), QString::number(p.y())}; }

    QWidget* stub = nullptr;
    state::ChannelOwner owner = state::makeChannelOwner();
    models::CanvasTool tool = models::CanvasTool::pen;
    bool filled = false;
    double width = 3;
    QStringList log;
};

TEST_F(X11CanvasTools, BoxOutlineAndTheBrushSliderReachTheCanvas)
{
    ASSERT_EQ(bar->choice().group, ToolGroup::canvasTools);
    xdotool(moveTo(centreOf(s("canvas:box"))) + QStringList{s("sleep"), s("0.2"), s("click"), s("1"), s("sleep"), s("0.2")});
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(s("onTool(rect)")); })) << log.join(s(", ")).toStdString();
    // The callback logs before the republish, so the log entry alone does not show that the bar
    // has the new state; it is settled before the tip is read.
    settleBar();
    ASSERT_EQ(tip(s("canvas:filled")), s("Outline"));
    xdotool(moveTo(centreOf(s("canvas:filled"))) + QStringList{s("sleep"), s("0.2"), s("click"), s("1"), s("sleep"), s("0.2")});
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(s("onToggleFilled")); })) << log.join(s(", ")).toStdString();
    settleBar();
    EXPECT_EQ(tip(s("canvas:filled")), s("Filled"));

    // Hold the number: the slider opens above it.
    // The event loop runs through the hold, so the long press can fire.
    xdotool(moveTo(centreOf(s("canvas:size:value"))) + QStringList{s("sleep"), s("0.2"), s("mousedown"), s("1")});
    // The button went down in one xdotool run and comes up in another, which leaves 900 ms between
    // them for the hold.
    test::drainEvents(900);
    xdotool({s("mouseup"), s("1")});
    test::drainEvents(300);
    InkSizeSlider* slider = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // The slider is found by object name and then cast unchecked, so that name must belong to
        // an InkSizeSlider. Hidden ones are passed over.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = static_cast<InkSizeSlider*>(top->findChild<QWidget*>(s("InkSizeSlider")));
                found && found->isVisible())
                slider = found;
        return slider != nullptr;
    })) << "no brush size slider";
    test::drainEvents(200);
    ASSERT_TRUE(slider->isVisible()) << "the slider closed after the hold";
    const QPoint bottom = slider->mapToGlobal(QPoint(InkSizeSlider::kWidth / 2, int(slider->trackBottom()) - 2));
    // The drag ends 6 px above the track's top, past its end, and the width expected there is 9.0.
    const QPoint top = slider->mapToGlobal(QPoint(InkSizeSlider::kWidth / 2, int(slider->trackTop()) - 6));
    xdotool(moveTo(bottom) + QStringList{s("sleep"), s("0.2"), s("mousedown"), s("1"), s("sleep"), s("0.1")} +
            moveTo(bottom - QPoint(0, 40)) + QStringList{s("sleep"), s("0.1")} + moveTo(bottom - QPoint(0, 90)) +
            QStringList{s("sleep"), s("0.1")} + moveTo(top) + QStringList{s("sleep"), s("0.2"), s("mouseup"), s("1"),
                                                                           s("sleep"), s("0.2")});
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(s("onStrokeWidth(9.0)")); }))
        << log.join(s(", ")).toStdString();
    // The drag may log several widths on its way, so the last entry is checked as well: 9.0 must
    // be where it ends, not a value it passed.
    EXPECT_EQ(log.last(), s("onStrokeWidth(9.0)"));
    // Only the first two entries are compared, because the number of width entries after them
    // depends on the drag.
    EXPECT_EQ(log.mid(0, 2), (QStringList{s("onTool(rect)"), s("onToggleFilled")}));
}

} // namespace
} // namespace tavrin::widgets
