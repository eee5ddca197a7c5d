// The open-sky backgrounds: an aurora night with a crescent moon, a pixel
// adventure's night camp, a cloud kingdom by day, a fiery sunset over
// ridges and a planet's rim in space; and the aurora ribbon and painterly
// cloud they share.

#include "widgets/atmosphere/scenes/scene_pieces.h"

#include "theme/soft_blur.h"

#include <QImage>
#include <QRadialGradient>

#include <array>
#include <numbers>

namespace tavrin::widgets {

using namespace scene;

namespace {

// Paints whole sky backgrounds back to front, so the order of calls inside a scene decides what
// covers what. Three scenes are split into a still layer, a drifting layer and one over both;
// their undivided method runs the three in that order and gives the time, passed through
// driftClock, to the drift alone. The other two scenes paint everything in one method from the
// time as given. Places are fractions of the canvas and most sizes follow its shorter side or its
// height, so a scene scales with its canvas. Wide blurs are worked on small pictures or taken from
// the shared kept ones.
constexpr double kPi = std::numbers::pi;

// Centre and radius of one lobe of a cloud, relative to the cloud's centre and before its scale is
// applied; y grows downwards.
struct Puff {
    double x, y, radius;
};
constexpr std::array<Puff, 5> kPuffs{{{-54, 12, 34}, {-24, -6, 44}, {16, -14, 50}, {52, 4, 38}, {78, 18, 28}}};

// A crescent: a disc with a smaller disc erased from its upper left. The
// erasing needs a layer of its own, so that what lies behind shows through;
// the layer covers only the moon's device pixels.
void crescent(QPainter& p, QPointF centre, double radius, quint32 colour)
{
    // Written as a negated test so that a NaN radius leaves here too.
    if (!(radius > 0))
        return;
    const QTransform world = p.worldTransform();
    const QRectF canvas(0, 0, p.device()->width(), p.device()->height());
    // The extra pixel on each side holds the antialiased edge, and the intersection keeps the
    // layer no larger than the device, however large the moon is.
    const QRectF bounds = world.mapRect(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)))
                              .adjusted(-1, -1, 1, 1)
                              .intersected(canvas);
    if (bounds.isEmpty())
        return;
    const QRect cell = bounds.toAlignedRect();
    QImage layer(cell.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn; a picture should not be
        // read while a painter is still open on it.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        // Qt applies the left factor first: logical units go to device pixels, then the cell's
        // corner moves to the layer's origin.
        lp.setTransform(world * QTransform::fromTranslate(-cell.x(), -cell.y()));
        disc(lp, centre, radius, QColor::fromRgba(colour));
        // Clear ignores the brush's colour and takes away what is under the shape, so the black
        // below never shows.
        lp.setCompositionMode(QPainter::CompositionMode_Clear);
        // The cut's centre lies about 0.39 radii from the moon's (the root of 0.36² + 0.14²). It
        // reaches 0.39 + 0.88 = 1.27 radii towards the upper left, past the moon's edge, and 0.49
        // the other way, which leaves a crescent about 0.51 radii thick at its widest.
        disc(lp, centre - QPointF(0.36 * radius, 0.14 * radius), 0.88 * radius, Qt::black);
    }
    p.save();
    // The layer is already in device pixels; under the world transform it would be scaled and
    // moved a second time.
    p.resetTransform();
    p.drawImage(cell.topLeft(), layer);
    p.restore();
}

} // namespace

