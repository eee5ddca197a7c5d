// The marble backdrop: the still gradient without the routine, grey frames
// when mono, the banked time and flow (no jump on a speed change or a
// still wallpaper), the 5 s bursts of a compact window, and the wash's
// marble layer for a pack with neither image nor scene.
#include "widgets/atmosphere/live_ambient_backdrop.h"

#include "platform/reactive/provider_scope.h"
#include "state/settings/app_stats_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "support/paint_count.h"
#include "support/pixels.h"
#include "support/test_env.h"
#include "theme/liquid_marble.h"
#include "theme/theme_pack_providers.h"
#include "widgets/atmosphere/window_watch.h"
#include "widgets/theme/themed_surfaces.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

using std::chrono::microseconds;

QImage shot(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

TEST(LiveAmbientBackdrop, WithoutTheRoutineItShowsTheStillGradientNavyOrGrey)
{
    struct Case {
        bool mono;
        QRgb corner;
    };
    for (const Case& c : {Case{false, 0xFF04060F}, Case{true, 0xFF050505}}) {
        LiveAmbientBackdrop still({1.0, 0, c.mono}, nullptr, nullptr);
        still.resize(400, 300);
        const QImage image = shot(still);
        EXPECT_EQ(image.pixel(0, 0), c.corner);
        EXPECT_FALSE(still.mayMove());
    }
}

TEST(LiquidMarble, MonoFramesAreGreyAndColourFramesNavyAndTheFlowMovesThem)
{
    QImage colour(120, 80, QImage::Format_ARGB32_Premultiplied), grey = colour, later = colour;
    theme::paintLiquidMarble(colour, {480, 320, 2, 1, false, 2});
    theme::paintLiquidMarble(grey, {480, 320, 2, 1, true, 2});
    theme::paintLiquidMarble(later, {480, 320, 3, 1, false, 3});
    int bluer = 0;
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x) {
            const QRgb g = grey.pixel(x, y), c = colour.pixel(x, y);
            ASSERT_TRUE(qRed(g) == qGreen(g) && qGreen(g) == qBlue(g)) << x << "," << y;
            ASSERT_EQ(qAlpha(c), 255);
            bluer += qBlue(c) > qRed(c) + 5;
        }
    EXPECT_EQ(bluer, colour.width() * colour.height());
    EXPECT_NE(colour, later);

    // A zero-sized area paints nothing.
    QImage untouched(10, 10, QImage::Format_ARGB32_Premultiplied);
    untouched.fill(0xFF123456);
    theme::paintLiquidMarble(untouched, {0, 320, 2, 1, false, 2});
    EXPECT_EQ(untouched.pixel(5, 5), 0xFF123456u);
    LiveAmbientBackdrop empty({1.0, 0, false});
    empty.resize(0, 0);
    QImage none(1, 1, QImage::Format_ARGB32_Premultiplied);
    none.fill(Qt::transparent);
    empty.render(&none);
    EXPECT_EQ(none.pixel(0, 0), 0u);
}

