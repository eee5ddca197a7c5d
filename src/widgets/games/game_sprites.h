#pragma once

// Small pictures the game boards draw many times a frame: a bubble, a block
// or a droplet drawn once into an image and copied, and rings and discs
// covered pixel by pixel. Qt's raster engine hands any antialiased fill of
// more than about a hundred spans to its thread pool and waits; a copied
// image is one blend of its rows and never does.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>

#include <cstdint>
#include <functional>

class QPainter;

namespace tavrin::widgets::games {

// Whether `p` maps logical pixels onto device pixels by a shift and the
// screen's pixel ratio alone, so a picture can be copied onto it as is.
bool copiesPixels(const QPainter& p);
double devicePixelRatioOf(const QPainter& p);

struct SpriteKey {
    int kind = 0;
    std::int64_t a = 0, b = 0, c = 0, d = 0;
    friend bool operator==(const SpriteKey&, const SpriteKey&) = default;
};
size_t qHash(const SpriteKey& key, size_t seed = 0);

// The pictures of one thread's painters, the least recently used dropped
// past a budget of pixels.
class SpriteCache {
public:
    static SpriteCache& local();

    // The picture of `key`, `size` device pixels at `dpr`, made by `draw`
    // (given a painter in logical pixels on a clear image) on first use.
    const QImage& sprite(const SpriteKey& key, QSize size, double dpr, const std::function<void(QPainter&)>& draw);
    qsizetype count() const { return m_entries.size(); }
    void clear();

private:
    struct Entry {
        QImage image;
        std::uint64_t used = 0;
    };
    void trim();

    QHash<SpriteKey, Entry> m_entries;
    std::uint64_t m_clock = 0;
    qint64 m_pixels = 0;
};

// Copies `sprite` so that its device pixel `anchor` falls on the logical
// point `at`, snapped to the nearest device pixel.
void blitSprite(QPainter& p, const QImage& sprite, QPointF anchor, QPointF at, double opacity = 1);

// A disc (`stroke` 0) or a ring of `radius` round `centre`. Copied from a
// picture covered pixel by pixel where the painter copies pixels, drawn by
// Qt otherwise.
void paintRound(QPainter& p, QPointF centre, double radius, double stroke, QColor colour);

} // namespace tavrin::widgets::games
