#pragma once

// The save step of the share images (the task card, the recap poster): the
// picture painted and PNG-encoded off the UI thread, then offered through
// the save dialog.

#include "platform/base/async.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace tavrin::widgets {

// The image as PNG, alpha kept; empty when it cannot be encoded.
QByteArray encodePng(const QImage& image);

// Runs `paint` on the thread pool (it must touch no widget), encodes what
// it gives and offers the bytes under baseName, "-", the day and ".png",
// in a save dialog with that title.
// The chosen path, or nothing when the user cancelled; throws Error when
// the picture could not be painted, encoded or written.
Task<std::optional<QString>> saveShareImage(std::function<QImage()> paint, QString baseName,
                                            QString dialogTitle = QStringLiteral("Save as image"));

} // namespace tavrin::widgets
