/*
 * Paints one frame of the media overlay through a QPainter. paintMediaOverlay clips to the area,
 * chooses the placeholder or the picture, sends the picture through the pass for its mode, then
 * lays the scrim and the buffering veil on top. Passes that need pixels of their own work on a
 * separate QImage and draw that, so the caller's frame is not written to. Pictures are placed by
 * paintCoverFrame, which also leaves plain black when there is no frame. Nothing but the two
 * constant matrices is kept between calls.
 */
#include "widgets/atmosphere/media_looks.h"

#include "theme/soft_blur.h"
#include "widgets/theme/icon_font.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

using state::MediaDisplayMode;

namespace {

constexpr char16_t kEqualiser = 0xe1b8;
// A blur this wide cannot show detail finer than a few pixels: it is
// worked at a quarter of the size and drawn scaled back up.
constexpr double kBlurSigma = 20;
constexpr double kBlurWorkScale = 0.25;

QImage premultiplied(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied ? image
                                                                  : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The picture under a colour matrix: worked on the frame, which is smaller
// than the overlay it covers.
QImage tinted(const QImage& frame, const ColorMatrix& matrix)
{
    if (frame.isNull())
        return frame;
    QImage out = premultiplied(frame);
    // premultiplied() may return an image that shares its pixels with the caller's frame;
    // detaching first gives the matrix a copy to write into.
    out.detach();
    applyColorMatrix(out, matrix);
    return out;
}

void paintBlurred(QPainter& p, QSizeF area, const QImage& frame)
{
    // Rounded up and at least 1, so a sliver of an area still gives an image to paint on: 1001 ×
    // 500 becomes 251 × 125.
    const QSize small(std::max(1, int(std::ceil(area.width() * kBlurWorkScale))),
                      std::max(1, int(std::ceil(area.height() * kBlurWorkScale))));
    QImage work(small, QImage::Format_ARGB32_Premultiplied);
    work.fill(Qt::black);
    {
        QPainter w(&work);
        paintCoverFrame(w, QRectF(QPointF(0, 0), area * kBlurWorkScale), frame);
    }
    // Transparent beyond the edges: the blur fades them out.
    theme::blurImageInPlace(work, kBlurSigma * kBlurWorkScale);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Drawn at the work image's whole size times 4, not at the area's: 251 px become 1004 for an
    // area of 1001. The picture keeps its exact scale, and the overhang falls to the clip set in
    // paintMediaOverlay.
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(small) / kBlurWorkScale), work);
    p.restore();
}

void paintContent(QPainter& p, QSizeF area, const QImage& frame, MediaDisplayMode mode)
{
    const QRectF box(QPointF(0, 0), area);
    switch (mode) {
    case MediaDisplayMode::imax: ImaxCrop::paint(p, area, frame); return;
    case MediaDisplayMode::blur: paintBlurred(p, area, frame); return;
    case MediaDisplayMode::pixelated: Pixelated::paint(p, area, frame); return;
    case MediaDisplayMode::crt: CrtEffect::paint(p, area, frame); return;
    case MediaDisplayMode::blackAndWhite: paintCoverFrame(p, box, tinted(frame, blackAndWhiteMatrix())); return;
    case MediaDisplayMode::sepia: paintCoverFrame(p, box, tinted(frame, sepiaMatrix())); return;
    // Modes without a pass of their own leave the switch for the plain picture. Audio only gets
    // here just when the caller left pictureHidden false.
    case MediaDisplayMode::normal:
    case MediaDisplayMode::audioOnly: break;
    }
    paintCoverFrame(p, box, frame);
}

void paintBuffering(QPainter& p, QSizeF area, double spin)
{
    p.fillRect(QRectF(QPointF(0, 0), area), QColor(0, 0, 0, int(std::lround(0.35 * 255))));
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor::fromRgba(0xB3FFFFFF), 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A 36 px box in the middle, inset by half the 3 px pen so that the stroke stays inside it.
    const QRectF ring(area.width() / 2 - 18 + 1.5, area.height() / 2 - 18 + 1.5, 33, 33);
    // Qt counts arcs in sixteenths of a degree, anticlockwise, so the minus turns the ring
    // clockwise. Only the fraction of spin counts: 0.25 and 1.25 both give -1440, a quarter turn
    // from twelve o'clock.
    const int start = int(std::lround(-360.0 * 16 * (spin - std::floor(spin))));
    p.drawArc(ring, 90 * 16 + start, -100 * 16);
    p.restore();
}

} // namespace

