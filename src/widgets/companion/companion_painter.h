#pragma once

// Draws one frame of the companion: the frame square scaled to the view,
// mirrored when it faces left, squashed about its feet at the start of a
// sequence, the frame's region copied from the sheet without smoothing and
// multiplied by the coat colour.

#include "models/companion/companion_life.h"
#include "platform/time/date_time.h"
#include "theme/coat_tint.h"

#include <QImage>
#include <QSizeF>

class QPainter;

namespace tavrin::widgets::companion {

struct CompanionPainter {
    QImage sheet;
    const models::CompanionLife* life = nullptr;
    bool mirrored = false;
    quint32 coat = theme::kIvoryCoat;
    Duration elapsed;

    // Nothing without a life or a sheet, for a frame without a body or for
    // a body the atlas lacks.
    void paint(QPainter& painter, const QSizeF& size) const;
    // False only when the time, the image, the coat and the facing are all
    // the previous painter's.
    bool shouldRepaint(const CompanionPainter& previous) const;
};

// Every pixel of the sheet times the coat, each channel and alpha alone:
// white leaves it as it is, and a clear pixel stays clear. Kept for the
// last few sheet and coat pairs.
QImage tintedSheet(const QImage& sheet, quint32 coat);

} // namespace tavrin::widgets::companion
