// The media overlay: the geometry of the IMAX crop, the big pixels and the
// scanlines, the colour matrices on known pixels, the placeholder under
// and without the scrim, and the overlay in the dashboard (shown while the
// queue has items, the last item's look past the queue, the IMAX tap).
#include "widgets/app_scope_fixture.h"

#include "state/atmosphere/media_player.h"
#include "state/settings/hero_layout_provider.h"
#include "support/fake_video_player.h"
#include "widgets/hero/hero_panel.h"
#include "widgets/atmosphere/media_looks.h"
#include "widgets/atmosphere/media_overlay.h"

#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::widgets {
namespace {

using state::MediaDisplayMode;

QString s(const char* text) { return QString::fromUtf8(text); }

// The canvas starts fully transparent, so an alpha of 255 in the result shows that the overlay
// itself covered that pixel. The look is built from the mode and the hidden flag alone, and a null
// frame or an empty subtitle may be passed in.
QImage render(QSize size, const QImage& frame, MediaDisplayMode mode, bool hidden = false, const QString& subtitle = {})
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    MediaLook look;
    look.mode = mode;
    look.pictureHidden = hidden;
    paintMediaOverlay(p, QSizeF(size), frame, look, subtitle);
    return out;
}

QImage filled(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Every pixel a colour of its own, so that blocks and shifts show.
QImage gradient(QSize size)
{
    // Blue steps by one with each pixel to the right, wrapping after 255, so two neighbours in a
    // row differ even where red and green round to the same level.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x + y) % 256));
    return image;
}

TEST(MediaLooks, TheImaxFrameIsTheLargestCropThatFitsAndLeansAboutItsFoot)
{
    // The crop keeps a ratio of 1.43 to 1. Three areas are bounded by their height, as 860 × 1.43
    // = 1229.8; the 1000 x 900 one is bounded by its width, since 900 × 1.43 would need 1287, and
    // its height becomes 1000 / 1.43 = 699.3.
    const struct {
        QSizeF area;
        QSizeF frame;
    } cases[] = {{{1360, 860}, {1229.8, 860}}, {{700, 400}, {572, 400}}, {{1000, 900}, {1000, 699.3}}, {{1000, 500}, {715, 500}}};
    for (const auto& c : cases) {
        const QRectF f = ImaxCrop::frameRect(c.area);
        EXPECT_NEAR(f.width(), c.frame.width(), 0.05) << c.area.width() << " x " << c.area.height();
        EXPECT_NEAR(f.height(), c.frame.height(), 0.05) << c.area.width() << " x " << c.area.height();
        EXPECT_NEAR(f.center().x(), c.area.width() / 2, 1e-9);
        EXPECT_NEAR(f.center().y(), c.area.height() / 2, 1e-9);
    }
    const QSizeF area(1360, 860);
    const QRectF f = ImaxCrop::frameRect(area);
    // The middle of the frame's foot is the fixed point of the transform. One that scaled or
    // leaned about the centre would move this point and fail here.
    const QPointF pivot(f.center().x(), f.bottom());
    const QTransform m = ImaxCrop::transform(area);
    const QPointF still = m.map(pivot);
    EXPECT_NEAR(still.x(), pivot.x(), 1e-9);
    EXPECT_NEAR(still.y(), pivot.y(), 1e-9);
    // A point 100 to the right and 100 up from the pivot moves out by 115.64 and 115.27. The two
    // differ by more than the tolerance, so a plain uniform scale does not pass.
    const QPointF moved = m.map(pivot + QPointF(100, -100)) - pivot;
    EXPECT_NEAR(moved.x(), 115.64, 0.01);
    EXPECT_NEAR(moved.y(), -115.27, 0.01);

    // Drawn: black outside the frame, no scrim over the picture.
    const QImage out = render(area.toSize(), filled({1280, 720}, 0xFFFFFFFF), MediaDisplayMode::imax);
    // The frame begins at (1360 - 1229.8) / 2 = 65.1, so x = 20 lies outside it. The centre below
    // must stay pure white, as a scrim would dim it.
    EXPECT_EQ(out.pixel(20, 430), 0xFF000000u) << "left of the 1229.8 px frame";
    EXPECT_EQ(out.pixel(680, 430), 0xFFFFFFFFu);
}

TEST(MediaLooks, PixelatedShowsEachSourcePixelAsABlockOfTwenty)
{
    // One source pixel stands for 20 x 20 on screen: 1360 / 20 = 68 and 860 / 20 = 43. An area
    // without width gives a default, invalid QSize, not one of 0 x 40.
    EXPECT_EQ(Pixelated::sourceSize({1360, 860}), QSize(68, 43));
    EXPECT_EQ(Pixelated::sourceSize({1200, 800}), QSize(60, 40));
    EXPECT_EQ(Pixelated::sourceSize({0, 800}), QSize());
    const QImage out = render({1360, 860}, gradient({1280, 720}), MediaDisplayMode::pixelated);
    int changes = 0;
    // Rows 7 apart fall at different heights within the blocks of 20, so the check is not tied to
    // one line of each block.
    for (int y = 0; y < 860; y += 7)
        for (int x = 1; x < 1360; ++x)
            if (out.pixel(x, y) != out.pixel(x - 1, y)) {
                ++changes;
                EXPECT_EQ(x % 20, 0) << "a colour change inside a block at " << x << ", " << y;
            }
    // The loop visits 123 rows, and 68 columns have 67 borders between them. Asking for more than
    // 60 changes a row on average allows for a few equal neighbours but fails on a blank or flat
    // picture, which the check inside the loop would let through.
    EXPECT_GT(changes, 123 * 60) << "the picture is there, in 68 columns of blocks";
}

TEST(MediaLooks, TheCrtDrawsADarkLineEveryThirdPixelInsideACurvedScreen)
{
    // Lines start at 0, 3, 6 and so on, so the count is the height over 3 rounded up: 860 / 3 =
    // 286.7 gives 287, and a height of 4 has lines at 0 and 3.
    EXPECT_EQ(ScanlinePainter::lineCount(860), 287);
    EXPECT_EQ(ScanlinePainter::lineCount(3), 1);
    EXPECT_EQ(ScanlinePainter::lineCount(4), 2);
    QImage lines = filled({40, 9}, 0xFFFFFFFF);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&lines);
        ScanlinePainter::paint(p, QSizeF(40, 9));
    }
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(qRed(lines.pixel(20, y)), y % 3 == 0 ? 209 : 255) << y; // black at 0.18 over white

    const QPainterPath screen = CrtScreenClipper::path({1360, 860});
    // With a height of 860 this is 34.4, so the point tested at the top lies 8.6 px above the
    // canvas and is inside the path only if the edge curves outwards.
    const double s = 0.04 * 860;
    EXPECT_FALSE(screen.contains(QPointF(1, 1))) << "a rounded corner";
    EXPECT_TRUE(screen.contains(QPointF(680, -s / 4))) << "the top edge bulges out";
    EXPECT_TRUE(screen.contains(QPointF(680, 430)));
    const QImage out = render({1360, 860}, filled({1280, 720}, 0xFF808080), MediaDisplayMode::crt);
    EXPECT_EQ(qRed(out.pixel(1, 1)), 0) << "black beyond the screen";
    // Row 429 is 3 × 143 and carries a line, while row 430 does not. Both sit at the middle of a
    // uniform grey frame, so the line accounts for the difference.
    EXPECT_LT(qRed(out.pixel(680, 429)), qRed(out.pixel(680, 430))) << "a scanline at 429";
}

