#include "widgets/hero/hero_glass.h"

#include "platform/reactive/provider_scope.h"
#include "theme/app_colors.h"
#include "theme/soft_blur.h"
#include "widgets/atmosphere/window_watch.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavrin::widgets {

HeroBackdropSource* HeroBackdropSource::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* source = dynamic_cast<HeroBackdropSource*>(w))
            return source;
    return nullptr;
}

GlassBlurCache::Work GlassBlurCache::workFor(const QRectF& crop, double sigma)
{
    // A blur this wide shows no detail finer than about sigma / 3 pixels,
    // so the crop is worked at that scale, with a margin so its edges take
    // in what lies beside them.
    Work w;
    w.scale = sigma > 3 ? 3.0 / sigma : 1.0;
    w.sigma = sigma * w.scale;
    const double margin = 3 * sigma;
    const QRectF padded = crop.adjusted(-margin, -margin, margin, margin);
    w.origin = padded.topLeft();
    w.size = QSize(std::max(1, int(std::ceil(padded.width() * w.scale))), std::max(1, int(std::ceil(padded.height() * w.scale))));
    w.inner = QRectF(margin * w.scale, margin * w.scale, crop.width() * w.scale, crop.height() * w.scale).toAlignedRect();
    return w;
}

void GlassBlurCache::layIn(QImage& work, const Work& w, const QImage& backdrop, const QRegion& part)
{
    QPainter p(&work);
    p.setClipRegion(part);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(part.boundingRect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(w.scale, w.scale);
    p.translate(-w.origin);
    // In the backdrop's own pixels, whatever its pixel ratio.
    p.drawImage(QRectF(0, 0, backdrop.width(), backdrop.height()), backdrop, QRectF(backdrop.rect()));
}

QImage GlassBlurCache::blurCrop(const QImage& backdrop, const QRectF& crop, double sigma)
{
    if (backdrop.isNull() || !(crop.width() >= 1) || !(crop.height() >= 1))
        return {};
    const Work w = workFor(crop, sigma);
    QImage work(w.size, QImage::Format_ARGB32_Premultiplied);
    layIn(work, w, backdrop, work.rect());
    theme::blurImageInPlace(work, w.sigma);
    return work.copy(w.inner);
}

BlurredBehind GlassBlurCache::behind(QWidget* self, const QRectF& rect, double sigma)
{
    HeroBackdropSource* source = HeroBackdropSource::of(self);
    if (!source)
        return {};
    QWidget* origin = source->backdropOrigin();
    // The origin is a sibling layer, not an ancestor: map through the window.
    if (!origin || origin->window() != self->window())
        return {};
    const QPoint inWindow = self->mapTo(self->window(), rect.topLeft().toPoint());
    const QPoint corner = origin->mapFrom(origin->window(), inWindow);
    const QRect where = QRect(corner, rect.size().toSize()).intersected(origin->rect());
    if (where.isEmpty())
        return {};
    // All the blur reads: three sigmas beside the card, and a pixel or two
    // of a backdrop kept at a quarter of the size.
    const int reads = int(std::ceil(3 * sigma)) + 8;
    const QImage backdrop = source->backdropImageWithin(where.adjusted(-reads, -reads, reads, reads));
    if (backdrop.isNull())
        return {};
    const QRectF covered(rect.topLeft() + QPointF(where.topLeft() - corner), QSizeF(where.size()));
    if (source->backdropGeneration() == m_generation && where == m_rect && sigma == m_sigma && !m_image.isNull())
        return {m_image, covered, 0, {}, {}};
    // The backdrop may be kept at another scale than the origin's pixels.
    const double sx = double(backdrop.width()) / std::max(1, origin->width());
    const double sy = double(backdrop.height()) / std::max(1, origin->height());
    const QRectF crop(where.x() * sx, where.y() * sy, where.width() * sx, where.height() * sy);
    // All the blur reads: the crop with its margin, and a pixel more for
    // the smooth scaling.
    const double margin = 3 * sigma * sx;
    const QRect read = crop.adjusted(-margin - 1, -margin - 1, margin + 1, margin + 1).toAlignedRect() & backdrop.rect();
    const bool samePlace = where == m_rect && sigma == m_sigma && backdrop.size() == m_backdropSize &&
                           read == m_sourceRect && !m_image.isNull() && m_source.format() == backdrop.format() &&
                           m_source.size() == read.size() && backdrop.depth() == 32;
    m_generation = source->backdropGeneration();
    if (samePlace) {
        // A new picture mostly moves a little of what lies behind a card:
        // only what that reaches is worked again.
        const QRegion changed = changedSince(backdrop, read);
        if (changed.isEmpty())
            return {m_image, covered, 0, {}, {}};
        const qint64 before = m_image.cacheKey();
        const QRegion redone = reblur(backdrop, changed);
        for (const QRect& c : changed)
            for (int y = c.top(); y <= c.bottom(); ++y)
                std::memcpy(m_source.scanLine(y - read.y()) + size_t(c.x() - read.x()) * 4,
                            backdrop.constScanLine(y) + size_t(c.x()) * 4, size_t(c.width()) * 4);
        return {m_image, covered, before, redone.boundingRect(), redone};
    }
    m_workAt = workFor(crop, sigma * sx);
    m_work = QImage(m_workAt.size, QImage::Format_ARGB32_Premultiplied);
    layIn(m_work, m_workAt, backdrop, m_work.rect());
    QImage blurred = m_work;
    theme::blurImageInPlace(blurred, m_workAt.sigma);
    m_image = blurred.copy(m_workAt.inner);
    m_rect = where;
    m_sigma = sigma;
    m_backdropSize = backdrop.size();
    m_sourceRect = read;
    m_source = backdrop.copy(read);
    return {m_image, covered, 0, {}, {}};
}

QRegion GlassBlurCache::changedSince(const QImage& backdrop, const QRect& read) const
{
    // Runs of a row this close are taken as one, and rows of the same runs
    // as one rectangle: a piece the less costs more than the pixels between.
    constexpr int kGap = 8;
    const int w = read.width();
    QList<QRect> growing, done, row;
    auto sameRuns = [&] {
        if (row.size() != growing.size())
            return false;
        for (qsizetype i = 0; i < row.size(); ++i)
            if (row[i].left() != growing[i].left() || row[i].right() != growing[i].right())
                return false;
        return true;
    };
    for (int y = 0; y < read.height(); ++y) {
        const auto* was = reinterpret_cast<const quint32*>(m_source.constScanLine(y));
        const auto* now = reinterpret_cast<const quint32*>(backdrop.constScanLine(read.y() + y)) + read.x();
        row.clear();
        if (std::memcmp(was, now, size_t(w) * 4) != 0)
            for (int x = 0; x < w;) {
                if (was[x] == now[x]) {
                    ++x;
                    continue;
                }
                int last = x;
                for (int k = x + 1; k < w && k - last <= kGap; ++k)
                    if (was[k] != now[k])
                        last = k;
                row.push_back(QRect(read.x() + x, read.y() + y, last - x + 1, 1));
                x = last + 1;
            }
        if (!row.isEmpty() && sameRuns()) {
            for (QRect& r : growing)
                r.setBottom(read.y() + y);
            continue;
        }
        done += growing;
        growing = row;
    }
    done += growing;
    QRegion changed;
    for (const QRect& r : done)
        changed += r;
    return changed;
}

namespace {

// How far the blur carries a pixel: theme::blurImageInPlace lays three
// boxes whose widths are picked so their variance is sigma squared, and a
// pixel reaches as far as their radii together.
int blurReach(double sigma)
{
    if (sigma < 0.5)
        return 0;
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int lowerCount = int(std::lround(m));
    int reach = 0;
    for (int i = 0; i < n; ++i)
        reach += std::max(0, ((i < lowerCount ? lower : upper) - 1) / 2);
    return reach;
}

} // namespace

QRegion GlassBlurCache::reblur(const QImage& backdrop, const QRegion& changed)
{
    const Work& w = m_workAt;
    const int reach = blurReach(w.sigma);
    // The work's pixels whose smooth samples take in a changed pixel, as
    // pieces whose blurs read apart: those that would read the same pixels
    // are worked as one.
    QList<QRect> pieces;
    for (const QRect& c : changed) {
        const QRectF at((c.x() - 1 - w.origin.x()) * w.scale, (c.y() - 1 - w.origin.y()) * w.scale,
                        (c.width() + 2) * w.scale, (c.height() + 2) * w.scale);
        QRect laid = at.toAlignedRect().adjusted(-1, -1, 1, 1) & m_work.rect();
        if (laid.isEmpty())
            continue;
        for (qsizetype i = 0; i < pieces.size();) {
            const QRect apart = pieces[i].adjusted(-2 * reach, -2 * reach, 2 * reach, 2 * reach);
            if (apart.intersects(laid.adjusted(-2 * reach, -2 * reach, 2 * reach, 2 * reach))) {
                laid |= pieces[i];
                pieces.removeAt(i);
                i = 0;
            } else {
                ++i;
            }
        }
        pieces.push_back(laid);
    }
    if (pieces.isEmpty())
        return {};
    QRegion laid;
    for (const QRect& piece : pieces)
        laid += piece;
    layIn(m_work, w, backdrop, laid);
    // The blur moves a change as far as its reach; a pixel within the reach
    // of that is worked from all it reads, and no farther one is needed.
    QRegion redone;
    for (const QRect& piece : pieces) {
        const QRect moved = piece.adjusted(-reach, -reach, reach, reach) & m_work.rect() & w.inner;
        const QRect read = piece.adjusted(-2 * reach, -2 * reach, 2 * reach, 2 * reach) & m_work.rect();
        if (moved.isEmpty())
            continue;
        QImage part = m_work.copy(read);
        theme::blurImageInPlace(part, w.sigma);
        const QRect into = moved.translated(-w.inner.topLeft());
        for (int y = 0; y < moved.height(); ++y)
            std::memcpy(m_image.scanLine(into.y() + y) + size_t(into.x()) * 4,
                        part.constScanLine(moved.y() - read.y() + y) + size_t(moved.x() - read.x()) * 4,
                        size_t(moved.width()) * 4);
        redone += into;
    }
    return redone;
}

void HeroGlassPainter::paint(QPainter& p, const QRectF& rect, const BlurredBehind& behind) const
{
    if (rect.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    p.setClipPath(clip);
    if (!behind.image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(behind.rect, behind.image);
    }
    const QColor fill = theme::color(colors.glass);
    const double alpha = fill.alphaF();
    QLinearGradient sheen(rect.topLeft(), rect.bottomRight());
    auto at = [&](double opacity) {
        QColor c = fill;
        c.setAlphaF(std::clamp(alpha * opacity, 0.0, 1.0));
        return c;
    };
    sheen.setColorAt(0, at(firstOpacity));
    sheen.setColorAt(0.62, at(firstOpacity * 0.92));
    sheen.setColorAt(1, at(lastOpacity));
    p.fillRect(rect, sheen);
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme::withOpacity(colors.glassInk, borderOpacity), 1));
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

HeroGlass::HeroGlass(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("HeroGlass"));
    if (m_child)
        m_child->setParent(this);
}

