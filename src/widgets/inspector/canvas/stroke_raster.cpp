#include "widgets/inspector/canvas/stroke_raster.h"

#include "widgets/inspector/canvas/canvas_rules.h"
#include "widgets/inspector/canvas/stroke_painting.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace tavrin::widgets::canvas {

using models::CanvasStroke;
using models::CanvasTool;

namespace {

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// floor and ceil of values already held to the clip, without a library call.
int floorOf(double v)
{
    const int i = static_cast<int>(v);
    return i - (v < i);
}

int ceilOf(double v)
{
    const int i = static_cast<int>(v);
    return i + (v > i);
}

// x × a / 255 on each of the four bytes, rounded.
quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

quint32 premultiplied(quint32 argb)
{
    const quint32 a = argb >> 24;
    return (argb & 0xff000000) | (byteMul(argb | 0xff000000, a) & 0x00ffffff);
}

// Which pixels the stroke being drawn has already inked, and how much, so
// that it blends once where its segments overlap. Stamps are the strokes'
// serial numbers, so nothing is cleared between strokes or calls.
struct Scratch {
    std::vector<quint32> stamp;
    QRect area;
    quint32 serial = 0;

    void prepare(const QRect& clip)
    {
        const std::size_t n = std::size_t(clip.width()) * std::size_t(clip.height());
        if (stamp.size() < n) {
            stamp.assign(n, 0);
            serial = 0;
        }
        area = clip;
    }

    quint32 next()
    {
        // Serials take 24 bits.
        if (++serial == 1u << 24) {
            std::fill(stamp.begin(), stamp.end(), 0);
            serial = 1;
        }
        return serial;
    }
};

thread_local Scratch t_scratch;

struct Ink {
    quint32 color = 0; // premultiplied
    double outer = 0;  // radius + half a pixel: where coverage ends
    double factor = 1; // lines thinner than a pixel are fainter instead
    // Up to a pixel wide a line inks a pixel's worth per step along its
    // longer axis, as Qt's thin lines do.
    bool thin = false;
};

// The width of a line on the pixel grid; a width of 0 is a hairline.
Ink lineInk(const CanvasStroke& stroke, double scale)
{
    const double w = std::max(0.0, stroke.width) * scale;
    Ink ink;
    ink.color = premultiplied(stroke.color);
    ink.outer = std::max(w, 1.0) / 2 + 0.5;
    ink.factor = w > 0 && w < 1 ? w : 1.0;
    ink.thin = w <= 1;
    return ink;
}

class Canvas {
public:
    Canvas(QImage& image, const QRect& clip) : m_image(image), m_clip(clip), m_scratch(t_scratch)
    {
        m_scratch.prepare(clip);
        refresh();
    }

    // After a QPainter has been on the image.
    void refresh()
    {
        m_bits = m_image.bits();
        m_stride = m_image.bytesPerLine();
    }

    quint32 begin() { return m_scratch.next(); }

