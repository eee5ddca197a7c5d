#include "widgets/atmosphere/scenes/live_theme_scene.h"

#include "theme/soft_blur.h"
#include "widgets/atmosphere/window_watch.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace tavrin::widgets {

namespace {

constexpr int kFramesPerSecond = 30;
// Blurs wider than this are painted at a reduced scale and drawn scaled up:
// a blur of two pixels there hides whatever finer detail was lost.
constexpr double kMaxWorkingSigma = 2.0;
// A faint copy follows its scene at a sixth of the rate: under a tenth of
// its opacity and blurred wide its steps do not show, and each repaint of
// it repaints all that lies over it (its moving things shift its cells
// anew at every step, however short).
constexpr int kFaintTicksPerFrame = 6;
// The faint copy compares and repaints in cells of this many frame pixels.
constexpr int kFaintCell = 8;
// A frame shown whole repaints only the cells of this many pixels where it
// differs from what the screen shows: a repaint of the scene repaints all
// that lies over it (the tiles, the glass), and most of a scene stands
// still.
constexpr int kChangeCell = 16;
// A channel a level off the frame does not show: a soft glow drifting by
// a fraction of a pixel repaints once its change adds up to two levels.
constexpr int kUnseenInFull = 1;
constexpr int kPieceRows = kRowsInOnePiece;

// Copies `rects` of `from` into `to`, two pictures of one size and format.
template <class Rects>
void copyRects(QImage& to, const QImage& from, const Rects& rects)
{
    uchar* const bits = to.bits();
    const uchar* const source = from.constBits();
    const qsizetype stride = to.bytesPerLine();
    for (const QRect& r : rects) {
        if (r == to.rect()) {
            std::memcpy(bits, source, size_t(to.sizeInBytes()));
            continue;
        }
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(bits + y * stride + qsizetype(r.x()) * 4, source + y * stride + qsizetype(r.x()) * 4,
                        size_t(r.width()) * 4);
    }
}

// The changed cells (marked 2) in few rectangles: per band of kPieceRows
// rows, the runs of cells joined across gaps narrower than a band. Each
// widget over the scene paints the region rectangle by rectangle, and a
// region of hundreds of cells costs more to paint than a larger one of a
// few.
QRegion coarsened(const std::vector<char>& marks, int columns, int rows, QSize pixels)
{
    QRegion out;
    const QRect whole(QPoint(), pixels);
    const int bandRows = std::max(1, kPieceRows / kChangeCell);
    // Per column of a band: its first and last changed row.
    std::vector<int> first(static_cast<size_t>(columns)), last(static_cast<size_t>(columns));
    for (int r0 = 0; r0 < rows; r0 += bandRows) {
        std::fill(first.begin(), first.end(), rows);
        std::fill(last.begin(), last.end(), -1);
        bool any = false;
        for (int row = r0; row < std::min(rows, r0 + bandRows); ++row) {
            const char* line = marks.data() + size_t(row) * size_t(columns);
            for (int c = 0; c < columns; ++c)
                if (line[c] == 2) {
                    first[size_t(c)] = std::min(first[size_t(c)], row);
                    last[size_t(c)] = row;
                    any = true;
                }
        }
        if (!any)
            continue;
        // A band's runs joined on their own, and the band then appended
        // below all before it: a rectangle joined to the whole region costs
        // a pass over all of it.
        QRegion band;
        QRect run;
        for (int c = 0; c < columns; ++c) {
            if (last[size_t(c)] < 0)
                continue;
            const QRect cell = QRect(c * kChangeCell, first[size_t(c)] * kChangeCell, kChangeCell,
                                     (last[size_t(c)] - first[size_t(c)] + 1) * kChangeCell) &
                               whole;
            if (!run.isNull() && cell.left() - run.right() <= kPieceRows) {
                run = run.united(cell);
            } else {
                if (!run.isNull())
                    band += run;
                run = cell;
            }
        }
        if (!run.isNull())
            band += run;
        out += band;
    }
    return out;
}

// The marked cells as rectangles: the runs of each row of cells, a run
// joined to the one of the same columns in the row above.
void markedRects(const std::vector<char>& marks, int columns, int rows, QSize pixels, std::vector<QRect>& out)
{
    out.clear();
    std::vector<QRect> open, next;
    for (int row = 0; row < rows; ++row) {
        const char* line = marks.data() + size_t(row) * size_t(columns);
        const int y0 = row * kChangeCell, y1 = std::min(pixels.height(), y0 + kChangeCell);
        next.clear();
        size_t at = 0;
        for (int c = 0; c < columns;) {
            if (line[c] == 0) {
                ++c;
                continue;
            }
            int end = c + 1;
            while (end < columns && line[end] != 0)
                ++end;
            const QRect run(c * kChangeCell, y0, std::min(pixels.width(), end * kChangeCell) - c * kChangeCell,
                            y1 - y0);
            while (at < open.size() && open[at].left() < run.left())
                out.push_back(open[at++]);
            if (at < open.size() && open[at].left() == run.left() && open[at].width() == run.width()) {
                QRect grown = open[at++];
                grown.setBottom(run.bottom());
                next.push_back(grown);
            } else {
                next.push_back(run);
            }
            c = end;
        }
        while (at < open.size())
            out.push_back(open[at++]);
        std::swap(open, next);
    }
    out.insert(out.end(), open.begin(), open.end());
}

// The box of an image's pixels that are not wholly transparent. Rows are
// first tested whole against nothing: most of such a layer is empty.
QRect contentBounds(const QImage& image)
{
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    const std::vector<uchar> empty(size_t(image.width()) * 4, 0);
    for (int y = 0; y < image.height(); ++y) {
        if (std::memcmp(image.constScanLine(y), empty.data(), empty.size()) == 0)
            continue;
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        top = std::min(top, y), bottom = y;
        for (int x = 0; x < left; ++x)
            if (qAlpha(line[x]) != 0) {
                left = x;
                break;
            }
        for (int x = image.width() - 1; x > right; --x)
            if (qAlpha(line[x]) != 0) {
                right = x;
                break;
            }
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

LiveThemeScene::LiveThemeScene(Config config, QWidget* parent)
    : QWidget(parent), m_config(config), m_ticker([this](std::chrono::microseconds e) { onTick(e); }, kFramesPerSecond)
{
    setObjectName(QStringLiteral("LiveThemeScene"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    syncOpaque();
}

// A background paints every pixel: wholly opaque, so what lies under it
// (the wash's faint copy of the same scene) is not painted with it.
void LiveThemeScene::syncOpaque() { setAttribute(Qt::WA_OpaquePaintEvent, m_config.showBackground && m_opacity >= 1); }

LiveThemeScene::~LiveThemeScene()
{
    m_ticker.stop();
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_handle)
        m_handle->removeEventFilter(this);
}

void LiveThemeScene::setConfig(const Config& config)
{
    if (config == m_config)
        return;
    const bool repaint = config.kind != m_config.kind || config.showBackground != m_config.showBackground ||
                         config.showParticles != m_config.showParticles || config.blur != m_config.blur;
    m_config = config;
    m_shown = QImage();
    syncOpaque();
    syncTicker();
    if (repaint)
        update();
}

void LiveThemeScene::setOpacity(double opacity)
{
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    m_shown = QImage();
    syncOpaque();
    update();
}

bool LiveThemeScene::shouldAnimate() const
{
    // Not a number counts as standing still.
    if (m_config.still || !std::isfinite(m_config.speed) || !(m_config.speed > 0.001))
        return false;
    if (!isVisible() || !m_window || (m_window->windowState() & Qt::WindowMinimized))
        return false;
    return !m_handle || m_handle->isExposed();
}

bool LiveThemeScene::isInSight() const { return WindowWatch::inSight(this); }

bool LiveThemeScene::takesPointer() const { return m_config.showBackground && shouldAnimate(); }

void LiveThemeScene::syncTicker()
{
    const bool animate = shouldAnimate();
    if (animate && !m_ticker.isRunning()) {
        m_lastTick = std::chrono::microseconds(0);
        m_ticker.start();
    } else if (!animate && m_ticker.isRunning()) {
        m_ticker.stop();
    }
}

void LiveThemeScene::onTick(std::chrono::microseconds sinceStart)
{
    // Covered or scrolled away: the clock waits until it is painted again.
    if (m_ticker.isRunning() && !isInSight()) {
        m_ticker.stop();
        m_waitsForSight = true;
        return;
    }
    double dt = 0.016;
    if (m_lastTick.count() != 0)
        dt = std::clamp(double((sinceStart - m_lastTick).count()) / 1e6, 0.0, 0.05);
    m_lastTick = sinceStart;
    if (m_boost > 0)
        m_boost = std::clamp(m_boost - 0.45 * dt, 0.0, 1.0);
    const double speed = std::isfinite(m_config.speed) ? m_config.speed : 0.0;
    const double next = m_time + speed * (1 + 0.7 * m_boost) * dt;
    bool changed = false;
    if (std::isfinite(next) && next != m_time) {
        m_time = next;
        changed = true;
    }
    const QPointF d = m_pointer - m_pointerTarget;
    if (d.x() * d.x() + d.y() * d.y() > 0.00001) {
        m_pointer += (m_pointerTarget - m_pointer) * std::clamp(4 * dt, 0.0, 1.0);
        changed = true;
    }
    if (!changed)
        return;
    if (m_opacity < 1 && !m_shown.isNull()) {
        if (++m_faintTicks < kFaintTicksPerFrame)
            return;
        m_faintTicks = 0;
        updateFaint();
        return;
    }
    updateChanged();
}

// The next frame is painted now, and only the cells where it differs from
// what the screen shows repaint. What is marked for repainting counts as
// shown: the paint draws the frame of its own time, no older one.
void LiveThemeScene::updateChanged()
{
    // Compared where it was painted, while the frame is in that core's cache.
    bool whole = false;
    QRegion cells;
    m_againstShown = m_opacity >= 1;
    const QImage& next = frame([&](const QImage& painted) {
        m_againstShown = false;
        if (m_shown.size() != painted.size() || m_shown.format() != painted.format()) {
            keepShown(m_shown, painted);
            m_synced.clear(painted.size());
            std::fill(m_synced.marks.begin(), m_synced.marks.end(), char(1));
            whole = true;
            return;
        }
        const bool scaled = painted.size() != size();
        m_compared.clear(painted.size());
        if (!m_paintedAll && m_painted.marks.size() == m_compared.marks.size())
            m_compared.marks = m_painted.marks;
        else
            std::fill(m_compared.marks.begin(), m_compared.marks.end(), char(1));
        // Unscaled, the region is made of the marks themselves.
        if (scaled)
            cells = changedMarkedCells(m_shown, painted, kUnseenInFull, kChangeCell, 1, m_compared.marks) &
                    painted.rect();
        // Unscaled, each changed cell is copied into m_shown as it is found.
        else if (keepChangedCells(m_shown, painted, kUnseenInFull, kChangeCell, m_compared.marks))
            cells = coarsened(m_compared.marks, m_compared.columns, m_compared.rows, painted.size());
        if (cells.isEmpty())
            return;
        if (m_plainPainted && !scaled && m_candidates.marks.size() == m_compared.marks.size())
            takeUnderWithin(cells);
        if (scaled || m_synced.marks.size() != m_compared.marks.size()) {
            copyRects(m_shown, painted, cells);
            return;
        }
        // The region is made of whole cells: the frame is the screen's
        // there. Its cells that already held just what the screen shows (a
        // run joined across them) take no copy, nor those the comparison
        // copied (marked 1 before it, 2 after) unless a step then took
        // them from the layer.
        m_toShow.clear(painted.size());
        for (const QRect& r : cells)
            m_toShow.mark(r);
        const bool fromPainted = !m_paintedAll && m_painted.marks.size() == m_compared.marks.size();
        const bool stepTook = m_plainPainted && m_takenFromUnder.marks.size() == m_toShow.marks.size();
        for (size_t i = 0; i < m_toShow.marks.size(); ++i) {
            const bool copied = m_compared.marks[i] == 2 && (!fromPainted || m_painted.marks[i] == 1) &&
                                !(stepTook && m_takenFromUnder.marks[i] != 0);
            m_toShow.marks[i] &= char(m_synced.marks[i] == 0 && !copied);
        }
        for (const QRect& r : cells)
            m_synced.mark(r);
        markedRects(m_toShow.marks, m_toShow.columns, m_toShow.rows, painted.size(), m_showRects);
        copyRects(m_shown, painted, m_showRects);
    });
    m_againstShown = false;
    if (whole) {
        update();
        return;
    }
    if (cells.isEmpty())
        return;
    const bool scaled = next.size() != size();
    if (!scaled) {
        update(cells);
        return;
    }
    update(scaledUp(cells, next.size(), size()));
}

// A faint copy repaints (and so repaints all over it) only where a change
// shows.
void LiveThemeScene::updateFaint()
{
    const QImage& next = frame();
    if (m_shown.size() != next.size() || m_shown.format() != next.format()) {
        update();
        return;
    }
    const QRegion cells = changedCells(m_shown, next, unseenChange(m_opacity), kFaintCell, 1);
    if (cells.isEmpty())
        return;
    QRegion area = scaledUp(cells, next.size(), size());
    // What opaque layers over it hide (the dashboard's own scene) is not
    // repainted with all that lies over it.
    area -= WindowWatch::coveredAbove(this);
    if (!area.isEmpty())
        update(area);
}

void LiveThemeScene::hoverAt(QPointF local)
{
    const double w = width(), h = height();
    if (!(w > 0) || !(h > 0))
        return;
    m_pointerTarget = QPointF(std::clamp(2 * local.x() / w - 1, -1.0, 1.0), std::clamp(2 * local.y() / h - 1, -1.0, 1.0));
}

bool LiveThemeScene::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        watchWindow();
        syncTicker();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Follows the top-level widget (its state changes) and its window (every
// pointer event of it, before any widget sees them, and its exposure).
void LiveThemeScene::watchWindow()
{
    QWidget* top = window();
    if (top != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        if (m_window)
            m_window->installEventFilter(this);
    }
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (handle != m_handle) {
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        if (m_handle)
            m_handle->installEventFilter(this);
    }
}

bool LiveThemeScene::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Expose:
    case QEvent::PlatformSurface:
        watchWindow();
        syncTicker();
        break;
    default:
        break;
    }
    if (watched != m_handle || !takesPointer())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPointF local = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition());
        const bool inside = QRectF(rect()).contains(local);
        if (inside)
            hoverAt(local);
        else if (m_hovering)
            m_pointerTarget = QPointF();
        m_hovering = inside;
        break;
    }
    case QEvent::Leave:
        if (m_hovering)
            m_pointerTarget = QPointF();
        m_hovering = false;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const QPointF local = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition());
        if (QRectF(rect()).contains(local))
            m_boost = 1.0;
        break;
    }
    case QEvent::TouchBegin:
    case QEvent::TabletPress: {
        const auto* pointerEvent = static_cast<QPointerEvent*>(event);
        for (const QEventPoint& point : pointerEvent->points())
            if (QRectF(rect()).contains(mapFromGlobal(point.globalPosition())))
                m_boost = 1.0;
        break;
    }
    default:
        break;
    }
    return false;
}

