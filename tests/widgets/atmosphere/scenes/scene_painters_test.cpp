// The scene painters beyond the koi pond: what each draws, counted and
// measured through the recording device, and a few pixels of the result.
#include "support/pixels.h"
#include "support/recording_paint_device.h"
#include "widgets/atmosphere/scenes/live_scene_painter.h"
#include "widgets/atmosphere/scenes/scene_pieces.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>

namespace tavrin::widgets {
namespace {

using models::LiveSceneKind;
using test::RecordedCall;
using test::RecordingPaintDevice;

using Layer = void (*)(QPainter&, QSizeF, double);

QList<RecordedCall> record(QSizeF size, const std::function<void(QPainter&)>& draw)
{
    RecordingPaintDevice device(QSize(std::max(1, int(std::ceil(size.width()))), int(std::ceil(size.height()))));
    {
        QPainter p(&device);
        draw(p);
    }
    return device.calls();
}

QList<RecordedCall> record(Layer layer, QSizeF size, double t)
{
    return record(size, [&](QPainter& p) { layer(p, size, t); });
}

QImage render(const std::function<void(QPainter&)>& draw, QSize size = QSize(1000, 600))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

QImage renderScene(LiveSceneKind kind, bool background, bool particles, QSize size, double t)
{
    return render([&](QPainter& p) { LiveScenePainter{kind, background, particles, {}}.paint(p, QSizeF(size), t); },
                  size);
}

// The centre colour of a glow (a radial gradient's first stop).
std::optional<QColor> glowCentre(const QList<RecordedCall>& calls, QRgb rgb)
{
    for (const RecordedCall& call : calls)
        if (call.brush.style() == Qt::RadialGradientPattern) {
            const QColor c = call.brush.gradient()->stops().first().second;
            if ((c.rgb() & 0xFFFFFF) == (rgb & 0xFFFFFF))
                return c;
        }
    return std::nullopt;
}

const QSizeF kCanvas(1000, 600);

TEST(GlowSparkleLayers, StarlightsStarsGlintsAndShootingStar)
{
    // Eight stars carry a glint; stars 11 and 22 are in their dark phase.
    const auto calls = record(&LiveScenePainter::ptStarlight, kCanvas, 12.4);
    int discs = 0;
    std::vector<int> glintsAfter;
    for (const RecordedCall& call : calls) {
        if (call.kind == RecordedCall::ellipse)
            ++discs;
        else if (call.kind == RecordedCall::path)
            glintsAfter.push_back(discs - 1);
        else
            ADD_FAILURE() << "a shooting star at t = 12.4";
    }
    EXPECT_EQ(discs, 82);
    EXPECT_EQ(glintsAfter, (std::vector<int>{0, 33, 44, 55, 66, 77}));

    const auto later = record(&LiveScenePainter::ptStarlight, kCanvas, 13.0);
    ASSERT_EQ(later.last().kind, RecordedCall::line);
    const RecordedCall& streak = later.last();
    EXPECT_NEAR(streak.lineAt.x1(), 303.33, 0.01);
    EXPECT_NEAR(streak.lineAt.y1(), 128.0, 0.01);
    EXPECT_NEAR(streak.lineAt.x2(), 241.33, 0.01);
    EXPECT_NEAR(streak.lineAt.y2(), 104.0, 0.01);
    EXPECT_EQ(streak.pen.capStyle(), Qt::RoundCap);
    const QGradientStops stops = streak.pen.brush().gradient()->stops();
    EXPECT_NEAR(stops.first().second.alphaF(), 0.736, 0.001);
    EXPECT_EQ(stops.last().second.alpha(), 0);
}

TEST(GlowSparkleLayers, EachLayerDrawsItsFixedPieces)
{
    // Pieces at t = 12.4: a glow pair is two discs, a bubble a disc, a ring
    // and a highlight, a heart or star one path.
    struct Count {
        const char* name;
        Layer layer;
        int ellipses, paths;
    };
    for (const Count& c : {Count{"embers", &LiveScenePainter::ptEmbers, 2 * 44, 0},
                           Count{"crystal dust", &LiveScenePainter::ptCrystalDust, 2 * 30, 16},
                           Count{"pearl bubbles", &LiveScenePainter::ptPearlBubbles, 3 * 30 + 20, 0},
                           Count{"pastel hearts", &LiveScenePainter::ptPastelHearts, 9, 19},
                           Count{"warm dust", &LiveScenePainter::ptWarmDust, 2 * 34, 0},
                           Count{"fireflies", &LiveScenePainter::ptForestFireflies, 2 * 28, 0},
                           Count{"moon mist", &LiveScenePainter::ptMoonMist, 36 + 14, 0},
                           Count{"candy sparkles", &LiveScenePainter::ptCandySparkles, 2 * 16, 18},
                           Count{"golden pollen", &LiveScenePainter::ptGoldenPollen, 2 * 32, 0}}) {
        int ellipses = 0, paths = 0;
        for (const RecordedCall& call : record(c.layer, kCanvas, 12.4))
            (call.kind == RecordedCall::ellipse ? ellipses : paths) += 1;
        EXPECT_EQ(ellipses, c.ellipses) << c.name;
        EXPECT_EQ(paths, c.paths) << c.name;
    }

    // Lantern stars go dark for part of their twinkle; the 24 lanterns never.
    int fewest = 40, most = 0;
    for (double t = 0; t < 20; t += 0.25) {
        const int stars = int(record(&LiveScenePainter::ptLanternFireflies, kCanvas, t).size()) - 2 * 24;
        fewest = std::min(fewest, stars);
        most = std::max(most, stars);
    }
    EXPECT_LT(fewest, 40);
    EXPECT_GT(fewest, 0);
    EXPECT_LE(most, 40);
}

TEST(GlowSparkleLayers, HeartAndStarShapes)
{
    const auto calls = record(QSizeF(100, 100), [](QPainter& p) {
        LiveScenePainter::drawFourPointStar(p, QPointF(50, 50), Qt::white, 10);
        LiveScenePainter::drawMiniHeart(p, QPointF(50, 50), Qt::white, 10);
    });
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].bounds(), QRectF(40, 40, 20, 20));
    // The heart hangs from its cleft (y 47) to its tip (y 58.5).
    const QPainterPath& heart = calls[1].device;
    EXPECT_EQ(QPointF(heart.elementAt(0)), QPointF(50, 58.5));
    EXPECT_NEAR(heart.boundingRect().bottom(), 58.5, 1e-9);
    EXPECT_TRUE(heart.contains(QPointF(44, 50)));
    EXPECT_FALSE(heart.contains(QPointF(50, 45)));

