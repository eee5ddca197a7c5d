/*
 * Paints the ground behind a share card and then a dark shade that keeps light text legible on it.
 * paintGround clips to the card, moves the origin to its corner and visits the background variant,
 * so each painter works in a box from 0,0 to w,h. Luxe and photo pictures pass through a cache of
 * one entry each, keyed by the choice and the size; the other grounds are painted afresh on every
 * call. Seeded grounds draw from a generator started with the stored seed, so the order of the
 * draws is part of the picture. The checkerboard at the end is separate and takes no part in
 * CardBackdrop.
 */
#include "widgets/share/card_background.h"

#include "platform/time/clock.h"
#include "theme/soft_blur.h"
#include "widgets/share/card_paint.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

constexpr qint64 kLuxeSeedStep = 0x9e3779b9LL;
// In logical pixels; photo() multiplies it by the device scale, so a scale of 2 blurs with a sigma
// of 44 device pixels.
constexpr double kPhotoBlurSigma = 22;
constexpr double kPhotoEnlarge = 1.15;

QColor mixed(quint32 from, quint32 to, double t) { return mixedColor(from, to, t); }
QColor towardsBlack(quint32 c, double t) { return mixed(c, 0xFF000000u, t); }
QColor towardsWhite(quint32 c, double t) { return mixed(c, 0xFFFFFFFFu, t); }

QColor withAlpha(const QColor& c, double opacity) { return atOpacity(c, opacity); }
double deviceScale(const QPainter& p) { return deviceScaleOf(p); }

// Five (pattern) or four (glass) soft blobs, drawn in a fixed order from the
// seed: a colour choice, then four unit values per blob.
void paintBlobs(QPainter& p, double w, double h, qint64 seed, int count, const QColor (&colors)[4], double radiusBase,
                double radiusSpread, double opacityBase, double opacitySpread, double sigmaFactor)
{
    // The generator restarts from the seed on every call, which is what makes a repaint show the
    // same blobs.
    Xorshift rng(seed);
    const double m = std::min(w, h);
    for (int i = 0; i < count; ++i) {
        const QColor& pick = colors[rng.next() % 4];
        // The four draws are stored in turn because C++ leaves the order of evaluating call
        // arguments open. They stand for radius, x, y and opacity; swapping or skipping one would
        // change the picture of an existing seed.
        const double q1 = rng.unit(), q2 = rng.unit(), q3 = rng.unit(), q4 = rng.unit();
        // The radius follows the shorter side. With the pattern's numbers on a 400 by 300 card, q1
        // = 0.5 gives 300 * (0.28 + 0.15) = 129. Centres fall inside the card while the blobs may
        // spill over its edges, where the clip set in paintGround cuts them.
        const double r = m * (radiusBase + radiusSpread * q1);
        theme::drawBlurredCircle(p, QPointF(q2 * w, q3 * h), r, sigmaFactor * r,
                                 withAlpha(pick, opacityBase + opacitySpread * q4));
    }
}

void paintPattern(QPainter& p, double w, double h, qint64 seed, quint32 accent, quint32 teal)
{
    p.fillRect(QRectF(0, 0, w, h), towardsBlack(teal, 0.7));
    // The generator picks by position in this array, so reordering it recolours the cards of
    // existing seeds.
    const QColor colors[4] = {QColor::fromRgba(accent), QColor::fromRgba(teal), towardsWhite(accent, 0.35),
                              towardsBlack(teal, 0.3)};
    paintBlobs(p, w, h, seed, 5, colors, 0.28, 0.3, 0.55, 0.3, 0.28);
}