void LiveThemeScene::keepStillParts(QSize pixels, double work)
{
    if (m_still.size() == pixels && m_stillKind == m_config.kind)
        return;
    const auto paintPart = [&](QImage& image, LiveScenePainter::Part part) {
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(work, work);
        LiveScenePainter painter{m_config.kind, true, false, {}, part};
        painter.paint(p, QSizeF(size()), m_time);
    };
    paintPart(m_still, LiveScenePainter::Part::still);
    m_over = QImage();
    m_overBounds = QRect();
    if (LiveScenePainter::hasOverPart(m_config.kind)) {
        paintPart(m_over, LiveScenePainter::Part::over);
        m_overBounds = contentBounds(m_over);
    }
    m_stillKind = m_config.kind;
}

const QImage& LiveThemeScene::frame(const std::function<void(const QImage&)>& then)
{
    // Painted in logical pixels, as the layer painters are stated; a wide
    // blur at a reduced scale.
    const double work = m_config.blur > kMaxWorkingSigma ? kMaxWorkingSigma / m_config.blur : 1.0;
    const QSize pixels(std::max(1, int(std::ceil(width() * work))), std::max(1, int(std::ceil(height() * work))));
    if (m_frame.size() == pixels && m_frameTime == m_time && m_framePointer == m_pointer && m_frameConfig == m_config) {
        if (then)
            then(m_frame);
        return m_frame;
    }
    if (m_frame.size() != pixels)
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    paintInOneGo([&] {
        paintFrame(pixels, work);
        if (then)
            then(m_frame);
    });
    m_frameTime = m_time;
    m_framePointer = m_pointer;
    m_frameConfig = m_config;
    return m_frame;
}