    // A star of negative radius is the same star.
    const auto star = [](double r) {
        return render([r](QPainter& p) { LiveScenePainter::drawFourPointStar(p, QPointF(20, 20), Qt::white, r); },
                      QSize(40, 40));
    };
    EXPECT_EQ(star(-9), star(9));
}

// The weight of each channel of an image and the centre of its alpha.
struct Mass {
    double channel[4] = {0, 0, 0, 0}; // alpha, red, green, blue
    QPointF centre;
};

Mass massOf(const QImage& image)
{
    Mass m;
    double x = 0, y = 0;
    for (int j = 0; j < image.height(); ++j) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(j));
        for (int i = 0; i < image.width(); ++i) {
            const QRgb px = line[i];
            m.channel[0] += qAlpha(px), m.channel[1] += qRed(px), m.channel[2] += qGreen(px), m.channel[3] += qBlue(px);
            x += qAlpha(px) * (i + 0.5), y += qAlpha(px) * (j + 0.5);
        }
    }
    if (m.channel[0] > 0)
        m.centre = QPointF(x, y) / m.channel[0];
    return m;
}

TEST(SceneSprites, KeptPicturesLandWhereTheShapesDoAtAnyPlaceScaleAndOpacity)
{
    // On a raster image the soft and small pieces are blended from kept
    // pictures; recorded into a picture they are the shapes themselves.
    // Played back, both must put the same colour in the same place.
    using Draw = std::function<void(QPainter&, QPointF)>;
    const QColor amber = QColor::fromRgbF(1.0f, 0.55f, 0.18f, 0.62f);
    struct Case {
        const char* name;
        Draw draw;
        double place; // how far off its centre may land: the pictures are kept for a few places within a pixel
        Draw plain = nullptr; // the shape itself on any device (else draw, recorded)
    };
    const auto ovalPath = [](QPointF c) {
        QPainterPath oval;
        oval.addEllipse(c, 30, 7.25);
        return oval;
    };
    const Case shapes[] = {
        {"soft disc", [&](QPainter& p, QPointF c) { LiveScenePainter::blurredDisc(p, c, 7.3, 4, amber); }, 0.26},
        {"wide soft disc", [&](QPainter& p, QPointF c) { LiveScenePainter::blurredDisc(p, c, 21, 12, amber); }, 0.26},
        {"dot", [&](QPainter& p, QPointF c) { LiveScenePainter::dot(p, c, 2.35, amber); }, 0.15},
        {"oval", [&](QPainter& p, QPointF c) { LiveScenePainter::blurredOval(p, c, 60, 14.5, 12, amber); }, 0.4,
         [&](QPainter& p, QPointF c) { LiveScenePainter::blurredPath(p, ovalPath(c), amber, 12); }},
        // Moving soft pieces kept at device resolution, placed to a pixel.
        {"moving oval", [&](QPainter& p, QPointF c) { scene::movingOval(p, c, 60, 14.5, 12, amber); }, 0.55,
         [&](QPainter& p, QPointF c) { LiveScenePainter::blurredPath(p, ovalPath(c), amber, 12); }},
        {"kept glow", [&](QPainter& p, QPointF c) { scene::keptGlow(p, c, amber.rgb(), 30, amber.alphaF()); }, 0.55,
         [&](QPainter& p, QPointF c) { LiveScenePainter::softGlow(p, c, amber.rgb(), 30, amber.alphaF()); }},
        {"moving soft disc",
         [&](QPainter& p, QPointF c) { scene::movingSoftDisc(p, c, 21, 12, amber.rgb(), amber.alphaF()); }, 0.55,
         [&](QPainter& p, QPointF c) { LiveScenePainter::blurredDisc(p, c, 21, 12, amber); }},
        {"banded glow", [&](QPainter& p, QPointF c) { scene::bandedGlow(p, c, amber.rgb(), 30, amber.alphaF()); },
         0.05, [&](QPainter& p, QPointF c) { LiveScenePainter::softGlow(p, c, amber.rgb(), 30, amber.alphaF()); }},
        {"heart", [&](QPainter& p, QPointF c) { LiveScenePainter::drawMiniHeart(p, c, amber, 6.2); }, 0.26},
        {"star", [&](QPainter& p, QPointF c) { LiveScenePainter::drawFourPointStar(p, c, amber, -7.7); }, 0.26},
    };
    struct Place {
        QPointF centre;
        double scale, opacity;
    };
    const Place places[] = {{{50, 40}, 1, 1}, {{50.37, 40.81}, 1, 1}, {{49.6, 41.27}, 1.04, 0.5}, {{60.2, 50.7}, 0.6, 1}};
    for (const Case& shape : shapes)
        for (const Place& at : places) {
            const auto paintWith = [&](QPainter& p, const Draw& draw) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setOpacity(at.opacity);
                p.scale(at.scale, at.scale);
                draw(p, at.centre);
            };
            QImage kept(120, 100, QImage::Format_ARGB32_Premultiplied);
            kept.fill(Qt::transparent);
            {
                QPainter p(&kept);
                paintWith(p, shape.draw);
            }
            QImage shapes(kept.size(), kept.format());
            shapes.fill(Qt::transparent);
            if (shape.plain) {
                QPainter p(&shapes);
                paintWith(p, shape.plain);
            } else {
                QPicture recorded;
                {
                    QPainter p(&recorded);
                    paintWith(p, shape.draw);
                }
                QPainter p(&shapes);
                p.drawPicture(0, 0, recorded);
            }
            const Mass a = massOf(kept), b = massOf(shapes);
            ASSERT_GT(b.channel[0], 100) << shape.name;
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(a.channel[k] / b.channel[k], 1.0, 0.03) << shape.name << " channel " << k;
            EXPECT_NEAR(a.centre.x(), b.centre.x(), shape.place) << shape.name << " at " << at.centre.x();
            EXPECT_NEAR(a.centre.y(), b.centre.y(), shape.place) << shape.name << " at " << at.centre.y();
        }
}

