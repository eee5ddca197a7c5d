/*
 * Paints the boards of the two games from their engines' current state and changes nothing in
 * them. LaneBoardPainter maps track positions and lanes to pixels and draws the dividers, hit
 * zone, pieces and bursts; PopPainter draws a slow backdrop, then bubbles, then bursts. When
 * caching is chosen and the painter can copy pixels, hit zone, blocks, bubbles and droplets come
 * from SpriteCache, keyed by values rounded to small steps; otherwise they are painted directly.
 * The sprites for hit zone, blocks and bubbles are made by the same paint functions as the direct
 * path, so a change of look belongs there.
 */
#include "widgets/games/game_painting.h"

#include "widgets/games/game_sprites.h"

#include "platform/base/random.h"
#include "theme/palettes.h"

#include <QConicalGradient>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::widgets::games {

using models::games::Bubble;
using models::games::Burst;

namespace {

constexpr int kLanes = 5;
// Track units across the board's whole width. Positions are multiplied by width / kTrack, so
// pieces cross a wide and a narrow board in the same time.
constexpr double kTrack = 600;
// A block's side as a share of its lane's height: a 50 px lane holds a 34 px block with 8 px free
// above and below.
constexpr double kBlockShare = 0.68;
constexpr double kBackdropScale = 4;
// The glow blobs drift a few pixels a second; their picture is redrawn
// every fifth of a second, a step far below what a blob this soft shows.
constexpr double kBackdropStep = 0.2;

// The first number of each sprite key. It keeps different shapes apart when their other numbers
// happen to agree, so each value must be unique.
enum SpriteKind { kBubbleSprite = 1, kDropSprite, kBlockSprite, kHitZoneSprite };

std::int64_t ratioKey(double dpr) { return std::llround(dpr * 100); }

QColor withAlpha(QColor c, double alpha)
{
    // Replaces the colour's alpha and does not multiply it; callers that want to keep a colour's
    // own alpha multiply it in first. The clamp matters for fades that run past their end and go
    // below 0.
    c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return c;
}

QColor mixed(QColor from, QColor to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t), from.alphaF());
}

QColor hsl(double hue, double saturation, double lightness, double alpha = 1)
{
    // fmod keeps the sign of its argument, while fromHslF() wants a hue from 0 to 1. A hue of -30
    // becomes 330 and then about 0.917.
    double h = std::fmod(hue, 360.0);
    if (h < 0)
        h += 360;
    return QColor::fromHslF(float(h / 360.0), float(saturation), float(lightness), float(alpha));
}

double laneHeight(const QSizeF& size) { return size.height() / kLanes; }

} // namespace

void paintLaneDividers(QPainter& p, const QSizeF& size)
{
    p.setPen(QPen(QColor(255, 255, 255, qRound(0.07 * 255)), 1));
    for (int i = 1; i < kLanes; ++i) {
        const double y = i * size.height() / kLanes;
        p.drawLine(QPointF(0, y), QPointF(size.width(), y));
    }
}

void paintHitZone(QPainter& p, const QSizeF& size, double centreX, double halfWidth)
{
    const QRectF band(centreX - halfWidth, 0, 2 * halfWidth, size.height());
    QLinearGradient g(band.left(), 0, band.right(), 0);
    g.setColorAt(0, QColor(255, 255, 255, 0));
    g.setColorAt(0.5, QColor(255, 255, 255, qRound(0.07 * 255)));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(band, g);
}

void paintGameBlock(QPainter& p, const QRectF& rect, QColor color, double opacity, double scale)
{
    if (opacity <= 0 || scale <= 0)
        return;
    QRectF r = rect;
    if (scale != 1) {
        const QPointF c = r.center();
        // Resizing keeps the top left corner, so the centre is saved and put back; the block then
        // grows from its middle while it appears.
        r.setSize(r.size() * scale);
        r.moveCenter(c);
    }
    const double radius = 0.24 * std::min(r.width(), r.height());
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    QLinearGradient body(r.topLeft(), r.bottomRight());
    const double a = color.alphaF() * opacity;
    body.setColorAt(0, withAlpha(mixed(color, Qt::white, 0.36), a));
    body.setColorAt(0.55, withAlpha(color, a));
    body.setColorAt(1, withAlpha(mixed(color, Qt::black, 0.30), a));
    p.fillPath(shape, body);
    // The gloss shares the block's top corners and ends above its bottom
    // ones, so it lies inside the block: no clip is needed.
    QPainterPath gloss;
    gloss.addRoundedRect(QRectF(r.left(), r.top(), r.width(), 0.38 * r.height()), radius, radius);
    p.fillPath(gloss, withAlpha(Qt::white, 0.16 * opacity));
    p.strokePath(shape, QPen(withAlpha(Qt::white, 0.34 * opacity), 1.2));
}

