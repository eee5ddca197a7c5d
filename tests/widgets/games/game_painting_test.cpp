/*
 * Checks the drawing of the two games, both as numbers and as pixels. Boards are set up by hand,
 * painted into images without a window, and compared with known colours or with a second picture
 * of the same scene. Cached pictures are held against shapes drawn directly, and rounds painted by
 * pixel against Qt's ellipses, each within a small tolerance. The sprite cache is tested for what
 * it keeps and what it drops, and the texts around the games for their wording and limits.
 */
#include "widgets/games/game_painting.h"
#include "widgets/games/game_sprites.h"
#include "widgets/games/game_texts.h"
#include "widgets/games/hearts_display.h"

#include "models/games/dodge_game.h"

#include <QImage>

#include <algorithm>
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

// A board painted into a clear image of `size` at `dpr`.
template <typename Painter, typename Scene>
QImage paintBoard(const Scene& scene, QSize size, GameDrawing drawing, double dpr)
{
    // The image has size times dpr real pixels, while the painter goes on working in logical ones:
    // 500 x 400 at 2 gives 1000 x 800.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    Painter(scene, drawing).paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    // Painting is ended before the image is handed back, so no painter is still at work on it.
    p.end();
    return image;
}

QImage paintLaneBoard(const DodgeGameEngine& engine, QSize size = {600, 300}, GameDrawing drawing = GameDrawing::cached,
                      double dpr = 1)
{
    return paintBoard<LaneBoardPainter>(engine, size, drawing, dpr);
}

QImage paintPopBoard(const PopBoard& board, QSize size, GameDrawing drawing, double dpr = 1)
{
    return paintBoard<PopPainter>(board, size, drawing, dpr);
}

// How far two pictures of the same scene lie apart: the mean difference of
// a channel, and the share of pixels off by more than 32 in any channel.
struct Apart {
    double mean = 0;
    double farShare = 0;
};
// A single pixel off by 40 in one channel of a 10 x 10 image gives a mean of 40 / 400 = 0.1 and a
// far share of 0.01. The mean shows a slight tint over the whole picture, the share a few pixels
// that are badly off.
Apart apart(const QImage& a, const QImage& b)
{
    EXPECT_EQ(a.size(), b.size());
    double sum = 0;
    qint64 far = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d[] = {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                             std::abs(qAlpha(p) - qAlpha(q))};
            sum += d[0] + d[1] + d[2] + d[3];
            // The worst channel decides, and a pixel counts once however many of its channels are
            // off.
            far += *std::max_element(std::begin(d), std::end(d)) > 32;
        }
    const double pixels = double(a.width()) * a.height();
    return {sum / (4 * pixels), double(far) / pixels};
}

TEST(LaneBoardPainter, BlocksSitInTheirLaneAtTheirTrackPosition)
{
    DodgeGameEngine engine(1);
    // Lane 1 of five, each 60 px high, has its middle at y = 90. Track positions count from the
    // right edge, so 100 on a board 600 wide lands at x = 500.
    engine.pieces = {FallingPiece{q("a"), 1, 4, 100, 1}};
    const QColor centre = paintLaneBoard(engine).pixelColor(500, 90);
    EXPECT_NEAR(centre.red(), 83, 2);
    EXPECT_NEAR(centre.green(), 153, 2);
    EXPECT_NEAR(centre.blue(), 255, 2);
    EXPECT_EQ(centre.alpha(), 255);

    const auto [left, right] = hitZoneSpan(600);
    // A piece at track position 530 is drawn at x = 70, the middle of this span.
    EXPECT_DOUBLE_EQ(left, 44);
    EXPECT_DOUBLE_EQ(right, 96);

    const auto quarter = placeBlock({600, 300}, FallingPiece{q("b"), 0, 0, 300, 0.25});
    ASSERT_TRUE(quarter);
    // The ease is 1 - (1 - appear)³: 1 - 0.75³ = 0.578 at a quarter and 0.875 at a half.
    EXPECT_NEAR(quarter->ease, 0.578, 0.001);
    EXPECT_NEAR(placeBlock({600, 300}, FallingPiece{q("c"), 0, 0, 300, 0.5})->ease, 0.875, 1e-12);
    // The square keeps its full side of 40.8 while the block is still appearing; the growth is
    // carried by the ease alone.
    EXPECT_DOUBLE_EQ(quarter->square.width(), 0.68 * 60);
    // More than one block side beyond either edge: not drawn.
    EXPECT_FALSE(placeBlock({600, 300}, FallingPiece{q("d"), 0, 0, -41, 1}));
    // The side is 40.8, so -40 still touches the board's edge region and is placed, while -41 and
    // 641 are beyond the limits of -40.8 and 640.8.
    EXPECT_TRUE(placeBlock({600, 300}, FallingPiece{q("e"), 0, 0, -40, 1}));
    EXPECT_FALSE(placeBlock({600, 300}, FallingPiece{q("f"), 0, 0, 641, 1}));

    // A block at appear 0 draws nothing at all.
    engine.pieces = {FallingPiece{q("g"), 1, 4, 100, 0}};
    EXPECT_EQ(paintLaneBoard(engine).pixelColor(500, 90).alpha(), 0);
}

