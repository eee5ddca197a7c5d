#include "widgets/app_scope_fixture.h"

#include "state/repository/task_repository_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "support/fake_video_player.h"
#include "support/paint_count.h"
#include "support/test_env.h"
#include "theme/theme_pack_providers.h"
#include "widgets/atmosphere/ambient_backdrops.h"
#include "widgets/atmosphere/ambient_scene_player.h"
#include "widgets/atmosphere/live_ambient_backdrop.h"
#include "widgets/hero/hero_glass.h"
#include "widgets/hero/hero_panel.h"
#include "widgets/theme/themed_surfaces.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

QImage rendered(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Whether `region` holds all of `rect` (QRegion::contains only tells an overlap).
bool covers(const QRegion& region, const QRect& rect) { return (QRegion(rect) - region).isEmpty(); }

QImage whiteImage(int w = 64, int h = 48)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

TEST(LivingImageBackdrop, MotionAtAPhaseSwaysAndBreathes)
{
    const LivingImageMotion m = LivingImageMotion::at(2.1);
    EXPECT_NEAR(m.offset.x(), 2.818, 5e-4);
    EXPECT_NEAR(m.offset.y(), 0.890, 5e-4);
    EXPECT_NEAR(m.scale, 1.06985, 5e-6);
    const LivingImageMotion zero = LivingImageMotion::at(0);
    EXPECT_NEAR(zero.offset.y(), 1.4, 1e-12);
    EXPECT_NEAR(zero.scale, 1.045, 1e-12);
}

TEST(LivingImageBackdrop, ARepaintComesOnceSomePixelMovesByAWholePixel)
{
    struct Case {
        double from, to;
        QSizeF size;
        bool moves;
    };
    const Case cases[] = {
        {0, 0.05, {1360, 860}, false},        // the corners 0.8 px on
        {0, 0.07, {1360, 860}, true},         // 1.2 px
        {0.07, 0, {1360, 860}, true},         // back again
        {0, 0.07, {200, 120}, false},         // a small image moves less
        {0, 0.5, {200, 120}, true},
        {1.9635, 2.2635, {1360, 860}, false}, // the zoom at its turn, barely changing
    };
    for (const Case& c : cases)
        EXPECT_EQ(LivingImageMotion::movesVisibly(c.from, c.to, c.size), c.moves)
            << c.from << " to " << c.to << " over " << c.size.width();
}

TEST(LivingImageBackdrop, SpeedOneAddsAboutAFourteenthOfAPhaseASecond)
{
    LivingImageBackdrop living({{}, 1, false});
    // The first tick counts 16 ms, then each the time since the one before,
    // never more than 50 ms.
    living.onTick(std::chrono::microseconds(33'333));
    EXPECT_NEAR(living.phase(), 0.016 * 0.14, 1e-12);
    for (int k = 2; k <= 31; ++k)
        living.onTick(std::chrono::microseconds(33'333LL * k));
    EXPECT_NEAR(living.phase(), 0.016 * 0.14 + 30 * 0.033333 * 0.14, 1e-6);
    const double before = living.phase();
    living.onTick(std::chrono::microseconds(33'333LL * 31 + 2'000'000));
    EXPECT_NEAR(living.phase() - before, 0.05 * 0.14, 1e-12) << "a long stall counts as one 50 ms frame";
}

TEST(LivingImageBackdrop, AStillImageIsUntransformedWithNoTickerAndDarkenedByThePack)
{
    test::TempHome home;
    QWidget host;
    host.resize(200, 120);
    theme::HeroBackdrop backdrop;
    backdrop.imageDarken = 0.25;
    for (const auto& [still, speed] : {std::pair(true, 1.0), std::pair(false, 0.001)}) {
        auto* living = new LivingImageBackdrop({backdrop, speed, still}, &host);
        living->setImage(whiteImage());
        living->setGeometry(host.rect());
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        EXPECT_FALSE(living->transforms());
        EXPECT_FALSE(living->isTicking());
        const QImage image = rendered(living);
        for (const QPoint at : {QPoint(0, 0), QPoint(100, 60), QPoint(199, 119)})
            EXPECT_EQ(image.pixel(at), qRgb(191, 191, 191)) << still << " " << at.x();
        delete living;
    }
    // Moving, the ticker runs; no darkening adds no fill.
    backdrop.imageDarken = 0;
    auto* moving = new LivingImageBackdrop({backdrop, 1, false}, &host);
    moving->setImage(whiteImage());
    moving->setGeometry(host.rect());
    moving->show();
    EXPECT_TRUE(moving->isTicking());
    EXPECT_EQ(rendered(moving).pixel(100, 60), qRgb(255, 255, 255));
    moving->setConfig({backdrop, 0, false});
    EXPECT_FALSE(moving->isTicking()) << "speed 0 stops it";
}

// A picture with detail everywhere, so that any shift shows.
QImage detailedPicture()
{
    QImage picture(320, 200, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, ((x + y) * 11) % 256));
    return picture;
}

// The detailed picture as a moving living image, shown at 700 x 300.
struct MovingDetail {
    explicit MovingDetail(const theme::HeroBackdrop& backdrop)
    {
        host.resize(700, 300);
        living = new LivingImageBackdrop({backdrop, 3, false}, &host);
        living->setImage(detailedPicture());
        living->setGeometry(host.rect());
        host.show();
    }
    QWidget host;
    LivingImageBackdrop* living = nullptr;
};

TEST(LivingImageBackdrop, AMovingImageShowsThePictureOfItsPhaseWholeAndWhereOnlyPartIsRepainted)
{
    theme::HeroBackdrop backdrop;
    backdrop.imageDarken = 0.3;
    MovingDetail shown(backdrop);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.host));
    LivingImageBackdrop* living = shown.living;
    const auto painted = [&] {
        QImage image(living->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        living->paintFrame(p, QSizeF(living->size()));
        return image;
    };
    for (int tick = 1; tick <= 40; ++tick) {
        living->onTick(std::chrono::microseconds(tick * 50'000));
        if (tick % 10 != 0)
            continue;
        const QImage want = painted();
        EXPECT_EQ(rendered(living), want) << tick;
        // Only a strip repainted: it shows this phase's picture there too.
        QImage strip(living->size(), QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
        const QRect part(100, 37, 300, 150);
        living->render(&strip, part.topLeft(), QRegion(part));
        EXPECT_EQ(strip.copy(QRect(QPoint(100, 37), part.size())), want.copy(part)) << tick;
    }
}

// The glass over the dashboard blurs a quarter-size copy of the backdrop,
// asked for with every frame: the image gives the same copy as shrinking
// its full picture would, for each picture it shows.
TEST(LivingImageBackdrop, AShrunkCopyIsItsPictureShrunkAtEachPhase)
{
    theme::HeroBackdrop backdrop;
    backdrop.imageDarken = 0.2;
    MovingDetail shown(backdrop);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.host));
    LivingImageBackdrop* living = shown.living;
    const auto shrunk = [](const std::function<void(QPainter&)>& draw) {
        QImage image(175, 75, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.scale(0.25, 0.25);
        draw(p);
        return image;
    };
    for (int tick = 1; tick <= 30; ++tick) {
        living->onTick(std::chrono::microseconds(tick * 50'000));
        if (tick % 10 != 0)
            continue;
        const QImage full = rendered(living);
        const QImage want = shrunk([&](QPainter& p) { p.drawImage(0, 0, full); });
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(shrunk([&](QPainter& p) { living->render(&p, QPoint(), QRegion(), QWidget::DrawChildren); }), want)
                << tick << " " << again;
    }
    // A new darkening at the same phase is a new picture.
    backdrop.imageDarken = 0.6;
    living->setConfig({backdrop, 3, false});
    const QImage full = rendered(living);
    EXPECT_EQ(shrunk([&](QPainter& p) { living->render(&p, QPoint(), QRegion(), QWidget::DrawChildren); }),
              shrunk([&](QPainter& p) { p.drawImage(0, 0, full); }));

    // Given straight (to the glass), the copy is the one drawn shrunk, and
    // numbered anew with each picture only.
    ASSERT_TRUE(living->hasShrunkCopy());
    const quint64 number = living->pictureNumber();
    const QImage given = living->shrunkCopy(QSize(175, 75));
    EXPECT_EQ(given.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              shrunk([&](QPainter& p) { p.drawImage(0, 0, full); }));
    EXPECT_EQ(living->shrunkCopy(QSize(175, 75)).cacheKey(), given.cacheKey()) << "kept while the picture stays";
    EXPECT_EQ(living->pictureNumber(), number);
    for (int tick = 31; living->pictureNumber() == number && tick < 200; ++tick) {
        living->onTick(std::chrono::microseconds(tick * 50'000));
        living->shrunkCopy(QSize(175, 75));
    }
    EXPECT_NE(living->pictureNumber(), number) << "a new phase shown is a new picture";
    EXPECT_EQ(living->shrunkCopy(QSize(175, 75)).convertToFormat(QImage::Format_ARGB32_Premultiplied),
              shrunk([&](QPainter& p) { p.drawImage(0, 0, rendered(living)); }));
    living->setConfig({backdrop, 3, true});
    EXPECT_FALSE(living->hasShrunkCopy()) << "a still image is drawn straight";
}

TEST(WebSceneImage, AKeyTheStoreHasNoBytesForShowsNothing)
{
    WebSceneImage image(s("web:sky"));
    test::drainEvents(10);
    EXPECT_FALSE(image.hasImage());
    EXPECT_EQ(image.sizeHint(), QSize(0, 0));
    forgetWebSceneBytes(s("web:sky")); // nothing there; no harm
}

class AmbientScenePlayerTest : public test::AppScopeTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        return {ambientVideoPlayerFactoryProvider.overrideWithValue([this]() -> std::unique_ptr<media::VideoPlayer> {
            auto player = std::make_unique<test::FakeVideoPlayer>();
            made.push_back(player.get());
            return player;
        })};
    }
    std::shared_ptr<AmbientScenePlayer> scene() { return c().read(ambientScenePlayerProvider); }
    int count(const QString& call) const { return int(made.back()->calls.count(call)); }

    // Released players are deleted: whether one was let go of.
    bool gone(std::size_t i) const { return !made[i] || made[i]->disposed(); }

    std::vector<QPointer<test::FakeVideoPlayer>> made;
};

TEST_F(AmbientScenePlayerTest, TwoLayersOnOnePathShareOnePlayer)
{
    const QString path = s("/videos/rain.mp4");
    auto* a = new AmbientVideoLayer(path, true, host);
    auto* b = new AmbientVideoLayer(path, true, host);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(a->controller(), b->controller());
    EXPECT_EQ(scene()->users(), 2);
    EXPECT_EQ(count(s("open ") + path), 1);
    EXPECT_TRUE(made[0]->looping());
    EXPECT_EQ(made[0]->volume(), 0);

    delete a;
    EXPECT_TRUE(made[0]->playing()) << "one layer hidden: the other still shows it";
    delete b;
    EXPECT_FALSE(made[0]->playing()) << "both hidden: paused, not let go";
    EXPECT_FALSE(gone(0));
    scene()->hide();
    EXPECT_EQ(scene()->users(), 0) << "never below 0";

    auto* again = new AmbientVideoLayer(path, true, host);
    EXPECT_TRUE(made[0]->playing()) << "a new show resumes";
    EXPECT_EQ(count(s("open ") + path), 1) << "without reopening";
    EXPECT_EQ(made.size(), 1u);

    // The mute flag changes only the volume.
    again->setVideo(path, false);
    EXPECT_EQ(made[0]->volume(), 100);
    EXPECT_EQ(count(s("open ") + path), 1);
    EXPECT_EQ(scene()->users(), 1) << "a changed layer does not count twice";
    again->setVideo(s("/videos/sea.mp4"), false);
    EXPECT_EQ(made.size(), 1u) << "another file opens on the same player";
    EXPECT_EQ(scene()->openPath(), s("/videos/sea.mp4"));
    delete again;
}

TEST_F(AmbientScenePlayerTest, TheLayerPublishesItsVideoAfterTheFrameAndTakesItBackWhenItGoes)
{
    auto* layer = new AmbientVideoLayer(s("/videos/rain.mp4"), true, host);
    EXPECT_EQ(c().read(state::ambientVideoControllerProvider), nullptr) << "not during the build";
    test::drainEvents(20);
    EXPECT_EQ(c().read(state::ambientVideoControllerProvider), layer->controller());
    EXPECT_EQ(c().read(state::ambientVideoPlayerProvider), layer->controller());
    delete layer;
    test::drainEvents(20);
    EXPECT_EQ(c().read(state::ambientVideoControllerProvider), nullptr);
    EXPECT_EQ(c().read(state::ambientVideoPlayerProvider), nullptr);
}

TEST_F(AmbientScenePlayerTest, LeavingTheVideoSceneOrChangingPackWithoutOneReleasesThePlayer)
{
    const QString video = s("/videos/rain.mp4");
    wait(repo->addAmbientScene(s("video"), video, true));
    wait(repo->addAmbientScene(s("image"), s("/photos/white.png"), false));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::ambientBackgroundProvider).has_value(); }));
    auto* layer = new AmbientVideoLayer(video, true, host);
    ASSERT_EQ(made.size(), 1u);
    delete layer;

    // Another video scene keeps it; a photo lets it go.
    wait(repo->setThemePack(s("koi")));
    test::drainEvents(20);
    EXPECT_FALSE(gone(0)) << "a pack change while a video scene is active keeps the player";
    wait(repo->setActiveAmbientScene(s("/photos/white.png")));
    ASSERT_TRUE(test::waitUntil([&] { return gone(0); }));
    EXPECT_EQ(scene()->player(), nullptr);
    EXPECT_EQ(scene()->openPath(), std::nullopt);

    // Back to the video: a new player opens the path again.
    wait(repo->setActiveAmbientScene(video));
    test::drainEvents(20);
    auto* back = new AmbientVideoLayer(video, true, host);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(count(s("open ") + video), 1);
    delete back;

    // No scene at all and a pack change: released.
    wait(repo->setActiveAmbientScene(std::nullopt));
    test::drainEvents(20);
    EXPECT_TRUE(gone(1));
    auto* third = new AmbientVideoLayer(video, true, host);
    delete third;
    EXPECT_FALSE(gone(2));
    wait(repo->setThemePack(s("monk")));
    ASSERT_TRUE(test::waitUntil([&] { return gone(2); }));
}

#if defined(__GLIBC__)
// Whether a block the size of a decoded picture is mapped on its own (as
// the process maps large blocks) rather than served from the heaps.
bool mappedOnItsOwn(std::size_t bytes)
{
    void* (*volatile allocate)(std::size_t) = std::malloc;
    const std::size_t before = mallinfo2().hblks;
    auto* block = static_cast<char*>(allocate(bytes));
    block[0] = 1;
    const bool mapped = mallinfo2().hblks > before;
    std::free(block);
    return mapped;
}

TEST_F(AmbientScenePlayerTest, PicturesComeFromTheHeapsOnlyWhileAVideoIsOpen)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's allocator takes no glibc tuning";
#endif
#endif
    const std::size_t picture720p = 1280 * 720 * 3 / 2, picture4k = 3840 * 2160 * 3 / 2;
    mallopt(M_MMAP_THRESHOLD, 128 * 1024); // as the app starts
    ASSERT_TRUE(mappedOnItsOwn(picture720p));
    auto* layer = new AmbientVideoLayer(s("/videos/rain.mp4"), true, host);
    EXPECT_FALSE(mappedOnItsOwn(picture720p)) << "mapped and faulted in again for every frame";
    EXPECT_FALSE(mappedOnItsOwn(picture4k));
    delete layer;
    EXPECT_FALSE(mappedOnItsOwn(picture720p)) << "only paused: the player is kept";
    scene()->release();
    // The heaps' free space, given back a few seconds after a release,
    // would serve the block otherwise.
    malloc_trim(0);
    EXPECT_TRUE(mappedOnItsOwn(picture720p)) << "let go of: large blocks are mapped on their own again";
}
#endif

TEST_F(AmbientScenePlayerTest, AWhitePhotoSceneShowsUnderTheWashAndABrokenOneShowsOnlyTheWash)
{
    QTemporaryDir home;
    const QString white = QDir(home.path()).filePath(s("white.png"));
    ASSERT_TRUE(whiteImage(80, 60).save(white));
    host->show();
    auto* backdrop = new AmbientBackdrop({white, models::AmbientSceneKind::image, true, std::nullopt}, host);
    backdrop->setGeometry(0, 0, 300, 200);
    const QRgb px = rendered(backdrop).pixel(150, 100);
    EXPECT_NEAR(qRed(px), 178, 1);
    EXPECT_NEAR(qGreen(px), 178, 1);
    EXPECT_NEAR(qBlue(px), 178, 1);

    backdrop->setBackground({QDir(home.path()).filePath(s("missing.png")), models::AmbientSceneKind::image, true, std::nullopt});
    const QImage nothing = rendered(backdrop);
    EXPECT_EQ(qAlpha(nothing.pixel(150, 100)), 77) << "black at 0.3 alone";
    EXPECT_EQ(qRed(nothing.pixel(150, 100)), 0);

    // A video that will not open: black under the wash.
    backdrop->setBackground({s("/videos/missing.mp4"), models::AmbientSceneKind::video, true, std::nullopt});
    test::drainEvents(10);
    ASSERT_NE(backdrop->videoLayer(), nullptr);
    EXPECT_EQ(rendered(backdrop).pixel(150, 100), qRgb(0, 0, 0));
}

TEST_F(AmbientScenePlayerTest, TheVideoCoversTheLayerUnderItsWashAndIsNotDrawnWhileCovered)
{
    host->resize(400, 300);
    auto* layer = new AmbientVideoLayer(s("/videos/rain.mp4"), true, host);
    layer->setGeometry(0, 0, 320, 90);
    test::PaintCount paints;
    layer->installEventFilter(&paints);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    ASSERT_EQ(made.size(), 1u);
    // Left half red, right half blue: the wider box crops the frame's top
    // and bottom rows, so the halves stay where they are, doubled.
    QImage frame(160, 90, QImage::Format_RGB32);
    frame.fill(Qt::red);
    for (int y = 0; y < 90; ++y)
        for (int x = 80; x < 160; ++x)
            frame.setPixel(x, y, qRgb(0, 0, 255));
    made[0]->showFrame(frame);
    test::drainEvents(20);
    const QImage shown = rendered(layer);
    // Black at 0.3 over the frame, as the raster engine blends it.
    EXPECT_EQ(shown.pixel(20, 45), qRgb(178, 0, 0));
    EXPECT_EQ(shown.pixel(300, 45), qRgb(0, 0, 178));
    EXPECT_EQ(shown.pixel(159, 10), qRgb(178, 0, 0));
    EXPECT_EQ(shown.pixel(160, 10), qRgb(0, 0, 178));

    auto* cover = new QWidget(host);
    cover->setAttribute(Qt::WA_OpaquePaintEvent);
    cover->setGeometry(0, 0, 400, 300);
    cover->show();
    cover->raise();
    test::drainEvents(20);
    const int before = paints.paints;
    for (int i = 0; i < 3; ++i) {
        made[0]->showFrame(frame.mirrored(true, false));
        test::drainEvents(20);
    }
    EXPECT_EQ(paints.paints, before) << "no frame drawn while covered";
    EXPECT_EQ(count(s("pause")), 0) << "it plays on";

    delete cover;
    ASSERT_TRUE(test::waitUntil([&] { return paints.paints > before; })) << "seen again, drawn again";
    EXPECT_EQ(rendered(layer).pixel(20, 45), qRgb(0, 0, 178)) << "the latest frame";
    delete layer;
}

// A frame repaints the layer (and all that lies over it) only where it
// differs from the one before, and far enough around that for the glass
// blurring the layer to show it; the same frame again repaints nothing and
// is no new picture for the glass.
TEST_F(AmbientScenePlayerTest, AFrameRepaintsOnlyWhereItChangesAndAsFarAsTheGlassBlursIt)
{
    host->resize(800, 400);
    auto* layer = new AmbientVideoLayer(s("/videos/rain.mp4"), true, host);
    layer->setGeometry(0, 0, 640, 360);
    test::PaintRegions paints;
    layer->installEventFilter(&paints);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    ASSERT_EQ(made.size(), 1u);
    // A frame of half the layer's size (no crop, each pixel 2 x 2).
    QImage first(320, 180, QImage::Format_RGB32);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            first.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x * y) % 256));
    made[0]->showFrame(first);
    test::drainEvents(20);
    ASSERT_FALSE(paints.regions.isEmpty());
    EXPECT_TRUE(covers(paints.regions.back(), layer->rect())) << "the first frame is drawn whole";

    struct Case {
        const char* what;
        QRect changed; // in the frame's pixels; none for the same frame
        bool whole;
    };
    const Case cases[] = {
        {"a block at the left", QRect(20, 30, 6, 4), false},
        {"a block at the bottom right", QRect(300, 170, 4, 4), false},
        {"the same frame", QRect(), false},
        {"everything", QRect(0, 0, 320, 180), true},
    };
    QImage shown = first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage next = shown.copy();
        for (int y = c.changed.top(); y <= c.changed.bottom(); ++y)
            for (int x = c.changed.left(); x <= c.changed.right(); ++x)
                next.setPixel(x, y, ~next.pixel(x, y) | 0xFF000000u);
        const quint64 number = layer->pictureNumber();
        paints.regions.clear();
        made[0]->showFrame(next);
        test::drainEvents(20);
        QRegion painted;
        for (const QRegion& r : paints.regions)
            painted += r;
        if (c.changed.isEmpty()) {
            EXPECT_TRUE(painted.isEmpty());
            EXPECT_EQ(layer->pictureNumber(), number) << "the glass keeps its blur";
            continue;
        }
        EXPECT_NE(layer->pictureNumber(), number);
        const QRect onLayer(c.changed.topLeft() * 2, c.changed.size() * 2);
        // The widest blur over the backdrop reaches 3 sigma of 16 px.
        EXPECT_TRUE(covers(painted, onLayer.adjusted(-48, -48, 48, 48) & layer->rect()));
        if (c.whole)
            EXPECT_TRUE(covers(painted, layer->rect()));
        else
            EXPECT_LT(painted.boundingRect().width() * painted.boundingRect().height(), 640 * 360 / 4)
                << "a small change repaints little";
        // What it draws is the new frame, under the wash.
        const QImage drawn = rendered(layer);
        const QPoint at = onLayer.topLeft();
        const QRgb want = next.pixel(c.changed.topLeft());
        EXPECT_NEAR(qRed(drawn.pixel(at)), qRed(want) * 178 / 255, 1);
        EXPECT_NEAR(qGreen(drawn.pixel(at)), qGreen(want) * 178 / 255, 1);
        shown = next;
    }
    delete layer;
}