BurstRing burstRing(double size, double life)
{
    // The ring widens while it thins and fades. For size 34 it starts at radius 15.3, is 29.75
    // wide with a stroke of 2.38 at half life, and ends at 44.2 with no stroke and no alpha.
    const double c = std::clamp(life, 0.0, 1.0);
    const double k = 1 - c;
    return {(0.45 + 0.85 * k) * size, size * 0.14 * c, 0.75 * c};
}

void paintBurst(QPainter& p, QPointF centre, QColor color, bool good, double size, double life)
{
    if (life <= 0)
        return;
    const BurstRing ring = burstRing(size, life);
    const double c = std::clamp(life, 0.0, 1.0);
    // The ring's colour tells the outcome, green for good and red otherwise; the inner spot keeps
    // the piece's own colour.
    paintRound(p, centre, ring.radius, ring.stroke,
               withAlpha(QColor::fromRgba(good ? 0xFF6BCB77 : 0xFFFF5C7A), ring.alpha));
    paintRound(p, centre, ring.radius / 2, 0, withAlpha(color, 0.28 * c));
}

std::pair<double, double> hitZoneSpan(double width)
{
    // Uses the same mapping as placeBlock(), with positions counted from the right edge. At width
    // 600 the centre is 70 and the span 44 to 96, so a piece at position 530 sits exactly in the
    // middle. A change to one mapping must be made in the other.
    const double a = width / kTrack;
    const double centre = width - 530 * a;
    return {centre - 26 * a, centre + 26 * a};
}

std::optional<PlacedBlock> placeBlock(const QSizeF& size, const models::games::FallingPiece& piece)
{
    const double a = size.width() / kTrack;
    const double d = laneHeight(size);
    const double e = kBlockShare * d;
    // Position 0 is the right edge and kTrack the left one, so a growing position moves the piece
    // leftwards. The margin of a whole side drops a piece only when it is fully outside, as it
    // reaches just half a side from its centre.
    const double x = size.width() - piece.position * a;
    if (x < -e || x > size.width() + e)
        return std::nullopt;
    const double t = std::clamp(piece.appear, 0.0, 1.0);
    QRectF square(0, 0, e, e);
    square.moveCenter(QPointF(x, piece.lane * d + d / 2));
    // A cubic ease out: fast at first, then settling. An `appear` of 0.5 already gives 0.875, and
    // 1 gives full size and opacity.
    return PlacedBlock{square, 1 - std::pow(1 - t, 3)};
}

