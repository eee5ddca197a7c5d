// The timeline's chrome worked by the X server's own pointer and keyboard:
// run by the widgets_x11_chrome check under Xvfb, which sets
// TAVRIN_X11_CLICKS; skipped in the offscreen suite.
#include "widgets/timeline/chrome_fixture.h"
#include "support/x11_tools.h"

#include "widgets/timeline/lane_gutter.h"
#include "widgets/timeline/lane_header_tile.h"
#include "widgets/timeline/timeline_pings.h"

#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

class ChromeX11 : public test::X11Check<test::ChromeCanvasTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_CLICKS"); }
    QString check() const override { return QStringLiteral("widgets_x11_chrome"); }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        window->setGeometry(100, 100, 1360, 860);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        settle();
    }
    // One xdotool run; arguments as xdotool takes them, chained. The event
    // loop runs meanwhile, so a held press is seen as held.
    static void xdotool(const QStringList& args)
    {
        QProcess p;
        p.start(q("xdotool"), args);
        ASSERT_TRUE(p.waitForStarted(5000));
        ASSERT_TRUE(test::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 15000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        test::drainEvents(30);
    }
    static QStringList moveTo(QPoint global)
    {
        return {q("mousemove"), QString::number(global.x()), QString::number(global.y())};
    }
    QPoint global(QWidget* w, QPointF local) { return w->mapToGlobal(local.toPoint()); }
    QList<data::Marker> markers() { return wait(db->getAllMarkers()); }
};

TEST_F(ChromeX11, RenameALaneDropAPingOnTheRulerAndDragIt)
{
    lane(q("focus"), 0);
    lane(q("errands"), 1);
    settle();

    // Expand the gutter, double-click a lane, type its name, Enter.
    TrackGutterHeader* header = chrome.gutterHeader;
    xdotool(moveTo(global(header, header->chevronCenter())) << q("click") << q("1"));
    ASSERT_TRUE(test::waitUntil([&] { return chrome.gutterBody->tile(q("errands")) != nullptr; }));
    test::drainEvents(50);
    TrackHeaderTile* tile = chrome.gutterBody->tile(q("errands"));
    xdotool(moveTo(global(tile, tile->nameRect().center())) << q("click") << q("--repeat") << q("2") << q("--delay")
                                                            << q("60") << q("1"));
    ASSERT_TRUE(test::waitUntil([&] { return tile->editing() && tile->field()->hasFocus(); }));
    xdotool({q("type"), q("--delay"), q("20"), q("Deep work")});
    xdotool({q("key"), q("Return")});
    ASSERT_TRUE(test::waitUntil([&] {
        for (const data::Track& t : wait(db->getAllTracks())) {
            if (t.id == q("errands"))
                return t.name == q("Deep work");
        }
        return false;
    }));

    // Long-press the ruler: a ping with an empty label and its reminder on.
    const QPoint ruler = global(canvas, QPointF(canvas->frame().gutterWidth + 420, 12));
    xdotool(moveTo(ruler) << q("mousedown") << q("1") << q("sleep") << q("1.3") << q("mouseup") << q("1"));
    ASSERT_TRUE(test::waitUntil([&] { return markers().size() == 1; }));
    const data::Marker made = markers().value(0);
    EXPECT_EQ(made.label, QString());
    EXPECT_TRUE(made.notify);

    // Drag its pin 70 px to the right: an hour later.
    settle();
    const QList<PlacedPin> pins = chrome.pings->pins();
    ASSERT_EQ(pins.size(), 1);
    const QPoint pin = global(canvas, pins[0].rect.center() + QPointF(canvas->frame().gutterWidth, 0));
    QStringList drag = moveTo(pin) << q("mousedown") << q("1");
    for (int dx = 10; dx <= 70; dx += 10)
        drag << q("sleep") << q("0.03") << moveTo(pin + QPoint(dx, 0));
    drag << q("mouseup") << q("1");
    xdotool(drag);
    EXPECT_TRUE(test::waitUntil([&] { return markers().value(0).time == made.time + Duration::fromHours(1); }))
        << markers().value(0).time.toIso8601().toStdString();
}

} // namespace
} // namespace tavrin::widgets
