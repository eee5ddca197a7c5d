// The night-city backgrounds: a signal over a skyline with water tanks, a
// red noir skyline with spires, and a neon city of bokeh and wet streets.

#include "widgets/atmosphere/scenes/scene_pieces.h"

#include <QHash>
#include <QMutex>

#include <array>
#include <memory>
#include <numbers>
#include <vector>

namespace tavrin::widgets {

using namespace scene;

namespace {

constexpr double kPi = std::numbers::pi;

// A row advances at least 0.049·W a building, so a canvas a fraction of a
// pixel wide would loop without end in all but name; a 1 px canvas needs
// about 215 a row.
constexpr int kMaxBuildings = 256;

// One row of buildings. Heights are shares of the canvas height, and litShare is the limit a
// window's hash must not exceed for it to be lit. The hashes use salt to salt + 6, so rows need
// salts further apart than that to look unrelated.
struct Row {
    int salt;
    double minH, maxH;
    quint32 colour;
    bool spires;
    double litShare;
};

// The lit windows, small rectangles by the hundred: on a raster image
// under a scale and a translation, each is blended straight into the few
// pixels it covers, by the share of each it covers, as the painter's
// smoothed fill blends it (at a call's cost for each window there).
class Windows {
public:
    // Takes the direct path only when the painter would do nothing but blend antialiased,
    // unclipped, fully opaque source-over fills on such an image under a uniform positive scale.
    // Otherwise m_image stays null and fill() goes through the painter. The state is read once, so
    // the painter's transform, clip and modes must not change while the object is in use.
    explicit Windows(QPainter& p)
    {
        const QTransform world = p.worldTransform();
        auto* image = p.device()->devType() == QInternal::Image ? static_cast<QImage*>(p.device()) : nullptr;
        if (!image || image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1 ||
            p.paintEngine()->type() != QPaintEngine::Raster || p.hasClipping() ||
            p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1 ||
            !p.testRenderHint(QPainter::Antialiasing) || world.type() > QTransform::TxScale || !(world.m11() > 0) ||
            world.m22() != world.m11())
            return;
        m_image = image;
        m_world = world;
    }

    void fill(QPainter& p, const QRectF& r, const QColor& colour)
    {
        if (!m_image) {
            p.fillRect(r, colour);
            return;
        }
        const QRectF d = m_world.mapRect(r);
        const QRgb premultiplied = qPremultiply(colour.rgba());
        // Pixel bounds are rounded outwards and then held to the image; a window wholly outside
        // leaves the loops with nothing to do.
        const int x0 = std::max(0, int(std::floor(d.left())));
        const int x1 = std::min(m_image->width(), int(std::ceil(d.right())));
        const int y0 = std::max(0, int(std::floor(d.top())));
        const int y1 = std::min(m_image->height(), int(std::ceil(d.bottom())));
        for (int y = y0; y < y1; ++y) {
            // The height of this pixel row that the window covers. From 10.25 to 12.5 the rows 10,
            // 11 and 12 get 0.75, 1 and 0.5.
            const double cy = std::min(d.bottom(), y + 1.0) - std::max(d.top(), double(y));
            // scanLine() could detach the image and send the writes to a copy; constScanLine()
            // does not, so they land in the pixels the painter draws on.
            auto* line = reinterpret_cast<QRgb*>(const_cast<uchar*>(m_image->constScanLine(y)));
            for (int x = x0; x < x1; ++x) {
                const double cx = std::min(d.right(), x + 1.0) - std::max(d.left(), double(x));
                // The two shares multiply: a corner pixel covered by 0.75 and 0.5 gets 0.375, or
                // 96 of 255.
                const int coverage = int(std::lround(std::clamp(cx * cy, 0.0, 1.0) * 255));
                if (coverage == 0)
                    continue;
                const QRgb src = byteMul(premultiplied, coverage);
                // Source-over on premultiplied colours: what is there keeps the share that the
                // window's alpha leaves.
                line[x] = src + byteMul(line[x], 255 - qAlpha(src));
            }
        }
    }

private:
    // Each channel times a / 255, rounded as the painter rounds it.
    static QRgb byteMul(QRgb x, int a)
    {
        // Works on two channels at once, each with 16 bits of room. The added high byte and 0x80
        // turn the shift by 8 into a rounded division by 255: 200 times 128 is 25600, then 25828,
        // then 100.
        quint32 rb = (x & 0xFF00FF) * quint32(a), ag = ((x >> 8) & 0xFF00FF) * quint32(a);
        rb = (rb + ((rb >> 8) & 0xFF00FF) + 0x800080) >> 8;
        ag = (ag + ((ag >> 8) & 0xFF00FF) + 0x800080);
        // Alpha and green were shifted down before the product, so their results already stand in
        // the right bytes and need only the mask.
        return (rb & 0xFF00FF) | (ag & 0xFF00FF00);
    }