void paintGlass(QPainter& p, double w, double h, qint64 seed, quint32 accent, quint32 teal)
{
    QLinearGradient ground(0, 0, w, h);
    ground.setColorAt(0.0, towardsBlack(accent, 0.25));
    ground.setColorAt(0.5, mixed(accent, teal, 0.5));
    ground.setColorAt(1.0, towardsBlack(teal, 0.3));
    p.fillRect(QRectF(0, 0, w, h), ground);
    const QColor colors[4] = {towardsWhite(accent, 0.4), towardsWhite(teal, 0.3), QColor::fromRgba(accent),
                              QColor::fromRgba(teal)};
    // Fewer, larger, fainter and softer blobs than the pattern has: radii from 0.45 to 0.8 of the
    // shorter side against 0.28 to 0.58, and opacities from 0.28 to 0.46 against 0.55 to 0.85.
    paintBlobs(p, w, h, seed, 4, colors, 0.45, 0.35, 0.28, 0.18, 0.55);
    // The light streak: drawn small, blurred, then laid over the card.
    const double k = deviceScale(p);
    // A wide blur costs less on a small picture. At a device scale of 2 the factor is 0.2 * 2 =
    // 0.4, so a 400 by 300 card gets a 160 by 120 copy, blurred below with a sigma of 40 * 0.4 =
    // 16.
    const double work = std::min(1.0, 8.0 / 40.0) * k; // sigma 40 on a reduced copy
    QImage streak(QSize(std::max(1, int(std::ceil(w * work))), std::max(1, int(std::ceil(h * work)))),
                  QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is blended into
    // it.
    streak.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the blur works on the same image.
        QPainter sp(&streak);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.scale(work, work);
        QPainterPath quad;
        // A slanted band that starts between 5% and 35% of the width at the top and leaves through
        // the left edge. Its upper side crosses that edge at a tenth of the height and its lower
        // side at seven tenths, so beneath that only the blur reaches.
        quad.moveTo(0.05 * w, 0);
        quad.lineTo(0.35 * w, 0);
        quad.lineTo(-0.15 * w, h);
        quad.lineTo(-0.45 * w, h);
        quad.closeSubpath();
        sp.fillPath(quad, QColor(255, 255, 255, int(std::lround(0.08 * 255))));
    }
    theme::blurImageInPlace(streak, 40 * work);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, w, h), streak);
    p.restore();
}

void paintJapan(QPainter& p, double w, double h)
{
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, QColor::fromRgba(0xFF1A1B3Au));
    sky.setColorAt(0.55, QColor::fromRgba(0xFF4A2545u));
    sky.setColorAt(1.0, QColor::fromRgba(0xFFB33A3Au));
    p.fillRect(QRectF(0, 0, w, h), sky);
    // On a 400 by 300 card the sun sits at 288,90 with r = 96: a glow blurred by 67.2, and over it
    // a sharper disc of radius 38.4.
    const QPointF sun(0.72 * w, 0.3 * h);
    const double r = 0.32 * std::min(w, h);
    const QColor gold = QColor::fromRgba(0xFFE8A366u);
    theme::drawBlurredCircle(p, sun, r, 0.7 * r, withAlpha(gold, 0.55));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(gold, 0.5));
    p.drawEllipse(sun, 0.4 * r, 0.4 * r);
    p.restore();
    // Two dark bands, from 0.78 to 0.84 and from 0.86 to 0.92 of the height, with a strip of sky
    // between them. The lower one is the darker, alpha 56 against 41.
    p.fillRect(QRectF(0, 0.78 * h, w, 0.06 * h), QColor(0, 0, 0, int(std::lround(0.16 * 255))));
    p.fillRect(QRectF(0, 0.86 * h, w, 0.06 * h), QColor(0, 0, 0, int(std::lround(0.22 * 255))));
}

void paintGradient(QPainter& p, double w, double h, quint32 accent, quint32 teal)
{
    QLinearGradient ground(0, 0, w, h);
    ground.setColorAt(0.0, towardsBlack(teal, 0.15));
    ground.setColorAt(0.5, QColor::fromRgba(accent));
    ground.setColorAt(1.0, towardsBlack(accent, 0.35));
    p.fillRect(QRectF(0, 0, w, h), ground);
}

// The photo scaled to cover a box of that many device pixels, cropped at
// the middle; null when the file cannot be read.
QImage coverPhoto(const QString& path, QSize box)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // The size is needed before decoding, so a file whose reader cannot report one ends here as
    // well.
    if (!size.isValid() || size.isEmpty())
        return {};
    // The larger ratio fills both directions and the excess is cropped. A 4000 by 3000 photo in an
    // 800 by 800 box takes 800 / 3000, about 0.267, and is decoded at about 1067 by 800.
    const double cover = std::max(double(box.width()) / size.width(), double(box.height()) / size.height());
    if (cover < 1)
        // Decode no more pixels than the card shows.
        reader.setScaledSize(QSize(std::max(1, int(std::ceil(size.width() * cover))),
                                   std::max(1, int(std::ceil(size.height() * cover)))));
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return {};
    QImage out(box, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Worked out anew from the decoded picture: the rotation from setAutoTransform can swap its
    // sides, rounding up can add a pixel, and a photo smaller than the box still has to be
    // enlarged.
    const double scale =
        std::max(double(box.width()) / decoded.width(), double(box.height()) / decoded.height());
    const QSizeF drawn(decoded.width() * scale, decoded.height() * scale);
    // The offset is negative on the side that overflows: 1067 pixels in a box of 800 start at
    // -133.5, which crops both ends alike.
    p.drawImage(QRectF(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn),
                decoded);
    return out;
}

} // namespace