TEST(SceneSprites, AKeptPictureUnderATranslationIsTheOneDrawnAtTheMovedCentre)
{
    // Under a translation by whole pixels a kept picture is blended without
    // resetting the painter's transform; by a fraction of one, with it. Both
    // must give the very pixels of the piece drawn untranslated at the
    // translated centre, at the painter's opacity, and leave its state.
    const QColor amber = QColor::fromRgbF(1.0f, 0.55f, 0.18f, 0.62f);
    using Draw = std::function<void(QPainter&, QPointF)>;
    const struct {
        const char* name;
        Draw draw;
    } pieces[] = {
        {"soft disc", [&](QPainter& p, QPointF c) { LiveScenePainter::blurredDisc(p, c, 7.3, 4, amber); }},
        {"dot", [&](QPainter& p, QPointF c) { LiveScenePainter::dot(p, c, 2.35, amber); }},
        {"heart", [&](QPainter& p, QPointF c) { LiveScenePainter::drawMiniHeart(p, c, amber, 6.2); }},
        {"moving oval", [&](QPainter& p, QPointF c) { scene::movingOval(p, c, 60, 14.5, 12, amber); }},
        {"kept glow", [&](QPainter& p, QPointF c) { scene::keptGlow(p, c, amber.rgb(), 30, amber.alphaF()); }},
    };
    const QPointF centre(60.37, 48.81);
    for (const auto& piece : pieces)
        for (const QPointF shift : {QPointF(13, -7), QPointF(-21, 9), QPointF(0.5, 0.25)}) {
            const auto paintWith = [&](QPointF translation, QPointF at) {
                QImage image(140, 120, QImage::Format_ARGB32_Premultiplied);
                image.fill(0xFF203040);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setOpacity(0.6);
                p.translate(translation);
                piece.draw(p, at);
                EXPECT_EQ(p.worldTransform(), QTransform::fromTranslate(translation.x(), translation.y()))
                    << piece.name;
                EXPECT_DOUBLE_EQ(p.opacity(), 0.6) << piece.name;
                return image;
            };
            const QImage moved = paintWith(shift, centre), direct = paintWith(QPointF(), centre + shift);
            EXPECT_NE(direct.pixel((centre + shift).toPoint()), 0xFF203040u) << piece.name;
            EXPECT_EQ(test::largestChannelDifference(moved, direct), 0)
                << piece.name << " shifted by " << shift.x() << ", " << shift.y();
        }
}