// A backdrop owner with the video as its backdrop and glass over it, as
// the dashboard has.
class GlassOverVideo : public QWidget, public HeroBackdropSource {
    Q_OBJECT

public:
    explicit GlassOverVideo(QWidget* parent) : QWidget(parent) {}
    AmbientVideoLayer* layer = nullptr;
    QImage backdropImage() const override { return layer ? layer->shrunkCopy(layer->size() / 4) : QImage(); }
    quint64 backdropGeneration() const override { return layer ? layer->pictureNumber() : 0; }
    QWidget* backdropOrigin() override { return layer; }
};

// Under a panel, a frame repaints beyond its change only where glass
// blurring the backdrop lies within the blur's reach of it: the card
// itself is repainted there, the rest of the layer only where it changed.
TEST_F(AmbientScenePlayerTest, AFrameRepaintsBeyondItsChangeOnlyTheGlassWithinTheBlursReach)
{
    host->resize(800, 400);
    auto* panel = new GlassOverVideo(host);
    panel->setGeometry(0, 0, 640, 360);
    panel->layer = new AmbientVideoLayer(s("/videos/rain.mp4"), true, panel);
    panel->layer->setGeometry(0, 0, 640, 360);
    auto* card = new HeroGlass(nullptr, panel);
    card->setGeometry(400, 40, 120, 80);
    auto* hidden = new HeroGlass(nullptr, panel);
    hidden->setGeometry(40, 200, 120, 80);
    hidden->hide();
    test::PaintRegions layerPaints, cardPaints;
    panel->layer->installEventFilter(&layerPaints);
    card->installEventFilter(&cardPaints);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    ASSERT_EQ(made.size(), 1u);
    QImage shown(320, 180, QImage::Format_RGB32);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            shown.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x * y) % 256));
    made[0]->showFrame(shown);
    test::drainEvents(20);

    const QRect onCard = card->geometry();
    struct Case {
        const char* what;
        QRect changed; // in the frame's pixels
        bool reachesCard;
    };
    const Case cases[] = {
        {"far from the glass", QRect(240, 150, 4, 4), false},
        {"under the hidden card", QRect(40, 120, 4, 4), false},
        {"beside the card, within reach", QRect(186, 50, 4, 4), true},
        {"under the card", QRect(230, 40, 4, 4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage next = shown.copy();
        for (int y = c.changed.top(); y <= c.changed.bottom(); ++y)
            for (int x = c.changed.left(); x <= c.changed.right(); ++x)
                next.setPixel(x, y, ~next.pixel(x, y) | 0xFF000000u);
        layerPaints.regions.clear();
        cardPaints.regions.clear();
        made[0]->showFrame(next);
        test::drainEvents(20);
        QRegion painted, cardPainted;
        for (const QRegion& r : layerPaints.regions)
            painted += r;
        for (const QRegion& r : cardPaints.regions)
            cardPainted += r.translated(onCard.topLeft());
        const QRect onLayer(c.changed.topLeft() * 2, c.changed.size() * 2);
        EXPECT_TRUE(covers(painted, onLayer));
        // The widest blur over the backdrop reaches 3 sigma of 16 px.
        const QRect reach = onLayer.adjusted(-48, -48, 48, 48);
        if (c.reachesCard) {
            EXPECT_TRUE(covers(cardPainted, reach & onCard)) << "the card shows the change blurred";
            EXPECT_TRUE(covers(painted, reach & onCard));
        } else {
            EXPECT_TRUE(cardPainted.isEmpty());
        }
        // Beside the change and off the card, the layer is repainted no
        // farther than the cell the change lies in.
        EXPECT_TRUE((painted - onLayer.adjusted(-32, -32, 32, 32) - onCard.adjusted(-32, -32, 32, 32)).isEmpty());
        // What it draws is the new frame, under the wash.
        const QRgb want = next.pixel(c.changed.topLeft());
        EXPECT_NEAR(qRed(rendered(panel->layer).pixel(onLayer.topLeft())), qRed(want) * 178 / 255, 1);
        shown = next;
    }
    delete panel;
}

// The glass blurs a quarter-size copy of the dashboard's backdrop, asked
// for with every frame: the layer gives the same copy as shrinking its full
// picture would, for each frame it shows.
TEST_F(AmbientScenePlayerTest, AShrunkCopyOfTheVideoIsItsPictureShrunkForEachFrame)
{
    host->resize(400, 300);
    auto* layer = new AmbientVideoLayer(s("/videos/rain.mp4"), true, host);
    layer->setGeometry(0, 0, 330, 190);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    ASSERT_EQ(made.size(), 1u);
    const auto shrunk = [](const std::function<void(QPainter&)>& draw) {
        QImage image(83, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.scale(0.25, 0.25);
        draw(p);
        return image;
    };
    // Fine detail (no two neighbours alike) shows a pixel taken off its place.
    QImage frame(160, 90, QImage::Format_RGB32);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x)
            frame.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x * y) % 256));
    for (int shown = 0; shown < 3; ++shown) {
        SCOPED_TRACE(shown);
        made[0]->showFrame(shown == 1 ? frame.mirrored(true, false) : shown == 2 ? frame.mirrored(false, true) : frame);
        test::drainEvents(20);
        const QImage full = rendered(layer);
        const QImage want = shrunk([&](QPainter& p) { p.drawImage(0, 0, full); });
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(shrunk([&](QPainter& p) { layer->render(&p, QPoint(), QRegion(), QWidget::DrawChildren); }), want)
                << again;
    }
    delete layer;
}