TEST(LaneBoardPainter, BurstsWidenThinAndFade)
{
    // The second value falls from 1 to 0 as the burst ages, and the radius grows from 0.45 to 1.3
    // of the side. Halfway that is 0.875 x 40.8 = 35.7.
    const BurstRing half = burstRing(0.68 * 60, 0.5);
    EXPECT_NEAR(half.radius, 35.7, 1e-9);
    EXPECT_NEAR(half.stroke, 2.856, 1e-9);
    EXPECT_NEAR(half.alpha, 0.375, 1e-12);
    EXPECT_NEAR(burstRing(10, 1).radius, 4.5, 1e-12);
    // Below 0 the ring stays at its final size, 1.3 x 10 = 13, and does not go on growing.
    EXPECT_NEAR(burstRing(10, -1).radius, 13, 1e-12);

    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // A burst with nothing left of its life must not touch the image, not even with a faint ring.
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
    // The size is 13 + 0.4 x combo, at most 21: a combo of 12 gives 17.8, and 25 would give 23 but
    // is held at 21. Combos below 3 have no label, while a special bubble shows its bonus even at
    // 1.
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
    // The image is not cleared first, so two pictures can be equal only because the painter covers
    // every pixel of it.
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

// The cached pictures stand in for the shapes: a bubble, block or droplet
// lands within half a device pixel of where it was drawn and its hue and
// wobble within a step, so only pixels on a rim's sharp edge may differ by
// much (about 1 % of a board crowded with bubbles), and the mean not at all.
TEST(GamePictures, CopiedPicturesLookLikeTheShapesTheyStandFor)
{
    for (const double dpr : {1.0, 2.0}) {
        PopBoard board(7);
        board.layout({500, 400});
        board.tick(0.3);
        // Centres and radii off the pixel grid are used here, since a copied picture has to be
        // rounded to whole pixels and whole numbers would not show that.
        board.bubblesForTest().append(Bubble{250.3, 200.7, 40, 0, 1.1, 77, true, 0.4});
        board.burstsForTest() = {Burst{{150.4, 120.6}, 35, 200, false, 6, 11, 0.12},
                                 Burst{{330, 260.2}, 28, 0, true, 1, 5, 0.5}};
        // The same board goes through both ways of drawing, so whatever differs comes from the
        // cached pictures.
        const Apart pop = apart(paintPopBoard(board, {500, 400}, GameDrawing::cached, dpr),
                                paintPopBoard(board, {500, 400}, GameDrawing::direct, dpr));
        EXPECT_LT(pop.mean, 0.8) << dpr;
        // At dpr 1 the board has 200,000 pixels, so fewer than 3000 may be far off.
        EXPECT_LT(pop.farShare, 0.015) << dpr;

        DodgeGameEngine engine(1);
        // One piece is whole, one is still appearing and one stands in the hit zone, so full and
        // partly grown blocks are both compared.
        engine.pieces = {FallingPiece{q("a"), 1, 4, 100.3, 1}, FallingPiece{q("b"), 3, 2, 410.6, 0.4},
                         FallingPiece{q("c"), 0, 7, 530, 1}};
        engine.bursts = {models::games::PieceBurst{1, 2, 530, true, 0.6}};
        const Apart lane = apart(paintLaneBoard(engine, {600, 300}, GameDrawing::cached, dpr),
                                 paintLaneBoard(engine, {600, 300}, GameDrawing::direct, dpr));
        EXPECT_LT(lane.mean, 0.5) << dpr;
        EXPECT_LT(lane.farShare, 0.004) << dpr;
    }
}

TEST(GamePictures, RoundsCoveredByPixelMatchQtsEllipses)
{
    // A stroke of 0 means a filled round; otherwise the radius is that of the middle of the line,
    // as with Qt's pen.
    struct Case {
        QPointF centre;
        double radius, stroke;
    };
    for (const Case c : {Case{{50, 50}, 30, 0}, {{50.3, 49.6}, 20.5, 0}, {{50.5, 50.5}, 35, 2.5}, {{49.2, 50.7}, 12, 0.8},
                         {{50, 50}, 40, 6}}) {
        auto paint = [&](bool byPixel) {
            QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            const QColor colour(255, 120, 40, 200);
            if (byPixel) {
                paintRound(p, c.centre, c.radius, c.stroke, colour);
            } else if (c.stroke > 0) {
                p.setPen(QPen(colour, c.stroke));
                p.drawEllipse(c.centre, c.radius, c.radius);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                p.drawEllipse(c.centre, c.radius, c.radius);
            }
            return image;
        };
        const QImage ours = paint(true), qts = paint(false);
        // The sums compare how much ink each way lays down in all, the worst value how far a
        // single pixel strays. Either alone could miss a fault: a shifted round has the right sum,
        // and a slightly thin one has no bad pixel.
        double inked[2] = {0, 0};
        int worst = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                inked[0] += qAlpha(ours.pixel(x, y));
                inked[1] += qAlpha(qts.pixel(x, y));
                worst = std::max(worst, std::abs(qAlpha(ours.pixel(x, y)) - qAlpha(qts.pixel(x, y))));
            }
        // Qt covers a stroke thinner than a pixel with less than its width.
        EXPECT_NEAR(inked[0] / inked[1], 1, c.stroke > 0 && c.stroke < 1 ? 0.2 : 0.05) << c.radius << " " << c.stroke;
        EXPECT_LT(worst, 90) << c.radius << " " << c.stroke;
    }

    // A painter that is scaled cannot take a copied picture: Qt draws it.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // In the image the round has its centre at (50, 50) and a radius of 20. The middle must be
    // red, and (50, 75), 25 px away, must stay clear.
    p.scale(2, 2);
    EXPECT_FALSE(copiesPixels(p));
    paintRound(p, {25, 25}, 10, 0, Qt::red);
    p.end();
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(50, 75).alpha(), 0);
}

