// A live scene in a real window under Xvfb: its frame rate, that an
// unmapped window costs nothing, and that a click on a button over the
// scene reaches the button and still boosts the scene. Run by the
// widgets_x11_scene check, which sets TAVRIN_X11_SCENE; skipped offscreen.
#include "widgets/atmosphere/scenes/live_theme_scene.h"

#include "support/x11_tools.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

namespace tavrin::widgets {
namespace {

class CountedScene : public LiveThemeScene {
    Q_OBJECT

public:
    using LiveThemeScene::LiveThemeScene;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        LiveThemeScene::paintEvent(event);
    }
};

class X11Scene : public test::X11Check<testing::Test> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_SCENE"); }
    QString check() const override { return QStringLiteral("widgets_x11_scene"); }
};

TEST_F(X11Scene, RepaintsAtThirtyFramesStopsWhileUnmappedAndSeesClicksItDoesNotTake)
{
    QWidget window;
    window.setGeometry(40, 40, 1360, 860);
    auto* scene = new CountedScene({models::LiveSceneKind::koiPond, 1.0, 0, true, true, false}, &window);
    scene->setGeometry(0, 0, 1360, 860);
    auto* button = new QPushButton(QStringLiteral("Over"), &window);
    button->setGeometry(600, 400, 160, 60);
    int clicks = 0;
    double atPress = -1;
    QElapsedTimer sincePress;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    QObject::connect(button, &QPushButton::pressed, [&] {
        atPress = scene->time();
        sincePress.start();
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);

    // 30 a second at most (about 90); a busy machine (or a sanitized build)
    // paints fewer, as a frame then takes longer than its period.
    scene->paints = 0;
    QTest::qWait(3000);
    EXPECT_GE(scene->paints, 10);
    EXPECT_LE(scene->paints, 95);

    const QString id = QString::number(window.winId());
    test::xdotool({QStringLiteral("windowunmap"), QStringLiteral("--sync"), id});
    QTest::qWait(300);
    EXPECT_FALSE(scene->isTicking());
    scene->paints = 0;
    const double frozen = scene->time();
    QTest::qWait(1000);
    EXPECT_EQ(scene->paints, 0);
    EXPECT_EQ(scene->time(), frozen);
    test::xdotool({QStringLiteral("windowmap"), QStringLiteral("--sync"), id});
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->isTicking(); }, 3000));
    QTest::qWait(500);
    EXPECT_GT(scene->paints, 0);

    test::xClickAt(button->mapToGlobal(button->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 3000));
    ASSERT_GE(atPress, 0);
    // The press the button kept still reached the scene: its clock runs boosted.
    EXPECT_GT(scene->boost(), 0.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sincePress.elapsed() >= 1000; }, 2000));
    // About 1.54 s on a quiet machine, never more than the boosted clock
    // allows (ticks that come late are clamped, so a busy one gains less).
    const double gained = scene->time() - atPress;
    EXPECT_GT(gained, 0.0);
    EXPECT_LT(gained, 1.75);
}

} // namespace
} // namespace tavrin::widgets

#include "x11_live_scene_test.moc"
