// The idle clock in a real window on a real X server, driven by xdotool:
// after a 10 s idle time the dashboard shows the clock (seen on a
// screenshot), pointer moves keep it, a key typed into a field closes it
// and still types; opened by the clock button it stays pinned, and its
// "12H" button, hovered and clicked, stores the 24-hour display (read back
// with sqlite3). Run by the screens_x11_idle_clock check under Xvfb, which
// sets TAVRIN_X11_IDLE_CLOCK; skipped in the offscreen suite.
#include "state/repository/repository_fixture.h"

#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "screens/home_screen.h"
#include "state/repository/database_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "state/workspace/idle_clock.h"
#include "support/x11_tools.h"
#include "widgets/idle_clock/hero_clock_overlay.h"
#include "widgets/hero/hero_panel.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11IdleClock : public test::X11Check<test::RepoTest> {
protected:
    QString flag() const override { return s("TAVRIN_X11_IDLE_CLOCK"); }
    QString check() const override { return s("screens_x11_idle_clock"); }
    QStringList tools() const override { return {s("xdotool"), s("sqlite3"), s("import")}; }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        m_realClock = Clock::install(std::make_shared<SystemClock>());
        registerHeroViews();
        models::AmbientTuning tuning;
        tuning.idleClockTimeoutSeconds = 10;
        wait(repo->setAmbientTuning(tuning));
        window.resize(1360, 860);
        scope = new ProviderScope({state::databaseProvider.overrideWithValue(db)}, &window);
        home = new screens::HomeScreen(&window);
        home->setGeometry(window.rect());
        field = new QLineEdit(home);
        field->setGeometry(20, 820, 200, 28);
        window.move(0, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(test::waitUntil([&] { return panel() != nullptr; }, 10000));
        ASSERT_TRUE(test::waitUntil(
            [&] { return scope->container().read(state::ambientTuningProvider).idleClockTimeoutSeconds == 10; }));
        field->raise();
        test::drainEvents(300);
    }
    void TearDown() override
    {
        if (ready()) {
            delete scope;
            scope = nullptr;
            test::drainEvents(20);
            Clock::install(m_realClock);
        }
        X11Check::TearDown();
    }
    HeroPanel* panel() const { return home ? home->findChild<HeroPanel*>() : nullptr; }
    void move(QPoint global)
    {
        test::xdotool({s("mousemove"), QString::number(global.x()), QString::number(global.y())});
        test::drainEvents(60);
    }
    QImage screenshot()
    {
        const QString file = m_dir.filePath(s("shot.png"));
        QProcess run;
        run.start(s("import"), {s("-window"), s("root"), file});
        EXPECT_TRUE(run.waitForFinished(20000));
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }
    // How far apart two shots are over the panel, 0..255 per channel on average.
    double differenceOverPanel(const QImage& a, const QImage& b)
    {
        const QRect r(panel()->mapToGlobal(QPoint(0, 0)), panel()->size());
        double sum = 0;
        int n = 0;
        for (int y = r.top(); y < r.bottom(); y += 4)
            for (int x = r.left(); x < r.right(); x += 4) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
                ++n;
            }
        return n ? sum / (3.0 * n) : 0;
    }

    QWidget window;
    ProviderScope* scope = nullptr;
    screens::HomeScreen* home = nullptr;
    QLineEdit* field = nullptr;
    QTemporaryDir m_dir;
    std::shared_ptr<Clock> m_realClock;
};

TEST_F(X11IdleClock, ComesWhenIdleStaysThroughMovesAndGoesWithAKeyThatStillTypes)
{
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    move(panel()->mapToGlobal(QPoint(600, 200)));
    const QImage before = screenshot();
    ASSERT_TRUE(test::waitUntil([&] { return panel()->clock() != nullptr; }, 16000)) << "no clock after 10 s";
    EXPECT_FALSE(scope->container().read(state::idleClockPinnedProvider));
    test::drainEvents(800);
    const QImage shown = screenshot();
    EXPECT_GT(differenceOverPanel(before, shown), 4.0) << "the screenshot shows no clock";

    for (int i = 0; i < 6; ++i)
        move(panel()->mapToGlobal(QPoint(300 + 80 * i, 150 + 10 * i)));
    test::drainEvents(500);
    EXPECT_NE(panel()->clock(), nullptr) << "moves keep the clock";

    test::xdotool({s("key"), s("a")});
    ASSERT_TRUE(test::waitUntil([&] { return panel()->clock() == nullptr; }));
    EXPECT_TRUE(test::waitUntil([&] { return field->text() == s("a"); })) << field->text().toStdString();
}

TEST_F(X11IdleClock, TheClockButtonPinsItAndItsHourButtonStoresTheDisplay)
{
    // The panel's buttons show while the pointer is over them.
    HeroPanelButtons* buttons = panel()->buttons();
    move(buttons->mapToGlobal(buttons->rect().center()));
    ASSERT_TRUE(test::waitUntil([&] { return buttons->isShown(); }));
    const HeroPanelButtons::Button* clockButton = buttons->button(s("clock"));
    ASSERT_TRUE(clockButton);
    test::xClickAt(buttons->mapToGlobal(clockButton->rect.center().toPoint()));
    ASSERT_TRUE(test::waitUntil([&] { return panel()->clock() != nullptr; }));
    EXPECT_TRUE(scope->container().read(state::idleClockPinnedProvider));
    HeroClockOverlay* clock = panel()->clock();

    // Hovered, the bar shows; its hour button stores the 24-hour display.
    move(clock->mapToGlobal(QPoint(clock->width() / 2, clock->height() / 2)));
    ASSERT_TRUE(test::waitUntil([&] { return clock->barShown() && clock->barOpacity() > 0.99; }));
    const HeroClockOverlay::Action* hours = clock->action(s("hours"));
    ASSERT_TRUE(hours);
    EXPECT_EQ(hours->label, s("12H"));
    test::xClickAt(clock->mapToGlobal(hours->rect.center().toPoint()));
    const QString sql = s("SELECT ambient_tuning_json FROM app_stats");
    EXPECT_TRUE(test::waitUntil([&] { return test::sqliteRead(dbPath(), sql).contains(s("\"clock24h\":true")); }))
        << test::sqliteRead(dbPath(), sql).toStdString();
    EXPECT_TRUE(scope->container().read(state::idleClockActiveProvider)) << "a pinned clock stays";

    // A click on the timeline below keeps it; Escape closes it.
    test::xClickAt(home->mapToGlobal(home->bottomPaneRect().center()));
    test::drainEvents(200);
    EXPECT_TRUE(scope->container().read(state::idleClockActiveProvider));
    test::xdotool({s("key"), s("Escape")});
    EXPECT_TRUE(test::waitUntil([&] { return panel()->clock() == nullptr; }));
}

} // namespace
} // namespace tavrin::widgets