void paintCoverFrame(QPainter& p, const QRectF& box, const QImage& frame)
{
    p.fillRect(box, Qt::black);
    // Tested after the black fill, so a null frame still leaves the box black and the divisions
    // below have no zero to meet.
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0 || box.isEmpty())
        return;
    // The larger ratio covers the box and lets the other side overflow: 1920 × 1080 in a 1000 ×
    // 1000 box scales by 0.926 to about 1778 × 1000, and the clip cuts 389 px from each side.
    const double scale = std::max(box.width() / frame.width(), box.height() / frame.height());
    const QSizeF drawn(frame.width() * scale, frame.height() * scale);
    const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    // Bilinear, without the cost of a smooth downscale's averaging.
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, frame);
    p.restore();
}

// ---- the IMAX crop ----

QRectF ImaxCrop::frameRect(QSizeF area)
{
    // Tries the full width first and falls back to the full height when that is too tall: 1920 ×
    // 1080 would need 1343 px of height, so it becomes 1544.4 × 1080 at x = 187.8.
    const double W = area.width(), H = area.height();
    double w = W, h = W / kAspect;
    if (H < h) {
        h = H;
        w = kAspect * H;
    }
    return QRectF((W - w) / 2, (H - h) / 2, w, h);
}

QTransform ImaxCrop::transform(QSizeF area)
{
    // P · Rx(0.08) · S(1.15) as a 4 × 4 (P: 0.0006 at row 3, column 2, the
    // perspective of depth), with the z row and column dropped: points lie
    // at z = 0, and only their x, y and w are seen.
    constexpr double kTilt = 0.08, kScale = 1.15, kPerspective = 0.0006;
    const double c = std::cos(kTilt), s = std::sin(kTilt);
    // Qt multiplies points as row vectors, so the perspective term goes in the third column and
    // makes w = 1 + 0.000055·y, y being measured from the pivot.
    const QTransform lean(kScale, 0, 0, 0, kScale * c, kPerspective * kScale * s, 0, 0, 1);
    const QRectF frame = frameRect(area);
    const QPointF pivot(frame.center().x(), frame.bottom());
    // Applied from left to right: the pivot moves to the origin, the lean is made there, and the
    // pivot moves back. The bottom centre of the frame therefore stays where it was.
    return QTransform::fromTranslate(-pivot.x(), -pivot.y()) * lean * QTransform::fromTranslate(pivot.x(), pivot.y());
}

void ImaxCrop::paint(QPainter& p, QSizeF area, const QImage& frame)
{
    const QRectF box(QPointF(0, 0), area);
    p.fillRect(box, Qt::black);
    if (area.isEmpty())
        return;
    p.save();
    // Set before the transform, so the crop stays an upright rectangle while the picture leans
    // inside it; set after, it would lean too.
    p.setClipRect(frameRect(area), Qt::IntersectClip);
    p.setTransform(transform(area), true);
    paintCoverFrame(p, box, frame);
    p.restore();
}

// ---- big pixels ----

QSize Pixelated::sourceSize(QSizeF area)
{
    // Written as a negated test so that a NaN size also counts as empty.
    if (!(area.width() > 0) || !(area.height() > 0))
        return {};
    // The tiny subtraction stops a rounding error in the division from adding a pixel. 1000 × 505
    // gives 50 × 26, the last part block counting as a whole one.
    return QSize(int(std::ceil(area.width() / kBlock - 1e-9)), int(std::ceil(area.height() / kBlock - 1e-9)));
}

