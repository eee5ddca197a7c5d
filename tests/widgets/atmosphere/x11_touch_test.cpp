// The touch catcher and layer in a real window under Xvfb: a press held by
// the X server's pointer for 0.6 s is one tap and one hold, a quick click a
// tap alone, and 0.2 s after a click the screen (taken by ImageMagick's
// import) shows a star burst there. Run by the widgets_x11_touch check,
// which sets TAVRIN_X11_TOUCH; skipped offscreen.
#include "widgets/atmosphere/asmr_touch_layer.h"

#include "theme/theme_pack.h"

#include "support/wait.h"
#include "support/x11_tools.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace tavrin::widgets {
namespace {

class X11Touch : public test::X11Check<testing::Test> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_TOUCH"); }
    QString check() const override { return QStringLiteral("widgets_x11_touch"); }
    QStringList tools() const override { return {QStringLiteral("xdotool"), QStringLiteral("import")}; }
};

// How many pixels within `radius` of `centre` on the screen are bright.
int brightNear(const QImage& screen, QPoint centre, int radius)
{
    int count = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            if (!screen.valid(x, y))
                continue;
            const QColor c = screen.pixelColor(x, y);
            count += c.red() + c.green() + c.blue() > 300;
        }
    return count;
}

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

TEST_F(X11Touch, AClickOnASparkleLayerShowsABurstThereAFifthOfASecondLater)
{
    QWidget window;
    window.setGeometry(60, 60, 800, 500);
    auto* ground = new QWidget(&window);
    ground->setGeometry(0, 0, 800, 500);
    ground->setStyleSheet(QStringLiteral("background: black"));
    auto* layer = new AsmrTouchLayer(theme::themePackById(QStringLiteral("nightowl")), true, &window);
    layer->setGeometry(0, 0, 800, 500);
    layer->setSoundSink([](TouchSound) {});
    auto* catcher = new AsmrTapCatcher(&window);
    catcher->setGeometry(0, 0, 800, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Before its first automatic burst (at 1.5 s of its clock).
    const QPoint at = catcher->mapToGlobal(QPoint(300, 250));
    const QPoint away = catcher->mapToGlobal(QPoint(650, 485));
    QProcess click;
    click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                            QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(test::waitUntil([&] { return click.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(layer->field().effects().size(), 1);
    test::drainEvents(200);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("screen.png"));
    QProcess shot;
    shot.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    ASSERT_TRUE(test::waitUntil([&] { return shot.state() == QProcess::NotRunning; }, 10000));
    const QImage screen(file);
    ASSERT_FALSE(screen.isNull());
    EXPECT_GT(brightNear(screen, at, 60), 20);
    EXPECT_EQ(brightNear(screen, away, 12), 0);
}

} // namespace
} // namespace tavrin::widgets
