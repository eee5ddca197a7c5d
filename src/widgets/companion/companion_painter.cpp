/*
 * Tints the sheet and draws the current frame from it. paint() looks up the region named by the
 * life's frame, sets up scale, mirroring and squash on the painter, then copies the region from a
 * tinted sheet. Tinting touches the whole sheet, so tintedSheet keeps recent results and paint()
 * can ask for one each time.
 */
#include "widgets/companion/companion_painter.h"

#include <QPainter>

#include <deque>

namespace tavrin::widgets::companion {

namespace {

QImage multiplied(const QImage& sheet, quint32 coat)
{
    QImage out = sheet.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (coat == 0xFFFFFFFF)
        return out;
    // Premultiplied: a colour channel carries alpha, so it takes the coat's
    // alpha as well as its own factor.
    const quint32 a = qAlpha(coat);
    const quint32 r = qRed(coat) * a;
    const quint32 g = qGreen(coat) * a;
    const quint32 b = qBlue(coat) * a;
    // Both factors run to 255, so the product is divided by 255 squared, with half of that added
    // to round. With an opaque coat of red 128, r is 32640 and a white pixel gives 128. The
    // largest product, 255 * 65025, fits in 32 bits.
    constexpr quint32 kSquare = 255 * 255;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            if (qAlpha(px) == 0)
                continue;
            line[x] = qRgba(int((qRed(px) * r + kSquare / 2) / kSquare), int((qGreen(px) * g + kSquare / 2) / kSquare),
                            int((qBlue(px) * b + kSquare / 2) / kSquare), int((qAlpha(px) * a + 127) / 255));
        }
    }
    return out;
}

} // namespace

QImage tintedSheet(const QImage& sheet, quint32 coat)
{
    struct Entry {
        qint64 key;
        quint32 coat;
        QImage image;
    };
    // The UI thread's views share a handful of coats (the dialog's preview
    // and the stored one, say).
    static std::deque<Entry> cache;
    // The most recently used entry stays in front: a hit on C in A, B, C gives C, A, B. A seventh
    // pair pushes out the one unused for longest. The cache has no lock, so calls must stay on one
    // thread.
    constexpr std::size_t kKept = 6;
    const qint64 key = sheet.cacheKey();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->key == key && it->coat == coat) {
            if (it != cache.begin())
                std::rotate(cache.begin(), it, it + 1);
            return cache.front().image;
        }
    }
    cache.push_front({key, coat, multiplied(sheet, coat)});
    if (cache.size() > kKept)
        cache.pop_back();
    return cache.front().image;
}

void CompanionPainter::paint(QPainter& painter, const QSizeF& size) const
{
    if (!life || sheet.isNull())
        return;
    const models::CompanionAtlas& atlas = life->atlas();
    const double frame = atlas.frameSize;
    if (frame <= 0 || size.height() <= 0)
        return;
    const std::optional<QString>& body = life->frame().body;
    const auto region = body ? atlas.regions.constFind(*body) : atlas.regions.constEnd();
    if (region == atlas.regions.constEnd())
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const double scale = size.height() / frame;
    painter.scale(scale, scale);
    // Turns x into frame - x, so 8 becomes 24 in a frame of 32.
    if (mirrored) {
        painter.translate(frame, 0);
        painter.scale(-1, 1);
    }
    // The squash pivots on the feet: the bottom centre of the frame.
    const auto [wide, tall] = life->squash();
    // Moves the pivot to the origin, scales, and moves it back, so the feet stay on the ground.
    painter.translate(frame / 2, frame);
    painter.scale(wide, tall);
    painter.translate(-frame / 2, -frame);
    painter.drawImage(QRectF(region->offX, region->offY, region->w, region->h), tintedSheet(sheet, coat),
                      QRectF(region->x, region->y, region->w, region->h));
    painter.restore();
}

bool CompanionPainter::shouldRepaint(const CompanionPainter& previous) const
{
    return !(elapsed == previous.elapsed && sheet.cacheKey() == previous.sheet.cacheKey() && coat == previous.coat &&
             mirrored == previous.mirrored);
}

} // namespace tavrin::widgets::companion
