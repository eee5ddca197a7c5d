// The product tour in a real window on a real X server, on a fresh
// profile: it opens by itself at its first stop, xdotool walks it with
// Right and ends it with Enter, and sqlite3 reads the stored marker; the
// idle clock waits while it shows and after Escape ends it. Run by
// the screens_x11_tour check under Xvfb, which sets TAVRIN_X11_TOUR;
// skipped in the offscreen suite.
#include "state/repository/repository_fixture.h"

#include "platform/reactive/provider_scope.h"
#include "screens/app_root.h"
#include "state/repository/database_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "state/workspace/idle_clock.h"
#include "state/workspace/shell_flags.h"
#include "support/x11_tools.h"
#include "widgets/onboarding/pro_tour.h"

#include <QApplication>
#include <QTest>

namespace tavrin::screens {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11Tour : public test::X11Check<test::RepoTest> {
protected:
    QString flag() const override { return s("TAVRIN_X11_TOUR"); }
    QString check() const override { return s("screens_x11_tour"); }
    QStringList tools() const override { return {s("xdotool"), s("sqlite3")}; }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        // As the app runs: without our test runner's marker.
        marker = qgetenv("TAVRIN_TEST_RUN");
        qunsetenv("TAVRIN_TEST_RUN");
        before();
        scope = new ProviderScope({state::databaseProvider.overrideWithValue(db)});
        root = new AppRoot(scope, AppRoot::Options{false, false, false});
        root->resize(1360, 860);
        root->move(40, 40);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        root->activateWindow();
        QApplication::setActiveWindow(root);
        test::drainEvents(100);
    }
    void TearDown() override
    {
        delete root;
        test::drainEvents(20);
        if (!marker.isEmpty())
            qputenv("TAVRIN_TEST_RUN", marker);
        X11Check::TearDown();
    }
    // What the store holds before the app opens.
    virtual void before() {}

    QByteArray marker;
    ProviderScope* scope = nullptr;
    AppRoot* root = nullptr;
};

TEST_F(X11Tour, AFreshProfileWalksTheTourAndStoresItsMarker)
{
    widgets::ProTourOverlay* tour = root->tour();
    ASSERT_TRUE(test::waitUntil([&] { return tour->tourVisible() && tour->hasFocus(); }))
        << "the tour did not open by itself";
    ASSERT_TRUE(tour->card());
    EXPECT_EQ(widgets::tourStops().at(tour->index()).title, s("Your life, on one line"));
    EXPECT_EQ(tour->card()->primaryLabel(), s("Show me"));
    for (int i = 0; i < 9; ++i) {
        test::xdotool({s("key"), s("Right")});
        test::drainEvents(80);
    }
    ASSERT_TRUE(test::waitUntil([&] { return tour->index() == 9; })) << "at stop " << tour->index() + 1;
    EXPECT_EQ(tour->card()->primaryLabel(), s("Start planning"));
    test::xdotool({s("key"), s("Return")});
    ASSERT_TRUE(test::waitUntil([&] { return !tour->tourVisible(); })) << "Enter did not close the tour";
    EXPECT_FALSE(tour->isVisible());
    const QString sql = s("SELECT companion_json FROM app_stats");
    EXPECT_TRUE(test::waitUntil([&] { return test::sqliteRead(dbPath(), sql).contains(s("\"guideSeen\":11")); }))
        << test::sqliteRead(dbPath(), sql).toStdString();
}

class X11TourIdle : public X11Tour {
protected:
    void before() override
    {
        models::AmbientTuning tuning;
        tuning.idleClockTimeoutSeconds = 10;
        wait(repo->setAmbientTuning(tuning));
    }
    bool clockUp() const { return scope->container().read(state::idleClockActiveProvider); }
};

TEST_F(X11TourIdle, TheClockWaitsWhileTheTourShowsAndAfterItCloses)
{
    widgets::ProTourOverlay* tour = root->tour();
    ASSERT_TRUE(test::waitUntil([&] { return tour->tourVisible() && tour->hasFocus(); }))
        << "the tour did not open by itself";
    ASSERT_TRUE(test::waitUntil(
        [&] { return scope->container().read(state::ambientTuningProvider).idleClockTimeoutSeconds == 10; }));
    // Twice the idle time without input: the tour stays on top, no clock under it.
    test::drainEvents(20'000);
    EXPECT_FALSE(clockUp()) << "the clock came up under the tour";
    EXPECT_TRUE(tour->tourVisible());

    test::xdotool({s("key"), s("Escape")});
    ASSERT_TRUE(test::waitUntil([&] { return !tour->tourVisible(); })) << "Escape did not close the tour";
    test::drainEvents(5000);
    EXPECT_FALSE(clockUp()) << "closing the tour landed on the clock";
    // A whole idle time after the tour, it comes as usual.
    EXPECT_TRUE(test::waitUntil([&] { return clockUp(); }, 12'000)) << "no clock after the tour";
}

} // namespace
} // namespace tavrin::screens
