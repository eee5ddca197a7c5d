// The share card's pieces: the luxe painter and its random source, the other
// grounds and their shade, the picker's records and texts, and what the task
// card shows and paints.
#include "exchange/fake_dialogs.h"
#include "models/tasks/task_records.h"
#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "support/recording_paint_device.h"
#include "support/wait.h"
#include "theme/app_colors.h"
#include "widgets/share/card_background.h"
#include "widgets/share/card_background_picker.h"
#include "widgets/share/card_signature.h"
#include "widgets/share/luxe_background.h"
#include "widgets/share/task_flex_card.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

// Paints share-card grounds and cards into off-screen images and judges them by single pixels, by
// counts of recorded paint calls, or by the plain records behind them. The image helpers start
// from a cleared canvas, by default of the card's logical size, 360 by 640, so an unpainted spot
// reads as alpha 0. The table-driven tests call static functions without a window, while the test
// of the photo dialog needs a host widget, a theme override and the event loop. The last tests
// build task blocks and turn them into texts and into a capture at three times the logical size.
QString q(const char* s) { return QString::fromUtf8(s); }

constexpr quint32 kAccent = 0xFFF3EDE0;
constexpr quint32 kTeal = 0xFF2DD4C7;

// Paints one design alone, without the shade that CardBackdrop adds. The index goes through
// luxeComboAt, so it wraps round the table, and the same index and seed must give equal images.
QImage luxeImage(qint64 index, qint64 seed, QSize size = QSize(360, 640))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory. Without the fill, the equality tests could compare
    // garbage, and the opacity test could miss a spot the painter left out.
    image.fill(Qt::transparent);
    QPainter p(&image);
    LuxeBackgroundPainter(luxeComboAt(index), seed).paint(p, QRectF(QPointF(0, 0), size));
    return image;
}

// Goes through CardBackdrop::paint, so the result holds the ground and whatever shade belongs to
// it. A test that wants the ground without its wash calls paintGround instead.
QImage ground(const CardBackground& background, QSize size = QSize(360, 640))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    CardBackdrop backdrop;
    backdrop.paint(p, QRectF(QPointF(0, 0), size), background, kAccent, kTeal);
    return image;
}

// Compares channel by channel, alpha included, because gradients and blending may round a step
// either way. With the default tolerance 0xFF575959 passes for 0xFF595959, being 2 off in red,
// while 4 off in one channel fails.
bool near(quint32 got, quint32 want, int tolerance = 3)
{
    return std::abs(qRed(got) - qRed(want)) <= tolerance && std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
           std::abs(qBlue(got) - qBlue(want)) <= tolerance && std::abs(qAlpha(got) - qAlpha(want)) <= tolerance;
}

// ---- the luxe painter ----

TEST(LuxeBackground, TheRandomSourceIsXorshiftOnTheSeedsLow32Bits)
{
    // One step by hand with shifts of 13, 17 and 5: 1 xor 8192 is 8193, the right shift by 17 adds
    // nothing, and 8193 xor 262176 is 270369. A change to a shift or to their order would alter
    // every picture made from a stored seed.
    EXPECT_EQ(Xorshift(1).next(), 270369u);
    // A zero state would draw zeros for ever: every seed whose low word is 0
    // starts where 0x9e3779b9 does.
    for (qint64 seed : {qint64(0), qint64(1) << 32, qint64(-4294967296LL), qint64(0x9e3779b9LL)})
        EXPECT_EQ(Xorshift(seed).state(), 0x9e3779b9u) << seed;
    // The high word is dropped, so 7 * 2^32 + 5 starts at 5, just as the plain seed 5 does.
    EXPECT_EQ(Xorshift((qint64(7) << 32) + 5).state(), 5u);
    Xorshift rng(42);
    for (int i = 0; i < 1000; ++i) {
        const double u = rng.unit();
        ASSERT_GE(u, 0.0);
        // The range is half open: a draw of exactly 1.0 would let a scaled value land on the far
        // end of its range.
        ASSERT_LT(u, 1.0);
    }
}