bool HeroGlass::nested() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<HeroGlass*>(w))
            return true;
    return false;
}

QSize HeroGlass::sizeHint() const
{
    const QSize inner = m_child ? m_child->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    return nested() ? inner : inner + QSize(2 * kPadX, 2 * kPadY);
}

void HeroGlass::resizeEvent(QResizeEvent*)
{
    if (!m_child)
        return;
    if (nested())
        m_child->setGeometry(rect());
    else
        m_child->setGeometry(rect().adjusted(kPadX, kPadY, -kPadX, -kPadY));
}

bool HeroGlass::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        resizeEvent(nullptr);
    return QWidget::event(event);
}

void HeroGlass::paintEvent(QPaintEvent* event)
{
    if (nested())
        return;
    QPainter p(this);
    const QRectF r(rect());
    const HeroGlassPainter glass{ProviderScope::of(this).container().read(theme::appColorsProvider)};
    const BlurredBehind behind = m_cache.behind(this, r, kSigma);
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (behind.image.isNull() || pixels.isEmpty()) {
        glass.paint(p, r, behind);
        return;
    }
    // The backdrop under a card moves thirty times a second; its rounded
    // clip, sheen and hairline do not. They are drawn once per size and
    // colours, and each frame is three plain copies into the card.
    const auto key = std::make_tuple(glass.colors.glass, glass.colors.glassInk);
    if (m_pieces.size() != pixels || m_piecesKey != key) {
        m_pieces = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_pieces.setDevicePixelRatio(dpr);
        m_pieces.fill(Qt::transparent);
        QPainter pp(&m_pieces);
        glass.paint(pp, r);
        m_mask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_mask.setDevicePixelRatio(dpr);
        m_mask.fill(Qt::transparent);
        QPainter mp(&m_mask);
        mp.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(r, glass.radius, glass.radius);
        mp.fillPath(clip, Qt::white);
        mp.end();
        // Where the clip takes something off: the rounded corners and any
        // edge the antialiasing leaves short of opaque.
        m_maskEdges = QRegion();
        m_edgeRuns.clear();
        for (int y = 0; y < m_mask.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(m_mask.constScanLine(y));
            for (int x = 0; x < m_mask.width();) {
                if (qAlpha(row[x]) == 255) {
                    ++x;
                    continue;
                }
                const int from = x;
                while (x < m_mask.width() && qAlpha(row[x]) != 255)
                    ++x;
                m_maskEdges += QRectF(from / dpr, y / dpr, (x - from) / dpr, 1 / dpr).toAlignedRect();
                m_edgeRuns.push_back({y, from, x});
            }
        }
        m_piecesKey = key;
    }
    // Made again only for a new blurred backdrop, and only where that
    // changed: a repaint for what lies over the card copies it as it is.
    const CardKey cardKey{behind.image.cacheKey(), behind.rect, pixels, key};
    CardKey after = cardKey;
    after.behind = behind.after;
    QRegion redo;
    if (m_card.isNull() || m_card.size() != pixels || (m_cardKey != cardKey && (behind.after == 0 || m_cardKey != after))) {
        if (m_card.size() != pixels)
            m_card = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        redo = rect();
    } else if (m_cardKey != cardKey) {
        // The changed pixels as they are scaled onto the card, with one of
        // theirs around for the smooth scaling.
        const double kx = behind.rect.width() / behind.image.width();
        const double ky = behind.rect.height() / behind.image.height();
        for (const QRect& c : behind.parts) {
            const QRectF on(behind.rect.x() + (c.x() - 1) * kx, behind.rect.y() + (c.y() - 1) * ky, (c.width() + 2) * kx,
                            (c.height() + 2) * ky);
            redo += on.toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
        }
    }
    if (!redo.isEmpty()) {
        m_card.setDevicePixelRatio(dpr);
        QPainter cp(&m_card);
        cp.setRenderHint(QPainter::SmoothPixmapTransform);
        // A band of rows at a time, here: a draw of a card's height would be
        // split over the pool's threads, and handing the whole to one of
        // them costs a wake-up of its own each frame.
        const int rows = std::max(1, int(kRowsInOnePiece / dpr));
        for (const QRect& part : redo)
            for (int y = part.top(); y <= part.bottom(); y += rows) {
                const QRect band(part.left(), y, part.width(), std::min(rows, part.bottom() + 1 - y));
                cp.setClipRect(band);
                // Over a cleared band the blur lands as it is: laid straight
                // in where it covers the band.
                cp.setCompositionMode(QPainter::CompositionMode_Source);
                if (behind.rect.contains(QRectF(band))) {
                    cp.drawImage(behind.rect, behind.image);
                    cp.setCompositionMode(QPainter::CompositionMode_SourceOver);
                } else {
                    cp.fillRect(band, Qt::transparent);
                    cp.setCompositionMode(QPainter::CompositionMode_SourceOver);
                    cp.drawImage(behind.rect, behind.image);
                }
                // The clip only where it takes something off: at one pixel a
                // point, straight on the card's pixels, as the painter would
                // lay it (each channel times the clip's alpha, rounded).
                if (dpr == 1) {
                    clipEdges(band);
                    cp.drawImage(QPointF(0, 0), m_pieces);
                    continue;
                }
                const QRegion edges = m_maskEdges & band;
                if (!edges.isEmpty()) {
                    cp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                    for (const QRect& edge : edges) {
                        cp.setClipRect(edge);
                        cp.drawImage(QPointF(0, 0), m_mask);
                    }
                    cp.setClipRect(band);
                    cp.setCompositionMode(QPainter::CompositionMode_SourceOver);
                }
                cp.drawImage(QPointF(0, 0), m_pieces);
            }
    }
    m_cardKey = cardKey;
    // Each band straight from its own pixels: no clip to set for it.
    for (const QRect& r : event->region() & rect())
        for (int y = r.top(); y <= r.bottom(); y += kRowsInOnePiece) {
            const QRect band(r.left(), y, r.width(), std::min(kRowsInOnePiece, r.bottom() + 1 - y));
            p.drawImage(QRectF(band), m_card,
                        QRectF(band.x() * dpr, band.y() * dpr, band.width() * dpr, band.height() * dpr));
        }
}

void HeroGlass::clipEdges(const QRect& band)
{
    const auto first = std::lower_bound(m_edgeRuns.begin(), m_edgeRuns.end(), band.top(),
                                        [](const EdgeRun& run, int y) { return run.y < y; });
    const int stride = int(m_card.bytesPerLine());
    uchar* bits = m_card.bits();
    for (auto run = first; run != m_edgeRuns.end() && run->y <= band.bottom(); ++run) {
        const int from = std::max(run->from, band.left()), to = std::min(run->to, band.right() + 1);
        auto* row = reinterpret_cast<quint32*>(bits + size_t(run->y) * size_t(stride));
        const auto* clip = reinterpret_cast<const QRgb*>(m_mask.constScanLine(run->y));
        for (int x = from; x < to; ++x) {
            const quint32 a = qAlpha(clip[x]);
            quint32 px = row[x];
            quint32 t = (px & 0xff00ff) * a;
            t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
            px = ((px >> 8) & 0xff00ff) * a;
            px = (px + ((px >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
            row[x] = px | t;
        }
    }
}

bool InheritedHeroGlass::of(const QWidget* widget)
{
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (qobject_cast<const HeroGlass*>(w))
            return true;
    return false;
}

} // namespace tavrin::widgets
