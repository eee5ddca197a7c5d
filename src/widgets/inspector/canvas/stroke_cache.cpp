/*
 * Finds what was computed for a stroke by its point list and computes it only on a miss: the
 * bounds at once, the path on the first request for it. Looking strokes up only adds or replaces
 * entries, so the cache grows until keepOnly() is called with the strokes still in use.
 */
#include "widgets/inspector/canvas/stroke_cache.h"

#include "widgets/inspector/canvas/canvas_rules.h"

#include <QSet>

#include <cmath>

namespace tavrin::widgets::canvas {

namespace {

bool finite(const models::CanvasPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A point that is not finite breaks the line there.
QPainterPath polyline(const QList<models::CanvasPoint>& points)
{
    QPainterPath path;
    bool open = false;
    for (const models::CanvasPoint& p : points) {
        if (!finite(p)) {
            open = false;
            continue;
        }
        if (open)
            path.lineTo(p.x, p.y);
        else
            path.moveTo(p.x, p.y);
        open = true;
    }
    return path;
}

} // namespace

// The reference lasts only until the next call that adds or drops an entry, as QHash may move its
// contents then.
StrokeCache::Held& StrokeCache::held(const models::CanvasStroke& stroke)
{
    const models::CanvasPoint* key = stroke.points.constData();
    auto it = m_entries.find(key);
    // The same storage with another length is a different list, so the entry is replaced and its
    // path with it.
    if (it == m_entries.end() || it->points.size() != stroke.points.size())
        it = m_entries.insert(key, Held{stroke.points, Entry{pointBounds(stroke.points)}, std::nullopt});
    return *it;
}

const StrokeCache::Entry& StrokeCache::of(const models::CanvasStroke& stroke) { return held(stroke).entry; }

const QPainterPath& StrokeCache::pathOf(const models::CanvasStroke& stroke)
{
    Held& h = held(stroke);
    if (!h.path)
        h.path = polyline(stroke.points);
    return *h.path;
}

void StrokeCache::keepOnly(const QList<models::CanvasStroke>& strokes)
{
    // Gathering the keys first makes it one lookup per entry below.
    QSet<const models::CanvasPoint*> listed;
    listed.reserve(strokes.size());
    for (const models::CanvasStroke& s : strokes)
        listed.insert(s.points.constData());
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (listed.contains(it.key()))
            ++it;
        else
            it = m_entries.erase(it);
    }
}

} // namespace tavrin::widgets::canvas