TEST(SceneSprites, BandedAndSlicedFillsPaintTheWholeFillsPixels)
{
    // Large fills are made in bands of rows, each cut along whole device
    // rows: at any scale and offset, over what lies under them, the bands
    // must add up to the fill made in one go, with no seam and no gap.
    const QPolygonF beam({{30, 190}, {112, 14}, {150, 14}, {70, 190}});
    QLinearGradient shade(QPointF(50, 190), QPointF(130, 14));
    shade.setColorAt(0, QColor::fromRgbF(1.0f, 0.8f, 0.1f, 0.5f));
    shade.setColorAt(1, QColor::fromRgbF(1.0f, 0.8f, 0.1f, 0.05f));
    QPainterPath whole;
    whole.addPolygon(beam);
    whole.closeSubpath();
    using Draw = std::function<void(QPainter&)>;
    const struct {
        const char* name;
        Draw banded, plain;
    } fills[] = {
        {"beam", [&](QPainter& p) { scene::slicedFill(p, beam, shade); }, [&](QPainter& p) { p.fillPath(whole, shade); }},
        {"glow", [](QPainter& p) { scene::bandedGlow(p, {101.3, 97.6}, 0xFFFF9E44, 88.4, 0.26); },
         [](QPainter& p) { LiveScenePainter::softGlow(p, {101.3, 97.6}, 0xFFFF9E44, 88.4, 0.26); }},
    };
    const struct {
        double scale;
        QPointF offset;
    } places[] = {{1, {0, 0}}, {1, {0.5, 7.3}}, {0.37, {3.25, 1.6}}, {1.13, {-4, -9.7}}};
    for (const auto& fill : fills)
        for (const auto& at : places) {
            const auto paintWith = [&](const Draw& draw) {
                QImage image(220, 220, QImage::Format_ARGB32_Premultiplied);
                image.fill(0xFF203040);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.translate(at.offset);
                p.scale(at.scale, at.scale);
                draw(p);
                return image;
            };
            const QImage banded = paintWith(fill.banded), plain = paintWith(fill.plain);
            const QPointF inside = at.offset + at.scale * QPointF(90, 100);
            EXPECT_NE(plain.pixel(inside.toPoint()), 0xFF203040u) << fill.name;
            // A cut lies on a row to within the rasteriser's sixty-fourths
            // of a pixel: a level or two; a seam or a gap would be tens.
            EXPECT_LE(test::largestChannelDifference(banded, plain), 2) << fill.name << " at scale " << at.scale;
        }
}

