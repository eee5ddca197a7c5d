/*
 * Caches small pictures per thread and draws them, along with discs and rings, straight onto a
 * painter's pixel grid. A caller gets a picture from the thread's cache, which draws it on first
 * use, and blitSprite then places it on a whole device pixel. paintRound bypasses the cache and
 * computes a fresh image on each call, unless the painter is rotated or zoomed. The use counter
 * stamped on entries decides what trimming drops.
 */
#include "widgets/games/game_sprites.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::widgets::games {

namespace {

// About 32 MB of pictures: a board's bubbles in every hue and wobble they
// pass through in a few seconds.
constexpr qint64 kPixelBudget = 8 * 1024 * 1024;

} // namespace

double devicePixelRatioOf(const QPainter& p)
{
    return p.device() ? p.device()->devicePixelRatioF() : 1.0;
}

bool copiesPixels(const QPainter& p)
{
    // Transform types up to TxScale hold shifts and scales, so rotation and shear fail here. Both
    // factors must then equal the pixel ratio: a zoom of 1.5 at ratio 2 gives 3 and fails, as does
    // mirroring.
    const QTransform t = p.deviceTransform();
    const double dpr = devicePixelRatioOf(p);
    return t.type() <= QTransform::TxScale && std::abs(t.m11() - dpr) < 1e-9 && std::abs(t.m22() - dpr) < 1e-9;
}

size_t qHash(const SpriteKey& key, size_t seed)
{
    return qHashMulti(seed, key.kind, key.a, key.b, key.c, key.d);
}

SpriteCache& SpriteCache::local()
{
    thread_local SpriteCache cache;
    return cache;
}

// On a hit, size, dpr and draw are ignored, so the key must cover whatever changes the picture.
// The reference points into the hash: use it before the next call that may insert, trim or clear.
const QImage& SpriteCache::sprite(const SpriteKey& key, QSize size, double dpr,
                                  const std::function<void(QPainter&)>& draw)
{
    ++m_clock;
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        it->used = m_clock;
        return it->image;
    }
    QImage image(size.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved into the cache.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    m_pixels += qint64(image.width()) * image.height();
    auto it = m_entries.insert(key, Entry{std::move(image), m_clock});
    if (m_pixels > kPixelBudget) {
        trim();
        // Erasing invalidates iterators, so the entry is looked up again. It is still there
        // because it carries the newest stamp and trim() drops only older ones.
        it = m_entries.find(key);
    }
    return it->image;
}

void SpriteCache::clear()
{
    m_entries.clear();
    m_pixels = 0;
}

void SpriteCache::trim()
{
    // Down to half the budget at once, newest kept first, so that trimming
    // is rare.
    std::vector<std::pair<std::uint64_t, qint64>> uses;
    uses.reserve(size_t(m_entries.size()));
    for (const Entry& e : std::as_const(m_entries))
        uses.emplace_back(e.used, qint64(e.image.width()) * e.image.height());
    std::sort(uses.begin(), uses.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    qint64 kept = 0;
    // Starting at the current clock keeps the newest entry even if it alone exceeds half the
    // budget, as a picture of 5 million pixels would.
    std::uint64_t cutoff = m_clock;
    for (const auto& [used, pixels] : uses) {
        if (kept + pixels > kPixelBudget / 2)
            break;
        kept += pixels;
        cutoff = used;
    }
    m_pixels = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->used < cutoff) {
            it = m_entries.erase(it);
        } else {
            m_pixels += qint64(it->image.width()) * it->image.height();
            ++it;
        }
    }
}

void blitSprite(QPainter& p, const QImage& sprite, QPointF anchor, QPointF at, double opacity)
{
    if (opacity <= 0)
        return;
    const QTransform t = p.deviceTransform();
    // The anchor is in device pixels, so it is subtracted after mapping. At ratio 2 with no shift,
    // at (10.3, 5) and anchor (8, 8) give (12.6, 2), snapped to (13, 2) and mapped back to logical
    // (6.5, 1) for drawImage.
    const QPointF device = t.map(at) - anchor;
    const QPointF snapped(std::round(device.x()), std::round(device.y()));
    const double before = p.opacity();
    if (opacity < 1)
        p.setOpacity(before * opacity);
    p.drawImage(t.inverted().map(snapped), sprite);
    if (opacity < 1)
        p.setOpacity(before);
}

void paintRound(QPainter& p, QPointF centre, double radius, double stroke, QColor colour)
{
    if (radius <= 0 || colour.alpha() == 0)
        return;
    if (!copiesPixels(p)) {
        p.save();
        if (stroke > 0) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(colour, stroke));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
        }
        p.drawEllipse(centre, radius, radius);
        p.restore();
        return;
    }
    const double dpr = devicePixelRatioOf(p);
    const QPointF c = p.deviceTransform().map(centre);
    const double r = radius * dpr;
    const double w = stroke * dpr;
    // From here on lengths are device pixels. Radius 10 and stroke 2 at ratio 2 give outer 22 and
    // inner 18; inner -1 marks a disc.
    const double outer = stroke > 0 ? r + w / 2 : r;
    const double inner = stroke > 0 ? r - w / 2 : -1;
    // The extra pixel on each side leaves room for the soft edge, which reaches half a pixel past
    // the outer radius.
    const int x0 = int(std::floor(c.x() - outer - 1)), y0 = int(std::floor(c.y() - outer - 1));
    const int x1 = int(std::ceil(c.x() + outer + 1)), y1 = int(std::ceil(c.y() + outer + 1));
    QImage image(x1 - x0, y1 - y0, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRgb base = qPremultiply(colour.rgba());
    // A pixel's share of the shape: how far inside the edge its centre lies,
    // plus a half, clamped; a ring is its outer disc less its inner one.
    auto share = [](double edge, double d) { return std::clamp(edge - d + 0.5, 0.0, 1.0); };
    for (int j = 0; j < image.height(); ++j) {
        const double dy = y0 + j + 0.5 - c.y();
        const double reach = (outer + 1) * (outer + 1) - dy * dy;
        if (reach <= 0)
            continue;
        const double half = std::sqrt(reach);
        // Pixels well inside a ring's hole stay clear.
        const double hole = inner - 1 > std::abs(dy) ? std::sqrt((inner - 1) * (inner - 1) - dy * dy) : -1;
        const int from = std::max(0, int(std::floor(c.x() - half)) - x0);
        const int to = std::min(image.width(), int(std::ceil(c.x() + half)) - x0 + 1);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
        for (int i = from; i < to; ++i) {
            const double dx = x0 + i + 0.5 - c.x();
            // In rows that miss the hole, hole is -1 and nothing is skipped.
            if (std::abs(dx) < hole)
                continue;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double cover = share(outer, d) - (inner > -0.5 ? share(inner, d) : 0.0);
            if (cover <= 0)
                continue;
            // The colour is premultiplied, so all four channels shrink by the same cover: alpha
            // 200 and red 100 at cover 0.5 become 100 and 50.
            auto scaled = [cover](int v) { return int(v * cover + 0.5); };
            line[i] = qRgba(scaled(qRed(base)), scaled(qGreen(base)), scaled(qBlue(base)), scaled(qAlpha(base)));
        }
    }
    image.setDevicePixelRatio(dpr);
    // The corner is a whole device pixel, and the centre's fraction is already in the cover, so
    // unlike blitSprite the shape isn't snapped.
    p.drawImage(p.deviceTransform().inverted().map(QPointF(x0, y0)), image);
}

} // namespace tavrin::widgets::games