TEST(MediaLooks, ColourMatricesAndThePlaceholderGiveKnownPixels)
{
    // Pure red keeps its luminance share, about 0.2126 × 255 = 54. Sepia lifts grey 128 to 173 in
    // red, so white would come to about 345 and is held at 255, while its blue, at 120 / 128 of
    // the input, ends at 239.
    const struct {
        MediaDisplayMode mode;
        QRgb in;
        QRgb out;
    } cases[] = {
        {MediaDisplayMode::blackAndWhite, 0xFFFF0000, qRgb(54, 54, 54)},
        {MediaDisplayMode::sepia, 0xFF808080, qRgb(173, 154, 120)},
        {MediaDisplayMode::sepia, 0xFFFFFFFF, qRgb(255, 255, 239)},
    };
    for (const auto& c : cases) {
        QImage frame = filled({8, 8}, c.in);
        applyColorMatrix(frame, c.mode == MediaDisplayMode::sepia ? sepiaMatrix() : blackAndWhiteMatrix());
        EXPECT_EQ(frame.pixel(3, 3), c.out) << int(c.mode) << " " << std::hex << c.in;
        // The overlay shows it under the scrim.
        const QImage shown = render({200, 100}, filled({160, 90}, c.in), c.mode);
        // The scrim leaves 0.45 of the colour: a sepia red of 173 shows as about 78. The tolerance
        // takes up the rounding of the matrix and the blend.
        EXPECT_NEAR(qRed(shown.pixel(100, 50)), qRed(c.out) * 0.45, 1.5);
        EXPECT_NEAR(qBlue(shown.pixel(100, 50)), qBlue(c.out) * 0.45, 1.5);
    }

    // The video is bright red so that any of it leaking through a hidden picture would miss the
    // expected fill.
    const QImage video = filled({1280, 720}, 0xFFFF0000);
    const QImage imax = render({1360, 860}, video, MediaDisplayMode::imax, true);
    EXPECT_EQ(imax.pixel(100, 100), AudioOnlyPlaceholder::kFill) << "the placeholder without the scrim";
    EXPECT_NE(imax.pixel(680, 430), AudioOnlyPlaceholder::kFill) << "the icon at the centre";
    const QImage normal = render({1360, 860}, video, MediaDisplayMode::normal, true);
    const QColor under = QColor::fromRgba(normal.pixel(100, 100));
    // Outside imax the same fill is dimmed to 0.45, so 0x0A, or 10, comes to 4.5. The alpha must
    // still be 255, as nothing beneath the overlay may show.
    EXPECT_NEAR(under.red(), 0x0A * 0.45, 1);
    EXPECT_NEAR(under.green(), 0x09 * 0.45, 1);
    EXPECT_NEAR(under.blue(), 0x10 * 0.45, 1);
    EXPECT_EQ(under.alpha(), 255);

    // A blur softens a hard edge; a frame that never came shows black.
    QImage halves = filled({1280, 720}, 0xFF000000);
    {
        QPainter p(&halves);
        p.fillRect(640, 0, 640, 720, Qt::white);
    }
    const QImage blurred = render({1360, 860}, halves, MediaDisplayMode::blur);
    // The edge at 640 of 1280 lands on the middle of the canvas, x = 680. Left sharp, this pixel
    // would be 0 or, under the scrim, 255 × 0.45 = 115; an even mix is about 57, and the bounds
    // shut out both extremes.
    const int mid = qRed(blurred.pixel(680, 430));
    EXPECT_GT(mid, 20);
    EXPECT_LT(mid, 100);
    EXPECT_EQ(qRed(render({400, 300}, QImage(), MediaDisplayMode::normal).pixel(200, 150)), 0);
    EXPECT_EQ(qAlpha(render({400, 300}, QImage(), MediaDisplayMode::normal).pixel(200, 150)), 255);
}