void LaneBoardPainter::paint(QPainter& p, const QRectF& rect) const
{
    const QSizeF size = rect.size();
    p.save();
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    // Both conditions are needed: the caller's choice of cached drawing, and a painter on which
    // sprites can be copied pixel for pixel.
    const bool cached = m_drawing == GameDrawing::cached && copiesPixels(p);
    const double dpr = devicePixelRatioOf(p);
    paintLaneDividers(p, size);
    const auto [left, right] = hitZoneSpan(size.width());
    if (cached) {
        const double width = right - left;
        // The band's look depends on its size and the pixel ratio, so those make the key, with
        // lengths in quarter pixels. The board's height counts as well, because the band runs from
        // top to bottom.
        const SpriteKey key{kHitZoneSprite, std::llround(4 * width), std::llround(4 * size.height()), ratioKey(dpr)};
        const QSize pixels(int(std::ceil(width * dpr)) + 1, int(std::ceil(size.height() * dpr)) + 1);
        const QImage& band = SpriteCache::local().sprite(key, pixels, dpr, [&](QPainter& s) {
            paintHitZone(s, size, width / 2, width / 2);
        });
        blitSprite(p, band, {0, 0}, {left, 0});
    } else {
        paintHitZone(p, size, (left + right) / 2, (right - left) / 2);
    }
    for (const models::games::FallingPiece& piece : m_engine.pieces) {
        const auto placed = placeBlock(size, piece);
        if (!placed)
            continue;
        const QColor colour = QColor::fromRgba(theme::gameColorFor(piece.colorIndex));
        if (!cached) {
            paintGameBlock(p, placed->square, colour, placed->ease, placed->ease);
            continue;
        }
        // A block's picture by colour, side and ease: the side to a quarter
        // pixel, the ease (its size and opacity while it appears) to 1/256.
        const double sideStep = std::round(4 * placed->square.width()) / 4;
        const double ease = std::round(256 * placed->ease) / 256;
        // An ease under 1/512 rounds to 0 and would only store an empty picture.
        if (ease <= 0)
            continue;
        // Four extra units leave about 2 on each side for the outline, which straddles the block's
        // edge. A side of 34 at ratio 1 gives a sprite of 38 pixels.
        const int pixels = int(std::ceil((sideStep + 4) * dpr));
        const SpriteKey key{kBlockSprite, std::int64_t(colour.rgba()), std::llround(4 * sideStep), std::llround(256 * ease),
                            ratioKey(dpr)};
        const QImage& block = SpriteCache::local().sprite(key, {pixels, pixels}, dpr, [&](QPainter& s) {
            QRectF square(0, 0, sideStep, sideStep);
            square.moveCenter(QPointF(pixels / 2.0 / dpr, pixels / 2.0 / dpr));
            paintGameBlock(s, square, colour, ease, ease);
        });
        // The anchor inside the sprite is in its own pixels, the target in the board's logical
        // units; that is why the sprite's centre is divided by the ratio above but not here.
        blitSprite(p, block, QPointF(pixels / 2.0, pixels / 2.0), placed->square.center());
    }
    const double a = size.width() / kTrack;
    const double d = laneHeight(size);
    for (const models::games::PieceBurst& burst : m_engine.bursts)
        paintBurst(p, QPointF(size.width() - burst.position * a, burst.lane * d + d / 2),
                   QColor::fromRgba(theme::gameColorFor(burst.colorIndex)), burst.good, kBlockShare * d, burst.life);
    p.restore();
}

std::optional<BurstLabel> burstLabel(const Burst& burst)
{
    // Tested before the combo limit, so a special burst has its label even at combo 0. Text grows
    // by 0.4 per combo step and stops at 21: combo 3 gives 14.2, combo 10 gives 17, and from 20 on
    // it stays the same.
    if (burst.special)
        return BurstLabel{QStringLiteral("+5"), 13 + std::min(0.4 * burst.combo, 8.0)};
    if (burst.combo < 3)
        return std::nullopt;
    return BurstLabel{QStringLiteral("×") + QString::number(burst.combo), 13 + std::min(0.4 * burst.combo, 8.0)};
}

void PopPainter::paint(QPainter& p, const QRectF& rect) const
{
    const double w = rect.width(), h = rect.height();
    const double t = m_board.clock();
    p.save();
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    // The reference points into a per-thread cache that the next backdrop() call may overwrite, so
    // use it before calling again.
    const QImage& back = backdrop(QSizeF(w, h), devicePixelRatioOf(p), t);
    if (copiesPixels(p))
        blitSprite(p, back, {0, 0}, {0, 0});
    else
        p.drawImage(QRectF(0, 0, w, h), back);
    const bool cached = m_drawing == GameDrawing::cached && copiesPixels(p);
    for (const Bubble& b : m_board.bubbles()) {
        // The hue turns with the board's clock, the wobble with the bubble's own age. The wobble
        // stays within 0.96 and 1.04, which the sprite margin in blitBubble() relies on, and the
        // phase keeps bubbles from pulsing together.
        const double hue = b.hue + 20 * t, wobble = 1 + 0.04 * std::sin(3.1 * b.age + 2 * b.phase);
        if (cached)
            blitBubble(p, b.at(), b.special, b.radius, hue, wobble);
        else
            paintBubble(p, b.at(), b.special, b.radius, hue, wobble);
    }
    for (const Burst& b : m_board.bursts())
        paintPop(p, b, cached);
    p.restore();
}