TEST_F(AmbientScenePlayerTest, TheWashBlursTheVideoOrTheStillAndLeavesBothOutWithTheGlowOff)
{
    QTemporaryDir home;
    const QString white = QDir(home.path()).filePath(s("white.png"));
    ASSERT_TRUE(whiteImage(80, 60).save(white));
    wait(repo->setAmbientGlowEnabled(true));
    wait(repo->addAmbientScene(s("image"), white, true));
    host->resize(900, 600);
    auto* wash = new AppBackdropWash(host);
    wash->setGeometry(0, 0, 900, 600);
    host->show();
    ASSERT_TRUE(test::waitUntil([&] {
        wash->rebuildNow();
        return wash->mediaLayer() && wash->mediaLayer()->hasPicture();
    }));
    EXPECT_NEAR(wash->mediaLayer()->shownOpacity(), 0.22, 1e-9) << "a still shows at once at the wash's strength";
    EXPECT_EQ(wash->mediaLayer()->picture().pixel(56, 37), qRgb(255, 255, 255));

    // A video wins over the still and fades in.
    auto* layer = new AmbientVideoLayer(s("/videos/rain.mp4"), true, host);
    made.back()->showFrame(QImage(320, 180, QImage::Format_ARGB32_Premultiplied));
    test::drainEvents(30);
    wash->rebuildNow();
    ASSERT_NE(wash->mediaLayer(), nullptr);
    EXPECT_NEAR(wash->mediaLayer()->targetOpacity(), 0.22, 1e-9);
    QImage red(320, 180, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    made.back()->showFrame(red);
    // No sooner than a quarter of a second after the last, but the latest frame.
    EXPECT_TRUE(test::waitUntil([&] { return qRed(wash->mediaLayer()->picture().pixel(56, 37)) > 200; }))
        << "each frame is blurred anew";
    delete layer;

    wait(repo->setAmbientGlowEnabled(false));
    ASSERT_TRUE(test::waitUntil([&] {
        wash->rebuildNow();
        return !wash->mediaLayer();
    }));
}

// Under a video's blurred frames the wash's marble shows through at under
// a sixteenth: it stands still there, and drifts again once the video goes.
TEST_F(AmbientScenePlayerTest, TheWashsMarbleStandsStillUnderAVideoAndDriftsWithoutOne)
{
    wait(repo->setAmbientGlowEnabled(true));
    models::AmbientTuning tuning = c().read(state::ambientTuningProvider);
    tuning.staticWallpaper = false;
    tuning.waveSpeed = 1.5;
    wait(repo->setAmbientTuning(tuning));
    host->resize(900, 600);
    auto* wash = new AppBackdropWash(host);
    wash->setGeometry(0, 0, 900, 600);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    wash->rebuildNow();
    auto* marble = wash->findChild<LiveAmbientBackdrop*>();
    ASSERT_NE(marble, nullptr);
    const double speed = marble->config().speed;
    EXPECT_NEAR(speed, 0.9, 1e-12);
    EXPECT_TRUE(marble->isTicking());

    auto* layer = new AmbientVideoLayer(s("/videos/rain.mp4"), true, host);
    made.back()->showFrame(whiteImage(320, 180));
    ASSERT_TRUE(test::waitUntil([&] {
        wash->rebuildNow();
        return wash->mediaLayer() != nullptr;
    }));
    ASSERT_EQ(wash->findChild<LiveAmbientBackdrop*>(), marble) << "the same marble, where it was";
    EXPECT_LE(marble->config().speed, 0.001);
    EXPECT_FALSE(marble->isTicking());

    delete layer;
    ASSERT_TRUE(test::waitUntil([&] {
        wash->rebuildNow();
        return !wash->mediaLayer();
    }));
    EXPECT_EQ(marble->config().speed, speed);
    EXPECT_TRUE(marble->isTicking());
}

// Each of the wash's pictures repaints the panes over it: a video at 30
// frames a second gives it no more than four a second, yet it keeps up
// with the video and ends on its latest frame.
TEST_F(AmbientScenePlayerTest, TheWashTakesAVideosFramesAtMostFourTimesASecondAndEndsOnTheLatest)
{
    wait(repo->setAmbientGlowEnabled(true));
    host->resize(900, 600);
    auto* wash = new AppBackdropWash(host);
    wash->setGeometry(0, 0, 900, 600);
    auto* layer = new AmbientVideoLayer(s("/videos/rain.mp4"), true, host);
    layer->setGeometry(0, 0, 10, 10);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    auto frameOf = [](int red) {
        QImage frame(320, 180, QImage::Format_ARGB32_Premultiplied);
        frame.fill(QColor(red, 40, 90));
        return frame;
    };
    made.back()->showFrame(frameOf(0));
    BackdropWashMedia* media = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        wash->rebuildNow();
        media = wash->mediaLayer();
        return media && media->hasPicture() && media->shownOpacity() == media->targetOpacity();
    }));
    test::drainEvents(300);

    int pictures = 0;
    qint64 key = media->picture().cacheKey();
    QElapsedTimer clock;
    clock.start();
    int red = 0;
    int late = 0; // pictures made between frames, each a repaint of its own
    for (int frame = 1; clock.elapsed() < 1500; ++frame) {
        red = frame * 37 % 256;
        made.back()->showFrame(frameOf(red));
        if (media->picture().cacheKey() != key) {
            key = media->picture().cacheKey();
            ++pictures;
        }
        test::drainEvents(33);
        if (media->picture().cacheKey() != key) {
            key = media->picture().cacheKey();
            ++pictures;
            ++late;
        }
    }
    EXPECT_GE(pictures, 3) << "it follows the video";
    EXPECT_LE(pictures, 7) << "at most four pictures a second over 1.5 s";
    EXPECT_LE(late, 1) << "while frames come, a picture is made as one comes, so its repaint joins the video's";
    EXPECT_TRUE(test::waitUntil([&] { return std::abs(qRed(media->picture().pixel(56, 37)) - red) <= 2; }, 1000))
        << "the last frame is worked once its interval is out";
    delete layer;
}

