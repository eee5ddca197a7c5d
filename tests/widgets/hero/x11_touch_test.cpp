// The touch catcher in a real window under Xvfb: a press held by the X
// server's pointer for 0.6 s is one tap and one hold, and a quick click a
// tap alone. Run by the widgets_x11_touch check, which sets
// TAVRIN_X11_TOUCH; skipped offscreen.
#include "widgets/hero/asmr_touch_layer.h"

#include "support/wait.h"
#include "support/x11_tools.h"

#include <QProcess>
#include <QTest>

namespace tavrin::widgets {
namespace {

class X11Touch : public test::X11Check<testing::Test> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_TOUCH"); }
    QString check() const override { return QStringLiteral("widgets_x11_touch"); }
};

TEST_F(X11Touch, APressHeldForMoreThanFourHundredEightyMillisecondsIsOneHold)
{
    QWidget window;
    window.setGeometry(60, 60, 800, 500);
    auto* catcher = new AsmrTapCatcher(&window);
    catcher->setGeometry(0, 0, 800, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    test::drainEvents(300);
    const QPoint at = catcher->mapToGlobal(QPoint(400, 250));
    const auto n = [](int v) { return QString::number(v); };

    const quint64 taps = asmrTaps().sequence(), holds = asmrHolds().sequence();
    // Run while the event loop turns, so the press is seen as it happens and
    // not together with its release.
    QProcess press;
    press.start(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), n(at.x()), n(at.y()), QStringLiteral("sleep"), QStringLiteral("0.2"),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.6"),
                 QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(test::waitUntil([&] { return press.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(press.exitCode(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return asmrHolds().sequence() > holds; }, 3000));
    test::drainEvents(300);
    EXPECT_EQ(asmrTaps().sequence(), taps + 1);
    EXPECT_EQ(asmrHolds().sequence(), holds + 1);
    ASSERT_TRUE(asmrHolds().value());
    EXPECT_LE((*asmrHolds().value() - QPointF(at)).manhattanLength(), 2);

    // A quick click: a tap, no hold.
    test::xClickAt(at);
    test::drainEvents(AsmrTapCatcher::kHoldMs + 200);
    EXPECT_EQ(asmrTaps().sequence(), taps + 2);
    EXPECT_EQ(asmrHolds().sequence(), holds + 1);
}

} // namespace
} // namespace tavrin::widgets