    // One round-capped segment of the shape whose serial is given.
    void segment(QPointF a, QPointF b, const Ink& ink, quint32 serial)
    {
        const double r = ink.outer;
        // Only what can reach the clip: the cut ends lie out of it, so their
        // caps never show.
        const QRectF reach = QRectF(m_clip).adjusted(-r - 1, -r - 1, r + 1, r + 1);
        double t0 = 0, t1 = 1;
        if (!clipSegment(a, b, reach, t0, t1))
            return;
        const QPointF d0 = b - a;
        const QPointF from = t0 > 0 ? a + d0 * t0 : a, to = t1 < 1 ? a + d0 * t1 : b;
        if (!finite(from) || !finite(to))
            return;
        const double ax = from.x(), ay = from.y();
        const double dx = to.x() - ax, dy = to.y() - ay;
        const double len2 = dx * dx + dy * dy;
        const double len = std::sqrt(len2);
        const double invLen = len > 0 ? 1 / len : 0;
        const double r2 = r * r;
        const double inner = r - 1;
        const double minX = std::min(ax, to.x()) - r, maxX = std::max(ax, to.x()) + r;
        // Rows and spans are held to the clip (or just beyond it, to be
        // skipped) before they become ints: a wide enough line reaches far
        // past what an int holds.
        const double top = m_clip.top(), bottom = m_clip.bottom(), left = m_clip.left(), right = m_clip.right();
        const int yTop = int(std::min(bottom + 1, std::max(top, std::floor(std::min(ay, to.y()) - r))));
        const int yBottom = int(std::max(top - 1, std::min(bottom, std::ceil(std::max(ay, to.y()) + r))));
        const bool slanted = std::abs(dy) > 1e-9;
        const double slope = slanted ? dx / dy : 0, half = slanted ? r * len / std::abs(dy) : 0;
        const double steep = ink.thin && len > 0 ? std::max(std::abs(dx), std::abs(dy)) / len : 1.0;
        const quint32 factor255 = quint32(std::lround(ink.factor * steep * 255));
        const std::size_t width = std::size_t(m_scratch.area.width());
        for (int y = yTop; y <= yBottom; ++y) {
            const double cy = y + 0.5, vy = cy - ay;
            double xl = minX, xr = maxX;
            if (slanted) {
                const double xc = ax + vy * slope;
                xl = std::max(xl, xc - half);
                xr = std::min(xr, xc + half);
            }
            const int x0 = floorOf(std::min(right + 1, std::max(left, xl - 0.5)));
            const int x1 = ceilOf(std::max(left - 1, std::min(right, xr - 0.5)));
            if (x0 > x1)
                continue;
            auto* row = reinterpret_cast<quint32*>(m_bits + qsizetype(y) * m_stride);
            quint32* stamps = m_scratch.stamp.data() + std::size_t(y - m_scratch.area.top()) * width
                              - m_scratch.area.left();
            // Along the row the distance across the line and the place along
            // it change by fixed steps; only the caps need a square root.
            const double vx0 = x0 + 0.5 - ax;
            double along = (vx0 * dx + vy * dy) * invLen;
            double across = (vx0 * dy - vy * dx) * invLen;
            const double alongStep = dx * invLen, acrossStep = dy * invLen;
            for (int x = x0; x <= x1; ++x, along += alongStep, across += acrossStep) {
                double dist;
                if (along > 0 && along < len) {
                    dist = std::abs(across);
                    if (!(dist < r)) // far, or lost to overflow
                        continue;
                } else {
                    const double ex = x + 0.5 - (along <= 0 ? ax : to.x()), ey = cy - (along <= 0 ? ay : to.y());
                    const double d2 = ex * ex + ey * ey;
                    if (!(d2 < r2))
                        continue;
                    dist = std::sqrt(d2);
                }
                quint32 c = dist <= inner ? 255 : quint32((r - dist) * 255 + 0.5);
                if (factor255 != 255)
                    c = (c * factor255 + 127) / 255;
                if (c == 0)
                    continue;
                put(row[x], stamps[x], c, ink.color, serial);
            }
        }
    }

private:
    // A stamp holds the serial of the stroke that last inked the pixel and,
    // in its low byte, the coverage it gave.
    static void put(quint32& pixel, quint32& stamp, quint32 c, quint32 color, quint32 serial)
    {
        if ((stamp >> 8) != serial) {
            stamp = serial << 8 | c;
            const quint32 s = c == 255 ? color : byteMul(color, c);
            pixel = s + byteMul(pixel, 255 - (s >> 24));
            return;
        }
        const quint32 was = stamp & 0xff;
        if (c <= was)
            return;
        stamp = serial << 8 | c;
        pixel = raise(pixel, color, was, c);
    }

    // The pixel as if the stroke had blended at coverage c rather than was:
    // the earlier blend undone and done again.
    static quint32 raise(quint32 pixel, quint32 color, quint32 was, quint32 c)
    {
        const double alpha = (color >> 24) / 255.0, c1 = was / 255.0, c2 = c / 255.0;
        const double keep1 = 1 - alpha * c1, keep2 = 1 - alpha * c2;
        quint32 out = 0;
        double channels[4];
        for (int shift = 24, k = 0; shift >= 0; shift -= 8, ++k) {
            const double s = ((color >> shift) & 0xff) / 255.0, d1 = ((pixel >> shift) & 0xff) / 255.0;
            const double under = keep1 > 1e-6 ? (d1 - s * c1) / keep1 : 0.0;
            channels[k] = std::clamp(s * c2 + under * keep2, 0.0, 1.0);
        }
        const quint32 a = quint32(channels[0] * 255 + 0.5);
        out = a << 24;
        for (int k = 1; k < 4; ++k)
            out |= std::min(a, quint32(channels[k] * 255 + 0.5)) << (8 * (3 - k));
        return out;
    }

