#pragma once

// The card that stands for a canvas on a task page while it is not being
// edited, 150 × 96: the paper, a preview fitted to the crop, the count,
// the PDF visibility eye, the open mark and, when given, the remove cross.
// A painted part: its owner routes taps to it through hitAt.

#include "models/board/canvas_content.h"
#include "theme/tavrix_colors.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace tavrin::widgets::canvas {

struct CollapsedCanvas {
    static constexpr double kWidth = 150;
    static constexpr double kHeight = 96;

    models::CanvasContent content;
    // The part of the canvas the preview shows; empty: no preview.
    models::CropRect crop;
    std::function<void()> onOpen;       // none: the card takes no tap
    std::function<void()> onVisibility; // the eye
    std::function<void()> onRemove;     // none: no cross
    theme::TavrixColors colors;

    struct Hit {
        QString key; // "remove", "visibility", "open"
        QRectF rect;
        QString tooltip;
    };
    // Topmost first: the cross and the eye lie over the open area.
    QList<Hit> hits() const;
    std::optional<Hit> hitAt(QPointF at) const;
    // Runs what a tap at the point does; false when nothing takes it.
    bool tap(QPointF at) const;

    // "Canvas · 4" while anything is on the canvas.
    std::optional<QString> countText() const;
    QString visibilityTooltip() const;

    void paint(QPainter& painter) const;
};

} // namespace tavrin::widgets::canvas