const QImage& PopPainter::backdrop(QSizeF size, double dpr, double clock)
{
    struct Backdrop {
        QImage image;
        QSizeF size;
        double dpr = 0;
        double step = -1;
    };
    thread_local Backdrop cached;
    // Clock 3.47 falls in step 17, and the picture is drawn for 17 × 0.2 = 3.4, not for 3.47. It
    // thus depends only on the values compared below. One picture is kept per thread, so boards of
    // different sizes on one thread replace each other's.
    const double step = std::floor(clock / kBackdropStep);
    if (cached.size == size && cached.dpr == dpr && cached.step == step && !cached.image.isNull())
        return cached.image;
    const double w = size.width(), h = size.height();
    const double s = std::min(std::abs(w), std::abs(h));
    const double t = step * kBackdropStep;
    // The backdrop and its glow blobs are soft all over: drawn at a quarter
    // of the size and stretched, they look the same at a sixteenth of the
    // fill work.
    const QSize small(std::max(1, int(std::ceil(w / kBackdropScale))), std::max(1, int(std::ceil(h / kBackdropScale))));
    QImage quarter(small, QImage::Format_RGB32);
    {
        QPainter b(&quarter);
        b.setRenderHint(QPainter::Antialiasing);
        // Lets the code below draw in full board units on the small image. The factor comes from
        // the rounded-up image size, so the last row and column are covered, and the lower bound
        // of 1 avoids dividing by zero on an empty board.
        b.scale(double(small.width()) / std::max(w, 1.0), double(small.height()) / std::max(h, 1.0));
        QLinearGradient back(0, 0, 0, h);
        back.setColorAt(0, QColor::fromRgba(0xFF151A2E));
        back.setColorAt(0.5, QColor::fromRgba(0xFF1D1730));
        back.setColorAt(1, QColor::fromRgba(0xFF0E1322));
        b.fillRect(QRectF(0, 0, w, h), back);
        b.setPen(Qt::NoPen);
        for (int i = 0; i < 7; ++i) {
            const QPointF c(w * (0.5 + 0.45 * std::sin(0.05 * t + 1.9 * i)), h * (0.5 + 0.4 * std::cos(0.04 * t + 2.7 * i)));
            const double r = s * (0.25 + 0.04 * i);
            if (r <= 0)
                continue;
            QRadialGradient g(c, r);
            const QColor glow = hsl(53.0 * i, 0.6, 0.6, 0.1);
            g.setColorAt(0, glow);
            g.setColorAt(1, withAlpha(glow, 0));
            b.setBrush(g);
            b.drawEllipse(c, r, r);
        }
    }
    QImage full(std::max(1, int(std::ceil(w * dpr))), std::max(1, int(std::ceil(h * dpr))), QImage::Format_RGB32);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is moved into the cache.
        QPainter f(&full);
        f.setRenderHint(QPainter::SmoothPixmapTransform);
        f.drawImage(QRectF(full.rect()), quarter);
    }
    // Set only after painting: with the ratio already in place the painter would scale its
    // coordinates, and full.rect(), which is in pixels, would overshoot the image.
    full.setDevicePixelRatio(dpr);
    cached = Backdrop{std::move(full), size, dpr, step};
    return cached.image;
}

void PopPainter::blitBubble(QPainter& p, QPointF centre, bool special, double r, double hue, double q)
{
    if (r <= 0)
        return;
    // Steps below what shows: half a pixel of radius, 4° of hue (the colour
    // turns 20° a second), 1 % of wobble.
    const double radius = std::round(2 * r) / 2;
    double turned = std::fmod(hue, 360.0);
    if (turned < 0)
        turned += 360;
    // The remainder closes the circle: 359° rounds to step 90, which is step 0 again. Without it
    // the same colour would be stored under two keys.
    const int hueStep = int(std::lround(turned / 4)) % 90;
    const int wobble = int(std::lround((q - 1) * 100));
    const double dpr = devicePixelRatioOf(p);
    // The reach is 1.5 radii for a special bubble, because of its halo, and 1.1 for a plain one.
    // The factor 1.05 covers the widest wobble and 2 more leave room for soft edges. A plain
    // radius of 20 reaches 25.1, so 51 pixels at ratio 1.
    const double extent = (special ? 1.5 : 1.1) * radius * 1.05 + 2;
    const int pixels = int(std::ceil(2 * extent * dpr));
    // Wobble and kind share one number: even for plain, odd for special. This holds for negative
    // wobble too, where -3 gives -6 or -5.
    const SpriteKey key{kBubbleSprite, std::llround(2 * radius), hueStep, 2 * wobble + (special ? 1 : 0), ratioKey(dpr)};
    const QPointF middle(pixels / 2.0, pixels / 2.0);
    const QImage& sprite = SpriteCache::local().sprite(key, {pixels, pixels}, dpr, [&](QPainter& s) {
        paintBubble(s, middle / dpr, special, radius, 4.0 * hueStep, 1 + wobble / 100.0);
    });
    blitSprite(p, sprite, middle, centre);
}