// The faint copy is enlarged only where it is painted: whatever part is
// painted, and in whatever order after a new frame, shows the new picture
// enlarged as a whole would show it.
TEST_F(AmbientScenePlayerTest, TheWashPaintsEachFrameEnlargedAsAWholeWhicheverPartsArePainted)
{
    wait(repo->setAmbientGlowEnabled(true));
    host->resize(900, 620);
    auto* wash = new AppBackdropWash(host);
    wash->setGeometry(0, 0, 900, 600);
    // Beside the wash: what it covers is not drawn under it.
    auto* layer = new AmbientVideoLayer(s("/videos/rain.mp4"), true, host);
    layer->setGeometry(0, 605, 10, 10);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    QImage frame(320, 180, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::red);
    made.back()->showFrame(frame);
    BackdropWashMedia* media = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        wash->rebuildNow();
        media = wash->mediaLayer();
        return media && media->hasPicture() && media->shownOpacity() == media->targetOpacity();
    }));
    auto expected = [&] {
        QImage full(media->size(), QImage::Format_ARGB32_Premultiplied);
        theme::Enlarger().enlarge(media->picture(), full);
        QImage out(media->size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setOpacity(media->shownOpacity());
        p.drawImage(0, 0, full);
        return out;
    };
    auto paintedIn = [&](const QRegion& part) {
        QImage out(media->size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        // At the part's own place: render() puts its corner at the offset.
        media->render(&out, part.boundingRect().topLeft(), part, {});
        return out;
    };
    auto sameWithin = [](const QImage& a, const QImage& b, const QRect& part) {
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return false;
        return true;
    };
    EXPECT_EQ(paintedIn(media->rect()), expected());

    const QRect left(0, 0, 450, 600), right(450, 0, 450, 600), corner(800, 500, 100, 100);
    for (const QColor& color : {QColor(Qt::blue), QColor(Qt::green)}) {
        SCOPED_TRACE(color.name().toStdString());
        const QImage before = media->picture();
        for (int y = 0; y < 180; ++y)
            for (int x = 160; x < 320; ++x)
                frame.setPixel(x, y, color.rgba());
        made.back()->showFrame(frame);
        ASSERT_TRUE(test::waitUntil([&] { return media->picture() != before; }));
        test::drainEvents(20);
        const QImage want = expected();
        // The changed half first (as the frame's own repaint does), then
        // the rest, a corner, and the whole.
        EXPECT_TRUE(sameWithin(paintedIn(right), want, right));
        EXPECT_TRUE(sameWithin(paintedIn(left), want, left));
        EXPECT_TRUE(sameWithin(paintedIn(corner), want, corner));
        EXPECT_EQ(paintedIn(media->rect()), want);
    }
    delete layer;
}

TEST_F(AmbientScenePlayerTest, TheDashboardShowsTheActiveVideoOnTheSharedPlayerAndLetsGoForAPhoto)
{
    QTemporaryDir files;
    const QString white = QDir(files.path()).filePath(s("white.png"));
    ASSERT_TRUE(whiteImage(80, 60).save(white));
    wait(repo->addAmbientScene(s("video"), s("/videos/rain.mp4"), true));
    wait(repo->addAmbientScene(s("image"), white, false));
    auto* panel = new HeroPanel(800, host);
    panel->setGeometry(0, 0, 1360, 430);
    host->show();
    ASSERT_TRUE(test::waitUntil([&] { return panel->ambientBackdrop() && panel->ambientBackdrop()->videoLayer(); }));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0]->playing());
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::ambientVideoControllerProvider) != nullptr; }));

    wait(repo->setActiveAmbientScene(white));
    ASSERT_TRUE(test::waitUntil([&] { return panel->ambientBackdrop() && !panel->ambientBackdrop()->videoLayer(); }));
    EXPECT_TRUE(gone(0)) << "a photo scene lets the player go";
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::ambientVideoControllerProvider) == nullptr; }));
    EXPECT_EQ(panel->ambientBackdrop()->background().path, white);
}

