// The game hub over the home screen on a real X server, driven by xdotool:
// Enter starts Redare Dev, Spaces pop, Esc records the score (read back with
// sqlite3); then a click on the Zedoz Oraz card, Down and Space. Run by the
// home_x11_games check under Xvfb; skipped in the offscreen suite.
#include "state/repository/repository_fixture.h"

#include "platform/reactive/provider_scope.h"
#include "screens/home_screen.h"
#include "state/companion/game_session.h"
#include "state/companion/pop_game.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/games/dodge_game_view.h"
#include "widgets/games/game_canvas.h"
#include "widgets/games/game_chrome.h"
#include "widgets/games/game_hub_overlay.h"
#include "widgets/games/pop_game_view.h"
#include "widgets/hero/hero_panel.h"

#include "support/x11_tools.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::screens {
namespace {

using state::GameKind;

// Shows a real HomeScreen in a window and plays through both games in one long test. Input leaves
// through the X server and comes back as ordinary Qt events some time later, so the test waits for
// a visible effect before it sends the next key. Provider state tells which game is active, the
// widgets tell who has the focus, and the database file tells what was saved. Both halves share
// one window and one provider container, so the second starts from the state the first left
// behind.
QString q(const char* s) { return QString::fromUtf8(s); }

class X11Games : public test::X11Check<test::RepoTest> {
protected:
    QString flag() const override { return q("TAVRIN_X11_CLICKS"); }
    QString check() const override { return q("home_x11_games"); }
    QStringList tools() const override { return {q("xdotool"), q("sqlite3")}; }

    void SetUp() override
    {
        X11Check::SetUp();
        // A return inside the base SetUp ends only that function, so ready() has to be asked here
        // before any window is built. When it says no, the window pointer stays null, which the
        // reset in TearDown accepts.
        if (!ready())
            return;
        widgets::registerHeroViews();
        widgets::games::registerGameViews();
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        // The overrides hand the screen the test's own database and repository, so scores land in
        // the file that sqlite3 reads later. The window is the parent of scope and screen and
        // deletes both, hence the plain pointers.
        scope = new ProviderScope({state::databaseProvider.overrideWithValue(db),
                                   state::taskRepositoryProvider.overrideWithValue(
                                       std::shared_ptr<state::TaskRepository>(repo))},
                                  window.get());
        home = new HomeScreen(window.get());
        home->setGeometry(0, 0, 1400, 900);
        window->setGeometry(50, 50, 1400, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        test::drainEvents(100);
    }
    void TearDown() override
    {
        // The widgets go before the base TearDown because they work on its database; the drain
        // gives work still queued a turn in between.
        window.reset();
        test::drainEvents(30);
        X11Check::TearDown();
    }

    ProviderContainer& c() { return scope->container(); }
    widgets::games::GameHubOverlay* hub() const { return window->findChild<widgets::games::GameHubOverlay*>(); }
    void press(const char* key) { test::xdotool({q("key"), q(key)}); }

    std::unique_ptr<QWidget> window;
    ProviderScope* scope = nullptr;
    HomeScreen* home = nullptr;
};

TEST_F(X11Games, RedareDevThenZedozOraz)
{
    // The games tile's tap.
    c().read(state::gameHubOpenProvider.notifier()).set(true);
    ASSERT_TRUE(test::waitUntil([&] { return hub() && qobject_cast<widgets::games::TitleCard*>(hub()->content()); }))
        << "no hub in the dashboard";
    auto* title = qobject_cast<widgets::games::TitleCard*>(hub()->content());
    // Return goes to the focused widget, so the press below starts the pop game only once its card
    // has the focus.
    ASSERT_TRUE(test::waitUntil([&] { return title->card(GameKind::pop)->hasFocus(); })) << "the first card lacks the focus";

    press("Return");
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::activeGameProvider) == GameKind::pop; }));
    ASSERT_TRUE(test::waitUntil([&] { return home->findChild<widgets::games::GameCanvas*>() != nullptr; }))
        << "the lower pane holds no game canvas";
    auto* view = home->findChild<widgets::games::PopGameView*>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(test::waitUntil([&] { return view->hasFocus(); })) << "the board did not take the focus";
    for (int i = 0; i < 3; ++i) {
        press("space");
        test::drainEvents(60);
    }
    // The hub's content is now a PopHud in place of the title card, and the cast gives null until
    // that swap has happened. Three presses have to bring the score to 3 or more.
    ASSERT_TRUE(test::waitUntil([&] {
        auto* hud = qobject_cast<widgets::games::PopHud*>(hub()->content());
        return hud && hud->score() >= 3;
    })) << "score " << c().read(state::popGameProvider).score;

    press("Escape");
    ASSERT_TRUE(test::waitUntil([&] { return !c().read(state::gameHubOpenProvider); })) << "Esc left the hub open";
    const QString read = q("SELECT companion_json FROM app_stats;");
    // Polled, since the write may reach the file after the hub has closed. Only the two key names
    // are looked for, not the score itself.
    EXPECT_TRUE(test::waitUntil([&] {
        const QString json = test::sqliteRead(dbPath(), read);
        return json.contains(q("gameHighScores")) && json.contains(q("\"pop\""));
    })) << "sqlite3 reads: " << test::sqliteRead(dbPath(), read).toStdString();

    c().read(state::gameHubOpenProvider.notifier()).set(true);
    ASSERT_TRUE(test::waitUntil([&] { return hub() && qobject_cast<widgets::games::TitleCard*>(hub()->content()); }));
    // Fetched again: the earlier pointer belonged to the hub's first opening.
    title = qobject_cast<widgets::games::TitleCard*>(hub()->content());
    test::drainEvents(100);
    QWidget* card = title->card(GameKind::dodge);
    test::xClickAt(card->mapToGlobal(card->rect().center()));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::activeGameProvider) == GameKind::dodge; }))
        << "the click did not reach the card";
    widgets::games::DodgeGameView* dodge = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        dodge = home->findChild<widgets::games::DodgeGameView*>();
        return dodge && dodge->hasFocus();
    })) << "the board did not take the focus";
    // Taken before the press, so the check is relative: from lane 1, Down must lead to lane 2.
    const int lane = state::gameSessionOf(c()).engine().lane;
    press("Down");
    EXPECT_TRUE(test::waitUntil([&] { return state::gameSessionOf(c()).engine().lane == lane + 1; }));
    press("space");
    EXPECT_TRUE(test::waitUntil([&] { return dodge->pausedBanner()->isVisible(); })) << "no pause banner";
}

} // namespace
} // namespace tavrin::screens
