#include "widgets/timeline/sprite_pixels.h"

namespace tavrin::widgets::pixels {

QImage alphaOf(const QImage& image)
{
    QImage out(image.size(), QImage::Format_Alpha8);
    if (out.isNull())
        return out;
    out.setDevicePixelRatio(image.devicePixelRatio());
    for (int y = 0; y < image.height(); ++y) {
        const auto* src = reinterpret_cast<const quint32*>(image.constScanLine(y));
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            dst[x] = uchar(src[x] >> 24);
    }
    return out;
}

} // namespace tavrin::widgets::pixels