namespace {

// One aurora band. Amplitude and baseline are fractions of the canvas height, strokeWidth is in
// logical pixels and phase in radians; colourA is the left end's colour, colourB the right end's.
struct Ribbon {
    quint32 colourA, colourB;
    double opacity, amplitude, phase, strokeWidth, baseline;
};

// Joins 29 points across the full width. The two waves add up to at most 1.35 amplitudes: with
// baseline 0.38, amplitude 0.10 and a height of 1000 the line stays between 245 and 515. A growing
// phase moves the sine to the left and the cosine to the right, so the ribbon changes shape
// instead of merely sliding.
QPainterPath ribbonWave(QSizeF size, const Ribbon& r)
{
    const double w = size.width(), hh = size.height();
    QPainterPath wave;
    for (int i = 0; i <= 28; ++i) {
        const double u = i / 28.0 * kPi;
        const QPointF pt(i / 28.0 * w, r.baseline * hh + r.amplitude * hh * std::sin(2.2 * u + r.phase) +
                                           0.35 * r.amplitude * hh * std::cos(4 * u - 0.7 * r.phase));
        if (i == 0)
            wave.moveTo(pt);
        else
            wave.lineTo(pt);
    }
    return wave;
}

// Runs from left to right only, so the height it is laid at has no effect on the colours. Both
// ends fade to alpha 0 in their own colour, the opacity holds from 0.28 to 0.72, and the change
// from colourA to colourB happens there.
QBrush ribbonShade(QSizeF size, const Ribbon& r)
{
    const double y = r.baseline * size.height();
    QLinearGradient shade(QPointF(0, y), QPointF(size.width(), y));
    shade.setColorAt(0, sceneColour(r.colourA, 0));
    shade.setColorAt(0.28, sceneColour(r.colourA, r.opacity));
    shade.setColorAt(0.72, sceneColour(r.colourB, r.opacity));
    shade.setColorAt(1, sceneColour(r.colourB, 0));
    return QBrush(shade);
}

// A ribbon's blur is 0.48 of its stroke.
constexpr double kRibbonBlur = 0.48;
// Blurs wider than this are worked at a reduced scale (as blurredPath's).
constexpr double kMaxWorkingSigma = 1.25;

// Ribbons over each other, each blurred on its own picture at the reduced
// scale of the widest blur, the pictures blended together there and the
// result scaled up over the canvas in one go: the scaled blend of a
// picture as wide as the canvas is most of a ribbon's cost, and the finer
// working scale of a narrower blur shows little under blurs this wide.
// One ribbon, and any device other than a raster image under a uniform
// scale, get each ribbon blurred on its own.
template <size_t N>
void blurredRibbons(QPainter& p, QSizeF size, const std::array<Ribbon, N>& ribbons)
{
    const QTransform world = p.worldTransform();
    const QPaintEngine* engine = p.paintEngine();
    const double k = world.m11();
    const auto oneByOne = [&] {
        for (const Ribbon& r : ribbons)
            LiveScenePainter::blurredPath(p, ribbonWave(size, r), ribbonShade(size, r), kRibbonBlur * r.strokeWidth,
                                          r.strokeWidth, Qt::RoundCap);
    };
    if (N == 1 || !engine || engine->type() != QPaintEngine::Raster || world.type() > QTransform::TxScale ||
        !(k > 0) || world.m22() != k)
        return oneByOne();
    // In device pixels, since the blur has to look the same at any device scale.
    double widest = 0;
    for (const Ribbon& r : ribbons)
        widest = std::max(widest, kRibbonBlur * r.strokeWidth * k);
    // Blurs this narrow gain nothing from a smaller picture; past this test the working scale is
    // always below 1.
    if (!(widest > kMaxWorkingSigma))
        return oneByOne();
    // Brings the widest blur down to 1.25 working pixels. Strokes of 200 and 160 at device scale 1
    // blur by 96 and 76.8; the scale is then about 0.013, and the second ribbon is blurred by 1.0
    // working pixel.
    const double work = kMaxWorkingSigma / widest;
    // Only what can reach the canvas is worked.
    const double reach = 3.0 * widest + 1.0;
    // Grown by the blur's reach, because a stroke just outside the canvas still bleeds into it.
    const QRectF canvas =
        QRectF(0, 0, p.device()->width(), p.device()->height()).adjusted(-reach, -reach, reach, reach);
    std::array<QPainterPath, N> waves;
    QRect cell;
    for (size_t i = 0; i < N; ++i) {
        const Ribbon& r = ribbons[i];
        waves[i] = ribbonWave(size, r);
        // The path's bounds leave out the pen, which adds half its width on every side, round caps
        // included.
        const double half = r.strokeWidth / 2;
        const QRectF bounds =
            world.mapRect(waves[i].boundingRect().adjusted(-half, -half, half, half)).intersected(canvas);
        if (bounds.isEmpty())
            continue;
        const int spread = theme::blurSpread(kRibbonBlur * r.strokeWidth * k * work);
        // The union of all the ribbons' boxes, in working pixels, with room for each blur to fade
        // out. A common cell lets the pictures be blended at 0, 0 without offsets.
        cell |= QRectF(bounds.x() * work, bounds.y() * work, bounds.width() * work, bounds.height() * work)
                    .toAlignedRect()
                    .adjusted(-spread, -spread, spread, spread);
    }
    if (cell.isEmpty())
        return;
    QImage together(cell.size(), QImage::Format_ARGB32_Premultiplied);
    QImage one;
    for (size_t i = 0; i < N; ++i) {
        const Ribbon& r = ribbons[i];
        // The first straight into the picture they make together.
        QImage& image = i == 0 ? together : one;
        // The second picture is allocated when the second ribbon needs it and reused by later
        // ones.
        if (image.isNull())
            image = QImage(cell.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, and a reused one still holds the previous ribbon.
        image.fill(Qt::transparent);
        {
            QPainter ip(&image);
            ip.setRenderHint(QPainter::Antialiasing);
            // To device pixels first, then to the working scale, then to the cell's origin. The
            // pen goes through the same transform, so its width stays in logical pixels.
            ip.setTransform(world * QTransform::fromScale(work, work) *
                            QTransform::fromTranslate(-cell.x(), -cell.y()));
            QPen pen(ribbonShade(size, r), r.strokeWidth);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            ip.strokePath(waves[i], pen);
        }
        theme::blurImageInPlace(image, kRibbonBlur * r.strokeWidth * k * work);
        // Later ribbons lie over earlier ones. Source-over gives the same result, up to rounding,
        // whether the ribbons are joined first or laid on the canvas one after another.
        if (i > 0) {
            QPainter tp(&together);
            tp.drawImage(0, 0, one);
        }
    }
    p.save();
    p.resetTransform();
    // The picture is enlarged many times (about 77 in the example above); without smoothing its
    // pixels would show as blocks.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Dividing by the working scale turns the cell back into device pixels, hence the transform
    // reset before it.
    p.drawImage(QRectF(cell.x() / work, cell.y() / work, cell.width() / work, cell.height() / work), together);
    p.restore();
}

} // namespace

// An array of one ribbon makes blurredRibbons take its one-by-one way, so this ends in a single
// blurredPath.
void LiveScenePainter::drawAuroraRibbon(QPainter& p, QSizeF size, quint32 colourA, quint32 colourB, double opacity,
                                        double amplitude, double phase, double strokeWidth, double baseline)
{
    blurredRibbons(p, size, std::array{Ribbon{colourA, colourB, opacity, amplitude, phase, strokeWidth, baseline}});
}

// Each pass goes over all the puffs before the next begins, so no puff's shadow falls on a
// neighbour's body. Offsets and radii grow with k but the blurs do not, so a larger cloud has
// relatively crisper edges. At k = 1 the puff at (16, -14) of radius 50 gets a body of radius 47
// there and a light of radius 35 at (20, -21).
void LiveScenePainter::drawPainterlyCloud(QPainter& p, QPointF c, double k)
{
    const QColor shadow = sceneColour(0xFFA7C6EB, 0.55), body = sceneColour(0xFFF3F8FF, 0.88),
                 light = sceneColour(0xFFFFFDF8, 0.94);
    for (const Puff& puff : kPuffs)
        blurredDisc(p, c + k * QPointF(puff.x, puff.y + 10), k * puff.radius, 8, shadow);
    for (const Puff& puff : kPuffs)
        blurredDisc(p, c + k * QPointF(puff.x, puff.y), 0.94 * k * puff.radius, 4, body);
    for (const Puff& puff : kPuffs)
        blurredDisc(p, c + k * QPointF(puff.x + 4, puff.y - 7), 0.7 * k * puff.radius, 3, light);
}

void LiveScenePainter::bgStarlightPrism(QPainter& p, QSizeF size, double t)
{
    bgStarlightPrismStill(p, size);
    bgStarlightPrismDrift(p, size, driftClock(models::LiveSceneKind::magicalPrism, t));
    bgStarlightPrismOver(p, size);
}

// Takes no time, so its result depends on the size alone. The gradient's stops are all opaque and
// hide what was on the canvas before.
void LiveScenePainter::bgStarlightPrismStill(QPainter& p, QSizeF size)
{
    Saved saved(p);
    fillDiagonal(p, size, {{0, 0xFF0E0621}, {0.36, 0xFF231047}, {0.7, 0xFF39185C}, {1, 0xFF170B33}});
}

// The two ribbons of the aurora.
void LiveScenePainter::bgStarlightPrismDrift(QPainter& p, QSizeF size, double t)
{
    const double hh = size.height();
    Saved saved(p);
    // Two ribbons in one call share one scaled-up blend. Their different rates and the offset of 2
    // in phase keep them from waving in step.
    blurredRibbons(p, size,
                   std::array{Ribbon{0xFFFF8CE0, 0xFF7CF5FF, 0.22, 0.10, 0.32 * t, 0.2 * hh, 0.38},
                              Ribbon{0xFFB388FF, 0xFFFFB5EC, 0.16, 0.08, 0.24 * t + 2, 0.16 * hh, 0.62}});
}

// The moon, over the aurora.
void LiveScenePainter::bgStarlightPrismOver(QPainter& p, QSizeF size)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    const double m = 0.095 * s;
    const QPointF moon(0.8 * w, 0.28 * hh);
    Saved saved(p);
    // The glow comes first, so it also shows through the part cut out of the crescent.
    softGlow(p, moon, 0xFFFFCCF2, 3.8 * m, 0.26);
    crescent(p, moon, m, 0xFFFFF5D8);
}