    QImage* m_image = nullptr;
    QTransform m_world;
};

// A row's buildings and its lit windows, worked out once for a canvas
// size: a row holds thousands of window places, each tested by a hash (a
// sine) at every paint, and only its few lit ones are drawn.
struct Building {
    // g chooses the roof and tank places a water tank on it; paintRow reads both. All but these
    // two are in canvas pixels.
    double x, bw, bh, g, tank;
    // A half-open range in RowPlan::windows, kept as indexes because that vector still grows while
    // the row is planned.
    int firstWindow, endWindow; // its lit windows
};

// Holds only what time does not change; phase shifts the window's place in the blinking cycle,
// which paintRow works out.
struct LitWindow {
    QRectF box;
    double alpha, phase;
};

// The windows stand in the order of their buildings, one unbroken run for each.
struct RowPlan {
    std::vector<Building> buildings;
    std::vector<LitWindow> windows;
};

// Depends on nothing but the size and the row, which is what lets rowPlan keep the result.
// Buildings are laid from 8 px left of the canvas until one would start 8 px past its right edge,
// or the limit is reached.
RowPlan planRow(QSizeF size, const Row& row)
{
    const double w = size.width(), hh = size.height();
    const int s = row.salt;
    RowPlan plan;
    double x = -8;
    for (int b = 0; x < w + 8 && b < kMaxBuildings; ++b) {
        // With w = 1000 and a hash of 0.5 the building is 75 px wide, and the next starts 79 px
        // further on.
        const double bw = (0.045 + 0.06 * h(b, s)) * w;
        const double bh = (row.minH + h(b, s + 1) * (row.maxH - row.minH)) * hh;
        const double g = h(b, s + 2);
        // The test must match the one for water tanks in paintRow; other roofs do not use the
        // value.
        const double tank = !row.spires && g > 0.6 ? h(b, s + 3) : 0.0;
        Building building{x, bw, bh, g, tank, int(plan.windows.size()), 0};
        if (row.litShare > 0) {
            const double y0 = hh - bh;
            // One place fewer than would fit leaves a margin at the far side: 75 px gives 9
            // columns, the last ending at 62.6. Buildings too small for one give zero or less, and
            // the loops do not run.
            const int columns = static_cast<int>(std::floor(bw / 7)) - 1;
            const int rows = static_cast<int>(std::floor(bh / 9.1)) - 1;
            for (int i = 0; i < columns; ++i)
                for (int j = 0; j < rows; ++j) {
                    // One number from building, column and row, the same at each planning:
                    // building 2, column 3, row 4 gives 2051. The lit test, brightness and phase
                    // then take different salts with it.
                    const int k = 977 * b + 31 * i + j;
                    if (h(k, s + 4) > row.litShare)
                        continue;
                    plan.windows.push_back(
                        {QRectF(x + 4 + 7 * i, y0 + 5 + 9.1 * j, 2.6, 3.4), 0.35 + 0.5 * h(k, s + 6), h(k, s + 5)});
                }
        }
        // Set after the window loops; a building with none lit has an empty range.
        building.endWindow = int(plan.windows.size());
        plan.buildings.push_back(building);
        x += bw + 0.004 * w;
    }
    return plan;
}

// Holds each value that planRow reads. Colour is left out because it does not alter the plan. A
// new field of Row that does must be added here and to the hash, or rows that differ would share a
// plan.
struct PlanKey {
    double w, hh;
    int salt;
    double minH, maxH;
    bool spires;
    double litShare;
    // Doubles are compared exactly, so even a slight resize makes a new plan.
    friend bool operator==(const PlanKey&, const PlanKey&) = default;
};

size_t qHash(const PlanKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.w, k.hh, k.salt, k.minH, k.maxH, k.spires, k.litShare);
}

// Shared by the painting threads; a few sizes at most are in use.
std::shared_ptr<const RowPlan> rowPlan(QSizeF size, const Row& row)
{
    // Stays locked while a plan is worked out, so a second thread that wants the same row waits
    // for it and does not do the work again.
    static QMutex mutex;
    static QHash<PlanKey, std::shared_ptr<const RowPlan>> plans;
    const PlanKey key{size.width(), size.height(), row.salt, row.minH, row.maxH, row.spires, row.litShare};
    QMutexLocker lock(&mutex);
    if (const auto it = plans.constFind(key); it != plans.constEnd())
        return *it;
    // Bounds the cache while a window is being resized. Clearing only drops the cache's own
    // references: a thread still painting from a plan holds it through its shared pointer.
    if (plans.size() >= 16)
        plans.clear();
    auto plan = std::make_shared<const RowPlan>(planRow(size, row));
    plans.insert(key, plan);
    return plan;
}

void paintRow(QPainter& p, QSizeF size, double t, quint32 windowColour, const Row& row)
{
    const double hh = size.height();
    const QColor body = QColor::fromRgba(row.colour);
    const std::shared_ptr<const RowPlan> plan = rowPlan(size, row);
    // Made once for the row; nothing between here and the last window changes the painter's state,
    // as its direct path requires.
    Windows windows(p);
    for (const Building& building : plan->buildings) {
        const double x = building.x, bw = building.bw, bh = building.bh, g = building.g;
        const double y0 = hh - bh;
        // One pixel wider than the building, which covers part of the gap of 0.004·w before the
        // next one.
        p.fillRect(QRectF(QPointF(x, y0), QPointF(x + bw + 1, hh)), body);
        // With spires, a g above 0.62 gives a pointed roof rising 0.38 of the building's height,
        // above 0.34 a roof in two steps, and less a flat one. Without spires only a g above 0.6
        // adds anything, a tank on two legs.
        if (row.spires && g > 0.62) {
            p.fillPath(polygon({{x + 0.25 * bw, y0}, {x + 0.5 * bw, y0 - 0.38 * bh}, {x + 0.75 * bw, y0}}), body);
        } else if (row.spires && g > 0.34) {
            p.fillRect(QRectF(QPointF(x + 0.18 * bw, y0 - 0.08 * bh), QPointF(x + 0.82 * bw, y0 + 1)), body);
            p.fillRect(QRectF(QPointF(x + 0.36 * bw, y0 - 0.15 * bh), QPointF(x + 0.64 * bw, y0 - 0.08 * bh + 1)), body);
        } else if (!row.spires && g > 0.6) {
            // The tank is 0.32 of the width and starts 0.2 to 0.6 of the way along for a value
            // from 0 to 1, so it ends by 0.92 and stays on the roof.
            const double q = 0.32 * bw, tx = x + (0.2 + 0.4 * building.tank) * bw;
            p.fillRect(QRectF(QPointF(tx, y0 - 1.1 * q), QPointF(tx + q, y0 - 0.3 * q)), body);
            // The legs reach 0.32·q up and the tank's underside is at 0.3·q, so they overlap and
            // no gap shows.
            p.fillRect(QRectF(tx + 0.1 * q, y0 - 0.32 * q, 1.2, 0.32 * q), body);
            p.fillRect(QRectF(tx + 0.85 * q, y0 - 0.32 * q, 1.2, 0.32 * q), body);
        }
        for (int i = building.firstWindow; i < building.endWindow; ++i) {
            const LitWindow& lit = plan->windows[size_t(i)];
            // A full cycle takes 50 units of t, and the window is dark for the last 4 of them; the
            // phases keep the windows from going out together.
            if (fmod0(0.02 * t + lit.phase, 1) > 0.92)
                continue;
            windows.fill(p, lit.box, sceneColour(windowColour, lit.alpha));
        }
    }
}

struct Clouds {
    // Cloud i moves at speed + step · i, so the clouds drift apart and do not travel as one block.
    int count;
    // width0, speed and step are in pixels, flat is height over width, and top and range are
    // shares of the canvas height.
    double width0, flat, speed, step, top, range;
    quint32 colour;
    double alpha, sigma;
};

void passingClouds(QPainter& p, QSizeF size, double t, const Clouds& c)
{
    const QColor colour = sceneColour(c.colour, c.alpha);
    for (int i = 0; i < c.count; ++i) {
        const double cw = c.width0 + 160 * h(i, 903);
        // The path is 260 px longer than the canvas and starts 130 px before it, so the jump back
        // happens with the centre off the canvas: at a width of 1000 it goes from 1130 to -130.
        const double x = fmod0(h(i, 901) * (size.width() + 260) + (c.speed + c.step * i) * t, size.width() + 260) - 130;
        movingOval(p, QPointF(x, (c.top + c.range * h(i, 902)) * size.height()), cw, c.flat * cw, c.sigma, colour);
    }
}

void lightning(QPainter& p, QPointF centre, double radius, quint32 colour, double t)
{
    // A cycle lasts about 7.1 units of t and the flash takes its last 6 %. The half sine starts
    // and ends at nothing and peaks at 0.16 when m is 0.97. flashBox repeats this test, so the two
    // must change together.
    const double m = fmod0(0.14 * t, 1);
    if (m > 0.94)
        LiveScenePainter::keptWideGlow(p, centre, colour, radius, 0.16 * std::sin(kPi * (m - 0.94) / 0.06));
}

// A quadrilateral from a foot below the canvas to a head, lit along it.
void beam(QPainter& p, QPointF foot, double footHalf, QPointF head, double headHalf, quint32 colour, double from,
          double to)
{
    // The gradient follows the line from foot to head, so the light fades along the beam even when
    // it leans.
    QLinearGradient g(foot, head);
    g.setColorAt(0, sceneColour(colour, from));
    g.setColorAt(1, sceneColour(colour, to));
    scene::slicedFill(p,
             QPolygonF({foot - QPointF(footHalf, 0), head - QPointF(headHalf, 0), head + QPointF(headHalf, 0),
                        foot + QPointF(footHalf, 0)}),
             g);
}

} // namespace

