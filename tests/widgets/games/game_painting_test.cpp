#include "widgets/games/game_painting.h"
#include "widgets/games/game_texts.h"
#include "widgets/games/hearts_display.h"

#include "models/games/dodge_game.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::widgets::games;
using models::games::Bubble;
using models::games::Burst;
using models::games::DodgeGameEngine;
using models::games::FallingPiece;
using models::games::GameHearts;
using models::games::PopBoard;
using state::GameKind;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

QImage paintLaneBoard(const DodgeGameEngine& engine, QSize size = {600, 300})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    LaneBoardPainter(engine).paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    return image;
}

TEST(LaneBoardPainter, BlocksSitInTheirLaneAtTheirTrackPosition)
{
    DodgeGameEngine engine(1);
    engine.pieces = {FallingPiece{q("a"), 1, 4, 100, 1}};
    const QColor centre = paintLaneBoard(engine).pixelColor(500, 90);
    EXPECT_NEAR(centre.red(), 83, 2);
    EXPECT_NEAR(centre.green(), 153, 2);
    EXPECT_NEAR(centre.blue(), 255, 2);
    EXPECT_EQ(centre.alpha(), 255);

    const auto [left, right] = hitZoneSpan(600);
    EXPECT_DOUBLE_EQ(left, 44);
    EXPECT_DOUBLE_EQ(right, 96);

    const auto quarter = placeBlock({600, 300}, FallingPiece{q("b"), 0, 0, 300, 0.25});
    ASSERT_TRUE(quarter);
    EXPECT_NEAR(quarter->ease, 0.578, 0.001);
    EXPECT_NEAR(placeBlock({600, 300}, FallingPiece{q("c"), 0, 0, 300, 0.5})->ease, 0.875, 1e-12);
    EXPECT_DOUBLE_EQ(quarter->square.width(), 0.68 * 60);
    // More than one block side beyond either edge: not drawn.
    EXPECT_FALSE(placeBlock({600, 300}, FallingPiece{q("d"), 0, 0, -41, 1}));
    EXPECT_TRUE(placeBlock({600, 300}, FallingPiece{q("e"), 0, 0, -40, 1}));
    EXPECT_FALSE(placeBlock({600, 300}, FallingPiece{q("f"), 0, 0, 641, 1}));

    // A block at appear 0 draws nothing at all.
    engine.pieces = {FallingPiece{q("g"), 1, 4, 100, 0}};
    EXPECT_EQ(paintLaneBoard(engine).pixelColor(500, 90).alpha(), 0);
}

TEST(LaneBoardPainter, BurstsWidenThinAndFade)
{
    const BurstRing half = burstRing(0.68 * 60, 0.5);
    EXPECT_NEAR(half.radius, 35.7, 1e-9);
    EXPECT_NEAR(half.stroke, 2.856, 1e-9);
    EXPECT_NEAR(half.alpha, 0.375, 1e-12);
    EXPECT_NEAR(burstRing(10, 1).radius, 4.5, 1e-12);
    EXPECT_NEAR(burstRing(10, -1).radius, 13, 1e-12);

    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintBurst(p, {50, 50}, Qt::red, false, 40, 0);
    p.end();
    EXPECT_EQ(image, [] {
        QImage empty(100, 100, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }());
}

TEST(PopPainter, LabelsAndSteadyDroplets)
{
    struct Case {
        bool special;
        int combo;
        const char* text;  // "" for none
        double size;
    };
    for (const Case c : {Case{false, 2, "", 0}, {false, 3, "×3", 14.2}, {false, 5, "×5", 15}, {false, 12, "×12", 17.8},
                         {false, 25, "×25", 21}, {true, 1, "+5", 13.4}}) {
        Burst b;
        b.special = c.special;
        b.combo = c.combo;
        const auto label = burstLabel(b);
        if (!*c.text) {
            EXPECT_FALSE(label) << c.combo;
            continue;
        }
        ASSERT_TRUE(label) << c.combo;
        EXPECT_EQ(label->text, q(c.text));
        EXPECT_NEAR(label->pixelSize, c.size, 1e-9) << c.combo;
    }

    // The same board paints the same picture: the droplets come from the
    // burst's own seed.
    PopBoard board(3);
    board.layout({400, 300});
    board.burstsForTest() = {Burst{{200, 150}, 30, 120, false, 4, 77, 0.3}, Burst{{100, 100}, 20, 0, true, 1, 5, 0.6}};
    auto paint = [&] {
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        PopPainter(board).paint(p, QRectF(0, 0, 400, 300));
        return image;
    };
    const QImage first = paint();
    EXPECT_EQ(first, paint());
    EXPECT_EQ(first.pixelColor(0, 0).alpha(), 255); // the backdrop covers the board
}

TEST(GameTexts, HudsBannersAndCards)
{
    EXPECT_EQ(popStatsLine(30, 7), q("best 30  ·  longest run ×7"));
    EXPECT_EQ(popStatsLine(std::nullopt, 2), q("longest run ×2"));
    EXPECT_EQ(popStatsLine(12, 1), q("best 12"));
    EXPECT_EQ(popStatsLine(std::nullopt, 1), QString());
    EXPECT_FALSE(comboLine(1));
    EXPECT_EQ(comboLine(2), q("×2 combo"));

    using F = HeartFill;
    EXPECT_EQ(heartFills(GameHearts{6, 3}), (QList<F>{F::full, F::half, F::outline}));
    EXPECT_EQ(heartFills(GameHearts{6, 6}), (QList<F>{F::full, F::full, F::full}));
    EXPECT_EQ(heartFills(GameHearts{6, 0}), (QList<F>{F::outline, F::outline, F::outline}));
    EXPECT_EQ(HeartsDisplay(GameHearts{6, 3}, 26).sizeHint().width(), 84);

    EXPECT_EQ(bannerBest(true, 30).text, q("NEW BEST"));
    EXPECT_TRUE(bannerBest(true, 30).badge);
    EXPECT_EQ(bannerBest(false, 31).text, q("Best 31"));
    EXPECT_FALSE(bannerBest(false, 31).badge);
    EXPECT_TRUE(bannerBest(false, std::nullopt).text.isEmpty()); // a first run ending at 0

    const GameCardTexts fresh = gameCardTexts(GameKind::dodge, std::nullopt);
    EXPECT_EQ(fresh.title, q("Zedoz Oraz"));
    EXPECT_EQ(fresh.description, q("Blocks come at you. Three hearts. Keep moving."));
    EXPECT_EQ(fresh.footer, q("↑ ↓ to move · space to pause"));
    const GameCardTexts scored = gameCardTexts(GameKind::dodge, 31);
    EXPECT_EQ(scored.footer, q("Best 31"));
    EXPECT_EQ(scored.footerColor, 0xFFFFD93Du);
    const GameCardTexts pop = gameCardTexts(GameKind::pop, std::nullopt);
    EXPECT_EQ(pop.title, q("Redare Dev"));
    EXPECT_EQ(pop.tag, q("ASMR"));
    EXPECT_EQ(pop.footer, q("click, drag or space to pop"));
}

} // namespace