// Without drifting parts the kept layers take no clock.
LiveThemeScene::LayerKey LiveThemeScene::layerKey(QSize pixels) const
{
    const models::LiveSceneKind kind = m_config.kind;
    const bool drifts = LiveScenePainter::hasDriftPart(kind) || LiveScenePainter::hasDriftOverPart(kind);
    return {pixels, kind, drifts ? LiveScenePainter::driftClock(kind, m_time) : 0.0, m_pointer};
}

void LiveThemeScene::Cells::clear(QSize pixels)
{
    columns = (std::max(0, pixels.width()) + kChangeCell - 1) / kChangeCell;
    rows = (std::max(0, pixels.height()) + kChangeCell - 1) / kChangeCell;
    marks.assign(size_t(columns) * size_t(rows), 0);
}

// Marks the cells a rectangle within the frame meets.
void LiveThemeScene::Cells::mark(const QRect& pixels)
{
    if (pixels.isEmpty() || pixels.left() < 0 || pixels.top() < 0)
        return;
    const int c0 = pixels.left() / kChangeCell, c1 = std::min(columns - 1, pixels.right() / kChangeCell);
    const int r1 = std::min(rows - 1, pixels.bottom() / kChangeCell);
    for (int row = pixels.top() / kChangeCell; row <= r1 && c0 <= c1; ++row)
        std::fill_n(marks.begin() + qsizetype(row) * columns + c0, c1 - c0 + 1, char(1));
}