void PopPainter::paintBubble(QPainter& p, QPointF centre, bool special, double r, double hue, double q)
{
    if (r <= 0)
        return;
    p.save();
    p.translate(centre);
    // What one axis gains the other loses: 1.04 wide goes with 0.96 high, so the bubble seems to
    // squash and not to grow.
    p.scale(q, 2 - q);
    p.setPen(Qt::NoPen);
    const QColor base = special ? QColor::fromRgba(0xFFFFD36B) : hsl(hue, 0.7, 0.75);
    if (special) {
        QRadialGradient halo(QPointF(0, 0), 1.5 * r);
        halo.setColorAt(0, withAlpha(base, 0.28));
        halo.setColorAt(1, withAlpha(base, 0));
        p.setBrush(halo);
        p.drawEllipse(QPointF(0, 0), 1.5 * r, 1.5 * r);
    }
    QRadialGradient film(QPointF(0, 0), r);
    // The first row is for plain bubbles, the second for special ones, chosen by using the bool as
    // an index. Alpha rises towards the edge, which gives the look of a thin, hollow film.
    const double alphas[2][3] = {{0.03, 0.08, 0.32}, {0.12, 0.25, 0.55}};
    film.setColorAt(0, withAlpha(base, alphas[special][0]));
    film.setColorAt(0.72, withAlpha(base, alphas[special][1]));
    film.setColorAt(1, withAlpha(base, alphas[special][2]));
    p.setBrush(film);
    p.drawEllipse(QPointF(0, 0), r, r);

    // Each list ends with the colour it starts with; otherwise the sweep would show a hard seam
    // where it closes.
    static const QList<quint32> specialRim{0xCCFFF1B8, 0x99FFC046, 0xCCFFE48A, 0x99FFB020, 0xCCFFF1B8};
    static const QList<quint32> plainRim{0x88FF9AD5, 0x889AD8FF, 0x88B8FFC8, 0x88FFF0A0, 0x88D0A8FF, 0x88FF9AD5};
    const QList<quint32>& rim = special ? specialRim : plainRim;
    // Qt's sweep turns the other way round and starts at three o'clock too;
    // negating the angle turns it clockwise by the hue.
    QConicalGradient sweep(QPointF(0, 0), -std::fmod(hue, 360.0));
    for (qsizetype i = 0; i < rim.size(); ++i)
        sweep.setColorAt(double(i) / double(rim.size() - 1), QColor::fromRgba(rim[i]));
    p.setBrush(Qt::NoBrush);
    // At radius 20 and above the stroke is 0.06 of the radius, and centred at 0.97 it ends exactly
    // on the bubble's edge. Smaller bubbles keep a 1.2 stroke so the rim stays visible.
    p.setPen(QPen(QBrush(sweep), std::max(0.06 * r, 1.2)));
    p.drawEllipse(QPointF(0, 0), 0.97 * r, 0.97 * r);

    // The highlight's soft edge: a radial fade standing in for a small blur,
    // which would cost a filtered image per bubble and frame.
    const QRectF spot(-0.38 * r - 0.275 * r, -0.42 * r - 0.15 * r, 0.55 * r, 0.30 * r);
    QRadialGradient soft(QPointF(0, 0), 1);
    soft.setColorAt(0, withAlpha(Qt::white, 0.55));
    soft.setColorAt(0.8, withAlpha(Qt::white, 0.5));
    soft.setColorAt(1, withAlpha(Qt::white, 0));
    p.save();
    p.translate(spot.center());
    // Stretches a unit circle into the highlight, so one round gradient serves for an ellipse. The
    // extra 0.05 r makes room for the soft edge, with half axes of 0.325 r and 0.2 r. The inner
    // save and restore keep this scale away from the small dot below.
    p.scale(spot.width() / 2 + 0.05 * r, spot.height() / 2 + 0.05 * r);
    p.setPen(Qt::NoPen);
    p.setBrush(soft);
    p.drawEllipse(QPointF(0, 0), 1.0, 1.0);
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::white, 0.40));
    p.drawEllipse(QPointF(0.45 * r, 0.5 * r), 0.07 * r, 0.07 * r);
    p.restore();
}

