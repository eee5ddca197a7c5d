#include "widgets/timeline/image_pool.h"

namespace tavrin::widgets {

QImage ImagePool::take(QSize size)
{
    QImage image;
    const auto it = m_free.find(keyOf(size));
    if (it != m_free.end() && !it->isEmpty()) {
        image = it->takeLast();
        m_bytes -= image.sizeInBytes();
        image.setDevicePixelRatio(1);
    } else {
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    return image;
}

void ImagePool::give(QImage&& image)
{
    // Only images nobody else holds are worth keeping: a shared one would be
    // copied on its next write.
    if (image.isNull() || !image.isDetached() || m_bytes + image.sizeInBytes() > m_budget)
        return;
    m_bytes += image.sizeInBytes();
    m_free[keyOf(image.size())].append(std::move(image));
}

void ImagePool::clear()
{
    m_free.clear();
    m_bytes = 0;
}

} // namespace tavrin::widgets