CardLuxeBackground CardLuxeBackground::next() const
{
    // The second modulo brings negative indexes into 0 to 11 too: 11 leads to 0, and -5 leads to
    // 8. The seed is added as unsigned because signed overflow is undefined in C++, whereas this
    // sum wraps.
    return {(((index + 1) % 12) + 12) % 12, qint64(quint64(seed) + quint64(kLuxeSeedStep))};
}

CardBackground defaultCardBackground(const std::optional<state::AmbientBackground>& ambient)
{
    if (ambient)
        if (const std::optional<QString> still = ambient->stillPath())
            return CardPhotoBackground{*still, true};
    return CardLuxeBackground{0, 0};
}

// The low 31 bits of a microsecond count come round again after about 36 minutes.
qint64 randomPatternSeed() { return Clock::current().now().microsecondsSinceEpoch() & 0x7fffffff; }

// ---- the backdrop ----

void CardBackdrop::paint(QPainter& p, const QRectF& rect, const CardBackground& background, quint32 accent,
                         quint32 teal)
{
    // The shade darkens whatever is already there, so it must follow the ground. For a transparent
    // card both steps paint nothing.
    paintGround(p, rect, background, accent, teal);
    paintShade(p, rect, background);
}

const QImage& CardBackdrop::luxe(const QPainter& p, QSizeF size, const CardLuxeBackground& luxe)
{
    const double k = deviceScale(p);
    // The key uses the design's id and not the raw index, so indexes 12 apart share one picture
    // when their seeds agree. Anything new that alters the picture must join the key, or a stale
    // one would be shown.
    const QString key = luxe.combo().id + QLatin1Char('|') + QString::number(luxe.seed) + QLatin1Char('|') +
                        QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) +
                        QLatin1Char('@') + QString::number(k);
    if (m_luxe.key != key || m_luxe.image.isNull()) {
        QImage image(QSize(int(std::ceil(size.width() * k)), int(std::ceil(size.height() * k))),
                     QImage::Format_ARGB32_Premultiplied);
        // Lets the painter below work in logical units: at a scale of 2 a card 300 wide has 600
        // pixels but is still painted as 300.
        image.setDevicePixelRatio(k);
        image.fill(Qt::transparent);
        QPainter lp(&image);
        LuxeBackgroundPainter(luxe.combo(), luxe.seed).paint(lp, QRectF(QPointF(0, 0), size));
        // Copying a QImage while a painter is active on it makes a deep copy; ending the painter
        // first lets the cache share the pixels.
        lp.end();
        m_luxe = {key, image};
    }
    return m_luxe.image;
}