// Hands on the time as given, not passed through driftClock, and fills only the particles of out.
void LiveScenePainter::magicalPrismBoxes(QSizeF size, double t, Boxes& out)
{
    crystalDustBoxes(size, t, out.particles);
}

void LiveScenePainter::bgPixelQuest(QPainter& p, QSizeF size, double t)
{
    bgPixelQuestStill(p, size);
    bgPixelQuestDrift(p, size, driftClock(models::LiveSceneKind::pixelQuest, t));
    bgPixelQuestOver(p, size);
}

void LiveScenePainter::bgPixelQuestStill(QPainter& p, QSizeF size)
{
    const double w = size.width(), hh = size.height();
    const QPointF moon(0.8 * w, 0.24 * hh);
    Saved saved(p);
    fillVertical(p, size, {{0, 0xFF060C1F}, {0.45, 0xFF0D203B}, {0.78, 0xFF123648}, {1, 0xFF0A1B2A}});
}

// The aurora, and the moon over it.
void LiveScenePainter::bgPixelQuestDrift(QPainter& p, QSizeF size, double t)
{
    // The moon belongs to this layer because it must cover the aurora, which is repainted as it
    // moves. Its glow does not change, so keptGlow can blend a kept picture of it.
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    const QPointF moon(0.8 * w, 0.24 * hh);
    Saved saved(p);
    drawAuroraRibbon(p, size, 0xFF3DF28B, 0xFF38D4FF, 0.20, 0.08, 0.35 * t, 0.22 * hh, 0.30);
    keptGlow(p, moon, 0xFFFFE69A, 0.34 * s, 0.24);
    disc(p, moon, 0.065 * s, QColor::fromRgba(0xFFFFF3C7));
}

