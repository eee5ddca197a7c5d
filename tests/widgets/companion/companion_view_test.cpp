/*
 * Checks the companion's drawing from three sides: the painter on small hand-made sheets, the view
 * with its shared loading, and the built-in art. The painter tests render into an image and
 * compare the bounds and colours of the drawn pixels. The view tests write the art into a
 * temporary folder, point the app assets there and make the shared asset store forget earlier
 * loads, since it keeps each result, even a failed one. The last test checks that the drawn art
 * fits its own atlas and comes out the same twice.
 */
#include "widgets/companion/companion_view.h"

#include "platform/files/app_assets.h"
#include "support/wait.h"
#include "widgets/companion/companion_art.h"
#include "widgets/companion/companion_assets.h"
#include "widgets/companion/companion_painter.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::widgets::companion;
using models::CompanionAtlas;
using models::CompanionLife;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// A 64-pixel frame with one region, "r", a 40 x 50 block standing at
// (4, 14) of the frame, its feet on the frame's bottom.
std::shared_ptr<const CompanionAtlas> blockAtlas()
{
    // The three sequences differ only in their body: a known region, none at all, and a name that
    // no region has.
    return std::make_shared<const CompanionAtlas>(CompanionAtlas::parse(q(R"({
        "meta": {"frameSize": 64},
        "regions": {"r": {"x": 0, "y": 0, "w": 40, "h": 50, "offX": 4, "offY": 14}},
        "sequences": {
            "idle": {"fps": 8, "frames": [{"body": "r", "ground": 0}]},
            "blank": {"fps": 8, "frames": [{"body": null, "ground": 0}]},
            "gone": {"fps": 8, "frames": [{"body": "nowhere", "ground": 0}]}
        }
    })")));
}

// fill takes the raw pixel value of a premultiplied format, so a half-clear colour would have to
// be premultiplied by the caller.
QImage filled(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Paints onto a clear image, so whatever is not clear afterwards came from the painter. The
// default side of 128 shows the 64-pixel frame at twice its size.
QImage painted(const CompanionPainter& painter, int side = 128)
{
    QImage out = filled(QSize(side, side), 0);
    QPainter p(&out);
    painter.paint(p, QSizeF(side, side));
    p.end();
    return out;
}

// The drawn pixels' bounds.
QRect drawn(const QImage& image)
{
    // Starts as a null rectangle, which a union ignores, so the result stays empty when nothing
    // was drawn.
    QRect out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                out |= QRect(x, y, 1, 1);
    return out;
}

TEST(CompanionPainter, TheFrameFillsTheViewMirroredAndSquashedAboutItsFeet)
{
    const auto atlas = blockAtlas();
    const QImage red = filled(QSize(40, 50), 0xFFFF0000);
    struct Case {
        const char* what;
        bool mirrored;
        std::int64_t sinceStart; // µs
        QRect bounds;
    };
    // At scale 2 the block starts at 4 * 2 = 8 and is 80 wide, so it ends at 87; its rows run from
    // 28 to 127. Mirrored in a view 128 wide, it starts at 128 - 88 = 40. At a sequence's start it
    // is 0.92 as tall: 100 rows become 92, and with the feet held at the bottom the top moves to
    // 128 - 92 = 36.
    const Case cases[] = {
        {"settled", false, 200000, QRect(QPoint(8, 28), QPoint(87, 127))},
        {"mirrored", true, 200000, QRect(QPoint(40, 28), QPoint(119, 127))},
        {"at a sequence's start", false, 0, QRect(QPoint(3, 36), QPoint(89, 127))},
    };
    for (const Case& c : cases) {
        CompanionLife life(q("idle"), atlas);
        // After 200 ms the squash at the start is over; with 0 it is at its strongest.
        life.tick(Duration::fromMicroseconds(c.sinceStart));
        const QImage image = painted({red, &life, c.mirrored, 0xFFFFFFFF, life.now()});
        const QRect bounds = drawn(image);
        if (c.sinceStart == 0) {
            // 1.08 wide about the centre: only the rows are exact.
            EXPECT_EQ(bounds.top(), c.bounds.top()) << c.what;
            EXPECT_EQ(bounds.bottom(), c.bounds.bottom()) << c.what;
            // Wider than the settled 80 pixels is enough here, since 80 * 1.08 = 86.4 falls
            // between whole pixels.
            EXPECT_GT(bounds.width(), 80) << c.what;
        } else {
            EXPECT_EQ(bounds, c.bounds) << c.what;
        }
        // No smoothing: every drawn pixel is the sheet's red, whole.
        EXPECT_EQ(image.pixel(bounds.center()), 0xFFFF0000u) << c.what;
        EXPECT_EQ(image.pixel(bounds.topLeft()), 0xFFFF0000u) << c.what;
    }
}

TEST(CompanionPainter, TheCoatMultipliesTheSheetAndKeepsItsAlpha)
{
    const auto atlas = blockAtlas();
    QImage sheet = filled(QSize(40, 50), qRgba(200, 100, 50, 255));
    sheet.setPixel(0, 0, 0);                         // clear
    // setPixel stores the value as given, so the half-clear white has to be premultiplied first.
    sheet.setPixel(39, 0, qPremultiply(qRgba(255, 255, 255, 128))); // half clear
    CompanionLife life(q("idle"), atlas);
    life.tick(Duration::fromMicroseconds(200000));
    // At a side of 64 the frame is drawn one to one, so a sheet pixel lands at its own place plus
    // (4, 14): the clear corner at (4, 14), the half-clear one at (43, 14).
    const QImage image = painted({sheet, &life, false, 0xFF808080, life.now()}, 64);
    const QRgb body = image.pixel(20, 40);
    // The coat's 0x80 is 128 of 255, about a half: 200 becomes 100, 100 becomes 50 and 50 becomes
    // 25. One step either way is left for rounding.
    EXPECT_NEAR(qRed(body), 100, 1);
    EXPECT_NEAR(qGreen(body), 50, 1);
    EXPECT_NEAR(qBlue(body), 25, 1);
    EXPECT_EQ(qAlpha(image.pixel(4, 14)), 0);
    EXPECT_NEAR(qAlpha(image.pixel(43, 14)), 128, 1);

    // A half-clear coat halves every pixel's alpha.
    const QImage faded = tintedSheet(sheet, 0x80FFFFFF);
    EXPECT_NEAR(qAlpha(faded.pixel(10, 10)), 128, 1);
    EXPECT_EQ(qAlpha(faded.pixel(0, 0)), 0);
    // White leaves the sheet as it is.
    EXPECT_EQ(tintedSheet(sheet, 0xFFFFFFFF).pixel(10, 10), sheet.pixel(10, 10));
}

TEST(CompanionPainter, AFrameWithoutABodyOrWithAnUnknownOneDrawsNothing)
{
    const auto atlas = blockAtlas();
    const QImage red = filled(QSize(40, 50), 0xFFFF0000);
    for (const char* name : {"blank", "gone"}) {
        CompanionLife life(q(name), atlas);
        // Shows that the named sequence is really playing, so the empty picture comes from its
        // body and not from a fall back to idle.
        EXPECT_EQ(life.animation(), q(name));
        EXPECT_TRUE(drawn(painted({red, &life, false, 0xFFFFFFFF, {}})).isEmpty()) << name;
    }
    CompanionLife life(q("idle"), atlas);
    // A good frame with a null sheet, as before the sheet is loaded, must draw nothing as well.
    EXPECT_TRUE(drawn(painted({QImage(), &life, false, 0xFFFFFFFF, {}})).isEmpty());
}

TEST(CompanionPainter, RepaintsWhenTimeSheetCoatOrFacingChange)
{
    const auto atlas = blockAtlas();
    CompanionLife life(q("idle"), atlas);
    const QImage sheet = filled(QSize(40, 50), 0xFFFF0000);
    const CompanionPainter base{sheet, &life, false, 0xFFFFFFFF, Duration::fromMicroseconds(10)};
    EXPECT_FALSE(CompanionPainter(base).shouldRepaint(base));
    CompanionPainter later = base;
    // A single microsecond is enough to ask for a repaint.
    later.elapsed = Duration::fromMicroseconds(11);
    CompanionPainter other = base;
    // The same size and colour as before, yet a different image: sheets are told apart by
    // identity, not by comparing their pixels.
    other.sheet = filled(QSize(40, 50), 0xFFFF0000);
    CompanionPainter coat = base;
    coat.coat = 0xFF808080;
    CompanionPainter facing = base;
    facing.mirrored = true;
    for (const CompanionPainter& next : {later, other, coat, facing})
        EXPECT_TRUE(next.shouldRepaint(base));
}

// ---- loading ----

class CompanionViewTest : public ::testing::Test {
protected:
    // The asset store is shared by the whole process, so loads kept from an earlier test are
    // dropped once the folder points to this test's directory.
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath(q("companion")));
        files::setAppAssetFolder(dir.path());
        CompanionAssets::instance().forget();
    }
    // The views go first, while the assets they draw from are still there. Then the kept loads and
    // the folder are reset for the next test.
    void TearDown() override
    {
        views.clear();
        CompanionAssets::instance().forget();
        files::setAppAssetFolder(QString());
    }

    // Opening for writing only also truncates, so nothing of a longer file written before is left
    // behind. A failed assertion leaves just this helper.
    void write(const char* key, const QByteArray& bytes)
    {
        QFile file(QDir(dir.path()).filePath(q(key)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void writeArt()
    {
        ASSERT_TRUE(writeCompanionArt(QDir(dir.path())));
    }
    // The fixture owns the view, and the returned pointer is good until views is cleared. Adding
    // further views does not move it, as the list holds pointers.
    CompanionView* view(const char* animation = "idle")
    {
        views.push_back(std::make_unique<CompanionView>(q(animation), 64));
        views.back()->show();
        return views.back().get();
    }
    // Loaded means finished, not successful: the test with unreadable assets waits on it as well.
    bool settled() { return test::waitUntil([] { return CompanionAssets::instance().loaded(); }, 5000); }
    static bool blank(CompanionView* view) { return drawn(view->grab().toImage()).isEmpty(); }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<CompanionView>> views;
};

TEST_F(CompanionViewTest, ViewsAskingAtOnceShareOneLoadAndALaterViewBeginsAtOnce)
{
    writeArt();
    CompanionView* first = view();
    CompanionView* second = view("walk");
    // The load is still on its way, so a new view has nothing to play yet.
    EXPECT_EQ(first->life(), nullptr);
    ASSERT_TRUE(settled());
    // Finished assets do not mean that each view has picked them up already, so their lives are
    // awaited separately.
    ASSERT_TRUE(test::waitUntil([&] { return first->life() && second->life(); }, 5000));
    EXPECT_EQ(CompanionAssets::instance().loadsStarted(), 2); // the atlas and the sheet, once each
    EXPECT_EQ(second->life()->animation(), q("walk"));
    EXPECT_TRUE(first->ticking());
    EXPECT_FALSE(blank(first));

    // Asking again gives the kept load and keeps it.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(test::await(CompanionAssets::instance().atlas()), nullptr);
        EXPECT_FALSE(test::await(CompanionAssets::instance().sheet()).isNull());
    }
    ASSERT_NE(CompanionAssets::instance().loadedAtlas(), nullptr);
    ASSERT_FALSE(CompanionAssets::instance().loadedSheet().isNull());

    CompanionView* third = view("no such sequence");
    // No waiting this time: with the assets kept, the life must be there as soon as the view is
    // made. The unknown sequence name falls back to idle.
    ASSERT_NE(third->life(), nullptr);
    EXPECT_EQ(third->life()->animation(), q("idle"));
    EXPECT_EQ(CompanionAssets::instance().loadsStarted(), 2);

    // A new animation plays; the same one with a new cue does not restart
    // while it still plays.
    third->advance(Duration::fromMilliseconds(500));
    third->setAnimation(q("happy"));
    EXPECT_EQ(third->life()->animation(), q("happy"));
    // The sequence starts at the view's own time of 500 ms, not at zero.
    EXPECT_EQ(third->life()->startedAt(), Duration::fromMilliseconds(500));
    third->advance(Duration::fromMilliseconds(540));
    third->setCue(1);
    EXPECT_EQ(third->life()->startedAt(), Duration::fromMilliseconds(500));
    third->advance(Duration::fromMilliseconds(5000)); // happy has ended: idle again
    EXPECT_EQ(third->life()->animation(), q("idle"));
    // The view still remembers happy as its animation while idling, so a new cue after its end
    // plays it again.
    third->setCue(2);
    EXPECT_EQ(third->life()->animation(), q("happy"));

    // A hidden view must stop its ticking, or it would go on using time for frames that are not
    // seen.
    third->hide();
    EXPECT_FALSE(third->ticking());
}

TEST_F(CompanionViewTest, AnAtlasOrSheetThatCannotBeReadLeavesEveryViewEmpty)
{
    struct Case {
        const char* what;
        std::function<void()> assets;
    };
    // Only the width of 2.5 is out of order, and that one region is enough to make the whole atlas
    // unreadable.
    const QByteArray badAtlas = R"({"meta": {"frameSize": 32},
        "regions": {"a": {"x": 0, "y": 0, "w": 2.5, "h": 4, "offX": 0, "offY": 0}},
        "sequences": {"idle": {"fps": 4, "frames": [{"body": "a", "ground": 0}]}}})";
    // Each case first writes the complete art and then spoils one file, so that one file is the
    // sole reason for the failure.
    const Case cases[] = {
        {"a width with a fraction",
         [&] {
             writeArt();
             write("companion/companion_atlas.json", badAtlas);
         }},
        {"no sheet", [this] { writeArt(), QFile::remove(dir.filePath(q("companion/companion_atlas.png"))); }},
        {"a sheet that is no image", [this] { writeArt(), write("companion/companion_atlas.png", "not a png"); }},
        {"no atlas", [this] { writeArt(), QFile::remove(dir.filePath(q("companion/companion_atlas.json"))); }},
    };
    for (const Case& c : cases) {
        // Drops the failure kept from the case before; otherwise this case would never read its
        // own files.
        CompanionAssets::instance().forget();
        c.assets();
        CompanionView* first = view();
        CompanionView* second = view();
        ASSERT_TRUE(settled()) << c.what;
        // Gives the views time to react to the finished load, so a life that arrives late would
        // still be caught.
        test::drainEvents(20);
        EXPECT_EQ(first->life(), nullptr) << c.what;
        EXPECT_EQ(second->life(), nullptr) << c.what;
        EXPECT_EQ(first->size(), 64);
        EXPECT_EQ(first->sizeHint(), QSize(64, 64));
        EXPECT_TRUE(blank(first)) << c.what;
        // The failed load is kept: mending the files changes nothing this run.
        const int loads = CompanionAssets::instance().loadsStarted();
        writeArt();
        // A view made after the mending gets the kept failure at once, and the unchanged load
        // count shows that nothing was read again.
        EXPECT_EQ(view()->life(), nullptr) << c.what;
        EXPECT_EQ(CompanionAssets::instance().loadsStarted(), loads) << c.what;
        views.clear();
    }
}