void Pixelated::paint(QPainter& p, QSizeF area, const QImage& frame)
{
    const QSize small = sourceSize(area);
    if (small.isEmpty()) {
        paintCoverFrame(p, QRectF(QPointF(0, 0), area), frame);
        return;
    }
    // The shrunk picture covers a box of area / 20, centred in the whole
    // pixels that hold it.
    QImage work(small, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter w(&work);
        w.fillRect(work.rect(), Qt::black);
        // For a height of 505 the box is 25.25 px in an image of 26, which leaves a black margin
        // of 0.375 px above and below. Blown up, the image is 520 px from y = -7.5, so those
        // margins fall outside the area and are clipped away.
        const QSizeF box = area / kBlock;
        w.setRenderHint(QPainter::SmoothPixmapTransform, true);
        paintCoverFrame(w, QRectF((small.width() - box.width()) / 2, (small.height() - box.height()) / 2, box.width(), box.height()),
                        frame);
    }
    const QSizeF big = QSizeF(small) * kBlock;
    p.save();
    p.setClipRect(QRectF(QPointF(0, 0), area), Qt::IntersectClip);
    // Smoothing was wanted for the shrinking but must be off here, or the blocks would run into
    // each other.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF((area.width() - big.width()) / 2, (area.height() - big.height()) / 2, big.width(), big.height()), work);
    p.restore();
}

// ---- the old screen ----

int ScanlinePainter::lineCount(double height) { return height > 0 ? int(std::ceil(height / 3 - 1e-9)) : 0; }

// Lines start at 0, 3, 6 and so on; a height of 100 gets 34, the last at 99.
void ScanlinePainter::paint(QPainter& p, QSizeF area)
{
    const QColor line(0, 0, 0, int(std::lround(0.18 * 255)));
    const int n = lineCount(area.height());
    for (int i = 0; i < n; ++i)
        p.fillRect(QRectF(0, 3.0 * i, area.width(), 1), line);
}

QPainterPath CrtScreenClipper::path(QSizeF area)
{
    const double W = area.width(), H = area.height();
    const double s = 0.04 * std::min(W, H);
    // Runs clockwise from the left edge. Corners take the true corner as control point; edges take
    // a point s outside, and a quadratic curve goes half way to it, so 1000 × 500 (s = 20) bulges
    // by 10 px.
    QPainterPath path(QPointF(0, s));
    path.quadTo(QPointF(0, 0), QPointF(s, 0));
    path.quadTo(QPointF(W / 2, -s), QPointF(W - s, 0));
    path.quadTo(QPointF(W, 0), QPointF(W, s));
    path.quadTo(QPointF(W + s, H / 2), QPointF(W, H - s));
    path.quadTo(QPointF(W, H), QPointF(W - s, H));
    path.quadTo(QPointF(W / 2, H + s), QPointF(s, H));
    path.quadTo(QPointF(0, H), QPointF(0, H - s));
    path.quadTo(QPointF(-s, H / 2), QPointF(0, s));
    path.closeSubpath();
    return path;
}

void CrtEffect::paint(QPainter& p, QSizeF area, const QImage& frame)
{
    const QRectF box(QPointF(0, 0), area);
    p.fillRect(box, Qt::black);
    const QSize size(int(std::ceil(area.width())), int(std::ceil(area.height())));
    if (size.isEmpty())
        return;
    QImage screen(size, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter s(&screen);
        paintCoverFrame(s, box, frame);
        ScanlinePainter::paint(s, area);
        const QPointF centre = box.center();
        // The radius follows the shorter side: at 1920 × 1080 it is 972 px, clear at 437 px from
        // the centre and half black from 972 on. The corners lie 1101 px out, where the pad spread
        // holds the last colour.
        QRadialGradient vignette(centre, 0.9 * std::min(area.width(), area.height()));
        vignette.setColorAt(0, QColor(255, 255, 255, int(std::lround(0.14 * 255))));
        vignette.setColorAt(0.45, QColor(0, 0, 0, 0));
        vignette.setColorAt(1, QColor(0, 0, 0, int(std::lround(0.5 * 255))));
        vignette.setSpread(QGradient::PadSpread);
        s.fillRect(box, vignette);
    }
    // Filled through the screen's shape, so its edges are smoothed (a clip
    // path would cut them hard).
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    // The texture starts at the painter's origin and would repeat beyond its own size; the
    // overlay's clip cuts the bulges that reach past the area.
    p.setBrush(QBrush(screen));
    p.drawPath(CrtScreenClipper::path(area));
    p.restore();
}