bool LiveThemeScene::keepLayers(QSize pixels, double work, bool mark, bool againstShown)
{
    const LayerKey key = layerKey(pixels);
    keepStillParts(pixels, work);
    if (m_layersKept && key == m_layerKey && m_under.size() == pixels)
        return false;
    const models::LiveSceneKind kind = m_config.kind;
    // A step of the drifting parts repaints only the layers that hold them.
    const bool onlyDrift = m_layersKept && m_under.size() == pixels && key.pixels == m_layerKey.pixels &&
                           key.kind == m_layerKey.kind && key.pointer == m_layerKey.pointer;
    const bool driftUnder = LiveScenePainter::hasDriftPart(kind);
    const bool driftOver = LiveScenePainter::hasDriftOverPart(kind);
    const QSizeF area(size());
    LiveScenePainter painter{kind, true, false, m_pointer, LiveScenePainter::Part::drift};
    // A kept part, moved with the background's parallax.
    const auto drawKept = [&](QPainter& p, const QImage& image, QRect from) {
        painter.withDepth(p, area, LiveScenePainter::kBackgroundDepth, [&] {
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(from.x() / work, from.y() / work, from.width() / work, from.height() / work), image,
                        from);
            p.restore();
        });
    };
    const bool unmoved = painter.depthTransform(area, LiveScenePainter::kBackgroundDepth).isIdentity();
    // A step painted beside the last one, to mark the cells it changed.
    const bool stepped = mark && onlyDrift;
    if (stepped)
        m_stepped.clear(pixels);
    // Where a layer painted anew differs from the one before, within
    // `within` (cells marked 1) or a rectangle.
    const auto markChangedIn = [&](const QImage& before, const QImage& now, Cells& within) {
        markChangedCells(before, now, 0, kChangeCell, within.marks);
        for (size_t i = 0; i < within.marks.size(); ++i)
            m_stepped.marks[i] |= within.marks[i] == 2 ? 1 : 0;
    };
    const auto markChanged = [&](const QImage& before, const QImage& now, const QRect& within) {
        Cells compared;
        compared.clear(pixels);
        compared.mark(within);
        markChangedIn(before, now, compared);
    };
    // Compared with the screen, the cells no layer over the moving part
    // meets need no marks: only the cells of that layer are marked (see
    // paintFrame), and the layer under it is compared there once it is
    // painted.
    const bool plain = stepped && againstShown;
    const QRect overWas = m_overNowBounds;
    bool underStepped = false;
    if (!onlyDrift || driftUnder) {
        if (stepped)
            std::swap(m_under, m_underBefore);
        if (m_under.size() != pixels)
            m_under = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        if (unmoved && m_still.size() == pixels && m_still.format() == m_under.format())
            std::memcpy(m_under.bits(), m_still.constBits(), size_t(m_under.sizeInBytes()));
        else
            m_under.fill(Qt::transparent);
        QPainter p(&m_under);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(work, work);
        if (!unmoved)
            drawKept(p, m_still, m_still.rect());
        if (driftUnder)
            painter.paint(p, area, m_time);
        p.end();
        underStepped = stepped;
    }
    if (!onlyDrift || driftOver) {
        if (m_over.isNull() && !driftOver) {
            m_overNow = QImage();
            m_overNowBounds = QRect();
        } else {
            if (stepped) {
                std::swap(m_overNow, m_overBefore);
                std::swap(m_overNowBounds, m_overBeforeBounds);
            }
            // Kept from step to step: all it held lay within its bounds (a
            // pixel or two more for the smoothing of a kept part).
            if (m_overNow.size() != pixels || m_overNow.format() != QImage::Format_ARGB32_Premultiplied) {
                m_overNow = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
                m_overNow.fill(Qt::transparent);
            } else if (const QRect held = m_overNowBounds.adjusted(-2, -2, 2, 2) & m_overNow.rect(); !held.isEmpty()) {
                uchar* const bits = m_overNow.bits();
                const qsizetype stride = m_overNow.bytesPerLine();
                for (int y = held.top(); y <= held.bottom(); ++y)
                    std::memset(bits + y * stride + qsizetype(held.x()) * 4, 0, size_t(held.width()) * 4);
            }
            QPainter p(&m_overNow);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(work, work);
            if (!m_over.isNull() && !m_overBounds.isEmpty())
                drawKept(p, m_over, m_overBounds);
            if (driftOver) {
                painter.part = LiveScenePainter::Part::driftOver;
                painter.paint(p, area, m_time);
            }
            p.end();
            m_overNowBounds = driftOver || !unmoved ? contentBounds(m_overNow) : m_overBounds;
            if (stepped && m_overBefore.size() == pixels)
                markChanged(m_overBefore, m_overNow, m_overNowBounds.united(m_overBeforeBounds).adjusted(-2, -2, 2, 2) &
                                                         QRect(QPoint(), pixels));
            else if (stepped)
                std::fill(m_stepped.marks.begin(), m_stepped.marks.end(), char(1));
        }
    }
    if (stepped) {
        // The cells the layer over the moving part now meets; those it met
        // at no step before hold no blend of it yet (the layers blended
        // together are kept only within them).
        Cells over;
        over.clear(pixels);
        over.mark(m_overNowBounds);
        if (underStepped && plain) {
            Cells compared = over;
            markChangedIn(m_underBefore, m_under, compared);
        } else if (underStepped) {
            markChanged(m_underBefore, m_under, QRect(QPoint(), pixels));
        }
        Cells was;
        was.clear(pixels);
        was.mark(overWas);
        for (size_t i = 0; i < over.marks.size(); ++i) {
            const char entered = char(over.marks[i] & char(was.marks[i] == 0));
            m_stepped.marks[i] = char((plain ? over.marks[i] & m_stepped.marks[i] : m_stepped.marks[i]) | entered);
        }
    }
    m_steppedPlain = plain;
    m_layerKey = key;
    m_layersKept = true;
    ++m_layersVersion;
    if (!stepped)
        m_boxesKnown = false;
    return stepped;
}