void LiveScenePainter::drawSkyline(QPainter& p, QSizeF size, quint32 backColour, bool spires, quint32 frontColour,
                                   double t, int salt, quint32 windowColour)
{
    // The back row is drawn first and is the taller, so its roofs show above the front row. The
    // front one has more of its windows lit, and its salt is 50 on so that its pattern differs.
    Saved saved(p);
    paintRow(p, size, t, windowColour, Row{salt, 0.16, 0.34, backColour, spires, 0.06});
    paintRow(p, size, t, windowColour, Row{salt + 50, 0.10, 0.26, frontColour, spires, 0.14});
    const double hh = size.height();
    // Covers the lowest 18 % over both rows, from clear to 0.55 of the back row's colour, so the
    // feet of the buildings sink into it.
    QLinearGradient haze(QPointF(0, 0.82 * hh), QPointF(0, hh));
    haze.setColorAt(0, sceneColour(backColour, 0));
    haze.setColorAt(1, sceneColour(backColour, 0.55));
    p.fillRect(QRectF(QPointF(0, 0.82 * hh), QPointF(size.width(), hh)), haze);
}

void LiveScenePainter::bgSkylineSignal(QPainter& p, QSizeF size, double t)
{
    // The slow layers share one value from driftClock, while the lightning runs on t itself. The
    // parts must keep this order: the still layer is an opaque fill and would hide anything drawn
    // before it, and the skyline has to cover the lower part of the flash.
    const double drift = driftClock(models::LiveSceneKind::skylineSignal, t);
    bgSkylineSignalStill(p, size);
    bgSkylineSignalDrift(p, size, drift);
    bgSkylineSignalMoving(p, size, t);
    bgSkylineSignalDriftOver(p, size, drift);
}