// The ridges and the campfire's glow, over the aurora and the moon.
void LiveScenePainter::bgPixelQuestOver(QPainter& p, QSizeF size)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    // The translucent ridge goes under the opaque one, and the glow last, so that it lights both.
    drawMountainRidge(p, size, sceneColour(0xFF0C2236, 0.85), 410, 0.14, 0.76);
    drawMountainRidge(p, size, QColor::fromRgba(0xFF07131E), 420, 0.09, 0.88);
    softGlow(p, QPointF(0.32 * w, 0.88 * hh), 0xFFFFC857, 0.25 * s, 0.16);
}

void LiveScenePainter::pixelQuestBoxes(QSizeF size, double t, Boxes& out)
{
    lanternFirefliesBoxes(size, t, out.particles);
}

void LiveScenePainter::bgCloudKingdom(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    fillVertical(p, size, {{0, 0xFF2E81E8}, {0.42, 0xFF69B3FA}, {0.78, 0xFFBCE2FF}, {1, 0xFFFFF6EB}});
    softGlow(p, QPointF(0.84 * w, 0.16 * hh), 0xFFFFF6D6, 0.55 * s, 0.42);
    for (int i = 0; i < 6; ++i) {
        const int band = i % 3;
        // Wraps over the width plus 320, so x runs from -160 to w + 160 and a cloud jumps back
        // while out of sight. At w = 1000, a hash of 0.5, band 1 and t = 100: 660 + 750 = 1410,
        // wrapped to 90, gives x = -70. At scale 1.5 the puffs reach (78 + 28) * 1.5 = 159 to the
        // right before blurring, just within the margin.
        const double x = fmod0(h(i, 701) * (w + 320) + (4.5 + 3 * band) * t, w + 320) - 160;
        // Lower bands move faster (4.5, 7.5 and 10.5 per unit of t), which makes them seem nearer.
        drawPainterlyCloud(p, QPointF(x, (0.58 + 0.13 * band) * hh), 0.75 + 0.75 * h(i, 702));
    }
}