TEST(MediaLooks, ASubtitleSitsOnADarkBandAboveTheFootAndTakesTheLook)
{
    QImage white = filled({400, 200}, 0xFFFFFFFF);
    {
        QPainter p(&white);
        paintSubtitle(p, QSizeF(400, 200), s("Hello there"));
    }
    // The band: 44.8 px high, its foot 24 px above the bottom.
    EXPECT_EQ(white.pixel(200, 128), 0xFFFFFFFFu) << "above the band";
    // The band runs from 200 - 24 - 44.8 = 131.2 down to 176, so rows 128 and 190 miss it and row
    // 132 lies just inside, above the letters.
    EXPECT_EQ(white.pixel(200, 190), 0xFFFFFFFFu) << "below it";
    // An alpha of 0xAA is 170 of 255, which leaves a third of the white: 85.
    EXPECT_NEAR(qRed(white.pixel(200, 132)), 85, 2) << "0xAA000000 over white";
    EXPECT_EQ(white.pixel(5, 150), 0xFFFFFFFFu) << "the band is as wide as the line";
    int ink = 0;
    // Row 153 is about the middle of the band. The bare band is 85 there, so a red above 200 comes
    // from a letter.
    for (int x = 100; x < 300; ++x)
        ink += qRed(white.pixel(x, 153)) > 200 ? 1 : 0;
    EXPECT_GT(ink, 5) << "white letters on the band";

    // In sepia the white letters turn warm: the line is part of the picture.
    const QImage sepia = render({400, 200}, filled({400, 200}, 0xFF000000), MediaDisplayMode::sepia, false, s("Hello there"));
    int warm = 0;
    for (int x = 100; x < 300; ++x) {
        // Frame and band are black here, so a red above 90 can only be a letter. Sepia parts the
        // channels most in the grey edges of the strokes: 128 becomes 173 red against 120 blue,
        // before any dimming.
        const QRgb px = sepia.pixel(x, 153);
        warm += qRed(px) > 90 && qBlue(px) < qRed(px) - 10 ? 1 : 0;
    }
    EXPECT_GT(warm, 5);
}