// ---- sound ----

void AudioOnlyPlaceholder::paint(QPainter& p, QSizeF area)
{
    p.fillRect(QRectF(QPointF(0, 0), area), QColor::fromRgba(kFill));
    const QRectF icon(area.width() / 2 - kIconSize / 2, area.height() / 2 - kIconSize / 2, kIconSize, kIconSize);
    paintGlyph(p, icon, Glyph(kEqualiser), QColor::fromRgba(kIcon));
}

const ColorMatrix& blackAndWhiteMatrix()
{
    // Three equal rows give red, green and blue the same value, hence grey. The weights add up to
    // 1, so white stays white, and pure green comes out at about 182.
    static const ColorMatrix m{0.2126, 0.7152, 0.0722, 0, 0, 0.2126, 0.7152, 0.0722, 0, 0,
                               0.2126, 0.7152, 0.0722, 0, 0, 0,      0,      0,      1, 0};
    return m;
}

const ColorMatrix& sepiaMatrix()
{
    // The first two rows add up to more than 1: white works out at about 345, 307 and 239 before
    // any limit to a byte, so bright parts lose some detail.
    static const ColorMatrix m{0.393, 0.769, 0.189, 0, 0, 0.349, 0.686, 0.168, 0, 0,
                               0.272, 0.534, 0.131, 0, 0, 0,     0,     0,     1, 0};
    return m;
}

void paintSubtitle(QPainter& p, QSizeF area, const QString& text)
{
    // Blank lines are dropped and take up no height; a text of nothing but line breaks draws
    // nothing.
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return;
    QFont font = p.font();
    font.setPixelSize(32);
    font.setWeight(QFont::Normal);
    const QFontMetricsF metrics(font);
    const double lineHeight = 32 * 1.4;
    const double width = area.width() - 32;
    p.save();
    p.setFont(font);
    // The block grows upwards from the bottom margin: two lines in a height of 500 start at 386.4.
    double y = area.height() - 24 - lineHeight * double(lines.size());
    for (const QString& line : lines) {
        const QString shown = metrics.elidedText(line, Qt::ElideRight, std::max(0.0, width));
        // The band hugs its own line: 300 px of text in an area 1000 px wide gives a band from 350
        // to 650.
        const double w = std::min(width, metrics.horizontalAdvance(shown));
        const QRectF band(16 + (width - w) / 2, y, w, lineHeight);
        p.fillRect(band, QColor::fromRgba(0xAA000000));
        p.setPen(Qt::white);
        p.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, shown);
        y += lineHeight;
    }
    p.restore();
}

void paintMediaOverlay(QPainter& p, QSizeF area, const QImage& frame, const MediaLook& look, const QString& subtitle)
{
    const QRectF box(QPointF(0, 0), area);
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    if (look.pictureHidden) {
        AudioOnlyPlaceholder::paint(p, area);
    } else if (!subtitle.isEmpty() && !area.isEmpty()) {
        // The line belongs to the picture: drawn into it, so the look
        // blurs, pixelates or tints it too.
        QImage picture(area.toSize(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter w(&picture);
            paintCoverFrame(w, box, frame);
            paintSubtitle(w, area, subtitle);
        }
        // The picture already has the area's shape, so for a whole-pixel area the mode's cover
        // scaling is 1 and cuts nothing off the subtitle.
        paintContent(p, area, picture, look.mode);
    } else {
        paintContent(p, area, frame, look.mode);
    }
    if (look.mode != MediaDisplayMode::imax)
        p.fillRect(box, QColor(0, 0, 0, int(std::lround(kMediaScrimAlpha * 255))));
    // Comes last, so the veil and ring lie over the scrim and over the placeholder too.
    if (look.buffering)
        paintBuffering(p, area, look.spin);
    p.restore();
}

} // namespace tavrin::widgets