void LiveScenePainter::bgDragonSkies(QPainter& p, QSizeF size, double t)
{
    bgDragonSkiesStill(p, size);
    bgDragonSkiesDrift(p, size, driftClock(models::LiveSceneKind::shonenEmbers, t));
    bgDragonSkiesOver(p, size);
}

void LiveScenePainter::bgDragonSkiesStill(QPainter& p, QSizeF size)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    const QPointF sun(0.54 * w, 0.64 * hh);
    Saved saved(p);
    fillVertical(p, size,
                 {{0, 0xFF140718}, {0.28, 0xFF3A1026}, {0.58, 0xFF8C2A24}, {0.82, 0xFFD96426}, {1, 0xFFFFB24A}});
    softGlow(p, sun, 0xFFFFC966, 0.72 * s, 0.36);
    // The gradient ends, fully transparent, exactly at the ellipse's edge, so the sun has no hard
    // rim.
    QRadialGradient face(sun, 0.14 * s);
    face.setColorAt(0, sceneColour(0xFFFFF5D6, 0.88));
    face.setColorAt(1, sceneColour(0xFFFFAE42, 0));
    // With a pen left set, drawEllipse would outline the sun.
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawEllipse(sun, 0.14 * s, 0.14 * s);
}

namespace {

// Only x depends on the time; each cloud keeps its height. It wraps from -130 to w + 130: at w =
// 1000, i = 2, a hash of 0.25 and t = 200, 315 + 1360 = 1675 wraps to 415, so x = 285.
QPointF dragonCloud(int i, QSizeF size, double t)
{
    const double w = size.width();
    return {fmod0(h(i, 301) * (w + 260) + (4 + 1.4 * i) * t, w + 260) - 130, (0.2 + 0.28 * h(i, 302)) * size.height()};
}

} // namespace