// A scene whose file will not play or decode leaves the dashboard to the
// theme's backdrop, never to the last video's frame or to black, and every
// stored row stays as it was.
// The glass blurs the dashboard's backdrop at a quarter of its size: an
// untinted video gives its own shrunk copy, the same as the tint's copy of
// the drawn backdrop, and a new number with each new frame only.
TEST_F(AmbientScenePlayerTest, TheDashboardGivesTheGlassTheVideosOwnShrunkCopyNewWithEachFrame)
{
    wait(repo->addAmbientScene(s("video"), s("/videos/rain.mp4"), true));
    auto* panel = new HeroPanel(800, host);
    panel->setGeometry(0, 0, 1360, 430);
    host->show();
    ASSERT_TRUE(test::waitUntil([&] { return panel->ambientBackdrop() && panel->ambientBackdrop()->videoLayer(); }));
    ASSERT_EQ(made.size(), 1u);
    QImage frame(320, 180, QImage::Format_RGB32);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            frame.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x * y) % 256));
    quint64 number = panel->backdropGeneration();
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown);
        made[0]->showFrame(shown == 0 ? frame : frame.mirrored(true, true));
        test::drainEvents(20);
        const QImage given = panel->backdropImage();
        ASSERT_FALSE(given.isNull());
        EXPECT_NE(panel->backdropGeneration(), number) << "a new frame, a new picture";
        number = panel->backdropGeneration();
        EXPECT_EQ(given.convertToFormat(QImage::Format_ARGB32_Premultiplied), panel->tint()->lastFrame());
        EXPECT_EQ(panel->backdropImage().cacheKey(), given.cacheKey());
        EXPECT_EQ(panel->backdropGeneration(), number) << "no frame, the same picture";
    }
    delete panel;
}

