#pragma once

// The tool bar above a timeline canvas in a shown window, worked by the X
// server's own pointer and keyboard through xdotool. The checks under Xvfb
// set TAVRIN_X11_CLICKS; the offscreen suite skips these.

#include "widgets/toolbar/toolbar_fixture.h"

#include "widgets/timeline/timeline_canvas.h"
#include "widgets/timeline/timeline_gestures.h"

#include "support/x11_tools.h"

#include <QProcess>
#include <QStandardPaths>

namespace tavrin::test {

class X11ToolbarTest : public test::X11Check<ToolbarTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_CLICKS"); }
    QString check() const override { return QStringLiteral("the toolbar_x11 checks"); }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        bar->setGeometry(0, 0, 1360, 36);
        canvas = new widgets::TimelineCanvas(host);
        canvas->setGeometry(0, 36, 1360, 824);
        widgets::attachGestures(canvas);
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
        X11Check::TearDown();
    }
    static void xdotool(const QStringList& args) { test::xdotool(args); }
    // `clicks` clicks `delayMs` apart at a screen point.
    static void clickAt(QPoint global, int clicks = 1, int delayMs = 100) { test::xClickAt(global, clicks, delayMs); }
    // At the control's middle, or at dx from its left.
    void clickControl(const QString& key, double dx = -1, int clicks = 1, int delayMs = 100)
    {
        const auto r = toolRow().rectOf(key);
        ASSERT_TRUE(r) << key.toStdString() << " is not on the bar";
        const QPointF at = dx < 0 ? r->center() : QPointF(r->left() + dx, r->center().y());
        clickAt(toolRow().mapToGlobal(at.toPoint()), clicks, delayMs);
        drainEvents(50);
    }

    widgets::TimelineCanvas* canvas = nullptr;
};

} // namespace tavrin::test