TEST(SceneSprites, ABandedGlowLeavesOutOnlyWhatLiesBeyondItsDisc)
{
    // Each band of a glow is filled only across the disc's span of its rows:
    // its gradient filled over the whole of its box, wherever the centre
    // lies (off the canvas too) and at any scale. The gradient is worked
    // along each row from where the fill begins, so a row begun elsewhere
    // may round a level apart; a disc cut short would be off by several.
    const struct {
        QPointF centre;
        double radius, scale;
        QPointF offset;
    } glows[] = {{{110, 100}, 80, 1, {0, 0}},     {{13.4, 187.2}, 140, 1, {0, 0}},
                 {{250, -30}, 120, 1, {0, 0}},    {{101.3, 97.6}, 88.4, 0.63, {7.25, 3.5}},
                 {{90, 140}, 33.3, 1.7, {-20, -41}}};
    for (const auto& glow : glows) {
        QImage under(220, 220, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < under.height(); ++y)
            for (int x = 0; x < under.width(); ++x)
                under.setPixel(x, y, qRgba(40 + x % 7 * 20, 60 + y % 5 * 30, 90, 255));
        QImage banded = under, whole = under;
        {
            QPainter p(&banded);
            p.translate(glow.offset);
            p.scale(glow.scale, glow.scale);
            scene::bandedGlow(p, glow.centre, 0xFFFF9E44, glow.radius, 0.26);
        }
        {
            const QPointF c = glow.offset + glow.scale * glow.centre;
            const double r = glow.radius * glow.scale;
            QRadialGradient g(c, r);
            g.setColorAt(0, sceneColour(0xFFFF9E44, 0.26));
            g.setColorAt(1, sceneColour(0xFFFF9E44, 0));
            QPainter p(&whole);
            p.fillRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect() & whole.rect(), g);
        }
        EXPECT_NE(test::largestChannelDifference(whole, under), 0) << glow.centre.x();
        EXPECT_LE(test::largestChannelDifference(banded, whole), 1) << glow.centre.x() << ", " << glow.centre.y();
    }
}