// Parses the atlas text that is drawn along with the sheet, so the two are checked against each
// other without any file.
TEST(CompanionArt, TheBuiltAtlasHoldsEverySequenceCallersNameInsideItsSheet)
{
    const CompanionArt art = drawCompanionArt();
    const CompanionAtlas atlas = CompanionAtlas::parse(QString::fromUtf8(art.atlasJson));
    for (const char* name : {"idle", "walk", "happy", "cheer", "flail", "sleepy", "jump", "excited", "dance", "curious",
                             "hello", "bored", "sway", "vibing"})
        EXPECT_NE(atlas.sequence(q(name)), nullptr) << name;
    const QRect sheet = art.sheet.rect();
    for (const auto& [name, sequence] : atlas.sequences.asKeyValueRange()) {
        for (const models::CompanionFrame& frame : sequence.frames) {
            // Asserted rather than expected, because the following lines read the body's value.
            ASSERT_TRUE(frame.body) << name.toStdString();
            // A lookup of a missing region would quietly give a default one, so its presence is
            // checked first.
            ASSERT_TRUE(atlas.regions.contains(*frame.body)) << frame.body->toStdString();
            const models::AtlasRegion r = atlas.regions.value(*frame.body);
            // Each region is checked in both places: cut from inside the sheet, and laid inside
            // the frame at its offset.
            EXPECT_TRUE(sheet.contains(QRect(r.x, r.y, r.w, r.h))) << frame.body->toStdString();
            EXPECT_TRUE(QRect(0, 0, atlas.frameSize, atlas.frameSize).contains(QRect(r.offX, r.offY, r.w, r.h)))
                << frame.body->toStdString();
            // Standing on the frame's floor unless in the air.
            EXPECT_GE(r.offY + r.h, atlas.frameSize - 6) << frame.body->toStdString();
        }
    }
    // The same bytes every time, so a rebuild writes nothing.
    EXPECT_EQ(drawCompanionArt().atlasJson, art.atlasJson);
    EXPECT_EQ(drawCompanionArt().sheet, art.sheet);
}

} // namespace
