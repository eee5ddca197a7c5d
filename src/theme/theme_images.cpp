/*
 * Turns an image reference into a source with a kind and a location, and measures a nine-slice
 * guide. The guide reader loads the file's bytes, decodes them and takes the bounding box of the
 * marked pixels; the distances from that box to the image's sides become the insets.
 */
#include "theme/theme_images.h"

#include <QFile>
#include <QImage>

#include <climits>

namespace tavrin::theme {

ThemeImageSource toProvider(const ThemeImageRef& ref)
{
    if (ref.assetName)
        return {ThemeImageSource::Kind::asset, *ref.assetName, 1.0};
    if (ref.filePath)
        return {ThemeImageSource::Kind::file, *ref.filePath, 1.0};
    if (ref.url)
        return {ThemeImageSource::Kind::network, *ref.url, 1.0};
    throw BadState(QStringLiteral("toProvider() called on an unset ThemeImageRef"));
}

SliceInsets sliceInsetsFromGuideBytes(const QByteArray& bytes, const QString& path)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        throw SliceGuideException(QStringLiteral("Could not read \"%1\" as an image.").arg(path));
    // Gives 32-bit pixels without premultiplied alpha, so a scan line can be read as QRgb and a
    // half-transparent green still compares as pure green.
    image.convertTo(QImage::Format_ARGB32);
    int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = row[x];
            if (qAlpha(px) == 0 || (px & 0xFFFFFFu) != 0x00FF00u)
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // maxX keeps its starting -1 only when no pixel matched.
    if (maxX < 0) {
        throw SliceGuideException(
            QStringLiteral("\"%1\" has no marker-coloured pixels (looking for rgb(0,255,0)) — nothing is marked as "
                           "stretchy.")
                .arg(path));
    }
    // With marks from x = 10 to 19 in an image 30 wide, left is 10 and right is 30 - 19 - 1 = 10.
    return {double(minX), double(minY), double(image.width() - maxX - 1), double(image.height() - maxY - 1)};
}

Task<SliceInsets> sliceInsetsFromGuide(QString path)
{
    QFile file(path);
    QByteArray bytes;
    // A file that cannot be opened leaves `bytes` empty, which then fails to decode and ends in
    // the same SliceGuideException.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    co_return sliceInsetsFromGuideBytes(bytes, path);
}

} // namespace tavrin::theme