// ---- in the dashboard ----

class MediaOverlayTest : public test::AppScopeTest {
protected:
    // Puts a fake player in place of the real one. Its address is noted before the move, as the
    // unique_ptr hands ownership to whoever called the factory.
    std::vector<Override> moreOverrides() override
    {
        return {state::mediaVideoPlayerFactoryProvider.overrideWithValue([this] {
            auto player = std::make_unique<test::FakeVideoPlayer>();
            video = player.get();
            return std::unique_ptr<media::VideoPlayer>(std::move(player));
        })};
    }
    state::MediaPlayerController& controller() { return c().read(state::mediaPlayerControllerProvider.notifier()); }
    // Must run before a test touches the panel, which is null until then. The events are drained
    // so that the first layout and paint are done.
    HeroPanel* show()
    {
        panel = new HeroPanel(800, host);
        panel->setGeometry(0, 0, 1360, 430);
        host->show();
        panel->show();
        test::drainEvents(30);
        return panel;
    }
    QImage grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    // Null until the app asks the factory for a player, and null again once that player is
    // destroyed, hence the assertions before it is used.
    QPointer<test::FakeVideoPlayer> video;
    HeroPanel* panel = nullptr;
};

TEST_F(MediaOverlayTest, TheDashboardShowsTheQueueUnderTheScrimAndDropsItWhenCleared)
{
    show();
    // With an empty queue there is no overlay at all, rather than a hidden one.
    EXPECT_EQ(panel->mediaOverlay(), nullptr);
    test::await(controller().openFiles({s("/v/a.mp4"), s("/v/b.mp3")}));
    ASSERT_TRUE(video);
    video->showFrame(filled({1280, 720}, 0xFFC86420));
    ASSERT_TRUE(test::waitUntil([&] { return panel->mediaOverlay() != nullptr; }));
    MediaOverlay* overlay = panel->mediaOverlay();
    EXPECT_EQ(overlay->geometry(), panel->rect());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents)) << "no taps of its own";
    const QColor shown = QColor::fromRgba(grab(overlay).pixel(40, 400));
    // The default look is dimmed by the scrim: 200, 100 and 32 become 90, 45 and about 14.
    EXPECT_NEAR(shown.red(), 0xC8 * 0.45, 2);
    EXPECT_NEAR(shown.green(), 0x64 * 0.45, 2);
    EXPECT_NEAR(shown.blue(), 0x20 * 0.45, 2);
    video->showSubtitle(s("Where are we?"));
    ASSERT_TRUE(test::waitUntil([&] {
        // The point is 42 px above the foot of the 44.8 px band, near its top and clear of the
        // letters. The band takes the red from 90 to about 30, below the threshold of 45.
        const QColor band = QColor::fromRgba(grab(overlay).pixel(overlay->width() / 2, overlay->height() - 24 - 42));
        return band.red() < 0xC8 * 0.45 * 0.5;
    })) << "no subtitle band";

    // The second item is sound: the placeholder, the player going on.
    controller().next();
    test::drainEvents(10);
    ASSERT_TRUE(overlay->look());
    EXPECT_TRUE(overlay->look()->pictureHidden);
    EXPECT_TRUE(controller().ensurePlayer()->playing());
    // A shorter queue while the player is still on its old index.
    c().read(state::mediaPlayerControllerProvider.notifier()).setState({{s("/v/c.mp4"), false}});
    // The player stands at index 1 while the queue now holds a single item, so the look must fall
    // back to that last item, a video, instead of reading past the end.
    test::drainEvents(10);
    ASSERT_TRUE(overlay->look());
    EXPECT_FALSE(overlay->look()->pictureHidden) << "the last item's look";
    c().read(state::mediaDisplayModeProvider.notifier()).set(MediaDisplayMode::audioOnly);
    test::drainEvents(10);
    // The audioOnly mode hides the picture even though the current item is a video.
    EXPECT_TRUE(overlay->look()->pictureHidden);

    // The raw pointer dangles once the overlay is deleted, so the wait watches a QPointer, which
    // turns null by itself.
    QPointer<MediaOverlay> gone(overlay);
    controller().clear();
    EXPECT_TRUE(test::waitUntil([&] { return !gone; }));
    EXPECT_EQ(controller().ensurePlayer()->index(), 1) << "the player keeps its index";
}

