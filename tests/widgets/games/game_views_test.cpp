#include "widgets/games/dodge_game_view.h"
#include "widgets/games/game_canvas.h"
#include "widgets/games/game_chrome.h"
#include "widgets/games/game_hub_overlay.h"
#include "widgets/games/hearts_display.h"
#include "widgets/games/pop_game_view.h"

#include "models/companion/companion_settings.h"
#include "state/companion/game_session.h"
#include "state/companion/pop_game.h"
#include "widgets/app_scope_fixture.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::widgets::games;
using models::games::PopSound;
using state::GameKind;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

class GameViews : public test::AppScopeTest {
protected:
    state::DodgeSession& session() { return state::gameSessionOf(c()); }
    void key(QWidget* to, int code, bool repeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(to, &press);
    }
    void storeBest(const QString& kind, qint64 best)
    {
        test::await(repo->updateCompanionSettings(
            [kind, best](models::CompanionSettings& settings) { settings.gameHighScores.insert(kind, best); }));
    }
};

TEST_F(GameViews, TheHubPicksPlaysAndCloses)
{
    storeBest(q("dodge"), 31);
    c().read(state::gameHubOpenProvider.notifier()).set(true);
    auto* hub = new GameHubOverlay(host);
    hub->setGeometry(0, 0, 700, 400);
    host->show();
    hub->rebuildNow();
    auto* title = qobject_cast<TitleCard*>(hub->content());
    ASSERT_TRUE(title);
    test::waitUntil([&] { return title->card(GameKind::pop)->hasFocus(); }, 1000);
    EXPECT_TRUE(title->card(GameKind::pop)->hasFocus()); // Enter starts Redare Dev at once

    QTest::mouseClick(title->card(GameKind::dodge), Qt::LeftButton);
    EXPECT_EQ(c().read(state::activeGameProvider), GameKind::dodge);
    hub->rebuildNow();
    auto* compact = qobject_cast<CompactHud*>(hub->content());
    ASSERT_TRUE(compact);
    compact->rebuildNow();
    EXPECT_EQ(compact->pauseTooltip(), q("Pause"));
    EXPECT_EQ(compact->hearts()->hearts().current, 6);
    QTest::mouseClick(compact, Qt::LeftButton, {}, compact->pauseRect().center().toPoint());
    EXPECT_TRUE(session().engine().paused);
    compact->rebuildNow();
    EXPECT_EQ(compact->pauseTooltip(), q("Resume"));

    // Closing pauses nothing further and leaves the run; the hub is gone.
    QTest::mouseClick(compact->findChild<CloseButton*>(), Qt::LeftButton);
    EXPECT_FALSE(c().read(state::gameHubOpenProvider));
    EXPECT_FALSE(c().read(state::activeGameProvider));

    // Redare Dev's display: the stored best stays as it was while the game runs.
    storeBest(q("pop"), 30);
    state::playGame(c(), GameKind::pop);
    hub->rebuildNow();
    auto* pop = qobject_cast<PopHud*>(hub->content());
    ASSERT_TRUE(pop);
    for (int i = 0; i < 7; ++i)
        c().read(state::popGameProvider.notifier()).pop(5, 0.1 * i);
    pop->rebuildNow();
    EXPECT_EQ(pop->score(), 35);
    // The stored best arrives once the settings row is read back.
    EXPECT_TRUE(test::waitUntil([&] {
        pop->rebuildNow();
        return pop->statsLine() == q("best 30  ·  longest run ×7");
    })) << pop->statsLine().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return pop->comboOpacity() == 1; }, 2000)); // fades in
    c().read(state::popGameProvider.notifier()).settle(10);
    pop->rebuildNow();
    EXPECT_TRUE(test::waitUntil([&] { return pop->comboOpacity() == 0; }, 2000));
}