// Where no moving thing nor the layer over the moving part lies, the frame
// takes the layer under it only where it differs from what the screen
// shows: a step of a soft drifting part changes most cells by less than
// shows. Elsewhere the frame is then the screen's picture, within a level
// of its layers, and takes it where it was not.
void LiveThemeScene::takeStepAgainstShown()
{
    const QSize pixels = m_frame.size();
    m_candidates.clear(pixels);
    for (size_t i = 0; i < m_candidates.marks.size(); ++i)
        m_candidates.marks[i] = char((m_nowBoxes.marks[i] | m_lastBoxes.marks[i] | m_overCells.marks[i]) == 0);
    markChangedCells(m_shown, m_under, kUnseenInFull, kChangeCell, m_candidates.marks);
    m_takenFromShown.clear(pixels);
    for (size_t i = 0; i < m_candidates.marks.size(); ++i) {
        if (m_candidates.marks[i] == 2) {
            m_painted.marks[i] = 2;
        } else if (m_candidates.marks[i] == 1 && m_synced.marks[i] == 0) {
            m_takenFromShown.marks[i] = 1;
            m_synced.marks[i] = 1;
        }
    }
    Cells& changed = m_takenFromUnder;
    changed = m_candidates;
    for (char& mark : changed.marks)
        mark = char(mark == 2);
    markedRects(changed.marks, changed.columns, changed.rows, pixels, m_stepRects);
    copyRects(m_frame, m_under, m_stepRects);
    markedRects(m_takenFromShown.marks, m_takenFromShown.columns, m_takenFromShown.rows, pixels, m_stepRects);
    copyRects(m_frame, m_shown, m_stepRects);
}