TEST(SceneBackgrounds, FlashesComeAndGoWithTheClock)
{
    struct Case {
        Layer layer;
        double t;
        QRgb colour;
        double alpha; // below 0: no flash
    };
    for (const Case& c : {Case{&LiveScenePainter::bgStormyStudy, 6.0, 0xFF9CC5FF, 0.2535},
                          Case{&LiveScenePainter::bgStormyStudy, 12.4, 0xFF9CC5FF, 0.1711},
                          Case{&LiveScenePainter::bgStormyStudy, 0.0, 0xFF9CC5FF, -1},
                          Case{&LiveScenePainter::bgSkylineSignal, 6.9, 0xFFC4DCFF, 0.1565},
                          Case{&LiveScenePainter::bgSkylineSignal, 12.4, 0xFFC4DCFF, -1},
                          Case{&LiveScenePainter::bgNoirRain, 6.9, 0xFFFF8898, 0.1565}}) {
        const auto flash = glowCentre(record(c.layer, kCanvas, c.t), c.colour);
        if (c.alpha < 0) {
            EXPECT_FALSE(flash) << c.t;
        } else {
            ASSERT_TRUE(flash) << c.t;
            EXPECT_NEAR(flash->alphaF(), c.alpha, 2e-4) << c.t;
        }
    }
}

TEST(SceneBackgrounds, TheFiresideFlickersWithinItsBand)
{
    EXPECT_NEAR(LiveScenePainter::fireFlicker(1.0), 0.92328, 1e-5);
    EXPECT_NEAR(LiveScenePainter::fireFlicker(12.4), 0.955, 1e-3);
    for (int i = 0; i < 10000; ++i) {
        const double f = LiveScenePainter::fireFlicker(i * 0.0731);
        ASSERT_GE(f, 0.76) << i;
        ASSERT_LE(f, 1.0) << i;
    }
}

// The body colour of each row, whether a row had lit windows, and which
// ornaments: counted from the order the routine draws in.
struct RowCount {
    int buildings = 0, lit = 0, spires = 0, setbacks = 0, legs = 0;
};

std::vector<RowCount> skylineRows(QSizeF size, bool spires, double t)
{
    const QRgb back = 0xFF121A26, front = 0xFF05070B, window = 0xFFFFD27A;
    const auto calls = record(size, [&](QPainter& p) {
        LiveScenePainter::drawSkyline(p, size, back, spires, front, t, spires ? 910 : 940, window);
    });
    std::vector<RowCount> rows;
    QRgb rowColour = 0;
    double roof = 0;
    for (const RecordedCall& call : calls) {
        const QRgb c = call.brush.color().rgba();
        const QRectF b = call.logical;
        if (call.brush.style() == Qt::LinearGradientPattern)
            continue; // the haze
        if ((c & 0xFFFFFF) == (window & 0xFFFFFF)) {
            rows.back().lit += 1;
        } else if (call.kind == RecordedCall::rect && std::abs(b.bottom() - size.height()) < 1e-9) {
            if (c != rowColour)
                rows.emplace_back();
            rowColour = c;
            rows.back().buildings += 1;
            roof = b.top();
        } else if (call.kind == RecordedCall::path) {
            rows.back().spires += 1;
        } else if (std::abs(b.bottom() - (roof + 1)) < 1e-9) {
            rows.back().setbacks += 1;
        } else if (std::abs(b.width() - 1.2) < 1e-9) {
            rows.back().legs += 1;
        }
    }
    return rows;
}

TEST(SceneBackgrounds, SkylineRowsTheirWindowsAndOrnaments)
{
    const auto signal = skylineRows(QSizeF(1360, 860), false, 12.4);
    ASSERT_EQ(signal.size(), 2u);
    EXPECT_EQ(signal[0].buildings, 13);
    EXPECT_EQ(signal[0].lit, 175);
    EXPECT_EQ(signal[1].buildings, 14);
    EXPECT_EQ(signal[1].lit, 336);
    for (const RowCount& row : signal) {
        EXPECT_EQ(row.spires + row.setbacks, 0);
        EXPECT_EQ(row.legs % 2, 0);
    }
    EXPECT_GT(signal[0].legs + signal[1].legs, 0);
    // 21 of the back row's lit windows are in their 4 s off every 50 s.
    int most = 0;
    for (double t = 0; t < 50; t += 0.5)
        most = std::max(most, skylineRows(QSizeF(1360, 860), false, t)[0].lit);
    EXPECT_GE(most, 175);
    EXPECT_LE(most, 175 + 21);

    const auto noir = skylineRows(QSizeF(1360, 860), true, 12.4);
    ASSERT_EQ(noir.size(), 2u);
    EXPECT_EQ(noir[0].legs + noir[1].legs, 0);
    EXPECT_GT(noir[0].spires + noir[1].spires, 0);
    EXPECT_GT(noir[0].setbacks + noir[1].setbacks, 0);

    // A row stops at its bound on a canvas a fraction of a pixel wide; a
    // 1 px canvas stays under it.
    const auto thin = skylineRows(QSizeF(0.01, 400), false, 12.4);
    ASSERT_EQ(thin.size(), 2u);
    EXPECT_EQ(thin[0].buildings, 256);
    EXPECT_EQ(thin[1].buildings, 256);
    for (const RowCount& row : skylineRows(QSizeF(1, 400), false, 12.4)) {
        EXPECT_GE(row.buildings, 200);
        EXPECT_LT(row.buildings, 256);
    }
}

