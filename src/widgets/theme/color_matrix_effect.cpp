#include "widgets/theme/color_matrix_effect.h"

#include <QBackingStore>
#include <QChildEvent>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace tavrin::widgets {

void applyColorMatrix(QImage& image, const ColorMatrix& m)
{
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    float k[20];
    for (int i = 0; i < 20; ++i)
        k[i] = std::isfinite(m[std::size_t(i)]) ? float(m[std::size_t(i)]) : 0.0f;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb px = row[x];
            const int a = qAlpha(px);
            if (a == 0 && k[19] <= 0)
                continue;
            // Straight colour in 0..255.
            const float inv = a > 0 ? 255.0f / float(a) : 0.0f;
            const float r = float(qRed(px)) * inv, g = float(qGreen(px)) * inv, b = float(qBlue(px)) * inv;
            const float fa = float(a);
            auto out = [&](int i) {
                const float v = k[i * 5] * r + k[i * 5 + 1] * g + k[i * 5 + 2] * b + k[i * 5 + 3] * fa + k[i * 5 + 4];
                return std::clamp(v, 0.0f, 255.0f);
            };
            const float na = out(3);
            const float scale = na / 255.0f;
            row[x] = qRgba(int(out(0) * scale + 0.5f), int(out(1) * scale + 0.5f), int(out(2) * scale + 0.5f),
                           int(na + 0.5f));
        }
    }
}

ColorMatrixEffect::ColorMatrixEffect(QWidget* target) : QGraphicsEffect(target), m_target(target)
{
    if (target) {
        target->setGraphicsEffect(this);
        watch(target);
    }
}

void ColorMatrixEffect::setTint(std::optional<ColorMatrix> matrix, double opacity)
{
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    if (matrix == m_matrix && opacity == m_opacity)
        return;
    m_matrix = std::move(matrix);
    m_opacity = opacity;
    m_sourceKey = 0;
    update();
}

void ColorMatrixEffect::sourceChanged(ChangeFlags flags)
{
    m_sourceKey = 0;
    QGraphicsEffect::sourceChanged(flags);
}

namespace {
// Rectangles of the out-of-date part kept apart before those within one
// part asked for are taken together.
constexpr int kStaleRects = 64;
// A part not asked for this long is no longer kept up to date.
constexpr qint64 kAskedLatelyMs = 1000;
constexpr qsizetype kAskedParts = 16;
} // namespace

void ColorMatrixEffect::draw(QPainter* painter)
{
    if (changesNothing()) {
        // Straight into the window, and only where it was dirty (the
        // source's paint leaves no clip of the window behind).
        const QRegion dirty = painter->paintEngine() ? painter->paintEngine()->systemClip() : QRegion();
        drawSource(painter);
        // What was just drawn of the parts asked for lately is taken from
        // the window's own pixels; the rest is known stale (its paints tell
        // where) and taken again when next asked for. Whether the picture
        // changed is told then: a repaint for what lies over the widget
        // changes nothing in it.
        m_stale -= takeDrawn(*painter, dirty);
        return;
    }
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    // A partial repaint of a widget that did not change reuses the picture.
    if (m_sourceKey == 0 || source.cacheKey() != m_sourceKey || m_frame.isNull() || m_frameFor.isValid()) {
        QImage frame = source.toImage();
        if (m_matrix)
            applyColorMatrix(frame, *m_matrix);
        m_frame = frame;
        m_frameFor = QSize();
        m_sourceKey = source.cacheKey();
        ++m_generation;
    }
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->drawImage(offset, m_frame);
    painter->restore();
}

void ColorMatrixEffect::watch(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType())
            watch(child);
}