void LiveScenePainter::bgSkylineSignalStill(QPainter& p, QSizeF size)
{
    Saved saved(p);
    fillVertical(p, size, {{0, 0xFF04060A}, {0.42, 0xFF0B111C}, {0.78, 0xFF131C2B}, {1, 0xFF06080D}});
}

// The beams, the signal's glow and the clouds.
void LiveScenePainter::bgSkylineSignalDrift(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    // Sways between 0.51 and 0.61 of the width. The beam's head and the glow both use this point,
    // so they move as one.
    const QPointF signal(0.56 * w + 0.05 * w * std::sin(0.2 * t), 0.3 * hh);
    beam(p, QPointF(0.24 * w, 1.05 * hh), 16, signal, 0.22 * s, 0xFFF5C518, 0.14, 0.02);
    // The strength swings between 0.64 and 1 times 0.13, so the glow dims but does not go out.
    keptWideGlow(p, signal, 0xFFF5C518, 0.58 * s, 0.13 * (0.82 + 0.18 * std::sin(0.3 * t)));
    const QPointF search(0.4 * w + 0.06 * w * std::sin(0.16 * t + 1.7), 0.18 * hh);
    beam(p, QPointF(0.8 * w, 1.05 * hh), 12, search, 0.154 * s, 0xFFDCE8FF, 0.10, 0);
    // Drawn after the beams and the glow, so the clouds pass in front of the light.
    passingClouds(p, size, t, Clouds{4, 160, 0.28, 4, 1.4, 0.18, 0.36, 0xFF0D1420, 0.58, 20});
}

