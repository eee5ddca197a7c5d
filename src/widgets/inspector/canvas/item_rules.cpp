/*
 * Applies single edits to a canvas's content and works out the numbers around them. The edits take
 * the content by value, look the item up by id, change that copy and return it, so the caller's
 * content stays as it was until it stores the result. Moving, removing and raising share one
 * search across the four lists, while the other edits search just the lists whose items have the
 * field.
 */
#include "widgets/inspector/canvas/item_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::widgets::canvas {

using models::CanvasContent;

namespace {

// With duplicate ids the first one wins.
template <typename List>
qsizetype indexOf(const List& list, const QString& id)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return i;
    return -1;
}

// Runs `step` on the item with the id, whichever list holds it; false when
// none does.
template <typename Step>
bool onItem(CanvasContent& c, const QString& id, Step step)
{
    // The lambda is generic because the four lists hold different item types. The || chain stops
    // at the first list that has the id, so the step runs at most once.
    const auto visit = [&](auto& list) {
        const qsizetype i = indexOf(list, id);
        if (i < 0)
            return false;
        step(list, i);
        return true;
    };
    return visit(c.texts) || visit(c.images) || visit(c.videos) || visit(c.audios);
}

// The test for not-a-number comes first because std::clamp would hand such a value straight back;
// an infinite one clamps normally.
double clampSide(double value, double low, double high)
{
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

} // namespace

QString itemKey(ItemKind kind, const QString& id)
{
    // Indexed by the enum's value, so the prefixes must stay in the order of ItemKind.
    static const char* const prefixes[] = {"txt-", "img-", "vid-", "aud-"};
    return QString::fromLatin1(prefixes[int(kind)]) + id;
}

models::CanvasPoint nextItemSpot(const CanvasContent& content)
{
    // Six texts and two pictures give 8 mod 7 = 1, so the spot is (50, 46).
    const qsizetype i = (content.texts.size() + content.images.size()) % 7;
    return {24.0 + 26.0 * double(i), 24.0 + 22.0 * double(i)};
}

QSizeF clampedItemSize(ItemKind kind, QSizeF size)
{
    switch (kind) {
    case ItemKind::image: return {clampSide(size.width(), 56, 640), clampSide(size.height(), 42, 640)};
    case ItemKind::video: return {clampSide(size.width(), 120, 720), clampSide(size.height(), 90, 720)};
    case ItemKind::audio: return {clampSide(size.width(), 160, 480), clampSide(size.height(), 56, 140)};
    // A text stores no box to limit; textBoxSize measures one from its words.
    case ItemKind::text: break;
    }
    return size;
}

CanvasContent withItemMoved(CanvasContent content, const QString& id, models::CanvasPoint to)
{
    onItem(content, id, [&](auto& list, qsizetype i) { list[i].position = to; });
    return content;
}

CanvasContent withItemResized(CanvasContent content, const QString& id, QSizeF size)
{
    // The size is stored as given; the limits are applied when the item is laid out.
    const auto resize = [&](auto& list) {
        const qsizetype i = indexOf(list, id);
        if (i >= 0) {
            list[i].width = size.width();
            list[i].height = size.height();
        }
    };
    resize(content.images);
    resize(content.videos);
    resize(content.audios);
    return content;
}

CanvasContent withItemText(CanvasContent content, const QString& id, const QString& text)
{
    if (const qsizetype i = indexOf(content.texts, id); i >= 0)
        content.texts[i].text = text;
    return content;
}

CanvasContent withPlayback(CanvasContent content, const QString& id, qint64 positionMs)
{
    if (const qsizetype i = indexOf(content.videos, id); i >= 0)
        content.videos[i].positionMs = positionMs;
    if (const qsizetype i = indexOf(content.audios, id); i >= 0)
        content.audios[i].positionMs = positionMs;
    return content;
}

CanvasContent withoutItem(CanvasContent content, const QString& id)
{
    onItem(content, id, [](auto& list, qsizetype i) { list.removeAt(i); });
    return content;
}

CanvasContent withItemInFront(CanvasContent content, const QString& id)
{
    // List order is drawing order within a kind: raising b in a, b, c gives a, c, b.
    onItem(content, id, [](auto& list, qsizetype i) {
        if (i + 1 < list.size())
            list.append(list.takeAt(i));
    });
    return content;
}

std::optional<ItemKind> kindOfItem(const CanvasContent& content, const QString& id)
{
    if (indexOf(content.texts, id) >= 0)
        return ItemKind::text;
    if (indexOf(content.images, id) >= 0)
        return ItemKind::image;
    if (indexOf(content.videos, id) >= 0)
        return ItemKind::video;
    if (indexOf(content.audios, id) >= 0)
        return ItemKind::audio;
    return std::nullopt;
}

models::CropRect thumbnailCrop(const CanvasContent& content)
{
    if (content.frame.crop)
        return *content.frame.crop;
    if (!content.hasContent())
        return {};
    // The box starts inside out, so the first item added sets all four edges.
    constexpr double inf = std::numeric_limits<double>::infinity();
    double left = inf, top = inf, right = -inf, bottom = -inf;
    const auto add = [&](double l, double t, double r, double b) {
        // A coordinate that is not a number would poison the whole box.
        if (std::isnan(l) || std::isnan(t) || std::isnan(r) || std::isnan(b))
            return;
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    };
    for (const models::CanvasStroke& s : content.strokes)
        for (const models::CanvasPoint& p : s.points)
            add(p.x - 1, p.y - 1, p.x + 1, p.y + 1);
    for (const models::CanvasTextItem& t : content.texts)
        add(t.position.x, t.position.y, t.position.x + 120, t.position.y + 40);
    for (const models::CanvasImageItem& i : content.images)
        add(i.position.x, i.position.y, i.position.x + i.width, i.position.y + i.height);
    // Still inside out means that nothing was added, and growing infinite edges would give a
    // useless crop.
    if (!(left <= right && top <= bottom))
        return {};
    // A lone text at (24, 24) spans 24..144 by 24..64 and gives the edges 12, 12, 156, 76.
    return {left - 12, top - 12, right + 12, bottom + 12};
}

} // namespace tavrin::widgets::canvas