TEST(SceneBackgrounds, NeonCityTowersAndMeadowHatching)
{
    const std::set<int> towers{2, 7, 13, 15, 16, 17, 20, 22};
    const QPolygonF outline = LiveScenePainter::neonSkyline(kCanvas);
    ASSERT_EQ(outline.size(), 25);
    EXPECT_EQ(outline.first(), QPointF(0, 600));
    EXPECT_EQ(outline.last(), QPointF(1000, 600));
    for (int i = 0; i <= 22; ++i) {
        const double lift = towers.count(i) ? 0.14 : 0.0;
        EXPECT_NEAR(outline[i + 1].x(), i / 22.0 * 1000, 1e-9);
        EXPECT_NEAR(outline[i + 1].y(), (0.58 + 0.24 * LiveScenePainter::hash(i, 91) - lift) * 600, 1e-9) << i;
    }

    int hatching = 0;
    for (const RecordedCall& call : record(&LiveScenePainter::bgBunnyMeadow, QSizeF(1360, 860), 12.4))
        if (call.kind == RecordedCall::line) {
            ++hatching;
            EXPECT_NEAR(call.lineAt.dx(), 860, 1e-9);
            EXPECT_NEAR(call.lineAt.dy(), -860, 1e-9);
        }
    EXPECT_EQ(hatching, 159);
}

TEST(SceneBackgrounds, PixelsOfTheNightAndTheCrescent)
{
    const QImage owl = renderScene(LiveSceneKind::nightOwl, true, false, QSize(1000, 600), 12.4);
    struct Pixel {
        QPoint at;
        int r, g, b;
    };
    for (const Pixel& px : {Pixel{{0, 0}, 11, 15, 31}, Pixel{{999, 599}, 24, 23, 30}}) {
        const QRgb c = owl.pixel(px.at);
        EXPECT_NEAR(qRed(c), px.r, 2) << px.at.x();
        EXPECT_NEAR(qGreen(c), px.g, 2) << px.at.x();
        EXPECT_NEAR(qBlue(c), px.b, 2) << px.at.x();
    }

    // The lit edge of the crescent is the moon's own colour; the erased part
    // shows the halo and the sky behind it, not a hole.
    const QImage prism = renderScene(LiveSceneKind::magicalPrism, true, false, QSize(1000, 600), 12.4);
    EXPECT_EQ(prism.pixel(839, 185), 0xFFFFF5D8u);
    const QRgb centre = prism.pixel(800, 168);
    EXPECT_NE(centre, 0xFFFFF5D8u);
    EXPECT_EQ(qAlpha(centre), 255);
    EXPECT_GT(qRed(centre), qRed(prism.pixel(5, 5)));
}

