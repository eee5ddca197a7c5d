// The selected task's actions worked by the X server's own pointer: a task
// clicked on the timeline, quick taps on the repeat stepper, the rating
// popover and a seal set on the emoji pad. Run by the toolbar_x11_blocks
// check under Xvfb, which sets TAVRIN_X11_CLICKS; skipped in the offscreen
// suite.
#include "widgets/toolbar/toolbar_fixture.h"

#include "models/tasks/seal_code.h"
#include "state/workspace/workspace_state.h"
#include "widgets/controls/emoji_code_pad.h"
#include "widgets/timeline/timeline_canvas.h"
#include "widgets/timeline/timeline_gestures.h"
#include "widgets/toolbar/block_popovers.h"

#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11BlockActions : public test::ToolbarTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("TAVRIN_X11_CLICKS") != s("1"))
            GTEST_SKIP() << "runs under Xvfb as toolbar_x11_blocks";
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
    // `clicks` clicks `delayMs` apart at a screen point.
    static void clickAt(QPoint global, int clicks = 1, int delayMs = 100)
    {
        xdotool({s("mousemove"), QString::number(global.x()), QString::number(global.y()), s("sleep"), s("0.2"),
                 s("click"), s("--repeat"), QString::number(clicks), s("--delay"), QString::number(delayMs), s("1"),
                 s("sleep"), s("0.2")});
        test::drainEvents(50);
    }
    void clickControl(const QString& key, int clicks = 1, int delayMs = 100)
    {
        const auto r = toolRow().rectOf(key);
        ASSERT_TRUE(r) << key.toStdString() << " is not on the bar";
        clickAt(toolRow().mapToGlobal(r->center().toPoint()), clicks, delayMs);
    }
    static void clickWidget(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        clickAt(widget->mapToGlobal(widget->rect().center()));
    }
    bool shows(const char* key)
    {
        return test::waitUntil([&] {
            settleBar();
            return keys().contains(s(key));
        });
    }

    TimelineCanvas* canvas = nullptr;
};

TEST_F(X11BlockActions, QuickPlusTapsTheFourthStarAndASeal)
{
    lane(s("l1"), 0);
    put(s("a"), at(10), at(11), s("l1"));
    ASSERT_TRUE(test::waitUntil([&] { return canvas->placement().rects.contains(s("a")); }))
        << "the canvas never showed the task";
    const QPointF middle = canvas->frame().fromLanes(canvas->placement().rects.value(s("a")).center());
    clickAt(canvas->mapToGlobal(middle.toPoint()));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::selectionProvider).ids == QStringList{s("a")}; }))
        << "the click did not select the task";
    ASSERT_TRUE(shows("block:repeat:more"));

    // Three taps within 300 ms: each steps from the one before.
    clickControl(s("block:repeat:more"), 3, 90);
    ASSERT_TRUE(test::waitUntil([&] { return row(s("a"))->recurrenceIntervalDays == 3; }))
        << "interval " << row(s("a"))->recurrenceIntervalDays.value_or(-1);

    clickControl(s("block:complete"));
    QWidget* star = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget* each : host->findChildren<QWidget*>())
            if (each->accessibleName() == s("4 star") && each->isVisible())
                star = each;
        return star != nullptr;
    })) << "the rating popover did not open";
    clickWidget(star);
    ASSERT_TRUE(test::waitUntil([&] { return row(s("a"))->state == s("completed"); }));
    EXPECT_EQ(row(s("a"))->rating, 4);

    ASSERT_TRUE(shows("block:seal"));
    clickControl(s("block:seal"));
    SealPopover* popover = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (popover = host->findChild<SealPopover*>()) && popover->isVisible(); }));
    QList<QToolButton*> keys;
    for (QToolButton* each : popover->pad()->findChildren<QToolButton*>())
        if (EmojiCodePad::keys().contains(each->text()))
            keys.append(each);
    ASSERT_GE(keys.size(), 3);
    QString code;
    for (int i : {0, 5, 9}) {
        clickWidget(keys[i]);
        code += keys[i]->text();
    }
    ASSERT_EQ(popover->pad()->code(), code);
    clickWidget(popover->pad()->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return row(s("a"))->sealCodeHash.has_value(); })) << "no seal was stored";
    EXPECT_EQ(*row(s("a"))->sealCodeHash, models::hashSealCode(code));
}

} // namespace
} // namespace tavrin::widgets
