#pragma once

// The painter of the live scenes: a background layer and a particle layer,
// both pure functions of the canvas size and the scene clock. Nothing is
// kept between frames; every random trait comes from hash() with fixed
// arguments, so the same size and clock always give the same picture.
//
//   LiveScenePainter painter{LiveSceneKind::koiPond, true, true, {}};
//   painter.paint(p, QSizeF(1000, 600), 12.4);

#include "models/atmosphere/live_scene_kind.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>
#include <QTransform>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin::widgets {

// Where one koi is and how it moves at a clock (the pond's swimming rule).
struct KoiPose {
    QPointF position;
    double heading = 0; // radians
    double length = 0;  // L
    double phase = 0;   // swim phase
    double turn = 0;    // bend into the curve, in [-1.8, 1.8]
    double burst = 0;   // 0 outside a dash
    double intoCycle = 0; // seconds since the cycle's dash began
};

class LiveScenePainter {
public:
    models::LiveSceneKind kind = models::LiveSceneKind::koiPond;
    bool showBackground = true;
    bool showParticles = true;
    QPointF pointer; // eased pointer offset, each axis in [-1, 1]
    // Which part of the background paint() draws. A background may be split
    // into a still part (the same at every clock, under all the rest of it)
    // and a moving part; a caller may keep the still part's picture.
    // A still part may also lie over the moving one (ridges over clouds).
    // A moving part may hold drifting parts, under it and over it: so slow
    // that they are painted at steps of their clock (driftClock), each step
    // under what a repaint shows (a level or two), so a caller may keep
    // their picture through a step.
    enum class Part { whole, still, moving, over, drift, driftOver };
    Part part = Part::whole;

    // Both layers at clock t; nothing for an empty size.
    void paint(QPainter& p, QSizeF size, double t) const;

    // Runs draw inside the parallax transform of a layer at this depth.
    void withDepth(QPainter& p, QSizeF size, double depth, const std::function<void()>& draw) const;
    // That transform (none without a pointer); the background lies at
    // depth 6, the particles at 16.
    QTransform depthTransform(QSizeF size, double depth) const;
    static constexpr double kBackgroundDepth = 6;
    static constexpr double kParticleDepth = 16;

    // The seasons' backgrounds are the same picture at every clock.
    static bool backgroundTakesNoClock(models::LiveSceneKind kind);
    // The kinds whose background has a still part.
    static bool hasStillPart(models::LiveSceneKind kind);
    // The kinds whose background has a still part over its moving part.
    static bool hasOverPart(models::LiveSceneKind kind);
    static bool hasDriftPart(models::LiveSceneKind kind);
    static bool hasDriftOverPart(models::LiveSceneKind kind);
    // The clock the drifting parts are painted at: the start of t's step
    // (t itself for a kind without them).
    static double driftClock(models::LiveSceneKind kind, double t);

    // Where the moving part of the background (without its drifting parts)
    // and the particles paint at clock t, in the layers' own coordinates
    // (before the parallax): nothing is painted outside these boxes.
    struct Boxes {
        std::vector<QRectF> background;
        std::vector<QRectF> particles;
    };
    // None for a kind whose boxes are not known (all of it may change).
    static std::optional<Boxes> movingBoxes(models::LiveSceneKind kind, QSizeF size, double t);
    // The same into `out` (emptied first, its room kept); false when not known.
    static bool movingBoxes(models::LiveSceneKind kind, QSizeF size, double t, Boxes& out);

    // fract(sin(127.1·a + 311.7·b) · 43758.5453123), in [0, 1).
    static double hash(int a, int b);

    static KoiPose koiPose(int k, QSizeF size, double t);

    // Shared routines of the backgrounds.
    static void softGlow(QPainter& p, QPointF centre, quint32 colour, double radius, double peakOpacity);
    static void drawMountainRidge(QPainter& p, QSizeF size, const QColor& colour, int seed, double amplitude,
                                  double baseline);

    // Shared shapes: a small heart (s its size) and a four-point sparkle
    // with concave sides (a negative radius draws the same star).
    static void drawMiniHeart(QPainter& p, QPointF centre, const QColor& colour, double s);
    static void drawFourPointStar(QPainter& p, QPointF centre, const QColor& colour, double r);
    // Two rows of buildings and a haze band along the bottom.
    static void drawSkyline(QPainter& p, QSizeF size, quint32 backColour, bool spires, quint32 frontColour, double t,
                            int salt, quint32 windowColour);
    // One glowing wave across the width; amplitude and baseline in H.
    static void drawAuroraRibbon(QPainter& p, QSizeF size, quint32 colourA, quint32 colourB, double opacity,
                                 double amplitude, double phase, double strokeWidth, double baseline);
    static void drawPainterlyCloud(QPainter& p, QPointF centre, double scale);
    // The neon city's silhouette: (0, H), its 23 points, (W, H).
    static QPolygonF neonSkyline(QSizeF size);
    // The fireside's flicker factor, within [0.76, 1].
    static double fireFlicker(double t);
    // A glow (softGlow) too wide for the shared kept pictures, blended from
    // a kept picture of its own.
    static void keptWideGlow(QPainter& p, QPointF centre, quint32 colour, double radius, double peak);