bool ColorMatrixEffect::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child && child->isWidgetType())
            watch(child);
    } else if (event->type() == QEvent::Paint && !m_copying && m_target) {
        // Each paint of the widget or of what lies in it tells where its
        // picture may have changed.
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == m_target || m_target->isAncestorOf(widget)) {
            const QPoint at = widget == m_target ? QPoint() : widget->mapTo(m_target.data(), QPoint());
            const QRegion painted = static_cast<QPaintEvent*>(event)->region().translated(at);
            // Kept to the cell only where it is asked for; elsewhere that
            // something was painted is enough.
            m_stale += painted & m_watched;
            if (!m_staleBeyond && !(painted - m_watched).isEmpty())
                m_staleBeyond = true;
            if (m_stale.rectCount() > kStaleRects) {
                QRegion bounds;
                for (const QRect& part : m_watched)
                    bounds += (m_stale & part).boundingRect();
                m_stale = bounds;
            }
        }
    }
    return QGraphicsEffect::eventFilter(watched, event);
}

QRegion ColorMatrixEffect::takeDrawn(QPainter& painter, const QRegion& clip)
{
    // Only a paint into the window's own pixels, unscaled, over a picture
    // already taken at this size.
    if (m_copying || !m_target || m_watched.isEmpty() || m_frameFor != m_target->size() || m_frame.isNull())
        return {};
    QBackingStore* store = m_target->window()->backingStore();
    QPaintDevice* device = painter.device();
    if (!store || !device || store->paintDevice() != device || device->devType() != QInternal::Image)
        return {};
    const auto* window = static_cast<const QImage*>(device);
    if (window->format() != QImage::Format_RGB32 && window->format() != QImage::Format_ARGB32_Premultiplied)
        return {};
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return {};
    const QPoint offset(int(t.dx()), int(t.dy()));
    const QRegion taken = clip.translated(-offset) & m_watched & QRect(-offset, window->size()) & m_target->rect();
    if (taken.isEmpty())
        return {};
    // Each pixel of the picture is the widget's pixel under its centre: what
    // a copy drawn at that scale shows of what is drawn in whole pixels.
    const QSize size = m_target->size();
    if (m_samplesFor != size) {
        const auto samples = [](int small, int whole) {
            std::vector<int> at(static_cast<size_t>(small));
            const double s = double(small) / whole;
            for (int i = 0; i < small; ++i)
                at[size_t(i)] = std::clamp(int(std::floor((i + 0.5) / s)), 0, whole - 1);
            return at;
        };
        m_columns = samples(m_frame.width(), size.width());
        m_rows = samples(m_frame.height(), size.height());
        m_samplesFor = size;
    }
    const quint32 opaque = window->format() == QImage::Format_RGB32 ? 0xff000000u : 0u;
    for (const QRect& r : taken) {
        const auto x0 = std::lower_bound(m_columns.begin(), m_columns.end(), r.left());
        const auto x1 = std::upper_bound(x0, m_columns.end(), r.right());
        const auto y0 = std::lower_bound(m_rows.begin(), m_rows.end(), r.top());
        const auto y1 = std::upper_bound(y0, m_rows.end(), r.bottom());
        if (x0 == x1 || y0 == y1)
            continue;
        const int i0 = int(x0 - m_columns.begin());
        for (auto y = y0; y != y1; ++y) {
            const auto* from = reinterpret_cast<const quint32*>(window->constScanLine(*y + offset.y())) + offset.x();
            auto* to = reinterpret_cast<quint32*>(m_frame.scanLine(int(y - m_rows.begin()))) + i0;
            for (auto x = x0; x != x1; ++x, ++to) {
                const quint32 px = from[*x] | opaque;
                if (*to != px) {
                    *to = px;
                    m_drawnChanged = true;
                }
            }
        }
    }
    return taken;
}

QImage ColorMatrixEffect::lastFrame() const
{
    if (m_copying || !m_target || m_target->size().isEmpty() || !changesNothing())
        return m_frame;
    QRegion wanted = m_stale;
    if (m_staleBeyond)
        wanted += QRegion(m_target->rect()) - m_watched;
    m_staleBeyond = false;
    return refresh(wanted);
}

QImage ColorMatrixEffect::lastFrame(const QRect& within) const
{
    if (m_copying || !m_target || m_target->size().isEmpty() || !changesNothing())
        return m_frame;
    noteAsked(within & m_target->rect());
    // All the parts asked for lately at once: one take a frame.
    return refresh(m_stale);
}

