/*
 * Keeps one image of the canvas and brings it up to date with as little drawing as will do.
 * paint() takes in a finished background draw, then update() tries to shift the image, redraw
 * changed strokes or draw it whole. When that is too much at once, start() hands the scene to
 * worker threads in bands, and the last image is shown scaled meanwhile. m_image, m_scene and
 * m_frame belong together: the last two describe what the image shows, and the comparisons rest on
 * that. The workers draw into their Job, whose image land() takes over once they are done.
 */
#include "widgets/inspector/canvas/canvas_layer.h"

#include "widgets/inspector/canvas/canvas_painters.h"
#include "widgets/inspector/canvas/stroke_cache.h"
#include "widgets/inspector/canvas/stroke_raster.h"

#include <QPainter>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::widgets::canvas {

using models::CanvasStroke;

namespace {

constexpr int kBands = 8;

// The canvas's own threads, so that a long draw never holds up the shared
// pool's work.
QThreadPool* drawingPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
        return p;
    }();
    return pool;
}

// How far past its points a stroke may ink, in canvas units.
double reachOf(const CanvasStroke& stroke)
{
    // A stroke 4 wide reaches 5, and an arrow further by the length of its head. Too small a reach
    // would leave ink behind when a stroke is wiped.
    const double w = std::max(0.0, stroke.width);
    return (stroke.tool == models::CanvasTool::arrow ? arrowHeadLength(w) + w : w) + 1;
}

QRectF boundsOf(const CanvasStroke& stroke, StrokeCache* cache)
{
    const QRectF box = cache ? cache->of(stroke).bounds : pointBounds(stroke.points);
    const double m = reachOf(stroke);
    return box.adjusted(-m, -m, m, m);
}

// The canvas rectangle a device rectangle of the frame shows.
QRectF canvasRectOf(const QRectF& device, const LayerFrame& frame)
{
    // With dpr 2, zoom 1.5 and pan 10, device x 320 is canvas x (320 - 20) / 3 = 100;
    // deviceRectOf() goes the other way.
    const double k = frame.dpr * frame.view.zoom;
    return {(device.topLeft() - frame.view.pan * frame.dpr) / k, device.size() / k};
}

QRectF deviceRectOf(const QRectF& canvas, const LayerFrame& frame)
{
    const double k = frame.dpr * frame.view.zoom;
    return {canvas.topLeft() * k + frame.view.pan * frame.dpr, canvas.size() * k};
}

// Points of the strokes that may ink the canvas rectangle: the work of
// drawing it.
qsizetype workIn(const QList<CanvasStroke>& strokes, const QRectF& area, StrokeCache* cache)
{
    qsizetype points = 0;
    for (const CanvasStroke& s : strokes) {
        if (!s.points.isEmpty() && boundsOf(s, cache).intersects(area))
            points += s.points.size();
    }
    return points;
}

bool sameStroke(const CanvasStroke& a, const CanvasStroke& b)
{
    // Copies of a point list share storage, so an equal address settles the points without walking
    // them. Strokes with separate storage are compared in full.
    return a.points.constData() == b.points.constData() ? a.color == b.color && a.width == b.width &&
                                                               a.tool == b.tool && a.filled == b.filled
                                                         : a == b;
}

bool integral(double v) { return std::abs(v - std::round(v)) < 1e-6; }

} // namespace

bool LayerScene::sameBackdrop(const LayerScene& o) const
{
    return fill == o.fill && ruled == o.ruled && dotColor == o.dotColor && ruleColor == o.ruleColor &&
           boardPaper == o.boardPaper && boardOutline == o.boardOutline && boardGrid == o.boardGrid &&
           boardLabel == o.boardLabel && artboards == o.artboards;
}

QSize LayerFrame::pixels() const { return (QSizeF(size) * dpr).toSize(); }

