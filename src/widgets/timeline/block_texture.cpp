#include "widgets/timeline/block_texture.h"

#include "theme/block_patterns.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace tavrin::widgets {

namespace {

constexpr int kTileStep = 16;

struct TileKey {
    int kind = 0;
    int alpha = 0; // thousandths
    int width = 0, height = 0; // device pixels
    int ratio = 0; // hundredths

    bool operator==(const TileKey&) const = default;
};

size_t qHash(const TileKey& k, size_t seed = 0) { return qHashMulti(seed, k.kind, k.alpha, k.width, k.height, k.ratio); }

// Tiles in white, up to 16 MB: a tile of a 120 x 52 block is 25 kB.
QCache<TileKey, QImage>& tiles()
{
    static QCache<TileKey, QImage> cache(16 * 1024);
    return cache;
}

// Every mark is drawn in the tint or in black, so a tile painted in white
// holds the tint's share in each colour channel: scaling the channels by
// the tint gives the tinted picture.
// The first `width` columns of the tile, tinted.
void tintInto(const QImage& white, QImage& out, int width, QRgb tint)
{
    quint32 lut[256];
    textureTintTable(tint, lut);
    const int height = white.height();
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const quint32*>(white.constScanLine(y));
        auto* dst = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 px = src[x];
            dst[x] = (px & 0xFF000000) | lut[px & 0xFF]; // white's share, premultiplied
        }
    }
}

} // namespace

void textureTintTable(QRgb tint, quint32 (&table)[256])
{
    const quint32 r = qRed(tint), g = qGreen(tint), b = qBlue(tint);
    for (quint32 k = 0; k < 256; ++k)
        table[k] = (((r * k + 127) / 255) << 16) | (((g * k + 127) / 255) << 8) | ((b * k + 127) / 255);
}

const QImage* blockTextureTile(QSize pixels, double ratio, const QString& taskId, const BlockLook& look)
{
    if (pixels.isEmpty())
        return nullptr;
    const theme::BlockTextureKind kind = theme::textureForBlock(taskId, look.textures);
    const double alpha = look.textureOpacity();
    // Tiles come in widths of 16 px steps and are cut to the block: the
    // regular kinds look the same cut as painted to size, the scattered
    // ones keep their density, and a zoom, which gives every block a new
    // width, finds most tiles made already.
    const int tileWidth = (pixels.width() + kTileStep - 1) / kTileStep * kTileStep;
    const TileKey key{int(kind), int(std::lround(alpha * 1000)), tileWidth, pixels.height(), int(std::lround(ratio * 100))};
    if (const QImage* tile = tiles().object(key))
        return tile;
    auto* image = new QImage(tileWidth, pixels.height(), QImage::Format_ARGB32_Premultiplied);
    image->setDevicePixelRatio(ratio);
    image->fill(Qt::transparent);
    {
        QPainter q(image);
        theme::BlockTexturePainter{kind, QColor(Qt::white), alpha}.paint(
            q, QSizeF(tileWidth / ratio, pixels.height() / ratio));
    }
    const qsizetype cost = std::max<qsizetype>(1, image->sizeInBytes() / 1024);
    tiles().insert(key, image, cost);
    return tiles().object(key); // none when larger than the whole cache
}

void paintBlockTexture(QPainter& p, const QSizeF& size, const QString& taskId, const BlockLook& look, quint32 ink)
{
    if (size.isEmpty())
        return;
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const int pw = int(std::ceil(size.width() * ratio)), ph = int(std::ceil(size.height() * ratio));
    const QImage* tile = blockTextureTile(QSize(pw, ph), ratio, taskId, look);
    if (!tile) {
        theme::BlockTexturePainter{theme::textureForBlock(taskId, look.textures),
                                   QColor::fromRgba(look.textureTint.value_or(ink)), look.textureOpacity()}
            .paint(p, size);
        return;
    }
    thread_local QImage tinted;
    if (tinted.width() < pw || tinted.height() < ph)
        tinted = QImage(std::max(pw, tinted.width()), std::max(ph, tinted.height()), QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(ratio);
    tintInto(*tile, tinted, pw, look.textureTint.value_or(ink));
    p.drawImage(QPointF(0, 0), tinted, QRectF(0, 0, pw, ph));
}

void clearBlockTextureTiles() { tiles().clear(); }

} // namespace tavrin::widgets