TEST(LiveAmbientBackdrop, TimeAndFlowAreBankedSoNothingJumps)
{
    QWidget window;
    window.resize(900, 600);
    auto* marble = new LiveAmbientBackdrop({1.0, 0, false}, &window);
    marble->resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(marble->isCompactWindow());
    EXPECT_TRUE(marble->isTicking());

    marble->onTick(microseconds(2'000'000));
    EXPECT_DOUBLE_EQ(marble->time(), 2.0);
    EXPECT_DOUBLE_EQ(marble->flow(), 2.0);
    // Faster: the flow goes on from where it was, three times the pace.
    marble->setConfig({3.0, 0, false});
    EXPECT_DOUBLE_EQ(marble->flow(), 2.0);
    marble->onTick(microseconds(2'500'000));
    EXPECT_DOUBLE_EQ(marble->flow(), 3.5);

    // A still wallpaper stops it and keeps the time; moving again goes on from there.
    marble->setConfig({0, 0, false});
    EXPECT_FALSE(marble->isTicking());
    EXPECT_DOUBLE_EQ(marble->time(), 2.5);
    marble->setConfig({1.0, 0, false});
    EXPECT_TRUE(marble->isTicking());
    marble->onTick(microseconds(100'000));
    EXPECT_DOUBLE_EQ(marble->time(), 2.6);
    EXPECT_NEAR(marble->flow(), 3.6, 1e-12);

    // The edge of standing still.
    marble->setConfig({0.001, 0, false});
    EXPECT_FALSE(marble->mayMove());
    marble->setConfig({0.0011, 0, false});
    EXPECT_TRUE(marble->mayMove());
    marble->setConfig({NAN, 0, false});
    EXPECT_FALSE(marble->mayMove());
}

TEST(LiveAmbientBackdrop, ACompactWindowMovesInBurstsOfFiveSecondsEachPressGivingTheNext)
{
    QWidget window;
    window.resize(600, 500);
    auto* marble = new LiveAmbientBackdrop({1.0, 0, false}, &window);
    marble->resize(600, 500);
    auto* button = new QPushButton(QStringLiteral("Elsewhere"), &window);
    button->setGeometry(10, 10, 100, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(marble->isCompactWindow());
    // The first run shows in a compact window too.
    ASSERT_TRUE(marble->isTicking());
    marble->onTick(microseconds(4'900'000));
    EXPECT_TRUE(marble->isTicking());
    marble->onTick(microseconds(5'033'283));
    EXPECT_FALSE(marble->isTicking());
    EXPECT_DOUBLE_EQ(marble->time(), 5.033283);

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(marble->isTicking());
    marble->onTick(microseconds(1'000'000));
    EXPECT_DOUBLE_EQ(marble->time(), 6.033283);

    // Widening the window lets it run on.
    marble->onTick(microseconds(5'100'000));
    EXPECT_FALSE(marble->isTicking());
    window.resize(900, 500);
    EXPECT_FALSE(marble->isCompactWindow());
    EXPECT_TRUE(marble->isTicking());
    marble->onTick(microseconds(6'000'000));
    EXPECT_TRUE(marble->isTicking());
}

TEST(LiveAmbientBackdrop, ANewPictureComesOnlyOnceTheFoldsHaveDriftedAndAStopShowsWhereItStopped)
{
    LiveAmbientBackdrop marble({1.0, 0, false});
    marble.resize(1360, 860);
    marble.onTick(microseconds(1'000'000));
    const QImage first = shot(marble);
    // A hundredth of a second drifts the folds by under a pixel: the same picture.
    marble.onTick(microseconds(1'010'000));
    EXPECT_EQ(shot(marble), first);
    // A tenth, by several: a new one.
    marble.onTick(microseconds(1'100'000));
    const QImage later = shot(marble);
    EXPECT_NE(later, first);

    // Made still between pictures, it shows the picture of where it stopped.
    marble.onTick(microseconds(1'110'000));
    EXPECT_EQ(shot(marble), later);
    marble.setConfig({0, 0, false});
    LiveAmbientBackdrop there({1.0, 0, false});
    there.resize(1360, 860);
    there.onTick(microseconds(1'110'000));
    EXPECT_EQ(shot(marble), shot(there));
}

// A dark picture with one bright square: the flow moves it along the row
// the test chose, so that a tick changes only the cells it leaves and enters.
int g_squareRow = 0;

void squareRoutine(QImage& image, const theme::MarbleUniforms& u)
{
    image.fill(qRgb(8, 10, 30));
    const int side = image.width() / 16;
    const int x = int(u.flow * image.width() / 2) % std::max(1, image.width() - side);
    for (int y = g_squareRow; y < std::min(image.height(), g_squareRow + side); ++y)
        for (int i = x; i < x + side; ++i)
            image.setPixel(i, y, qRgb(250, 240, 255));
}

TEST(LiveAmbientBackdrop, AFaintCopyRepaintsOnlyWhereAChangeShowsAndNotUnderOpaqueLayers)
{
    QWidget window;
    window.resize(1360, 860);
    auto* marble = new LiveAmbientBackdrop({1.0, 0, false}, &window, squareRoutine);
    marble->setGeometry(window.rect());
    marble->setOpacity(0.08);
    auto* cover = new QWidget(&window); // the dashboard's own opaque marble
    cover->setAttribute(Qt::WA_OpaquePaintEvent);
    cover->setGeometry(0, 0, 1360, 360);
    g_squareRow = 90; // low in the window, clear of the cover
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    marble->onTick(microseconds(1'000'000));
    marble->repaint();
    test::PaintRegions paints;
    marble->installEventFilter(&paints);

    marble->onTick(microseconds(1'100'000));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(paints.regions.size(), 1);
    const QRegion painted = paints.regions.takeFirst();
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_FALSE(painted.intersects(cover->geometry()));
    int area = 0;
    for (const QRect& r : painted)
        area += r.width() * r.height();
    // The cells the square left and entered, not the window.
    EXPECT_LT(area, 1360 * 860 / 8);
    // What shows after the partial repaint is the new picture everywhere.
    LiveAmbientBackdrop there({1.0, 0, false}, nullptr, squareRoutine);
    there.resize(1360, 860);
    there.setOpacity(0.08);
    there.onTick(microseconds(1'100'000));
    const QRect below(0, 360, 1360, 500);
    EXPECT_EQ(shot(*marble).copy(below), shot(there).copy(below));

    // Moving under the cover only, it repaints nothing at all.
    g_squareRow = 5;
    marble->onTick(microseconds(1'200'000));
    marble->repaint(); // the square leaves the lower row: shown once
    paints.regions.clear();
    marble->onTick(microseconds(1'300'000));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(paints.regions.isEmpty());
}

TEST(LiveAmbientBackdrop, CopiedSmallerItDrawsItsPictureScaled)
{
    // The glass over the dashboard takes a quarter-size copy of its marble.
    LiveAmbientBackdrop marble({1.0, 0, false});
    marble.resize(1336, 360);
    marble.onTick(microseconds(2'000'000));
    QImage small(334, 90, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter p(&small);
        p.scale(0.25, 0.25);
        marble.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    const QImage whole = shot(marble).scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LE(test::largestChannelDifference(small, whole), 24);
    EXPECT_EQ(qAlpha(small.pixel(333, 89)), 255); // it reaches every corner
}

TEST(WindowWatch, WhatOpaqueWidgetsStackedOverAWidgetHide)
{
    QWidget window;
    window.resize(400, 300);
    auto* below = new QWidget(&window); // stacked under: hides nothing
    below->setAttribute(Qt::WA_OpaquePaintEvent);
    below->setGeometry(0, 0, 400, 20);
    auto* base = new QWidget(&window);
    base->setGeometry(0, 0, 400, 300);
    auto* over = new QWidget(&window);
    over->setAttribute(Qt::WA_OpaquePaintEvent);
    over->setGeometry(10, 30, 50, 40);
    auto* glass = new QWidget(&window); // not opaque, but what it holds is
    glass->setGeometry(100, 100, 200, 100);
    auto* inner = new QWidget(glass);
    inner->setAttribute(Qt::WA_OpaquePaintEvent);
    inner->setGeometry(150, 50, 100, 100); // reaches beyond its holder
    auto* hidden = new QWidget(&window);
    hidden->setAttribute(Qt::WA_OpaquePaintEvent);
    hidden->setGeometry(0, 250, 400, 50);
    window.show();
    hidden->hide();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRegion covered = WindowWatch::coveredAbove(base);
    EXPECT_EQ(covered, QRegion(10, 30, 50, 40) + QRegion(250, 150, 50, 50));
}

TEST(BackdropWashMarble, APackWithNeitherImageNorSceneWashesTheMarbleFaintAndBlurred)
{
    test::TempHome home;
    const theme::ThemePack pack = theme::themePackById(std::nullopt);
    ASSERT_FALSE(pack.backdrop.hasImage());
    ASSERT_FALSE(pack.backdrop.scene);
    QWidget host;
    data::AppStat stat;
    stat.ambientGlowEnabled = true;
    models::AmbientTuning tuning;
    tuning.waveSpeed = 1.5;
    tuning.mono = false;
    new ProviderScope({state::appStatsProvider.overrideWithValue(std::optional(stat)),
                       theme::installedThemePacksProvider.overrideWithValue(QList<theme::ThemePack>{}),
                       state::ambientTuningProvider.overrideWithValue(tuning)},
                      &host);
    host.resize(900, 600);
    auto* wash = new AppBackdropWash(&host);
    wash->resize(900, 600);
    wash->rebuildNow();
    auto* marble = wash->findChild<LiveAmbientBackdrop*>();
    ASSERT_NE(marble, nullptr);
    EXPECT_NEAR(marble->config().speed, 0.9, 1e-12);
    EXPECT_EQ(marble->config().blur, 18);
    EXPECT_FALSE(marble->config().mono);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(marble->geometry(), wash->rect());
    EXPECT_TRUE(wash->drawsScene());
    // Faint: the navy marble at 8 % over nothing.
    QImage image(900, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    wash->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRgb px = image.pixel(450, 300);
    EXPECT_GT(qAlpha(px), 10);
    EXPECT_LT(qAlpha(px), 30);
}

} // namespace
} // namespace tavrin::widgets
