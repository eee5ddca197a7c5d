#pragma once

// What shows a sketch canvas without its editing machinery: the paper
// (a dot grid, or rules), the artboards with their grid, outline and name,
// and the read-only surface of strokes, pictures and texts cut to a crop.
// Each paints into the size it is given and keeps nothing between paints.

#include "models/board/canvas_content.h"
#include "theme/tavrix_colors.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class QImage;
class QPainter;

namespace tavrin::widgets::canvas {

struct CanvasBackdropPainter {
    QPointF pan;
    double zoom = 1.0;
    quint32 dotColor = 0;
    bool ruled = false;
    quint32 lineColor = 0;

    bool operator==(const CanvasBackdropPainter&) const = default;
    bool shouldRepaint(const CanvasBackdropPainter& old) const { return !(*this == old); }

    // Ruled: zoom × 26, held to 10..120. Plain: the dot step 28 × zoom.
    double ruleSpacing() const;
    double dotStep() const;
    // The y of every rule from the top, scrolling with the pan.
    QList<double> ruleRows(double height) const;
    // The dot grid's columns, rows and radius; none when the step is below
    // 10 or above 260.
    struct DotGrid {
        double radius = 0;
        QList<double> xs;
        QList<double> ys;
    };
    std::optional<DotGrid> dotGrid(const QSizeF& size) const;

    void paint(QPainter& painter, const QSizeF& size) const;
};

// The A4 pages of a canvas, in canvas units at the painter's origin.
struct ArtboardPainter {
    QList<models::Artboard> artboards;
    quint32 paper = 0;
    quint32 outline = 0;
    quint32 grid = 0;
    quint32 label = 0;

    void paint(QPainter& painter) const;
};

// A picture item's box: the file decoded at most 480 px wide, covering the
// box with corners of 4; a placeholder when it is missing or unreadable.
struct PicturePainter {
    QString path;

    void paint(QPainter& painter, const QRectF& box, const theme::TavrixColors& colors) const;
    // The decoded picture, or none when no file exists (`missing` set) or it
    // does not decode. Decoded pictures are kept for later paints.
    static std::optional<QImage> preview(const QString& path, bool* missing = nullptr);
};

// A canvas read-only, cut to a crop: its strokes, pictures and non-blank
// texts relative to the crop's top-left corner. It is the crop's size and
// does not clip; videos, audio clips, artboards, paper and background are
// not drawn.
class CanvasSurface {
public:
    CanvasSurface(models::CanvasContent content, models::CropRect crop, theme::TavrixColors colors);

    QSizeF size() const { return {m_crop.width(), m_crop.height()}; }
    void paint(QPainter& painter) const;

private:
    models::CanvasContent m_content;
    models::CropRect m_crop;
    theme::TavrixColors m_colors;
};

// The width a preview text wraps at.
inline constexpr double kSurfaceTextWidth = 220;

} // namespace tavrin::widgets::canvas