TEST(LuxeBackground, TheTableHoldsTwelveDesignsReadModuloTwelve)
{
    // This one is an ASSERT because the lines below index up to 11 and must not run on a shorter
    // table.
    ASSERT_EQ(luxeCombos().size(), 12);
    EXPECT_EQ(luxeCombos()[0].id, q("noir_rose_guilloche"));
    EXPECT_EQ(luxeCombos()[11].id, q("noir_rose_contour"));
    EXPECT_EQ(luxeComboAt(12).id, luxeCombos()[0].id);
    // The remainder operator of C++ gives -1 for -1 % 12, so a negative index needs a wrap of its
    // own to reach entry 11.
    EXPECT_EQ(luxeComboAt(-1).id, luxeCombos()[11].id);
    EXPECT_EQ(luxeCombos()[2].palette.name, q("Midnight Platinum"));
    // Design 2 is the one without a vignette, and the test that counts radial gradients relies on
    // that.
    EXPECT_EQ(luxeCombos()[2].finish.vignette, 0.0);
}

TEST(LuxeBackground, OneDesignAndSeedPaintTheSamePixelsAndOthersDoNot)
{
    const QImage first = luxeImage(0, 7);
    EXPECT_EQ(first, luxeImage(0, 7));
    // Both seeds have a low word of 0 and so begin from the same replacement state. The pictures
    // must match although the 64-bit seeds differ.
    EXPECT_EQ(luxeImage(3, 0), luxeImage(3, qint64(1) << 32));
    EXPECT_NE(first, luxeImage(0, 8));
    EXPECT_NE(first, luxeImage(1, 7));
    // Opaque everywhere: the ground covers the whole card.
    for (QPoint at : {QPoint(0, 0), QPoint(359, 639), QPoint(180, 320)})
        EXPECT_EQ(qAlpha(first.pixel(at)), 255);

    const LuxeBackgroundPainter painter(luxeComboAt(0), 7);
    // Index 12 resolves to design 0 before the painter sees it, so nothing has changed and no
    // repaint is due. A different seed or a different design alone is enough to ask for one.
    EXPECT_FALSE(painter.shouldRepaint(LuxeBackgroundPainter(luxeComboAt(12), 7)));
    EXPECT_TRUE(painter.shouldRepaint(LuxeBackgroundPainter(luxeComboAt(0), 8)));
    EXPECT_TRUE(painter.shouldRepaint(LuxeBackgroundPainter(luxeComboAt(1), 7)));
}

TEST(LuxeBackground, GrainDrawsItsPointsInThreeBatchesScaledByThePixelRatio)
{
    QImage one(360, 640, QImage::Format_ARGB32_Premultiplied);
    QImage two(720, 1280, QImage::Format_ARGB32_Premultiplied);
    // At ratio 2 the 720 by 1280 pixels still measure 360 by 640 in logical units, so both calls
    // below pass the same size and only the density differs.
    two.setDevicePixelRatio(2);
    {
        QPainter p(&one);
        EXPECT_EQ(LuxeBackgroundPainter::grainPointsPerPass(p, QSizeF(360, 640)), 5486);
    }
    {
        QPainter p(&two);
        // The count follows device pixels, four times as many here. It is 21943 and not 4 * 5486 =
        // 21944, so the rounding comes after the scaling and must not be moved before it.
        EXPECT_EQ(LuxeBackgroundPainter::grainPointsPerPass(p, QSizeF(360, 640)), 21943);
    }

    // On a recording device each point arrives as a square of the pen's
    // width filled with its colour, one colour per pass: white, black, white.
    struct Case {
        double scale;
        int perPass;
    };
    for (const Case& c : {Case{1, 5486}, Case{2, 21943}}) {
        test::RecordingPaintDevice device(QSize(int(360 * c.scale), int(640 * c.scale)));
        {
            QPainter p(&device);
            // Here the density comes from the painter's transform and not from the device's pixel
            // ratio, and the number of points has to follow it just the same.
            p.scale(c.scale, c.scale);
            LuxeBackgroundPainter(luxeComboAt(0), 3).paint(p, QRectF(0, 0, 360, 640));
        }
        int white = 0, black = 0;
        for (const test::RecordedCall& call : device.calls()) {
            // Keeps only squares one device pixel wide, which is 1 logical unit at scale 1 and 0.5
            // at scale 2. Larger rectangles, such as a fill of the whole card, are passed over.
            if (call.kind != test::RecordedCall::rect || std::abs(call.logical.width() - 1 / c.scale) > 1e-9 ||
                std::abs(call.logical.height() - 1 / c.scale) > 1e-9)
                continue;
            (call.brush.color().red() == 255 ? white : black) += 1;
        }
        // Two of the three passes are white, so scale 1 gives 2 * 5486 = 10972 white squares and
        // 5486 black ones.
        EXPECT_EQ(white, 2 * c.perPass) << c.scale;
        EXPECT_EQ(black, c.perPass) << c.scale;
    }
}