TEST_F(GameViews, TheDodgeBoardTakesKeysOnceAndStallsShort)
{
    auto* view = new DodgeGameView(host);
    view->setGeometry(0, 0, 600, 300);
    host->show();
    view->rebuildNow();
    EXPECT_TRUE(view->ticking());
    key(view, Qt::Key_Down);
    key(view, Qt::Key_Down, true); // held: the repeats do nothing
    key(view, Qt::Key_Down, true);
    EXPECT_EQ(session().engine().lane, 3);
    key(view, Qt::Key_W);
    EXPECT_EQ(session().engine().lane, 2);
    key(view, Qt::Key_Return); // Enter does nothing while the run goes on
    session().engine().pieces = {models::games::FallingPiece{q("p"), 0, 0, 100, 1}};
    view->frame(0.016);
    view->frame(1.016); // a 1 s stall
    EXPECT_LE(session().engine().pieces[0].position, 100 + 140 * (0.016 + 0.05) + 1e-9);

    key(view, Qt::Key_Space);
    EXPECT_TRUE(session().engine().paused);
    view->rebuildNow();
    EXPECT_TRUE(view->pausedBanner()->isVisibleTo(view));
    EXPECT_FALSE(view->overBanner()->isVisibleTo(view));
    key(view, Qt::Key_Up);
    EXPECT_EQ(session().engine().lane, 2); // paused: no moves
    key(view, Qt::Key_Space);

    // Over: the banner, Space changes nothing, Enter plays again.
    session().engine().over = true;
    session().tick(0.01);
    view->rebuildNow();
    EXPECT_TRUE(view->overBanner()->isVisibleTo(view));
    EXPECT_FALSE(view->pausedBanner()->isVisibleTo(view));
    key(view, Qt::Key_Space);
    EXPECT_FALSE(session().engine().paused);
    key(view, Qt::Key_Enter);
    EXPECT_FALSE(session().engine().over);
    view->hide();
    EXPECT_FALSE(view->ticking());
}

TEST_F(GameViews, TheBubbleBoardPopsAndSoundsOncePerGap)
{
    state::playGame(c(), GameKind::pop);
    auto* canvas = new GameCanvas(GameKind::pop, host);
    canvas->setGeometry(0, 0, 800, 500);
    host->show();
    auto* view = qobject_cast<PopGameView*>(canvas->view());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->board().bubbles().isEmpty()); // the size is taken at the first frame
    view->frame(0);
    ASSERT_EQ(view->board().bubbles().size(), 13); // the first twelve, and one entering from below
    EXPECT_GT(view->board().bubbles().back().y, 500);
    QList<PopSound> sounds;
    view->setSoundSink([&](PopSound s) { sounds.append(s); });

    const auto highest = *view->board().highestBubble();
    const double top = view->board().bubbles()[highest].y;
    key(view, Qt::Key_Space);
    EXPECT_EQ(view->board().bubbles().size(), 12);
    for (const auto& b : view->board().bubbles())
        EXPECT_GE(b.y, top);
    key(view, Qt::Key_Space, true); // a repeat pops the next one, in the same instant: silent
    EXPECT_EQ(view->board().bubbles().size(), 11);
    EXPECT_EQ(sounds.size(), 1);
    EXPECT_GE(c().read(state::popGameProvider).score, 2);
    EXPECT_EQ(c().read(state::popGameProvider).combo, 2);

    // A click on a bubble's drawn centre pops it.
    const QPointF at = view->board().bubbles().back().at();
    QTest::mouseClick(view, Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(view->board().bubbles().size(), 10);
    EXPECT_EQ(view->board().bursts().size(), 3);
}

TEST(GameCardLayout, TheHintStaysInsideTheCardsPadding)
{
    // The same card with its hint and with a short best: the right-hand
    // padding of the footer shows the card alone in both.
    // In a wide face, as a desktop may give: the hints come out wider than
    // the card's inner width.
    const QFont before = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    const auto shot = [](state::GameKind kind, std::optional<qint64> best) {
        GameCard card(kind, false, best, [] {});
        card.resize(card.sizeHint());
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const int pad = 14;
    const QRect footer(0, GameCard::kHeight - pad - 18, GameCard::kWidth, 18);
    for (state::GameKind kind : {state::GameKind::pop, state::GameKind::dodge}) {
        const QImage hint = shot(kind, std::nullopt);
        const QImage best = shot(kind, 1);
        int inPadding = 0, drawn = 0;
        for (int y = footer.top(); y <= footer.bottom(); ++y)
            for (int x = 0; x < GameCard::kWidth; ++x) {
                const bool differs = hint.pixel(x, y) != best.pixel(x, y);
                drawn += differs;
                inPadding += differs && x >= GameCard::kWidth - pad;
            }
        EXPECT_EQ(inPadding, 0) << "the hint reaches the edge of card " << int(kind);
        EXPECT_GT(drawn, 100) << "no hint drawn on card " << int(kind);
    }
    QApplication::setFont(before);
}

} // namespace