const QImage& CardBackdrop::photo(const QPainter& p, QSizeF size, const CardPhotoBackground& photo)
{
    const double k = deviceScale(p);
    const QSize box(std::max(1, int(std::ceil(size.width() * k))), std::max(1, int(std::ceil(size.height() * k))));
    const QString key = photo.path + QLatin1Char('|') + QString::number(photo.fromAmbient) + QLatin1Char('|') +
                        QString::number(box.width()) + QLatin1Char('x') + QString::number(box.height());
    // Only the key is compared, so a null picture from an unreadable file is kept too and the file
    // is not tried again on every repaint.
    if (m_photo.key != key) {
        QImage image;
        if (!photo.fromAmbient) {
            image = coverPhoto(photo.path, box);
        } else {
            // Enlarged about the middle, then blurred with edges that fade out.
            const QImage cover = coverPhoto(photo.path, box);
            if (!cover.isNull()) {
                image = QImage(box, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter ip(&image);
                ip.setRenderHint(QPainter::SmoothPixmapTransform);
                // An 800 by 600 box draws the cover at 920 by 690, starting at -60,-45, so the
                // outer rim of the photo is cut off.
                const QSizeF grown(box.width() * kPhotoEnlarge, box.height() * kPhotoEnlarge);
                ip.drawImage(QRectF(QPointF((box.width() - grown.width()) / 2, (box.height() - grown.height()) / 2),
                                    grown),
                             cover);
                ip.end();
                image = theme::blurredImage(image, kPhotoBlurSigma * k);
            }
        }
        m_photo = {key, image};
    }
    return m_photo.image;
}

void CardBackdrop::paintGround(QPainter& p, const QRectF& rect, const CardBackground& background, quint32 accent,
                               quint32 teal)
{
    if (rect.isEmpty())
        return;
    p.save();
    // The clip is set before the origin moves, since rect is in the caller's coordinates.
    // Intersecting keeps a clip the caller has already set, which replacing it would lose.
    p.setClipRect(rect, Qt::IntersectClip);
    p.translate(rect.topLeft());
    const double w = rect.width();
    const double h = rect.height();
    // The transparent kind matches no branch, so what lies beneath the card stays as it was.
    std::visit(
        [&](const auto& b) {
            using T = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<T, CardLuxeBackground>) {
                p.drawImage(QRectF(0, 0, w, h), luxe(p, rect.size(), b));
            } else if constexpr (std::is_same_v<T, CardGradientBackground>) {
                paintGradient(p, w, h, accent, teal);
            } else if constexpr (std::is_same_v<T, CardPatternBackground>) {
                p.setRenderHint(QPainter::Antialiasing);
                paintPattern(p, w, h, b.seed, accent, teal);
            } else if constexpr (std::is_same_v<T, CardGlassBackground>) {
                p.setRenderHint(QPainter::Antialiasing);
                paintGlass(p, w, h, b.seed, accent, teal);
            } else if constexpr (std::is_same_v<T, CardJapanBackground>) {
                p.setRenderHint(QPainter::Antialiasing);
                paintJapan(p, w, h);
            } else if constexpr (std::is_same_v<T, CardPhotoBackground>) {
                // The reference points into the cache and holds only until the next photo replaces
                // it. A null picture leaves the ground unpainted.
                const QImage& image = photo(p, rect.size(), b);
                if (!image.isNull())
                    p.drawImage(QRectF(0, 0, w, h), image);
            }
        },
        background);
    p.restore();
}

void CardBackdrop::paintShade(QPainter& p, const QRectF& rect, const CardBackground& background)
{
    if (isBackground<CardTransparentBackground>(background))
        return;
    if (!isBackground<CardPhotoBackground>(background)) {
        p.fillRect(rect, QColor(0, 0, 0, int(std::lround(0.14 * 255))));
        return;
    }
    // Photos are darkened only at the top and bottom. On a card 500 high the upper fade covers 0
    // to 200 and the lower 260 to 500, leaving the strip between untouched.
    const double h = rect.height();
    const QRectF top(rect.left(), rect.top(), rect.width(), 0.4 * h);
    QLinearGradient fall(top.topLeft(), top.bottomLeft());
    fall.setColorAt(0, QColor(0, 0, 0, int(std::lround(0.65 * 255))));
    fall.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(top, fall);
    const QRectF bottom(rect.left(), rect.bottom() - 0.48 * h, rect.width(), 0.48 * h);
    QLinearGradient rise(bottom.topLeft(), bottom.bottomLeft());
    rise.setColorAt(0, QColor(0, 0, 0, 0));
    rise.setColorAt(1, QColor(0, 0, 0, int(std::lround(0.75 * 255))));
    p.fillRect(bottom, rise);
}

// ---- transparency ----

void paintTransparencyChecker(QPainter& p, const QRectF& rect)
{
    p.fillRect(rect, QColor::fromRgba(0xFF3A3A3Au));
    const QColor square(255, 255, 255, int(std::lround(0.08 * 255)));
    int row = 0;
    // Odd rows start one square in, which makes the chequer. Squares are not trimmed at the right
    // and bottom edges, so a caller painting part of a larger surface has to set a clip.
    for (double y = 0; y < rect.height(); y += 12, ++row)
        for (double x = row % 2 == 0 ? 0 : 12; x < rect.width(); x += 24)
            p.fillRect(QRectF(rect.left() + x, rect.top() + y, 12, 12), square);
}

TransparencyCheckerboard::TransparencyCheckerboard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TransparencyCheckerboard"));
}

void TransparencyCheckerboard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintTransparencyChecker(p, QRectF(rect()));
}

} // namespace tavrin::widgets