// The cells of a step compared with the screen that a repaint of `region`
// takes anyway: they take the layer itself, so that what the screen then
// shows there is the frame's own, not the screen's picture again.
void LiveThemeScene::takeUnderWithin(const QRegion& region)
{
    const QSize pixels = m_frame.size();
    Cells& within = m_takenFromUnder;
    within.clear(pixels);
    bool any = false;
    for (const QRect& r : region) {
        const int c1 = std::min(within.columns - 1, r.right() / kChangeCell);
        const int r1 = std::min(within.rows - 1, r.bottom() / kChangeCell);
        for (int row = std::max(0, r.top() / kChangeCell); row <= r1; ++row)
            for (int c = std::max(0, r.left() / kChangeCell); c <= c1; ++c) {
                const size_t i = size_t(row) * size_t(within.columns) + size_t(c);
                if (m_candidates.marks[i] == 1) {
                    within.marks[i] = 1;
                    any = true;
                    // No longer the screen's picture until it takes the cell.
                    if (i < m_synced.marks.size())
                        m_synced.marks[i] = 0;
                }
            }
    }
    if (!any)
        return;
    markedRects(within.marks, within.columns, within.rows, pixels, m_stepRects);
    copyRects(m_frame, m_under, m_stepRects);
}

// The cells a step changed, or all of it, blended anew from the layers.
void LiveThemeScene::keepLayered(bool stepped)
{
    if (m_layeredVersion == m_layersVersion && m_layered.size() == m_under.size())
        return;
    const QSize pixels = m_under.size();
    const bool onlyStep = stepped && m_layeredVersion + 1 == m_layersVersion && m_layered.size() == pixels &&
                          m_stepped.marks.size() == size_t(m_stepped.columns) * size_t(m_stepped.rows) &&
                          m_stepped.columns == (pixels.width() + kChangeCell - 1) / kChangeCell;
    if (m_layered.size() != pixels)
        m_layered = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    std::vector<QRect> rects;
    if (onlyStep)
        markedRects(m_stepped.marks, m_stepped.columns, m_stepped.rows, pixels, rects);
    else
        rects.push_back(QRect(QPoint(), pixels));
    copyRects(m_layered, m_under, rects);
    QPainter p(&m_layered);
    for (const QRect& r : rects)
        if (const QRect over = r & m_overNowBounds; !over.isEmpty())
            p.drawImage(over.topLeft(), m_overNow, over);
    m_layeredVersion = m_layersVersion;
}

