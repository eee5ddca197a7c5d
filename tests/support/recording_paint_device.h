/*
 * QPainter reaches the device's engine through paintEngine(), and the engine turns each primitive
 * into one RecordedCall. QPainter first reports changed state to updateState(), which keeps it in
 * members; the draw override then builds a path and passes it to add(), which stores the path
 * mapped to device coordinates with a copy of that state. Integer overloads forward to the
 * floating-point ones, so both record alike. Calls stay in painting order, across painters too,
 * until clear().
 */
#pragma once

// A paint device that keeps every drawing call instead of pixels: what was
// drawn (kind, shape in device coordinates), with which pen, brush and
// opacity. Painter tests read counts and shapes from it.
//
//   RecordingPaintDevice device(QSize(1000, 600));
//   { QPainter p(&device); painter.paint(p, QSizeF(1000, 600), 12.4); }
//   device.calls().size();

#include <QImage>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QTransform>

#include <memory>

namespace tavrin::test {

struct RecordedCall {
    enum Kind { path, ellipse, line, rect, polygon, image, text };
    Kind kind = path;
    // Paths, polygons and lines fill this with their bounding box, text with its position and an
    // empty size.
    QRectF logical;      // an ellipse's or rect's box, an image's target, before the transform
    QLineF lineAt;       // a line, before the transform
    QPainterPath device; // the shape in device coordinates
    QPen pen;
    QBrush brush;
    double opacity = 1.0;
    QTransform transform;
    QImage picture; // what an image call drew
    bool clipped = false;

    // Bounds of the outline alone: the stroke of a wide pen reaches past them.
    QRectF bounds() const { return device.boundingRect(); }
    bool gradientFill() const
    {
        return brush.style() == Qt::RadialGradientPattern || brush.style() == Qt::LinearGradientPattern;
    }
};

class RecordingPaintEngine final : public QPaintEngine {
public:
    // Claiming every feature lets QPainter hand over transforms, gradients and opacity as state
    // instead of emulating them, so shapes arrive untransformed and add() can map them.
    RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        // QPainter flags only what changed since the last update, so a member whose flag is clear
        // keeps its earlier value.
        const auto flags = state.state();
        if (flags & DirtyPen)
            m_pen = state.pen();
        if (flags & DirtyBrush)
            m_brush = state.brush();
        if (flags & DirtyOpacity)
            m_opacity = state.opacity();
        if (flags & DirtyTransform)
            m_transform = state.transform();
        // Switching clipping on or off and setting a new clip raise different flags, so any of the
        // three refreshes the answer. The clip's shape is not kept.
        if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled))
            m_clipped = state.isClipEnabled() && state.clipOperation() != Qt::NoClip;
    }

    void drawPath(const QPainterPath& path) override { add(RecordedCall::path, path, path.boundingRect()); }
    void drawEllipse(const QRectF& r) override
    {
        QPainterPath shape;
        shape.addEllipse(r);
        add(RecordedCall::ellipse, shape, r);
    }
    void drawEllipse(const QRect& r) override { drawEllipse(QRectF(r)); }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            QPainterPath shape(lines[i].p1());
            shape.lineTo(lines[i].p2());
            // A line drawn up or to the left would give a box of negative size: (10, 8) to (2, 3)
            // becomes x 2, y 3, width 8, height 5.
            add(RecordedCall::line, shape, QRectF(lines[i].p1(), lines[i].p2()).normalized());
            // add() has just appended this line's call, so last() is the one to complete. lineAt
            // keeps the direction that the box loses.
            m_calls.last().lineAt = lines[i];
        }
    }
    void drawLines(const QLine* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QLineF line(lines[i]);
            drawLines(&line, 1);
        }
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            QPainterPath shape;
            shape.addRect(rects[i]);
            add(RecordedCall::rect, shape, rects[i]);
        }
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QRectF r(rects[i]);
            drawRects(&r, 1);
        }
    }
    // The mode is not kept, so a polyline is recorded as a polygon too.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        QPainterPath shape;
        shape.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        add(RecordedCall::polygon, shape, shape.boundingRect());
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        QList<QPointF> pts;
        for (int i = 0; i < count; ++i)
            pts.append(points[i]);
        drawPolygon(pts.constData(), count, mode);
    }
    // The source rectangle is dropped: picture holds the whole pixmap even when only part of it
    // was drawn.
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF&) override
    {
        drawImage(r, pm.toImage(), QRectF(), Qt::AutoColor);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF&, Qt::ImageConversionFlags) override
    {
        QPainterPath shape;
        shape.addRect(r);
        add(RecordedCall::image, shape, r);
        m_calls.last().picture = image;
    }
    // A tiled fill becomes one image call: its box is the whole area, its picture a single tile.
    void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF&) override { drawPixmap(r, pm, QRectF()); }
    void drawTextItem(const QPointF& p, const QTextItem&) override
    {
        QPainterPath shape(p);
        add(RecordedCall::text, shape, QRectF(p, QSizeF()));
    }

    QList<RecordedCall> m_calls;

private:
    // Copies the state as it stands now, so later pen or transform changes leave earlier calls
    // alone.
    void add(RecordedCall::Kind kind, const QPainterPath& shape, const QRectF& logical)
    {
        RecordedCall call;
        call.kind = kind;
        call.logical = logical;
        call.device = m_transform.map(shape);
        call.pen = m_pen;
        call.brush = m_brush;
        call.opacity = m_opacity;
        call.transform = m_transform;
        call.clipped = m_clipped;
        m_calls.append(call);
    }

    QPen m_pen;
    QBrush m_brush;
    double m_opacity = 1.0;
    QTransform m_transform;
    bool m_clipped = false;
};

class RecordingPaintDevice final : public QPaintDevice {
public:
    explicit RecordingPaintDevice(QSize size) : m_size(size) {}

    QPaintEngine* paintEngine() const override { return &m_engine; }
    // Refers to the live list: later painting adds to it and clear() empties it.
    const QList<RecordedCall>& calls() const { return m_engine.m_calls; }
    void clear() { m_engine.m_calls.clear(); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // At 96 dots per inch a pixel is 25.4 / 96 mm, or 254 / 960. Multiplying before
            // dividing loses only the final fraction: 1000 pixels give 254000 / 960 = 264.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return 1 << 24;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // This metric is the ratio times the scale, so the scale alone stands for a ratio of
            // 1.
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize m_size;
    mutable RecordingPaintEngine m_engine;
};

} // namespace tavrin::test