TEST(GamePictures, TheCacheKeepsTheNewestWithinItsBudget)
{
    SpriteCache& cache = SpriteCache::local();
    // The cache is shared beyond this test, so it is emptied before the counting starts and again
    // at the end.
    cache.clear();
    int drawn = 0;
    auto sprite = [&](int i) -> const QImage& {
        // The drawing function runs when the cache has no picture for the key, so the counter
        // shows which calls were misses.
        return cache.sprite(SpriteKey{99, i}, {512, 512}, 1, [&](QPainter& p) {
            ++drawn;
            // The number goes into the colour, so a picture returned for the wrong key is noticed.
            p.fillRect(QRect(0, 0, 512, 512), QColor::fromRgb(QRgb(0xFF000000u | quint32(i))));
        });
    };
    // Each picture has 262,144 pixels, about 26 million for all hundred, far over the budget. The
    // pixel is read at once, before the next call can push entries out.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(sprite(i).pixel(3, 3), 0xFF000000u | quint32(i));
    EXPECT_EQ(drawn, 100);
    EXPECT_LT(cache.count(), 40); // 8 M pixels: at most 32 of these
    EXPECT_GT(cache.count(), 10);
    sprite(99); // the newest are kept
    EXPECT_EQ(drawn, 100);
    sprite(0); // the oldest went
    EXPECT_EQ(drawn, 101);
    cache.clear();
}

TEST(GameTexts, HudsBannersAndCards)
{
    // The two halves come and go separately: no best, no first half; a run of 1 is not worth
    // showing. With neither the line is empty, without a stray separator.
    EXPECT_EQ(popStatsLine(30, 7), q("best 30  ·  longest run ×7"));
    EXPECT_EQ(popStatsLine(std::nullopt, 2), q("longest run ×2"));
    EXPECT_EQ(popStatsLine(12, 1), q("best 12"));
    EXPECT_EQ(popStatsLine(std::nullopt, 1), QString());
    EXPECT_FALSE(comboLine(1));
    EXPECT_EQ(comboLine(2), q("×2 combo"));

    using F = HeartFill;
    // Hearts are counted in halves: 6 make three hearts, and 3 left fill one and a half.
    EXPECT_EQ(heartFills(GameHearts{6, 3}), (QList<F>{F::full, F::half, F::outline}));
    EXPECT_EQ(heartFills(GameHearts{6, 6}), (QList<F>{F::full, F::full, F::full}));
    EXPECT_EQ(heartFills(GameHearts{6, 0}), (QList<F>{F::outline, F::outline, F::outline}));
    // Three hearts of 26 px and two gaps of 3 px make 84.
    EXPECT_EQ(HeartsDisplay(GameHearts{6, 3}, 26).sizeHint().width(), 84);

    // A new best shows the badge words without the number; otherwise the old best is named.
    EXPECT_EQ(bannerBest(true, 30).text, q("NEW BEST"));
    EXPECT_TRUE(bannerBest(true, 30).badge);
    EXPECT_EQ(bannerBest(false, 31).text, q("Best 31"));
    EXPECT_FALSE(bannerBest(false, 31).badge);
    EXPECT_TRUE(bannerBest(false, std::nullopt).text.isEmpty()); // a first run ending at 0

    // Without a best score the footer explains the controls; once there is one it gives way to the
    // score, in a colour of its own.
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
