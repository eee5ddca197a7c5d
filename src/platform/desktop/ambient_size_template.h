#pragma once

// The guide picture for making one's own ambient scene: 1920 × 1080, with
// the safe area that survives any crop and the boxes where the dashboard's
// tiles, panel buttons and tool icons usually sit. Sizes, fonts included,
// are pixels of the picture, whatever its DPI, so every call gives the same
// bytes.

#include "platform/base/async.h"

#include <QByteArray>
#include <QImage>

namespace tavrin::desktop {

// The picture itself; any thread.
QImage drawAmbientSizeTemplate();
// Drawn and encoded as PNG off the UI thread; an encoding failure throws.
Task<QByteArray> generateAmbientSizeTemplate();

} // namespace tavrin::desktop