TEST_F(MediaOverlayTest, InImaxTheForegroundGoesAndATapSelectsTheMediaTile)
{
    show();
    c().read(state::mediaDisplayModeProvider.notifier()).set(MediaDisplayMode::imax);
    test::await(controller().openFiles({s("/v/a.mp4")}));
    // Both conditions are awaited together, since the overlay may appear before the foreground has
    // gone.
    ASSERT_TRUE(test::waitUntil([&] { return panel->mediaOverlay() != nullptr && !panel->foreground()->isVisible(); }));
    MediaOverlay* overlay = panel->mediaOverlay();
    EXPECT_FALSE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(c().read(state::heroSelectedTileProvider), std::optional(models::HeroTile::ambientVideo));

    c().read(state::mediaDisplayModeProvider.notifier()).set(MediaDisplayMode::sepia);
    ASSERT_TRUE(test::waitUntil([&] { return panel->foreground()->isVisible(); }));
    // The overlay found in imax is the one still in use after the mode changes; leaving imax
    // brings the foreground back and lets the mouse through again.
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(MediaOverlayTest, AVeilCoversThePictureWhileAnItemLoads)
{
    show();
    // The task is kept and not awaited yet. No events run before the next check, so openFiles has
    // to create the player before it first suspends.
    auto opening = controller().openFiles({s("/v/a.mp4")});
    ASSERT_TRUE(video);
    video->holdOpen = true;
    controller().next(); // the same item again, held open
    ASSERT_TRUE(test::waitUntil([&] { return panel->mediaOverlay() != nullptr; }));
    EXPECT_TRUE(panel->mediaOverlay()->buffering());
    video->finishOpen();
    EXPECT_TRUE(test::waitUntil([&] { return !panel->mediaOverlay()->buffering(); }));
    // The first opening is awaited at the end, so that it does not outlive the test.
    test::await(std::move(opening));
}

} // namespace
} // namespace tavrin::widgets