void ColorMatrixEffect::noteAsked(const QRect& area) const
{
    if (!m_clock.isValid())
        m_clock.start();
    const qint64 now = m_clock.elapsed();
    bool known = false, gone = false;
    for (qsizetype i = m_asked.size() - 1; i >= 0; --i) {
        if (m_asked[i].area == area) {
            m_asked[i].at = now;
            known = true;
        } else if (now - m_asked[i].at > kAskedLatelyMs) {
            m_asked.removeAt(i);
            gone = true;
        }
    }
    if (!known && !area.isEmpty()) {
        m_asked.push_back({area, now});
        if (m_asked.size() > kAskedParts) {
            m_asked.erase(std::min_element(m_asked.begin(), m_asked.end(),
                                           [](const Asked& a, const Asked& b) { return a.at < b.at; }));
            gone = true;
        }
    }
    if (known && !gone)
        return;
    QRegion watched;
    for (const Asked& a : m_asked)
        watched += a.area;
    // A part let go of is out of date as soon as anything is painted
    // there; a new one is if anything was painted beyond those asked for.
    if (!(m_stale - watched).isEmpty())
        m_staleBeyond = true;
    if (m_staleBeyond)
        m_stale += watched - m_watched;
    m_stale &= watched;
    m_watched = watched;
}

QImage ColorMatrixEffect::refresh(const QRegion& asked) const
{
    // Those who ask blur it widely: a quarter of the size loses nothing
    // they show, and costs a sixteenth of a full copy.
    constexpr int kReduction = 4;
    const QSize size = m_target->size();
    const QSize small((size.width() + kReduction - 1) / kReduction, (size.height() + kReduction - 1) / kReduction);
    if (std::exchange(m_drawnChanged, false))
        ++m_generation;
    QRegion wanted = asked;
    if (m_frame.size() != small || m_frameFor != size) {
        m_frame = QImage(small, QImage::Format_ARGB32_Premultiplied);
        m_frame.fill(Qt::transparent);
        m_frameFor = size;
        m_stale = m_watched;
        m_staleBeyond = false;
        wanted = m_target->rect();
        ++m_generation;
    }
    if (wanted.isEmpty())
        return m_frame;
    m_stale -= wanted;
    const double sx = double(small.width()) / size.width(), sy = double(small.height()) / size.height();
    // The picture's pixels that take in what is wanted, and the widget's
    // part drawn for them: a pixel of the picture more all round, so that
    // each of theirs is drawn as in a picture taken whole.
    QRegion pixels, drawn;
    for (const QRect& r : wanted) {
        const QRect px = QRect(QPoint(int(std::floor(r.left() * sx)), int(std::floor(r.top() * sy))),
                               QPoint(int(std::ceil((r.right() + 1) * sx)) - 1, int(std::ceil((r.bottom() + 1) * sy)) - 1)) &
                         m_frame.rect();
        pixels += px;
        drawn += QRectF((px.x() - 1) / sx, (px.y() - 1) / sy, (px.width() + 2) / sx, (px.height() + 2) / sy).toAlignedRect();
    }
    drawn &= m_target->rect();
    // Taken aside, unless someone still holds the spare: a new picture each
    // frame would map fresh pages each frame.
    if (m_spare.size() != small || !m_spare.isDetached())
        m_spare = QImage(small, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&m_spare);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : drawn)
            p.fillRect(QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy).toAlignedRect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.scale(sx, sy);
        m_copying = true;
        m_target->render(&p, drawn.boundingRect().topLeft(), drawn, QWidget::DrawChildren);
        m_copying = false;
    }
    // Only what differs goes in: the picture is new only then.
    bool changed = false;
    for (const QRect& r : pixels) {
        const size_t bytes = size_t(r.width()) * 4;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const uchar* now = m_spare.constScanLine(y) + size_t(r.x()) * 4;
            if (std::memcmp(std::as_const(m_frame).constScanLine(y) + size_t(r.x()) * 4, now, bytes) == 0)
                continue;
            std::memcpy(m_frame.scanLine(y) + size_t(r.x()) * 4, now, bytes);
            changed = true;
        }
    }
    if (changed)
        ++m_generation;
    return m_frame;
}

} // namespace tavrin::widgets
