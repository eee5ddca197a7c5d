/*
 * Draws one theme image scaled into the widget's rectangle. The image is asked for anew at each
 * paint, so a network image that arrives later needs no more than an update() to appear.
 */
#include "widgets/theme/theme_image.h"

#include "platform/base/errors.h"
#include "theme/theme_assets.h"
#include "theme/theme_network_images.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace tavrin::widgets {

ThemeImage::ThemeImage(theme::ThemeImageRef image, std::optional<int> cacheWidth, QWidget* parent)
    : QWidget(parent), m_ref(std::move(image)), m_cacheWidth(cacheWidth.value_or(0))
{
    if (!m_ref.isSet())
        throw BadState(QStringLiteral("ThemeImage built from an unset ThemeImageRef"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Asked for only when the first load gives nothing; isNetwork() has already made sure that url
    // is set.
    if (isNetwork() && current().isNull())
        theme::whenThemeImageArrives(this, *m_ref.url, [this] { update(); });
}

bool ThemeImage::isNetwork() const
{
    // An asset name or file path goes before a url: with either one set, the image is scaled to
    // cover.
    return !m_ref.assetName && !m_ref.filePath && m_ref.url;
}

QImage ThemeImage::current() const
{
    return theme::loadThemeImage(m_ref, m_cacheWidth);
}

QRectF ThemeImage::placement(const QSizeF& image, const QRectF& box) const
{
    if (image.isEmpty() || box.isEmpty())
        return {};
    const double sx = box.width() / image.width();
    const double sy = box.height() / image.height();
    // Cover for assets and files; a network image is only ever shrunk.
    const double scale = isNetwork() ? std::min({1.0, sx, sy}) : std::max(sx, sy);
    // A 200 x 100 image in a 100 x 100 box: cover takes scale 1 and starts at x = -50; a network
    // image takes 0.5 and starts at y = 25.
    const QSizeF shown = image * scale;
    return {box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown};
}

void ThemeImage::paintEvent(QPaintEvent*)
{
    const QImage image = current();
    if (image.isNull())
        return;
    QPainter p(this);
    p.setClipRect(rect());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(placement(QSizeF(image.size()), QRectF(rect())), image);
}

} // namespace tavrin::widgets