namespace {

// The flash centres are kept in one place because the drawing and the reported boxes must agree on
// them.
QPointF skylineFlash(QSizeF size) { return {0.72 * size.width(), 0.22 * size.height()}; }
QPointF noirFlash(QSizeF size) { return {0.68 * size.width(), 0.22 * size.height()}; }

// The box of a flash of lightning, while it shows.
void flashBox(QPointF centre, double radius, double t, std::vector<QRectF>& out)
{
    // The same clock test as in lightning(), so a box is given just while a flash is painted; it
    // is widened by 2 px on each side.
    if (fmod0(0.14 * t, 1) > 0.94)
        out.push_back(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius).adjusted(-2, -2, 2, 2));
}

} // namespace

// The lightning.
void LiveScenePainter::bgSkylineSignalMoving(QPainter& p, QSizeF size, double t)
{
    Saved saved(p);
    // The radius factor 0.58 appears again in skylineSignalBoxes and must match, or the box would
    // not fit the glow.
    lightning(p, skylineFlash(size), 0.58 * std::min(size.width(), size.height()), 0xFFC4DCFF, t);
}

// The skyline, over the lightning.
void LiveScenePainter::bgSkylineSignalDriftOver(QPainter& p, QSizeF size, double t)
{
    // This t is the drift clock's value, so the windows blink in step with the clouds and beams
    // and not with the lightning.
    drawSkyline(p, size, 0xFF121A26, false, 0xFF05070B, t, 940, 0xFFFFD27A);
}

void LiveScenePainter::skylineSignalBoxes(QSizeF size, double t, Boxes& out)
{
    // Takes the plain time, as the lightning layer does; with the drift value the box could come
    // when no flash shows.
    flashBox(skylineFlash(size), 0.58 * std::min(size.width(), size.height()), t, out.background);
    skylineRainBoxes(size, t, out.particles);
}

void LiveScenePainter::bgNoirRain(QPainter& p, QSizeF size, double t)
{
    // The same arrangement as the signal scene: opaque fill, slow layers, lightning, then the
    // skyline over it, with only the lightning on the undelayed t.
    const double drift = driftClock(models::LiveSceneKind::noirRain, t);
    bgNoirRainStill(p, size);
    bgNoirRainDrift(p, size, drift);
    bgNoirRainMoving(p, size, t);
    bgNoirRainDriftOver(p, size, drift);
}

void LiveScenePainter::bgNoirRainStill(QPainter& p, QSizeF size)
{
    Saved saved(p);
    fillVertical(p, size, {{0, 0xFF030205}, {0.42, 0xFF100407}, {0.78, 0xFF1E060B}, {1, 0xFF060204}});
}

// The red glow and the clouds.
void LiveScenePainter::bgNoirRainDrift(QPainter& p, QSizeF size, double t)
{
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    // Swings between half and the whole of 0.18. It is centred low, so the skyline drawn later
    // stands dark against it.
    keptWideGlow(p, QPointF(0.52 * w, 0.72 * hh), 0xFFD91E36, 0.72 * s, 0.18 * (0.75 + 0.25 * std::sin(0.22 * t)));
    passingClouds(p, size, t, Clouds{5, 150, 0.30, 5, 1.5, 0.16, 0.34, 0xFF190A0E, 0.65, 18});
}

// The lightning.
void LiveScenePainter::bgNoirRainMoving(QPainter& p, QSizeF size, double t)
{
    Saved saved(p);
    // Its factor of 0.55 must stay equal to the one in noirRainBoxes.
    lightning(p, noirFlash(size), 0.55 * std::min(size.width(), size.height()), 0xFFFF8898, t);
}

// The skyline, over the lightning.
void LiveScenePainter::bgNoirRainDriftOver(QPainter& p, QSizeF size, double t)
{
    drawSkyline(p, size, 0xFF1A070C, true, 0xFF050204, t, 910, 0xFFFF6A5C);
}

void LiveScenePainter::noirRainBoxes(QSizeF size, double t, Boxes& out)
{
    flashBox(noirFlash(size), 0.55 * std::min(size.width(), size.height()), t, out.background);
    noirRainDropsBoxes(size, t, out.particles);
}