// The clouds, under the ridges.
void LiveScenePainter::bgDragonSkiesDrift(QPainter& p, QSizeF size, double t)
{
    Saved saved(p);
    const QColor dark = sceneColour(0xFF2B0A1B, 0.42), lit = sceneColour(0xFFFFAE42, 0.24);
    // A cloud's two ovals move together: one kept picture of both.
    for (int i = 0; i < 5; ++i) {
        // Sized for the wider blur, 5 * 12 + 2 = 62. The lit oval fits as well: it reaches 0.06 +
        // 0.055 = 0.115 of cw below the centre, under the 0.12 allowed, and its blur of 8 spreads
        // less.
        const double cw = 95 + 110 * h(i, 303), spread = ovalSpread(12);
        // The width does not depend on t, and whole-pixel placing leaves a single phase, so each
        // cloud reuses one picture while it drifts. The leading 2 keeps the key apart from the 1,
        // 4 and 5 of the shared helpers. Blurs and lit colour are constants, so they are not in
        // the key; one that starts to vary must be added.
        keptPiece(p, dragonCloud(i, size, t), QSizeF(cw / 2 + spread, 0.12 * cw + spread),
                  KeptKey{{2, quarters(cw), 0, 0, 0}, dark.rgba()}, false, [&](QPainter& q, QPointF c, bool) {
                      blurredOval(q, c, cw, 0.24 * cw, 12, dark);
                      blurredOval(q, c + QPointF(0, 0.06 * cw), 0.85 * cw, 0.11 * cw, 8, lit);
                  });
    }
}

void LiveScenePainter::shonenEmbersBoxes(QSizeF size, double t, Boxes& out)
{
    embersBoxes(size, t, out.particles);
}

// The three ridges, over the clouds.
void LiveScenePainter::bgDragonSkiesOver(QPainter& p, QSizeF size)
{
    Saved saved(p);
    // Back to front with rising opacity: the clouds show faintly through the first two ridges, and
    // the last hides what it covers.
    drawMountainRidge(p, size, sceneColour(0xFF4F1622, 0.65), 310, 0.16, 0.74);
    drawMountainRidge(p, size, sceneColour(0xFF2B0A16, 0.82), 320, 0.13, 0.82);
    drawMountainRidge(p, size, QColor::fromRgba(0xFF14050B), 330, 0.09, 0.90);
}

void LiveScenePainter::bgStarship(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    fillDiagonal(p, size, {{0, 0xFF02040D}, {0.38, 0xFF081430}, {0.72, 0xFF121036}, {1, 0xFF030510}});
    // The three glows sway sideways by 5 or 6 percent of the width, at different rates so that
    // they move against each other.
    softGlow(p, QPointF((0.28 + 0.05 * std::sin(0.1 * t)) * w, 0.35 * hh), 0xFF1898D8, 0.78 * s, 0.22);
    softGlow(p, QPointF((0.68 + 0.05 * std::cos(0.09 * t)) * w, 0.56 * hh), 0xFF7B3FF2, 0.74 * s, 0.21);
    softGlow(p, QPointF((0.5 + 0.06 * std::sin(0.13 * t + 1.5)) * w, 0.42 * hh), 0xFF42F5E6, 0.48 * s, 0.11);
    // The centre is far below the canvas, so only the planet's top shows: 2.45 - 1.65 = 0.80 of
    // the height. On a canvas 600 high the centre is at 1470, the radius 990 and the rim's top at
    // 480.
    const QPointF planet(0.5 * w, 2.45 * hh);
    QPainterPath rim;
    rim.addEllipse(planet, 1.65 * hh, 1.65 * hh);
    // Painted before the planet, whose nearly opaque disc then covers the inner side of the
    // blurred stroke and leaves the light outside the rim.
    blurredPath(p, rim, sceneColour(0xFF38E8FF, 0.18), 14, 10);
    disc(p, planet, 1.65 * hh, sceneColour(0xFF030714, 0.92));
}

} // namespace tavrin::widgets
