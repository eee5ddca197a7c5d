#pragma once

// The home screen in a window on a real X server over the test's store, for
// the dashboard's X11 checks (run under Xvfb with TAVRIN_X11_CLICKS set):
// a check names its CTest entry, may store a layout or rows first, and
// reads back what the app stored with sqlite3.

#include "state/repository/repository_fixture.h"

#include "platform/reactive/provider_scope.h"
#include "screens/home_screen.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/hero/hero_grid.h"
#include "widgets/hero/hero_panel.h"
#include "widgets/toolbar/timeline_toolbar.h"

#include "support/x11_tools.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace tavrin::test {

class X11HomeCheck : public X11Check<RepoTest> {
protected:
    QString flag() const override { return QStringLiteral("TAVRIN_X11_CLICKS"); }
    QStringList tools() const override { return {QStringLiteral("xdotool"), QStringLiteral("sqlite3")}; }
    // What the store holds before the home screen opens.
    virtual void before() {}

    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        before();
        widgets::registerHeroViews();
        widgets::registerToolbarViews();
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        new ProviderScope({state::databaseProvider.overrideWithValue(db),
                           state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo))},
                          window.get());
        home = new screens::HomeScreen(window.get());
        home->setGeometry(0, 0, 1400, 900);
        window->setGeometry(50, 50, 1400, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        drainEvents(100);
    }
    void TearDown() override
    {
        window.reset();
        drainEvents(30);
        X11Check::TearDown();
    }

    widgets::HeroPanel* panel() const { return window->findChild<widgets::HeroPanel*>(); }
    // The content of a tile kind on the canvas, once it is there.
    template <typename W>
    W* tileContent(models::HeroTile tile)
    {
        widgets::HeroPlacedTile* placed = panel() ? panel()->grid()->tileView(tile) : nullptr;
        return placed ? placed->findChild<W*>() : nullptr;
    }
    QString read(const QString& sql) { return sqliteRead(dbPath(), sql); }

    std::unique_ptr<QWidget> window;
    screens::HomeScreen* home = nullptr;
};

} // namespace tavrin::test