QPolygonF LiveScenePainter::neonSkyline(QSizeF size)
{
    const double w = size.width(), hh = size.height();
    QPolygonF outline;
    // The 23 roof points and the two bottom corners.
    outline.reserve(25);
    outline << QPointF(0, hh);
    for (int i = 0; i <= 22; ++i) {
        // y grows downwards, so a tower is taken away from it: on a height of 1000 a hash of 0.5
        // gives a roof at 700, or 560 with a tower.
        const double tower = h(i, 92) > 0.74 ? 0.14 : 0.0;
        outline << QPointF(i / 22.0 * w, (0.58 + 0.24 * h(i, 91) - tower) * hh);
    }
    outline << QPointF(w, hh);
    return outline;
}

void LiveScenePainter::bgNeonTokyo(QPainter& p, QSizeF size, double t)
{
    static constexpr std::array<quint32, 6> neon{0xFFFF3E9D, 0xFF2CEBFF, 0xFFFFB86B,
                                                 0xFF9F6BFF, 0xFFFF5C77, 0xFF56F0C8};
    // The six colours repeat, so the discs and streaks may run past the end of the array; i must
    // not be negative.
    const auto colourOf = [](int i) { return neon[static_cast<size_t>(i % 6)]; };
    const double w = size.width(), hh = size.height(), s = std::min(w, hh);
    Saved saved(p);
    // Layers go from back to front: the fill, three wide glows, the blurred skyline, the discs of
    // light, the haze and the streaks. All of them are drawn at each call from the same t.
    fillDiagonal(p, size, {{0, 0xFF060412}, {0.42, 0xFF140A29}, {0.78, 0xFF0A162B}, {1, 0xFF080514}});
    softGlow(p, QPointF((0.24 + 0.04 * std::sin(0.14 * t)) * w, 0.52 * hh), 0xFFE02882, 0.65 * s, 0.22);
    softGlow(p, QPointF((0.78 + 0.04 * std::cos(0.12 * t)) * w, 0.44 * hh), 0xFF00D4FF, 0.62 * s, 0.20);
    softGlow(p, QPointF(0.5 * w, 0.88 * hh), 0xFFFF7A45, 0.45 * w, 0.11);
    QPainterPath silhouette;
    silhouette.addPolygon(neonSkyline(size));
    silhouette.closeSubpath();
    blurredPath(p, silhouette, sceneColour(0xFF070513, 0.72), 10);

    for (int i = 0; i < 34; ++i) {
        const double r = 8 + 26 * h(i, 103);
        const QPointF c(h(i, 101) * w + 4 * std::sin(i + 0.18 * t), (0.36 + 0.56 * h(i, 102)) * hh);
        // The sine term stays between 0.36 and 1, so a disc dims but does not vanish. Its rate
        // comes from a hash and its phase from i, so the discs do not pulse together.
        const double a = (0.06 + 0.13 * h(i, 105)) * (0.68 + 0.32 * std::sin((0.4 + 0.9 * h(i, 104)) * t + i));
        softDisc(p, c, r, 0.55 * r, colourOf(i), a);
        // Discs 0, 3, 6 and so on to 33 get a ring at 0.72 of their radius, a little stronger than
        // the disc itself.
        if (i % 3 == 0 && a > 0) {
            QPainterPath ring;
            ring.addEllipse(c, 0.72 * r, 0.72 * r);
            blurredPath(p, ring, sceneColour(colourOf(i), 1.15 * a), 2, 1.1);
        }
    }

    // Laid over the discs and before the streaks, so it darkens the lowest discs and leaves the
    // reflections at full strength.
    QLinearGradient haze(QPointF(0, 0.78 * hh), QPointF(0, hh));
    haze.setColorAt(0, Qt::transparent);
    haze.setColorAt(0.5, sceneColour(0xFF190B2E, 0.45));
    haze.setColorAt(1, sceneColour(0xFF070412, 0.85));
    p.fillRect(QRectF(QPointF(0, 0.78 * hh), QPointF(w, hh)), haze);

    for (int i = 0; i < 14; ++i) {
        // Each streak lies between 0.83 and 0.97 of the height for a hash from 0 to 1, inside the
        // haze, and sways 5 px to either side.
        const QPointF c(h(i, 111) * w + 5 * std::sin(1.4 * i + 0.8 * t), (0.83 + 0.14 * h(i, 112)) * hh);
        const double length = 18 + 54 * h(i, 113);
        QPainterPath streak;
        streak.addRoundedRect(QRectF(c.x() - length / 2, c.y() - 1.75, length, 3.5), 3, 3);
        blurredPath(p, streak, sceneColour(colourOf(i), 0.14), 4);
    }
}

} // namespace tavrin::widgets