// Draws `rect` of the image from the paper up. `origin` is where the image's corner lies in the
// frame, in device pixels: (0, 0) for the whole picture, (0, 300) for a band whose first row is
// the frame's row 300. Cancelling reaches just the strokes; the backdrop is drawn regardless.
void renderLayer(QImage& image, const QRect& rect, const LayerScene& scene, const LayerFrame& frame, QPoint origin,
                 const std::atomic<bool>* cancelled)
{
    const QRect area = rect & image.rect();
    if (area.isEmpty())
        return;
    const double dpr = frame.dpr;
    const CanvasView& view = frame.view;
    {
        // The block ends this painter before rasterStrokes() works on the same image.
        QPainter p(&image);
        p.setClipRect(area);
        p.fillRect(area, QColor::fromRgba(scene.fill));
        p.setTransform(QTransform(dpr, 0, 0, dpr, -origin.x(), -origin.y()));
        // The part of the surface drawn, in surface units; the paper is
        // placed from it as it is from the surface's corner.
        const QRectF part(QPointF(area.topLeft() + origin) / dpr, QSizeF(area.size()) / dpr);
        p.save();
        p.translate(part.topLeft());
        CanvasBackdropPainter{view.pan - part.topLeft(), view.zoom, scene.dotColor, scene.ruled, scene.ruleColor}
            .paint(p, part.size());
        p.restore();
        if (!scene.artboards.isEmpty()) {
            p.translate(view.pan);
            p.scale(view.zoom, view.zoom);
            ArtboardPainter{scene.artboards, scene.boardPaper, scene.boardOutline, scene.boardGrid, scene.boardLabel}
                .paint(p);
        }
    }
    const RasterTransform transform{view.zoom * dpr, view.pan * dpr - QPointF(origin)};
    rasterStrokes(image, area, transform, scene.strokes, 0, cancelled);
}

// What one background draw needs and yields. Once the bands run, the owner writes nothing here but
// `cancelled` until they are done. Scene and frame are the job's own copies, so later edits don't
// reach the threads.
struct CanvasLayer::Job {
    std::vector<int> bands;
    QImage image;
    LayerScene scene;
    LayerFrame frame;
    std::atomic<bool> cancelled{false};
};

CanvasLayer::CanvasLayer(std::function<void()> landed, QObject* parent)
    : QObject(parent), m_landed(std::move(landed))
{
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, [this] {
        // The image is taken in before the callback, so a repaint it asks for finds it in place.
        land();
        if (m_landed)
            m_landed();
    });
}

CanvasLayer::~CanvasLayer()
{
    // The threads read fonts and colours of this process: none outlives us.
    if (m_job)
        m_job->cancelled = true;
    m_watcher.waitForFinished();
    // Draws given up in start() are cancelled already, but may still be inside a band.
    for (QFuture<void>& f : m_running)
        f.waitForFinished();
}

void CanvasLayer::finish()
{
    if (!m_job)
        return;
    m_watcher.waitForFinished();
    land();
}

void CanvasLayer::land()
{
    if (!m_job || !m_watcher.isFinished())
        return;
    const std::shared_ptr<Job> job = std::move(m_job);
    m_job.reset();
    if (job->cancelled)
        return;
    m_spare = std::move(m_image);
    m_image = std::move(job->image);
    m_scene = std::move(job->scene);
    m_frame = job->frame;
}

void CanvasLayer::paint(QPainter& p, const LayerScene& scene, const LayerFrame& frame, StrokeCache* cache)
{
    land();
    if (update(scene, frame, cache)) {
        // The image is in device pixels: copied one to one.
        p.save();
        p.setWorldTransform(QTransform::fromScale(1 / frame.dpr, 1 / frame.dpr), true);
        p.drawImage(QPoint(0, 0), m_image);
        p.restore();
        return;
    }
    // A job already drawing this same picture is left to run; starting anew at each repaint would
    // cancel it before it could land.
    if (!m_job || m_job->frame != frame || !m_job->scene.sameBackdrop(scene) || m_job->scene.strokes != scene.strokes)
        start(scene, frame);
    paintStandIn(p, scene, frame);
}