TEST(LuxeBackground, OnlyDesignsWithAVignetteDrawItAndItsCornerGlow)
{
    // Counts the recorded calls whose brush is a radial gradient. This works only while the
    // designs asked about use no such brush for another layer.
    const auto rims = [](qint64 index) {
        test::RecordingPaintDevice device(QSize(360, 640));
        {
            QPainter p(&device);
            LuxeBackgroundPainter(luxeComboAt(index), 0).paint(p, QRectF(0, 0, 360, 640));
        }
        int radial = 0;
        for (const test::RecordedCall& call : device.calls())
            radial += call.brush.style() == Qt::RadialGradientPattern;
        return radial;
    };
    EXPECT_EQ(rims(2), 0);
    EXPECT_EQ(rims(0), 1);
    EXPECT_EQ(rims(10), 1);
}

// ---- backgrounds ----

TEST(CardBackgrounds, TheLuxeSwatchStepsThroughTheDesignsAndNeverResetsTheSeed)
{
    CardLuxeBackground luxe{0, 0};
    for (int i = 0; i < 12; ++i)
        luxe = luxe.next();
    // Twelve steps bring the index back to 0, while the seed has grown by 12 * 2654435769 =
    // 31853229228. It is kept in 64 bits and not cut to 32, so a second round through the designs
    // starts from other seeds than the first.
    EXPECT_EQ(luxe, (CardLuxeBackground{0, 31'853'229'228LL}));
    EXPECT_EQ((CardLuxeBackground{11, 5}).next(), (CardLuxeBackground{0, 5 + 0x9e3779b9LL}));

    using S = CardBackgroundPicker::Swatch;
    struct Case {
        CardBackground from;
        CardBackground expected;
    };
    // Coming from another kind of background, the swatch starts at design 0 with seed 0. Only a
    // tap on a luxe background steps on, here from design 4 to 5 with the constant added to the
    // seed 9.
    const QList<Case> cases = {
        {CardGradientBackground{}, CardLuxeBackground{0, 0}},
        {CardPhotoBackground{q("/x.png"), true}, CardLuxeBackground{0, 0}},
        {CardLuxeBackground{4, 9}, CardLuxeBackground{5, 9 + 0x9e3779b9LL}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardBackgroundPicker::tapped(S::luxe, c.from), c.expected);
    // A photo cannot be worked out from the current background alone, so the function returns no
    // value; the picker's tap has to open a dialog for it.
    EXPECT_EQ(CardBackgroundPicker::tapped(S::photo, CardGradientBackground{}), std::nullopt);
}

TEST(CardBackgrounds, TheDefaultIsTheAmbientStillElseTheFirstDesign)
{
    using models::AmbientSceneKind;
    struct Case {
        std::optional<state::AmbientBackground> ambient;
        CardBackground expected;
    };
    // An image scene offers its own file and a video its still. A video without a still, or an
    // image whose path is "web:aurora", gives no picture to paint, so the first design takes over.
    // Photos chosen this way carry true, which marks them as ambient.
    const QList<Case> cases = {
        {std::nullopt, CardLuxeBackground{0, 0}},
        {state::AmbientBackground{q("/s/b.png"), AmbientSceneKind::image, true, {}},
         CardPhotoBackground{q("/s/b.png"), true}},
        {state::AmbientBackground{q("/s/a.mp4"), AmbientSceneKind::video, true, q("/s/a.png")},
         CardPhotoBackground{q("/s/a.png"), true}},
        {state::AmbientBackground{q("/s/c.mp4"), AmbientSceneKind::video, true, {}}, CardLuxeBackground{0, 0}},
        {state::AmbientBackground{q("web:aurora"), AmbientSceneKind::image, true, {}}, CardLuxeBackground{0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaultCardBackground(c.ambient), c.expected) << (c.ambient ? c.ambient->path.toStdString() : "-");
}

TEST(CardBackgrounds, PatternSeedsAreNonNegative31BitNumbers)
{
    // The times sit on the edges of the 31-bit range: 0x7fffffff still fits, 0x80000000 is one
    // past it, and -5 lies before the epoch. Each must be brought into 0 to 0x7fffffff.
    for (qint64 us : {qint64(0), qint64(0x7fffffff), qint64(0x80000000LL), qint64(1766150000123456LL),
                      qint64(-5)}) {
        // Holds the time still, so that the direct call and the tap below read the same
        // microsecond and can be compared. On a running clock their seeds could differ.
        ScopedClock clock(DateTime::fromMicrosecondsSinceEpoch(us));
        const qint64 seed = randomPatternSeed();
        EXPECT_GE(seed, 0) << us;
        EXPECT_LE(seed, 0x7fffffffLL) << us;
        const auto tapped = CardBackgroundPicker::tapped(CardBackgroundPicker::pattern, CardLuxeBackground{});
        ASSERT_TRUE(tapped && isBackground<CardPatternBackground>(*tapped));
        EXPECT_EQ(std::get<CardPatternBackground>(*tapped).seed, seed);
    }
}

TEST(CardBackgrounds, ThePaintersFixedColoursAndTheShades)
{
    // The checkerboard: dark squares where odd rows start, light elsewhere.
    QImage board(48, 24, QImage::Format_ARGB32);
    board.fill(Qt::transparent);
    {
        QPainter p(&board);
        paintTransparencyChecker(p, QRectF(0, 0, 48, 24));
    }
    // Read with squares 12 pixels wide, a square is dark when its column and row numbers add up to
    // an odd sum: (12, 0) is 1 + 0. The point (36, 23) is column 3, row 1, sum 4, and so light.
    EXPECT_EQ(board.pixel(12, 0), 0xFF3A3A3Au);
    EXPECT_EQ(board.pixel(0, 12), 0xFF3A3A3Au);
    for (QPoint light : {QPoint(0, 0), QPoint(12, 12), QPoint(24, 0), QPoint(36, 23)})
        EXPECT_GT(qRed(board.pixel(light)), 0x3A) << light.x() << "," << light.y();

    // Japan's sky starts at its indigo; the whole-card wash dims it a little.
    QImage japan(360, 640, QImage::Format_ARGB32_Premultiplied);
    japan.fill(Qt::transparent);
    {
        QPainter p(&japan);
        // paintGround leaves the wash out, so the corner shows the sky's own first colour. The
        // same corner from the full paint must then be lower in blue.
        CardBackdrop().paintGround(p, QRectF(0, 0, 360, 640), CardJapanBackground{}, kAccent, kTeal);
    }
    EXPECT_TRUE(near(japan.pixel(0, 0), 0xFF1A1B3A)) << std::hex << japan.pixel(0, 0);
    const QImage washed = ground(CardJapanBackground{});
    EXPECT_LT(qBlue(washed.pixel(0, 0)), qBlue(japan.pixel(0, 0)));

    // A white photo under the photo shade: 65 % black at the top edge, clear
    // in the middle, 75 % at the foot.
    QTemporaryDir dir;
    // The photo is white all over and has the card's 9 to 16 shape, so scaling or cropping cannot
    // change a colour, and any grey below comes from the shade.
    QImage white(90, 160, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(dir.filePath(q("white.png"))));
    const QImage shaded = ground(CardPhotoBackground{dir.filePath(q("white.png")), false});
    // Both edges and the middle must agree, since the shade changes only from top to bottom. 65 %
    // black leaves 35 % of 255, about 89, which is 0x59.
    for (int x : {0, 180, 359})
        EXPECT_TRUE(near(shaded.pixel(x, 0), 0xFF595959)) << x << " " << std::hex << shaded.pixel(x, 0);
    EXPECT_TRUE(near(shaded.pixel(180, 300), 0xFFFFFFFF));
    // 75 % black leaves about 64, which is 0x40. The tolerance is one wider because the centre of
    // row 639 lies just short of the gradient's end.
    EXPECT_TRUE(near(shaded.pixel(180, 639), 0xFF404040, 4)) << std::hex << shaded.pixel(180, 639);

    // A missing photo: the shade alone over nothing.
    const QImage missing = ground(CardPhotoBackground{dir.filePath(q("gone.png")), true});
    // The alpha 0xA6 is 166, which is 65 % of 255. A photo that cannot be read must not stop the
    // shade from being painted.
    EXPECT_TRUE(near(missing.pixel(180, 0), qPremultiply(0xA6000000))) << std::hex << missing.pixel(180, 0);
    EXPECT_EQ(qAlpha(missing.pixel(180, 300)), 0);

    // Transparent paints nothing at all.
    const QImage clear = ground(CardTransparentBackground{});
    // Not even a shade may be left here: it would tint whatever the sticker is laid on.
    for (QPoint at : {QPoint(0, 0), QPoint(180, 320), QPoint(359, 639)})
        EXPECT_EQ(clear.pixel(at), 0u);
}

TEST(CardBackgrounds, AnAmbientPhotoIsBlurredAndAChosenOneSharp)
{
    QTemporaryDir dir;
    QImage halves(360, 640, QImage::Format_RGB32);
    halves.fill(Qt::black);
    {
        QPainter p(&halves);
        p.fillRect(QRect(180, 0, 180, 640), Qt::white);
    }
    ASSERT_TRUE(halves.save(dir.filePath(q("halves.png"))));
    // Gives the brightness step across the border at x = 180, sampled 4 pixels to either side. Row
    // 320 is in the middle, where the photo shade is clear, so the step comes from the photo
    // alone. A sharp border gives nearly 255, a blurred one spreads that over many pixels.
    const auto edge = [&](bool fromAmbient) {
        const QImage image = ground(CardPhotoBackground{dir.filePath(q("halves.png")), fromAmbient});
        return qRed(image.pixel(184, 320)) - qRed(image.pixel(176, 320));
    };
    EXPECT_GT(edge(false), 200);
    EXPECT_LT(edge(true), 60);
}

// ---- the picker ----

TEST(CardBackgroundPickerTexts, CaptionsAndTooltipsFollowTheCurrentBackground)
{
    using S = CardBackgroundPicker::Swatch;
    struct Case {
        CardBackground current;
        QString caption;
        QString luxeTip;
        QString patternTip;
        QString glassTip;
    };
    // A second tap does something only for luxe, pattern and glass, so only their captions invite
    // one, and only the swatch in use changes its tooltip. Index 14 shows the wrap: 14 modulo 12
    // is 2, Midnight Platinum.
    const QList<Case> cases = {
        {CardLuxeBackground{0, 0}, q("Noir Rose · tap again for the next"), q("Next design — Noir Rose"),
         q("Generated pattern"), q("Glass — soft, blurred colour")},
        {CardLuxeBackground{14, 3}, q("Midnight Platinum · tap again for the next"),
         q("Next design — Midnight Platinum"), q("Generated pattern"), q("Glass — soft, blurred colour")},
        {CardPatternBackground{4}, q("Tap again to reshuffle"), q("Tavrin signature — the default"),
         q("Shuffle the pattern"), q("Glass — soft, blurred colour")},
        {CardGlassBackground{4}, q("Tap again to reshuffle"), q("Tavrin signature — the default"),
         q("Generated pattern"), q("Shuffle the glass")},
        {CardJapanBackground{}, q("Modern Japan"), q("Tavrin signature — the default"), q("Generated pattern"),
         q("Glass — soft, blurred colour")},
        {CardTransparentBackground{}, q("Transparent sticker"), q("Tavrin signature — the default"),
         q("Generated pattern"), q("Glass — soft, blurred colour")},
        {CardPhotoBackground{q("/a.png"), true}, q("From your ambient scene"), q("Tavrin signature — the default"),
         q("Generated pattern"), q("Glass — soft, blurred colour")},
        {CardPhotoBackground{q("/a.png"), false}, q("Custom photo"), q("Tavrin signature — the default"),
         q("Generated pattern"), q("Glass — soft, blurred colour")},
        {CardGradientBackground{}, q("Your theme"), q("Tavrin signature — the default"), q("Generated pattern"),
         q("Glass — soft, blurred colour")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardBackgroundPicker::caption(c.current), c.caption);
        EXPECT_EQ(CardBackgroundPicker::tooltip(S::luxe, c.current), c.luxeTip);
        EXPECT_EQ(CardBackgroundPicker::tooltip(S::pattern, c.current), c.patternTip);
        EXPECT_EQ(CardBackgroundPicker::tooltip(S::glass, c.current), c.glassTip);
        int selected = 0;
        // Walks the swatches by number, which needs the enum to run from 0 without gaps up to
        // kSwatchCount. The sum must be 1: two marked swatches, or none, would both fail.
        for (int i = 0; i < CardBackgroundPicker::kSwatchCount; ++i)
            selected += CardBackgroundPicker::isSelected(S(i), c.current);
        EXPECT_EQ(selected, 1) << c.caption.toStdString();
    }
    EXPECT_TRUE(CardBackgroundPicker::isSelected(S::photo, CardPhotoBackground{}));
    EXPECT_TRUE(CardBackgroundPicker::isSelected(S::transparent, CardTransparentBackground{}));
}

TEST(CardBackgroundPickerTaps, ThePhotoSwatchAsksAndACancelKeepsTheBackground)
{
    test::InstalledDialogs dialogs;
    QWidget host;
    new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, &host);
    QList<CardBackground> heard;
    // The callback only notes what it hears and never hands the value back, so the picker itself
    // has to remember its current background from tap to tap.
    auto* picker = new CardBackgroundPicker(CardLuxeBackground{0, 0}, [&](CardBackground b) { heard.append(b); },
                                            &host);
    // No answer has been set yet, which the fake treats as a cancel. The reply comes through the
    // event loop, hence the drain before the checks.
    picker->tap(CardBackgroundPicker::photo);
    test::drainEvents(10);
    ASSERT_EQ(dialogs.fake->opens.size(), 1);
    EXPECT_EQ(dialogs.fake->opens[0].title, q("Choose a background photo"));
    EXPECT_TRUE(dialogs.fake->opens[0].extensions.contains(q("png")));
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_EQ(picker->current(), CardBackground(CardLuxeBackground{0, 0}));

    // Unlike the cancel, this answer is a list that is not empty, but its one path is. Testing the
    // list alone would let a photo without a file through.
    dialogs.fake->openAnswer = {QString()};
    picker->tap(CardBackgroundPicker::photo);
    test::drainEvents(10);
    EXPECT_TRUE(heard.isEmpty()) << "a pick without a path changes nothing";

    dialogs.fake->openAnswer = {q("/photos/me.jpg"), q("/photos/other.jpg")};
    picker->tap(CardBackgroundPicker::photo);
    test::drainEvents(10);
    ASSERT_EQ(heard.size(), 1);
    // Of several paths the first is used, and false marks it as the user's own photo, which keeps
    // it sharp.
    EXPECT_EQ(heard[0], CardBackground(CardPhotoBackground{q("/photos/me.jpg"), false}));

    picker->tap(CardBackgroundPicker::luxe);
    picker->tap(CardBackgroundPicker::luxe);
    ASSERT_EQ(heard.size(), 3);
    // The first tap leaves the photo for design 0 with seed 0, the second steps on from there.
    // That the second reaches design 1 shows the picker had stored the first result.
    EXPECT_EQ(heard[2], CardBackground(CardLuxeBackground{1, 0x9e3779b9LL}));
}

// ---- the card ----

data::TaskBlock task(const QString& title)
{
    data::TaskBlock b;
    b.id = q("t");
    b.rootTaskId = b.id;
    b.title = title;
    // Only the state says completed; the history stays empty. The content test depends on this to
    // get a card without a date.
    b.state = q("completed");
    b.start = DateTime::local(2026, 3, 4, 9, 0);
    b.end = DateTime::local(2026, 3, 4, 10, 0);
    return b;
}

// Builds a block with one completed segment starting at 9:00, or with none when seconds is 0. The
// planned hour from task() stays in place either way, so a test can tell worked time from planned
// time.
data::TaskBlock worked(qint64 seconds, std::optional<qint64> rating = std::nullopt, QString priority = q("none"))
{
    data::TaskBlock b = task(q("Write"));
    const DateTime from = DateTime::local(2026, 3, 4, 9, 0);
    if (seconds > 0)
        b.completedSegmentsJson = models::encodeCompletedSegments(
            {models::CompletedSegment{from, from + Duration::fromSeconds(seconds)}});
    b.rating = rating;
    b.priority = priority;
    return b;
}

TEST(TaskFlexCardContent, TheLeadingFigureAndTheSmallOnes)
{
    using models::TaskFlexHeroKind;
    using Cell = TaskFlexContent::Cell;
    struct Case {
        const char* name;
        data::TaskBlock task;
        TaskFlexHeroKind hero;
        QString figure, unit, subtitle;
        QList<Cell> cells;
    };
    // Worked time leads whenever there is some, then a rating, then the tick. Units are cut and
    // not rounded: 30 s shows 0 min and 150 min shows 2 hours. A rating moves to the small cells
    // when time leads and is not repeated there when it leads itself. The priority "none" adds no
    // cell.
    const QList<Case> cases = {
        {"30 s", worked(30), TaskFlexHeroKind::duration, q("0"), q("min"), q("spent on this"), {}},
        {"59 min", worked(59 * 60), TaskFlexHeroKind::duration, q("59"), q("min"), q("spent on this"), {}},
        {"60 min", worked(60 * 60), TaskFlexHeroKind::duration, q("1"), q("hour"), q("spent on this"), {}},
        {"90 min", worked(90 * 60), TaskFlexHeroKind::duration, q("1"), q("hour"), q("spent on this"), {}},
        {"150 min", worked(150 * 60), TaskFlexHeroKind::duration, q("2"), q("hours"), q("spent on this"), {}},
        {"time and rating", worked(600, 4, q("high")), TaskFlexHeroKind::duration, q("10"), q("min"),
         q("spent on this"), {Cell{q("4/5"), q("rating")}, Cell{q("High priority"), QString()}}},
        {"rating alone", worked(0, 3, q("anyhow")), TaskFlexHeroKind::rating, QString(), QString(), QString(),
         {Cell{q("Anyhow — no matter what"), QString()}}},
        {"neither", worked(0), TaskFlexHeroKind::done, q("✓"), q("done"), QString(), {}},
    };
    for (const Case& c : cases) {
        const TaskFlexContent content = TaskFlexContent::of(c.task);
        EXPECT_EQ(content.hero, c.hero) << c.name;
        EXPECT_EQ(content.figure, c.figure) << c.name;
        EXPECT_EQ(content.unit, c.unit) << c.name;
        EXPECT_EQ(content.subtitle, c.subtitle) << c.name;
        EXPECT_EQ(content.cells, c.cells) << c.name;
    }
    EXPECT_EQ(TaskFlexContent::of(worked(0, 3)).stars, 3);

    EXPECT_EQ(TaskFlexContent::of(task(q("   "))).title, q("Untitled"));
    EXPECT_EQ(TaskFlexContent::of(task(q("  Ship it \n"))).title, q("Ship it"));
    // Never completed: "COMPLETED" still shows, with no date.
    EXPECT_EQ(TaskFlexContent::of(task(q("x"))).date, QString());
    data::TaskBlock done = task(q("x"));
    // The date is taken from the completed event in the history, not from the block's state or its
    // planned end.
    done.historyJson = models::encodeHistory(
        {models::HistoryEvent{DateTime::local(2026, 3, 4, 11, 0), models::HistoryEventType::completed, QString()}});
    EXPECT_EQ(TaskFlexContent::of(done).date, q("Mar 4"));
}

// The card painted alone, at pixel ratio 3, with and without the signature.
TEST(TaskFlexCardPicture, TheCaptureIsTheCardAloneAtThreeTimesItsSize)
{
    // The transparent ground leaves only the card's own ink in the picture, so alpha alone tells
    // painted from empty.
    TaskFlexCard card(worked(90 * 60, 4), CardTransparentBackground{}, kAccent, kTeal);
    const QImage marked = card.capture(true);
    EXPECT_EQ(marked.size(), QSize(1080, 1920));
    EXPECT_TRUE(marked.hasAlphaChannel());
    // Transparent ground: clear at the corner and in the empty margins.
    EXPECT_EQ(qAlpha(marked.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(marked.pixel(1079, 1919)), 0);
    EXPECT_EQ(qAlpha(marked.pixel(30, 960)), 0);

    // The signature sits in the foot's middle: only the mark-on picture
    // has ink there, while the wordmark in the middle stays in both.
    const QImage bare = card.capture(false);
    // Counts pixels with alpha above 40, so the faintest edges of smoothed text do not count.
    // QRect's right and bottom are the last pixels inside the box, hence the <= in both loops.
    const auto inkIn = [](const QImage& image, QRect box) {
        int ink = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ink += qAlpha(image.pixel(x, y)) > 40;
        return ink;
    };
    // Without a signature image the comparison of marked and bare would say nothing, so the test
    // stops here.
    ASSERT_FALSE(cardSignatureImage().isNull());
    // Boxes are given in logical units times 3. The foot begins at 640 - 52 - 40 = 548, which is
    // row 1644 of the capture.
    const QRect foot(3 * 120, 3 * (640 - 52 - 40), 3 * 120, 3 * 40);
    const QRect middle(3 * 100, 3 * 290, 3 * 160, 3 * 50);
    EXPECT_GT(inkIn(marked, foot), 200);
    EXPECT_EQ(inkIn(bare, foot), 0);
    EXPECT_GT(inkIn(bare, middle), 200);
    // Equal counts show that leaving the signature out does not move or redraw the wordmark.
    EXPECT_EQ(inkIn(bare, middle), inkIn(marked, middle));

    // A card outside any scope shows its signature; the image is made once.
    QWidget plain;
    auto* inside = new TaskFlexCard(worked(0), CardLuxeBackground{}, kAccent, kTeal, &plain);
    EXPECT_TRUE(CardMarkScope::shownOf(inside));
    CardMarkScope scope(false);
    // The scope is the card's parent, and through it the card learns that its mark is off.
    auto* hidden = new TaskFlexCard(worked(0), CardLuxeBackground{}, kAccent, kTeal, &scope);
    EXPECT_FALSE(CardMarkScope::shownOf(hidden));
    // The count covers the whole process, so the captures and the direct call above must have
    // shared one cached image.
    EXPECT_EQ(cardSignatureLoads(), 1);
}

} // namespace
} // namespace tavrin::widgets