void LiveThemeScene::paintFrame(QSize pixels, double work)
{
    const QRect whole(QPoint(), pixels);
    m_paintedAll = true;
    const bool keep = m_config.showBackground && LiveScenePainter::hasStillPart(m_config.kind);
    m_plainPainted = false;
    if (!keep) {
        m_boxesKnown = false;
        m_synced.clear(pixels);
        m_frame.fill(Qt::transparent);
        {
            QPainter p(&m_frame);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(work, work);
            LiveScenePainter{m_config.kind, m_config.showBackground, m_config.showParticles, m_pointer}.paint(
                p, QSizeF(size()), m_time);
        }
        if (m_config.blur > 0)
            theme::blurImageInPlace(m_frame, m_config.blur * work);
        return;
    }
    const bool sameLayers = m_layersKept && m_under.size() == pixels && m_layerKey == layerKey(pixels);
    const QSizeF area(size());
    LiveScenePainter painter{m_config.kind, true, false, m_pointer, LiveScenePainter::Part::moving};
    // The cells of the moving boxes, grown for the edges' smoothing.
    // Filled into the kept lists: their room is made once.
    const LiveScenePainter::Boxes* boxes = nullptr;
    if (!(m_config.blur > 0) && LiveScenePainter::movingBoxes(m_config.kind, area, m_time, m_boxes))
        boxes = &m_boxes;
    const bool boxesKept = boxes && m_boxesKnown && m_lastParticles == m_config.showParticles;
    // Layers moved by a step of their drifting parts repaint the frame only
    // where they changed.
    const bool againstShown = m_againstShown && m_shown.size() == pixels && m_shown.format() == m_frame.format();
    const bool stepped = keepLayers(pixels, work, boxesKept, againstShown);
    if (boxes) {
        const auto add = [&](Cells& cells, const std::vector<QRectF>& rects, double depth) {
            const QTransform m = painter.depthTransform(area, depth) * QTransform::fromScale(work, work);
            for (const QRectF& r : rects)
                cells.mark(m.mapRect(r).toAlignedRect().adjusted(-1, -1, 1, 1) & whole);
        };
        m_nowBackground.clear(pixels);
        add(m_nowBackground, boxes->background, LiveScenePainter::kBackgroundDepth);
        m_nowBoxes = m_nowBackground;
        if (m_config.showParticles)
            add(m_nowBoxes, boxes->particles, LiveScenePainter::kParticleDepth);
    }
    // Only where the moving things were and are: the rest of the frame is
    // the same picture of the same layers.
    const bool partial = boxesKept && (sameLayers || stepped) && m_lastBoxes.marks.size() == m_nowBoxes.marks.size() &&
                         (!stepped || m_stepped.marks.size() == m_nowBoxes.marks.size());
    const bool hasOver = !m_overNow.isNull() && !m_overNowBounds.isEmpty();
    // Rectangles restored from m_layered (the layers blended together), and
    // from m_under alone, the layer over the moving part blended again over
    // what the moving part paints there.
    m_repainted.clear();
    m_underRects.clear();
    // A step of the layer under the moving part, compared with the screen
    // where no moving thing nor the layer over it lies (keepLayers marked
    // only that layer's cells).
    const bool plainStep = partial && stepped && m_steppedPlain;
    m_plainPainted = plainStep;
    if (m_synced.marks.size() != m_nowBoxes.marks.size() || !partial)
        m_synced.clear(pixels);
    if (partial) {
        // The cells the layer over the moving part meets: elsewhere the
        // layers blended together are the one under it alone.
        m_overCells.clear(pixels);
        if (hasOver)
            m_overCells.mark(m_overNowBounds);
        m_painted = m_nowBoxes;
        for (size_t i = 0; i < m_painted.marks.size(); ++i)
            m_painted.marks[i] |= m_lastBoxes.marks[i] | (stepped ? m_stepped.marks[i] : 0);
        // Cells the moving things neither held nor changed since still hold
        // the layers; at a step compared with the screen, the moving things'
        // cells may not.
        m_fromLayered = m_lastBoxes;
        if (stepped)
            for (size_t i = 0; i < m_fromLayered.marks.size(); ++i)
                m_fromLayered.marks[i] |=
                    m_stepped.marks[i] | (plainStep ? char(m_nowBoxes.marks[i] & char(m_overCells.marks[i] == 0)) : 0);
        if (plainStep)
            takeStepAgainstShown();
        if (hasOver)
            keepLayered(stepped);
        // From m_under: the background's moving boxes (the layer over them
        // blended again once they are painted) and what lies beyond the
        // layer over the moving part.
        m_fromUnder = m_nowBackground;
        for (size_t i = 0; i < m_fromLayered.marks.size(); ++i) {
            const char background = hasOver ? m_nowBackground.marks[i] : char(0);
            const char restored = char(m_fromLayered.marks[i] & char(background == 0));
            m_fromUnder.marks[i] = char(background | (restored & char(m_overCells.marks[i] == 0)));
            m_fromLayered.marks[i] = char(restored & m_overCells.marks[i]);
        }
        markedRects(m_fromUnder.marks, m_fromUnder.columns, m_fromUnder.rows, pixels, m_underRects);
        if (hasOver)
            markedRects(m_fromLayered.marks, m_fromLayered.columns, m_fromLayered.rows, pixels, m_repainted);
        // The frame no longer holds what the screen shows where it is
        // painted, until the screen takes those cells.
        for (size_t i = 0; i < m_synced.marks.size(); ++i)
            m_synced.marks[i] &= char(m_painted.marks[i] == 0);
    } else {
        m_underRects.push_back(whole);
    }
    if (!hasOver || !boxes)
        m_layered = QImage();
    copyRects(m_frame, m_layered, m_repainted);
    copyRects(m_frame, m_under, m_underRects);
    {
        QPainter p(&m_frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(work, work);
        painter.paint(p, area, m_time);
        if (!m_overNow.isNull() && !m_overNowBounds.isEmpty()) {
            p.save();
            p.resetTransform();
            for (const QRect& r : m_underRects)
                if (const QRect over = r & m_overNowBounds; !over.isEmpty())
                    p.drawImage(over.topLeft(), m_overNow, over);
            p.restore();
        }
        if (m_config.showParticles) {
            painter.showBackground = false;
            painter.showParticles = true;
            painter.paint(p, area, m_time);
        }
    }
    if (m_config.blur > 0)
        theme::blurImageInPlace(m_frame, m_config.blur * work);
    std::swap(m_lastBoxes, m_nowBoxes);
    m_boxesKnown = boxes != nullptr;
    m_lastParticles = m_config.showParticles;
    m_paintedAll = !partial;
}

void LiveThemeScene::paintEvent(QPaintEvent* event)
{
    if (width() <= 0 || height() <= 0 || m_opacity <= 0)
        return;
    if (m_waitsForSight) {
        m_waitsForSight = false;
        syncTicker();
    }
    QRegion region = event->region();
    if (m_opacity < 1) {
        region -= WindowWatch::coveredAbove(this);
        if (region.isEmpty())
            return;
    }
    const QImage& image = frame();
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image.size() == size()) {
        // Unscaled, each band is a plain copy of its own pixels: no clip to
        // set for it, and an opaque frame takes nothing from under it.
        if (testAttribute(Qt::WA_OpaquePaintEvent))
            p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : region & rect())
            for (int y = r.top(); y <= r.bottom(); y += kPieceRows) {
                const QRect band(r.left(), y, r.width(), std::min(kPieceRows, r.bottom() + 1 - y));
                p.drawImage(band.topLeft(), image, band);
            }
    } else {
        // A piece at a time, each within one rectangle: so clipped, the
        // frame is blended straight, where a clip of many rectangles is
        // filled span by span and split over the raster pool's threads (a
        // wake-up of each for every part of every fill).
        drawInPieces(p, region, [&] { p.drawImage(QRectF(rect()), image); });
    }
    if (m_opacity < 1)
        keepShownWithin(m_shown, image, region, this);
}

} // namespace tavrin::widgets