    QImage& m_image;
    QRect m_clip;
    Scratch& m_scratch;
    uchar* m_bits = nullptr;
    qsizetype m_stride = 0;
};

QPointF onGrid(const models::CanvasPoint& p, const RasterTransform& t)
{
    return {p.x * t.scale + t.offset.x(), p.y * t.scale + t.offset.y()};
}

void withPainter(QImage& image, const QRect& clip, const RasterTransform& t, const auto& paint)
{
    QPainter p(&image);
    p.setClipRect(clip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(QTransform(t.scale, 0, 0, t.scale, t.offset.x(), t.offset.y()));
    paint(p);
}

} // namespace

void rasterStrokes(QImage& image, const QRect& clip, const RasterTransform& transform,
                   const QList<CanvasStroke>& strokes, qsizetype from, const std::atomic<bool>* cancelled)
{
    const QRect area = clip & image.rect();
    if (area.isEmpty() || image.format() != QImage::Format_ARGB32_Premultiplied || !(transform.scale > 0))
        return;
    Canvas canvas(image, area);
    for (qsizetype i = std::max<qsizetype>(0, from); i < strokes.size(); ++i) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return;
        const CanvasStroke& stroke = strokes[i];
        if (stroke.points.isEmpty())
            continue;
        const QPointF first = onGrid(stroke.points.first(), transform);
        const QPointF last = onGrid(stroke.points.last(), transform);
        switch (stroke.tool) {
        case CanvasTool::pen: {
            if (stroke.points.size() == 1) {
                // A dot of half the width: a segment of no length.
                const double radius = std::max(0.0, stroke.width) / 2 * transform.scale;
                if (!(radius > 0) || !finite(first))
                    continue;
                Ink ink;
                ink.color = premultiplied(stroke.color);
                ink.outer = std::max(radius, 0.5) + 0.5;
                ink.factor = radius < 0.5 ? radius * 2 : 1.0;
                canvas.segment(first, first, ink, canvas.begin());
                continue;
            }
            const Ink ink = lineInk(stroke, transform.scale);
            const quint32 serial = canvas.begin();
            // A point that is not finite breaks the line there.
            std::optional<QPointF> previous;
            for (const models::CanvasPoint& p : stroke.points) {
                const QPointF at = onGrid(p, transform);
                if (!finite(at)) {
                    previous.reset();
                    continue;
                }
                if (previous)
                    canvas.segment(*previous, at, ink, serial);
                previous = at;
            }
            continue;
        }
        case CanvasTool::line:
            if (finite(first) && finite(last))
                canvas.segment(first, last, lineInk(stroke, transform.scale), canvas.begin());
            continue;
        case CanvasTool::arrow: {
            if (!finite(first) || !finite(last))
                continue;
            // Three lines, each blended on its own, as drawArrow draws them.
            const Ink ink = lineInk(stroke, transform.scale);
            canvas.segment(first, last, ink, canvas.begin());
            const QPointF a(stroke.points.first().x, stroke.points.first().y);
            const QPointF b(stroke.points.last().x, stroke.points.last().y);
            if (const std::optional<ArrowHead> head = arrowHead(a, b, std::max(0.0, stroke.width))) {
                const auto grid = [&](QPointF q) { return q * transform.scale + transform.offset; };
                canvas.segment(last, grid(head->left), ink, canvas.begin());
                canvas.segment(last, grid(head->right), ink, canvas.begin());
            }
            continue;
        }
        case CanvasTool::rect: {
            if (!finite(first) || !finite(last))
                continue;
            const QRectF box = QRectF(first, last).normalized();
            if (stroke.filled) {
                const QRectF r = QRectF(QPointF(stroke.points.first().x, stroke.points.first().y),
                                        QPointF(stroke.points.last().x, stroke.points.last().y))
                                     .normalized();
                withPainter(image, area, transform, [&](QPainter& p) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(QColor::fromRgba(stroke.color));
                    p.drawRect(r);
                });
                canvas.refresh();
            }
            // Round joins: the outline is its four edges with round caps.
            const Ink ink = lineInk(stroke, transform.scale);
            const quint32 serial = canvas.begin();
            const QPointF corners[4] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
            for (int k = 0; k < 4; ++k)
                canvas.segment(corners[k], corners[(k + 1) % 4], ink, serial);
            continue;
        }
        case CanvasTool::ellipse:
            if (!finite(first) || !finite(last))
                continue;
            withPainter(image, area, transform, [&](QPainter& p) { paintStroke(p, stroke); });
            canvas.refresh();
            continue;
        }
    }
}

} // namespace tavrin::widgets::canvas