TEST_F(AmbientScenePlayerTest, AVideoThatWillNotOpenOrAPhotoThatWillNotDecodeGivesWayToTheThemesBackdrop)
{
    QTemporaryDir files;
    const QString letter = QDir(files.path()).filePath(s("letter.png"));
    {
        QFile f(letter);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Dear diary, this is no picture.");
    }
    wait(repo->setThemePack(s("koi")));
    wait(repo->addAmbientScene(s("video"), s("/videos/rain.mp4"), true));
    auto* panel = new HeroPanel(800, host);
    panel->setGeometry(0, 0, 1360, 430);
    host->show();
    ASSERT_TRUE(test::waitUntil([&] { return panel->ambientBackdrop() && panel->ambientBackdrop()->videoLayer(); }));
    QImage red(320, 180, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    made[0]->showFrame(red);

    struct Case {
        QString kind, path;
    };
    for (const Case& broken : {Case{s("video"), s("/videos/missing.mp4")}, Case{s("image"), letter}}) {
        SCOPED_TRACE(broken.path.toStdString());
        wait(repo->addAmbientScene(broken.kind, broken.path, true));
        ASSERT_TRUE(test::waitUntil([&] {
            return c().read(state::unplayableAmbientScenesProvider).contains(broken.path) && !panel->ambientBackdrop();
        })) << "the scene gives way";
        EXPECT_EQ(c().read(state::ambientBackgroundProvider), std::nullopt);
        // The player is let go once the frame without it is done.
        EXPECT_TRUE(test::waitUntil([&] { return c().read(state::ambientVideoControllerProvider) == nullptr; }))
            << "no frame of the last video is left";
        EXPECT_TRUE(gone(0));
        // Nothing stored is lost: the scene stays active and listed.
        const std::optional<data::AppStat> row = wait(db->getAppStats());
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->ambientActiveScenePath, broken.path);
        EXPECT_TRUE(row->ambientScenesJson->contains(broken.path));
    }
    EXPECT_EQ(models::decodeAmbientScenes(wait(db->getAppStats())->ambientScenesJson).size(), 3);

    // A scene that plays takes the dashboard again.
    wait(repo->setActiveAmbientScene(s("/videos/rain.mp4")));
    ASSERT_TRUE(test::waitUntil([&] { return panel->ambientBackdrop() && panel->ambientBackdrop()->videoLayer(); }));
}

} // namespace
} // namespace tavrin::widgets

#include "ambient_backdrops_test.moc"