TEST(SceneBackgrounds, AuroraRibbonsBlurredTogetherAreTheRibbonsBlurredOneByOne)
{
    // On a raster image the aurora's ribbons are blurred on one small
    // picture and scaled up over the canvas together; recorded, each is
    // blurred and scaled up on its own. Played back, both must be the same
    // soft picture, wherever the parallax moves it and at any device scale:
    // a ribbon cut short or misplaced would be tens of levels off.
    const struct {
        QSize size;
        QPointF pointer;
        double scale;
    } cases[] = {{{1360, 826}, {}, 1}, {{480, 300}, {}, 1}, {{1360, 826}, {0.8, -0.6}, 1}, {{700, 420}, {}, 2}};
    for (const auto& c : cases)
        for (const double t : {12.4, 97.1}) {
            const LiveScenePainter drift{LiveSceneKind::magicalPrism, true, false, c.pointer,
                                         LiveScenePainter::Part::drift};
            const QSize pixels = c.size * c.scale;
            const auto paintWith = [&](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(c.scale, c.scale);
                drift.paint(p, QSizeF(c.size), t);
            };
            const QImage together = render(paintWith, pixels);
            const QImage oneByOne = render(
                [&](QPainter& p) {
                    RecordingPaintDevice device(pixels);
                    {
                        QPainter r(&device);
                        paintWith(r);
                    }
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    for (const RecordedCall& call : device.calls()) {
                        ASSERT_EQ(call.kind, RecordedCall::image);
                        p.setTransform(call.transform);
                        p.setOpacity(call.opacity);
                        p.drawImage(call.logical, call.picture);
                    }
                },
                pixels);
            // Each scaled blend rounds its interpolation down: one blend
            // fewer leaves a few per cent more of the same light.
            const Mass a = massOf(together), b = massOf(oneByOne);
            ASSERT_GT(b.channel[0], 1000) << c.size.width();
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(a.channel[k] / b.channel[k], 1.0, 0.05) << c.size.width() << " channel " << k;
            EXPECT_LE(test::largestChannelDifference(together, oneByOne), 6)
                << c.size.width() << " at scale " << c.scale << " pointer " << c.pointer.x() << " t " << t;
        }
}

TEST(SceneBackgrounds, SeasonsStandStillAndEveryKindHasItsOwnPicture)
{
    for (const LiveSceneKind kind :
         {LiveSceneKind::springMeadow, LiveSceneKind::autumnMaple, LiveSceneKind::winterSnow})
        EXPECT_EQ(renderScene(kind, true, false, QSize(320, 200), 0),
                  renderScene(kind, true, false, QSize(320, 200), 500))
            << models::toName(kind).toStdString();
    EXPECT_NE(renderScene(LiveSceneKind::goldenSummer, true, false, QSize(320, 200), 0),
              renderScene(LiveSceneKind::goldenSummer, true, false, QSize(320, 200), 500));

    // No two kinds share a background, and only the two meadows share a
    // particle layer: the dispatch reaches every painter.
    std::set<QByteArray> backgrounds, particles;
    for (const LiveSceneKind kind : models::LiveSceneKindX::all()) {
        const auto bytes = [](const QImage& image) {
            return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        };
        backgrounds.insert(bytes(renderScene(kind, true, false, QSize(320, 200), 12.4)));
        particles.insert(bytes(renderScene(kind, false, true, QSize(320, 200), 12.4)));
    }
    EXPECT_EQ(backgrounds.size(), 23u);
    EXPECT_EQ(particles.size(), 22u);
}

TEST(SceneBackgrounds, TinyAndFractionalCanvasesPaintFinitely)
{
    // (The skyline's bound on a far narrower canvas is tested with its rows.)
    for (const LiveSceneKind kind : models::LiveSceneKindX::all())
        for (const QSizeF size : {QSizeF(1, 1), QSizeF(0.5, 400)}) {
            const LiveScenePainter painter{kind, true, true, QPointF(0.4, 0.1)};
            const auto calls = record(size, [&](QPainter& p) { painter.paint(p, size, 12.4); });
            for (const RecordedCall& call : calls) {
                const QRectF b = call.bounds();
                ASSERT_TRUE(std::isfinite(b.x()) && std::isfinite(b.y()) && std::isfinite(b.right()) &&
                            std::isfinite(b.bottom()))
                    << models::toName(kind).toStdString() << " " << size.width();
            }
            (void)render([&](QPainter& p) { painter.paint(p, size, 12.4); }, QSize(1, 400));
        }
}

} // namespace
} // namespace tavrin::widgets