void PopPainter::paintPop(QPainter& p, const Burst& b, bool cached)
{
    const double age = b.age, r = b.radius;
    const double x = b.at.x(), y = b.at.y();
    // Runs from 0 to 1 while age goes from 0 to 0.35, then stays at 1: age 0.175 gives 0.875. It
    // drives both the white ring and how far the droplets have flown.
    const double f = 1 - std::pow(1 - std::min(age / 0.35, 1.0), 3);
    const QColor colour = b.special ? QColor::fromRgba(0xFFFFD36B) : hsl(b.hue, 0.7, 0.78);
    if (age < 0.35)
        paintRound(p, b.at, r * (1 + 0.5 * f), (1 - f) * 2, withAlpha(Qt::white, (1 - f) * 0.6));
    const int n = b.special ? 16 : 10;
    const double q = age / 0.9;
    const double dropRadius = std::max(0.06 * r * (1 - q), 0.6);
    // Seeded anew on every frame from the burst's own seed, so each droplet keeps its direction
    // and speed without being stored. The two draws per droplet must stay in this order, or the
    // droplets change places.
    SeededRandom random(std::uint64_t(b.seed));
    QList<QPointF> drops;
    drops.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double u1 = random.nextDouble();
        const double u2 = random.nextDouble();
        const double angle = double(i) / n * 2 * std::numbers::pi + 0.4 * u1;
        const double distance = (0.9 + 0.9 * f) * r * (0.8 + 0.5 * u2);
        // The last term pulls droplets down as y grows downwards: 10 px at age 0.5 and 32.4 at
        // 0.9.
        drops.append(QPointF(x + std::cos(angle) * distance, y + std::sin(angle) * distance + 40 * age * age));
    }
    const double opacity = std::clamp(0.9 * (1 - q), 0.0, 1.0);
    if (cached) {
        // One dot by colour and a quarter pixel of radius, copied at each
        // droplet with the burst's fading opacity.
        const double dpr = devicePixelRatioOf(p);
        const double dot = std::round(4 * dropRadius) / 4;
        const int pixels = int(std::ceil((2 * dot + 2) * dpr));
        // Opacity is not part of the key. The dot is stored at full strength and faded as it is
        // copied, so a fading burst does not add a new picture per frame for its alpha.
        const SpriteKey key{kDropSprite, std::int64_t(colour.rgba()), std::llround(4 * dot), 0, ratioKey(dpr)};
        const QPointF middle(pixels / 2.0, pixels / 2.0);
        const QImage& sprite = SpriteCache::local().sprite(key, {pixels, pixels}, dpr, [&](QPainter& s) {
            s.setPen(Qt::NoPen);
            s.setBrush(colour);
            s.drawEllipse(middle / dpr, dot, dot);
        });
        for (const QPointF& at : std::as_const(drops))
            blitSprite(p, sprite, middle, at, opacity);
    } else {
        // One fill for all the droplets of a burst: they share their colour.
        QPainterPath droplets;
        for (const QPointF& at : std::as_const(drops))
            droplets.addEllipse(at, dropRadius, dropRadius);
        // The default odd-even rule would punch holes where two droplets overlap.
        droplets.setFillRule(Qt::WindingFill);
        p.fillPath(droplets, withAlpha(colour, opacity));
    }
    if (const auto label = burstLabel(b)) {
        QFont font;
        font.setPixelSize(std::max(1, qRound(label->pixelSize)));
        font.setWeight(QFont::Bold);
        p.setFont(font);
        // Past age 0.9 the factor 1 - q turns negative; withAlpha() clamps it, so the label is
        // simply invisible.
        p.setPen(withAlpha(b.special ? QColor::fromRgba(0xFFFFE08A) : QColor(Qt::white), 0.85 * (1 - q)));
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(label->text);
        const double centreY = y - 0.4 * r - 26 * q;
        // drawText() takes the baseline, so the text's middle is moved down to it: with ascent 12
        // and descent 4 the baseline lies 4 px below centreY.
        p.drawText(QPointF(x - width / 2, centreY + (metrics.ascent() - metrics.descent()) / 2), label->text);
    }
}

} // namespace tavrin::widgets::games
