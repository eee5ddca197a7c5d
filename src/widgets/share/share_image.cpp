/*
 * Paints and encodes a picture in a single off-thread step, then hands the finished bytes to the
 * export service with the title, extension and base name. A null picture or an empty encoding
 * throws inside that step, so the export service is not called for either.
 */
#include "widgets/share/share_image.h"

#include "exchange/export_service.h"
#include "platform/base/errors.h"
#include "platform/base/off_thread.h"

#include <QBuffer>
#include <QImageWriter>

namespace tavrin::widgets {

QByteArray encodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "png");
    // ARGB32 holds straight, not premultiplied, alpha, whatever format the painter used.
    if (!writer.write(image.convertToFormat(QImage::Format_ARGB32)))
        return {};
    return bytes;
}

Task<std::optional<QString>> saveShareImage(std::function<QImage()> paint, QString baseName, QString dialogTitle)
{
    const QByteArray png = co_await offThread([paint = std::move(paint)] {
        const QImage image = paint();
        if (image.isNull())
            throw Error(QStringLiteral("the card could not be drawn"));
        QByteArray bytes = encodePng(image);
        // encodePng reports failure as empty bytes; here that becomes an exception.
        if (bytes.isEmpty())
            throw Error(QStringLiteral("the card could not be encoded as PNG"));
        return bytes;
    });
    co_return co_await exchange::ExportService::writeBytes(png, std::move(dialogTitle), QStringLiteral("png"),
                                                           std::move(baseName));
}

} // namespace tavrin::widgets