    // Backgrounds.
    static void bgKoiPond(QPainter& p, QSizeF size, double t);
    static void bgKoiPondStill(QPainter& p, QSizeF size);
    static void bgKoiPondMoving(QPainter& p, QSizeF size, double t);
    static void bgKoiPondDrift(QPainter& p, QSizeF size, double t);
    static void bgKoiPondDriftOver(QPainter& p, QSizeF size, double t);
    static void koiPondBoxes(QSizeF size, double t, Boxes& out);
    // The box of one koi's picture (its shadow and fins too), in the pond's
    // coordinates.
    static QRectF koiBounds(const KoiPose& pose);
    static void drawKoi(QPainter& p, const KoiPose& pose, quint32 body, quint32 patch, quint32 accent, int k);
    static void bgBunnyMeadow(QPainter& p, QSizeF size, double t);
    static void bgBunnyMeadowStill(QPainter& p, QSizeF size);
    static void bgBunnyMeadowMoving(QPainter& p, QSizeF size, double t);
    static void bgBunnyMeadowOver(QPainter& p, QSizeF size);
    static void bunnyMeadowBoxes(QSizeF size, double t, Boxes& out);
    static void bgSpringMeadow(QPainter& p, QSizeF size);
    static void bgGoldenSummer(QPainter& p, QSizeF size, double t);
    static void bgAutumnMaple(QPainter& p, QSizeF size);
    static void bgWinterSnow(QPainter& p, QSizeF size);
    static void bgForestMist(QPainter& p, QSizeF size, double t);
    static void bgForestMistStill(QPainter& p, QSizeF size);
    static void bgForestMistDrift(QPainter& p, QSizeF size, double t);
    static void bgForestMistOver(QPainter& p, QSizeF size);
    static void forestMistBoxes(QSizeF size, double t, Boxes& out);
    static void bgCafeLofi(QPainter& p, QSizeF size, double t);
    static void bgCafeLofiStill(QPainter& p, QSizeF size);
    static void bgCafeLofiDrift(QPainter& p, QSizeF size, double t);
    static void cafeLofiBoxes(QSizeF size, double t, Boxes& out);
    static void bgStormyStudy(QPainter& p, QSizeF size, double t);
    static void bgNightOwl(QPainter& p, QSizeF size, double t);
    static void bgCandyPop(QPainter& p, QSizeF size, double t);
    static void bgSkylineSignal(QPainter& p, QSizeF size, double t);
    static void bgSkylineSignalStill(QPainter& p, QSizeF size);
    static void bgSkylineSignalDrift(QPainter& p, QSizeF size, double t);
    static void bgSkylineSignalMoving(QPainter& p, QSizeF size, double t);
    static void bgSkylineSignalDriftOver(QPainter& p, QSizeF size, double t);
    static void skylineSignalBoxes(QSizeF size, double t, Boxes& out);
    static void bgNoirRain(QPainter& p, QSizeF size, double t);
    static void bgNoirRainStill(QPainter& p, QSizeF size);
    static void bgNoirRainDrift(QPainter& p, QSizeF size, double t);
    static void bgNoirRainMoving(QPainter& p, QSizeF size, double t);
    static void bgNoirRainDriftOver(QPainter& p, QSizeF size, double t);
    static void noirRainBoxes(QSizeF size, double t, Boxes& out);
    static void bgNeonTokyo(QPainter& p, QSizeF size, double t);
    static void bgStarlightPrism(QPainter& p, QSizeF size, double t);
    static void bgStarlightPrismStill(QPainter& p, QSizeF size);
    static void bgStarlightPrismDrift(QPainter& p, QSizeF size, double t);
    static void magicalPrismBoxes(QSizeF size, double t, Boxes& out);
    static void bgStarlightPrismOver(QPainter& p, QSizeF size);
    static void bgPixelQuest(QPainter& p, QSizeF size, double t);
    static void bgPixelQuestStill(QPainter& p, QSizeF size);
    static void bgPixelQuestDrift(QPainter& p, QSizeF size, double t);
    static void pixelQuestBoxes(QSizeF size, double t, Boxes& out);
    static void bgPixelQuestOver(QPainter& p, QSizeF size);
    static void bgCloudKingdom(QPainter& p, QSizeF size, double t);
    static void bgDragonSkies(QPainter& p, QSizeF size, double t);
    static void bgDragonSkiesStill(QPainter& p, QSizeF size);
    static void bgDragonSkiesDrift(QPainter& p, QSizeF size, double t);
    static void bgDragonSkiesOver(QPainter& p, QSizeF size);
    static void shonenEmbersBoxes(QSizeF size, double t, Boxes& out);
    static void bgStarship(QPainter& p, QSizeF size, double t);
    static void bgCozyAsmr(QPainter& p, QSizeF size, double t);
    static void bgCozyAsmrStill(QPainter& p, QSizeF size);
    static void bgCozyAsmrMoving(QPainter& p, QSizeF size, double t);
    static void bgCozyAsmrOver(QPainter& p, QSizeF size);
    static void cozyAsmrBoxes(QSizeF size, double t, Boxes& out);
    static void bgPastelDream(QPainter& p, QSizeF size, double t);
    static void bgPastelDreamStill(QPainter& p, QSizeF size);
    static void bgPastelDreamDrift(QPainter& p, QSizeF size, double t);
    static void pastelDreamBoxes(QSizeF size, double t, Boxes& out);
    static void bgSakuraWind(QPainter& p, QSizeF size, double t);
    static void bgOceanLagoon(QPainter& p, QSizeF size, double t);