bool CanvasLayer::update(const LayerScene& scene, const LayerFrame& frame, StrokeCache* cache)
{
    if (m_image.isNull() || !m_scene || !m_frame || !m_scene->sameBackdrop(scene) || m_frame->size != frame.size ||
        m_frame->dpr != frame.dpr || m_frame->view.zoom != frame.view.zoom)
        return drawWhole(scene, frame, cache);
    // The move comes first, with the old strokes, so that updateStrokes() then compares against an
    // image already in the new view.
    if (m_frame->view.pan != frame.view.pan && !movePan(frame))
        return drawWhole(scene, frame, cache);
    return updateStrokes(scene, cache) || drawWhole(scene, frame, cache);
}

bool CanvasLayer::drawWhole(const LayerScene& scene, const LayerFrame& frame, StrokeCache* cache)
{
    const QRectF view = canvasRectOf(QRectF(QPointF(0, 0), QSizeF(frame.pixels())), frame);
    // Strokes outside the view don't count, so a large canvas zoomed in may still be drawn at
    // once. False leaves image, scene and frame as they were.
    if (workIn(scene.strokes, view, cache) > kAtOncePoints)
        return false;
    QImage image(frame.pixels(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return false;
    renderLayer(image, image.rect(), scene, frame);
    m_image = std::move(image);
    m_scene = scene;
    m_frame = frame;
    return true;
}

bool CanvasLayer::movePan(const LayerFrame& frame)
{
    const QPointF delta = (frame.view.pan - m_frame->view.pan) * frame.dpr;
    // Pixels can be copied by whole steps only: a pan of 0.5 is one pixel at dpr 2, but half a
    // pixel at dpr 1, which calls for a whole draw.
    if (!integral(delta.x()) || !integral(delta.y()))
        return false;
    const QPoint shift(int(std::lround(delta.x())), int(std::lround(delta.y())));
    const QSize px = m_image.size();
    if (std::abs(shift.x()) >= px.width() || std::abs(shift.y()) >= px.height())
        return false;
    if (m_spare.size() != px || m_spare.format() != m_image.format())
        m_spare = QImage(px, m_image.format());
    if (m_spare.isNull())
        return false;
    {
        QPainter p(&m_spare);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(shift, m_image);
    }
    std::swap(m_image, m_spare);
    m_frame = frame;
    // The strips the move uncovered, drawn as the image stood (its strokes).
    const QRect all(QPoint(0, 0), px);
    const QRect kept = all & all.translated(shift);
    // Shifting 100 by 80 pixels by (10, -5) uncovers columns 0 to 9 over the full height, then
    // rows 75 to 79 from column 10 on, so the corner isn't drawn twice.
    const QRect columns = shift.x() > 0 ? QRect(0, 0, shift.x(), px.height())
                                        : QRect(px.width() + shift.x(), 0, -shift.x(), px.height());
    const QRect rows = shift.y() > 0 ? QRect(kept.left(), 0, kept.width(), shift.y())
                                     : QRect(kept.left(), px.height() + shift.y(), kept.width(), -shift.y());
    for (const QRect& strip : {columns, rows}) {
        if (!strip.isEmpty())
            renderLayer(m_image, strip, *m_scene, frame);
    }
    return true;
}

bool CanvasLayer::updateStrokes(const LayerScene& scene, StrokeCache* cache)
{
    const QList<CanvasStroke>& had = m_scene->strokes;
    const QList<CanvasStroke>& now = scene.strokes;
    // m_scene still holds the list it was drawn from, so that storage stays alive and an equal
    // address means the same strokes.
    if (had.constData() == now.constData() && had.size() == now.size())
        return true;
    qsizetype same = 0;
    // Counts the unchanged strokes at the front. From A, B to A, B, C it stops at 2 and just C is
    // drawn; from A, B, C to A, B it also stops at 2, and the area of C is drawn again.
    while (same < had.size() && same < now.size() && sameStroke(had[same], now[same]))
        ++same;
    const QRect all(QPoint(0, 0), m_image.size());
    if (same == had.size()) {
        // Added on top: drawn over what is there, as a whole draw would.
        rasterStrokes(m_image, all,
                      {m_frame->view.zoom * m_frame->dpr, m_frame->view.pan * m_frame->dpr}, now, same);
        m_scene->strokes = now;
        return true;
    }
    // Taken away or changed: the part they covered is drawn again.
    QSet<const models::CanvasPoint*> kept;
    for (qsizetype i = same; i < now.size(); ++i)
        kept.insert(now[i].points.constData());
    QSet<const models::CanvasPoint*> had2;
    for (qsizetype i = same; i < had.size(); ++i)
        had2.insert(had[i].points.constData());
    QRectF dirty;
    for (qsizetype i = same; i < had.size(); ++i) {
        if (!kept.contains(had[i].points.constData()) && !had[i].points.isEmpty())
            dirty |= boundsOf(had[i], nullptr);
    }
    for (qsizetype i = same; i < now.size(); ++i) {
        if (!had2.contains(now[i].points.constData()) && !now[i].points.isEmpty())
            dirty |= boundsOf(now[i], cache);
    }
    // Rounded outwards, with two more pixels on each side: 10.3 to 20.6 becomes 8 to 23.
    const QRect area = deviceRectOf(dirty, *m_frame).toAlignedRect().adjusted(-2, -2, 2, 2) & all;
    if (!area.isEmpty()) {
        if (workIn(now, canvasRectOf(QRectF(area), *m_frame), cache) > kAtOncePoints)
            return false;
        renderLayer(m_image, area, scene, *m_frame);
    }
    m_scene->strokes = now;
    return true;
}

void CanvasLayer::start(const LayerScene& scene, const LayerFrame& frame)
{
    if (m_job) {
        m_job->cancelled = true;
        // The watcher lets go of this future below, yet its bands may still be running; the
        // destructor waits for them through this list.
        m_running.append(m_watcher.future());
    }
    m_running.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
    auto job = std::make_shared<Job>();
    job->image = QImage(frame.pixels(), QImage::Format_ARGB32_Premultiplied);
    if (job->image.isNull()) {
        m_job.reset();
        return;
    }
    job->scene = scene;
    job->frame = frame;
    // Each band draws through its own image over the shared pixels.
    uchar* const bits = job->image.bits();
    const qsizetype stride = job->image.bytesPerLine();
    const int width = job->image.width(), height = job->image.height();
    for (int k = 0; k < kBands; ++k)
        job->bands.push_back(k);
    m_job = job;
    // The bands keep the job, their list included, until the last is done.
    m_watcher.setFuture(QtConcurrent::map(drawingPool(), job->bands, [held = job, bits, stride, width, height](int k) {
        // Neighbouring bands share an edge, so no row is left out or drawn twice: 1003 rows give 0
        // to 125 first and 877 to 1003 last. With fewer than eight rows some bands are empty and
        // are skipped.
        const int top = height * k / kBands, bottom = height * (k + 1) / kBands;
        if (bottom <= top || held->cancelled)
            return;
        QImage band(bits + qsizetype(top) * stride, width, bottom - top, stride, QImage::Format_ARGB32_Premultiplied);
        renderLayer(band, band.rect(), held->scene, held->frame, QPoint(0, top), &held->cancelled);
    }));
}

void CanvasLayer::paintStandIn(QPainter& p, const LayerScene& scene, const LayerFrame& frame) const
{
    const QRectF surface(QPointF(0, 0), QSizeF(frame.size));
    p.save();
    p.fillRect(surface, QColor::fromRgba(scene.fill));
    CanvasBackdropPainter{frame.view.pan, frame.view.zoom, scene.dotColor, scene.ruled, scene.ruleColor}.paint(
        p, surface.size());
    if (!m_image.isNull() && m_frame) {
        // The last image, moved and scaled from its view to this one.
        const double k = frame.view.zoom / m_frame->view.zoom;
        const QPointF corner = -m_frame->view.pan * k + frame.view.pan;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(corner, QSizeF(m_frame->size) * k), m_image);
    }
    p.restore();
}

} // namespace tavrin::widgets::canvas
