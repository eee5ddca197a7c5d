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

QImage GlassBlurCache::blurCrop(const QImage& backdrop, const QRectF& crop, double sigma)
{
    if (backdrop.isNull() || !(crop.width() >= 1) || !(crop.height() >= 1))
        return {};
    // A blur this wide shows no detail finer than about sigma / 3 pixels,
    // so the crop is worked at that scale, with a margin so its edges take
    // in what lies beside them.
    const double scale = sigma > 3 ? 3.0 / sigma : 1.0;
    const double margin = 3 * sigma;
    const QRectF padded = crop.adjusted(-margin, -margin, margin, margin);
    const QSize out(std::max(1, int(std::ceil(padded.width() * scale))), std::max(1, int(std::ceil(padded.height() * scale))));
    QImage work(out, QImage::Format_ARGB32_Premultiplied);
    work.fill(Qt::transparent);
    {
        QPainter p(&work);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(scale, scale);
        p.translate(-padded.topLeft());
        // In the backdrop's own pixels, whatever its pixel ratio.
        p.drawImage(QRectF(0, 0, backdrop.width(), backdrop.height()), backdrop, QRectF(backdrop.rect()));
    }
    theme::blurImageInPlace(work, sigma * scale);
    const QRectF inner(margin * scale, margin * scale, crop.width() * scale, crop.height() * scale);
    return work.copy(inner.toAlignedRect());
}

BlurredBehind GlassBlurCache::behind(QWidget* self, const QRectF& rect, double sigma)
{
    HeroBackdropSource* source = HeroBackdropSource::of(self);
    if (!source)
        return {};
    QWidget* origin = source->backdropOrigin();
    const QImage backdrop = source->backdropImage();
    if (!origin || backdrop.isNull())
        return {};
    // The origin is a sibling layer, not an ancestor: map through the window.
    if (origin->window() != self->window())
        return {};
    const QPoint inWindow = self->mapTo(self->window(), rect.topLeft().toPoint());
    const QPoint corner = origin->mapFrom(origin->window(), inWindow);
    const QRect where = QRect(corner, rect.size().toSize()).intersected(origin->rect());
    if (where.isEmpty())
        return {};
    const QRectF covered(rect.topLeft() + QPointF(where.topLeft() - corner), QSizeF(where.size()));
    if (source->backdropGeneration() == m_generation && where == m_rect && sigma == m_sigma && !m_image.isNull())
        return {m_image, covered};
    // The backdrop may be kept at another scale than the origin's pixels.
    const double sx = double(backdrop.width()) / std::max(1, origin->width());
    const double sy = double(backdrop.height()) / std::max(1, origin->height());
    const QRectF crop(where.x() * sx, where.y() * sy, where.width() * sx, where.height() * sy);
    // All the blur reads: the crop with its margin, and a pixel more for
    // the smooth scaling.
    const double margin = 3 * sigma * sx;
    const QRect read = crop.adjusted(-margin - 1, -margin - 1, margin + 1, margin + 1).toAlignedRect() & backdrop.rect();
    const bool samePlace = where == m_rect && sigma == m_sigma && backdrop.size() == m_backdropSize &&
                           read == m_sourceRect && !m_image.isNull() && m_source.format() == backdrop.format();
    m_generation = source->backdropGeneration();
    if (samePlace && sameSource(backdrop, read))
        return {m_image, covered};
    m_image = blurCrop(backdrop, crop, sigma * sx);
    m_rect = where;
    m_sigma = sigma;
    m_backdropSize = backdrop.size();
    m_sourceRect = read;
    m_source = backdrop.copy(read);
    return {m_image, covered};
}

bool GlassBlurCache::sameSource(const QImage& backdrop, const QRect& read) const
{
    if (m_source.size() != read.size() || backdrop.depth() != 32)
        return false;
    const size_t bytes = size_t(read.width()) * 4;
    for (int y = 0; y < read.height(); ++y)
        if (std::memcmp(m_source.constScanLine(y), backdrop.constScanLine(read.y() + y) + size_t(read.x()) * 4, bytes) != 0)
            return false;
    return true;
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
        m_piecesKey = key;
    }
    // Made again only for a new blurred backdrop: a repaint for what lies
    // over the card copies it as it is.
    const CardKey cardKey{behind.image.cacheKey(), behind.rect, pixels, key};
    if (m_card.isNull() || m_cardKey != cardKey) {
        if (m_card.size() != pixels)
            m_card = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_card.setDevicePixelRatio(dpr);
        m_card.fill(Qt::transparent);
        QPainter cp(&m_card);
        cp.setRenderHint(QPainter::SmoothPixmapTransform);
        // A band of rows at a time, here: a draw of a card's height would be
        // split over the pool's threads, and handing the whole to one of
        // them costs a wake-up of its own each frame.
        const int rows = std::max(1, int(kRowsInOnePiece / dpr));
        for (int y = 0; y < height(); y += rows) {
            cp.setClipRect(QRect(0, y, width(), std::min(rows, height() - y)));
            cp.setCompositionMode(QPainter::CompositionMode_SourceOver);
            cp.drawImage(behind.rect, behind.image);
            cp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            cp.drawImage(QPointF(0, 0), m_mask);
            cp.setCompositionMode(QPainter::CompositionMode_SourceOver);
            cp.drawImage(QPointF(0, 0), m_pieces);
        }
        m_cardKey = cardKey;
    }
    // Each band straight from its own pixels: no clip to set for it.
    for (const QRect& r : event->region() & rect())
        for (int y = r.top(); y <= r.bottom(); y += kRowsInOnePiece) {
            const QRect band(r.left(), y, r.width(), std::min(kRowsInOnePiece, r.bottom() + 1 - y));
            p.drawImage(QRectF(band), m_card,
                        QRectF(band.x() * dpr, band.y() * dpr, band.width() * dpr, band.height() * dpr));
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