    // Particle layers.
    static void ptStormRain(QPainter& p, QSizeF size, double t);
    static void ptNoirRain(QPainter& p, QSizeF size, double t);
    static void ptSkylineSignal(QPainter& p, QSizeF size, double t);
    static void ptNeonRain(QPainter& p, QSizeF size, double t);
    static void ptSnowflakes(QPainter& p, QSizeF size, double t);
    static void ptMapleLeaves(QPainter& p, QSizeF size, double t);
    static void ptSakuraPetals(QPainter& p, QSizeF size, double t);
    static void ptDandelions(QPainter& p, QSizeF size, double t);
    static void ptSummerBreeze(QPainter& p, QSizeF size, double t);
    static void ptCafeSteam(QPainter& p, QSizeF size, double t);
    static void ptKoiRipples(QPainter& p, QSizeF size, double t);
    static void ptStarlight(QPainter& p, QSizeF size, double t);
    static void ptEmbers(QPainter& p, QSizeF size, double t);
    static void ptLanternFireflies(QPainter& p, QSizeF size, double t);
    static void ptCrystalDust(QPainter& p, QSizeF size, double t);
    static void ptPearlBubbles(QPainter& p, QSizeF size, double t);
    static void ptPastelHearts(QPainter& p, QSizeF size, double t);
    static void ptWarmDust(QPainter& p, QSizeF size, double t);
    static void ptForestFireflies(QPainter& p, QSizeF size, double t);
    static void ptMoonMist(QPainter& p, QSizeF size, double t);
    static void ptCandySparkles(QPainter& p, QSizeF size, double t);
    static void ptGoldenPollen(QPainter& p, QSizeF size, double t);

    // The boxes of some particle layers' pieces at clock t.
    static void pastelHeartsBoxes(QSizeF size, double t, std::vector<QRectF>& out);
    static void forestFirefliesBoxes(QSizeF size, double t, std::vector<QRectF>& out);
    static void cafeSteamBoxes(QSizeF size, double t, std::vector<QRectF>& out);
    static void embersBoxes(QSizeF size, double t, std::vector<QRectF>& out);
    static void lanternFirefliesBoxes(QSizeF size, double t, std::vector<QRectF>& out);
    static void crystalDustBoxes(QSizeF size, double t, std::vector<QRectF>& out);
    static void warmDustBoxes(QSizeF size, double t, std::vector<QRectF>& out);
    static void noirRainDropsBoxes(QSizeF size, double t, std::vector<QRectF>& out);
    static void skylineRainBoxes(QSizeF size, double t, std::vector<QRectF>& out);
    static void dandelionsBoxes(QSizeF size, double t, std::vector<QRectF>& out);

    // A small sharp disc, blended from a kept picture of it (any other
    // disc is filled as it is).
    static void dot(QPainter& p, QPointF centre, double radius, const QColor& colour);

    // A small sharp shape of `size` reaching size × reach from its centre,
    // blended from a kept picture of it; `shape` tells the pictures apart.
    using ShapeDraw = void (*)(QPainter&, QPointF, const QColor&, double);
    static void blendShape(QPainter& p, int shape, QPointF centre, double size, double reach, const QColor& colour,
                           ShapeDraw draw);

    // Mask blurs: a disc as a radial gradient of the blurred disc's profile,
    // any other shape rasterised and blurred on the CPU. A stroke width of 0
    // fills the path.
    static void blurredDisc(QPainter& p, QPointF centre, double radius, double sigma, const QColor& colour);
    // An unrotated ellipse blurred by a sigma small beside its radii.
    // An unrotated oval w wide and ht high, blurred on the CPU.
    static void blurredOval(QPainter& p, QPointF centre, double w, double ht, double sigma, const QColor& colour);
    static void blurredEllipse(QPainter& p, QPointF centre, double rx, double ry, double sigma, const QColor& colour);
    static void blurredPath(QPainter& p, const QPainterPath& path, const QColor& colour, double sigma,
                            double strokeWidth = 0, Qt::PenCapStyle cap = Qt::RoundCap);
    // The same in a gradient (in the painter's logical coordinates).
    static void blurredPath(QPainter& p, const QPainterPath& path, const QBrush& brush, double sigma,
                            double strokeWidth = 0, Qt::PenCapStyle cap = Qt::RoundCap);

private:
    void paintBackground(QPainter& p, QSizeF size, double t) const;
    void paintParticles(QPainter& p, QSizeF size, double t) const;
};

// A colour with its alpha replaced by a (clamped into [0, 1]).
QColor sceneColour(quint32 argb, double a);

} // namespace tavrin::widgets
