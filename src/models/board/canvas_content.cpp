#include "models/board/canvas_content.h"

#include "platform/base/errors.h"

#include "models/tasks/task_name_table.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace tavrin::models {

using json::Json;

namespace {

// ---- names -------------------------------------------------------------------

const detail::NameTable<CanvasTool, 5> kToolNames{"CanvasTool", {"pen", "line", "arrow", "rect", "ellipse"}};
const detail::NameTable<CanvasPaper, 2> kPaperNames{"CanvasPaper", {"plain", "ruled"}};

// ---- strict member readers -----------------------------------------------------
// Missing and null read as nothing; a present value of another kind throws.

const Json* present(const Json& obj, const char* key)
{
    const Json* v = json::member(obj, key);
    return v && !v->is_null() ? v : nullptr;
}

[[noreturn]] void wrongKind(const char* record, const char* key, const char* expected)
{
    throw FormatError(QStringLiteral("%1: \"%2\" is not %3")
                          .arg(QLatin1String(record), QLatin1String(key), QLatin1String(expected)));
}

std::optional<QString> textAt(const Json& obj, const char* key, const char* record)
{
    const Json* v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongKind(record, key, "a text");
    return json::toQString(*v);
}

// Any JSON number as a double. Non-finite values (1e400 reads as infinity)
// are refused here so that nothing unwritable gets into a canvas.
std::optional<double> realAt(const Json& obj, const char* key, const char* record)
{
    const Json* v = present(obj, key);
    if (!v)
        return std::nullopt;
    const double d = v->is_number() ? v->get<double>() : NAN;
    if (!std::isfinite(d))
        wrongKind(record, key, "a finite number");
    return d;
}

// Any JSON number truncated toward zero; one outside the 64-bit range counts
// as the wrong kind rather than overflowing the conversion.
std::optional<qint64> wholeAt(const Json& obj, const char* key, const char* record)
{
    const Json* v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            wrongKind(record, key, "an integer in range");
        return static_cast<qint64>(u);
    }
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    if (!v->is_number())
        wrongKind(record, key, "a number");
    const double t = std::trunc(v->get<double>());
    // 2^63 is exact as a double; NaN fails both tests.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
        wrongKind(record, key, "an integer in range");
    return static_cast<qint64>(t);
}

std::optional<bool> flagAt(const Json& obj, const char* key, const char* record)
{
    const Json* v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        wrongKind(record, key, "true or false");
    return v->get<bool>();
}

bool exactlyTrue(const Json& obj, const char* key)
{
    const Json* v = json::member(obj, key);
    return v && v->is_boolean() && v->get<bool>();
}

quint32 low32(qint64 v)
{
    return static_cast<quint32>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu);
}

std::optional<quint32> argbOfInteger(const Json* v)
{
    if (!v)
        return std::nullopt;
    if (v->is_number_unsigned())
        return static_cast<quint32>(v->get<std::uint64_t>() & 0xFFFFFFFFu);
    if (v->is_number_integer())
        return low32(v->get<std::int64_t>());
    return std::nullopt;
}

// ---- points --------------------------------------------------------------------

Json pointsToJson(const QList<CanvasPoint>& points)
{
    Json out = Json::array();
    auto& list = out.get_ref<Json::array_t&>();
    list.reserve(static_cast<std::size_t>(points.size()));
    for (const CanvasPoint& p : points) {
        // Built in place: an initializer list would copy every number once more.
        Json::array_t pair;
        pair.reserve(2);
        pair.emplace_back(p.x);
        pair.emplace_back(p.y);
        list.emplace_back(std::move(pair));
    }
    return out;
}

QList<CanvasPoint> pointsFromJson(const Json& list)
{
    QList<CanvasPoint> out;
    if (!list.is_array())
        return out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const Json& entry : list) {
        if (!entry.is_array() || entry.size() < 2 || !entry[0].is_number() || !entry[1].is_number())
            continue;
        const CanvasPoint p{entry[0].get<double>(), entry[1].get<double>()};
        if (std::isfinite(p.x) && std::isfinite(p.y))
            out.append(p);
    }
    return out;
}

// ---- items ---------------------------------------------------------------------

// The fields every media item has: id, x, y, w, h and p, all required.
struct Box {
    QString id;
    CanvasPoint position;
    double width = 0.0;
    double height = 0.0;
    QString path;
};

std::optional<Box> boxFromJson(const Json& obj, const char* record)
{
    const auto id = textAt(obj, "id", record);
    const auto x = realAt(obj, "x", record);
    const auto y = realAt(obj, "y", record);
    const auto w = realAt(obj, "w", record);
    const auto h = realAt(obj, "h", record);
    const auto p = textAt(obj, "p", record);
    if (!id || !x || !y || !w || !h || !p)
        return std::nullopt;
    return Box{*id, {*x, *y}, *w, *h, *p};
}

void boxToJson(Json& out, const QString& id, CanvasPoint position, double width, double height,
               const QString& path)
{
    out["id"] = json::fromQString(id);
    out["x"] = position.x;
    out["y"] = position.y;
    out["w"] = width;
    out["h"] = height;
    out["p"] = json::fromQString(path);
}

template <typename T>
QList<T> itemsFromJson(const Json& obj, const char* key)
{
    QList<T> out;
    const Json* list = json::member(obj, key);
    if (!list || !list->is_array())
        return out;
    for (const Json& entry : *list) {
        if (auto item = T::fromJson(entry))
            out.append(std::move(*item));
    }
    return out;
}

template <typename T>
Json itemsToJson(const QList<T>& items)
{
    Json out = Json::array();
    for (const T& item : items)
        out.push_back(item.toJson());
    return out;
}

} // namespace

// ---- enumerations ----------------------------------------------------------------

namespace CanvasToolX {
const QList<CanvasTool>& values()
{
    static const QList<CanvasTool> all = kToolNames.all();
    return all;
}
QString toName(CanvasTool tool) { return kToolNames.name(tool); }
std::optional<CanvasTool> fromName(const QString& name) { return kToolNames.find(name); }
CanvasTool parse(const QString& name) { return fromName(name).value_or(CanvasTool::pen); }
} // namespace CanvasToolX

namespace CanvasPaperX {
const QList<CanvasPaper>& values()
{
    static const QList<CanvasPaper> all = kPaperNames.all();
    return all;
}
QString toName(CanvasPaper paper) { return kPaperNames.name(paper); }
std::optional<CanvasPaper> fromName(const QString& name) { return kPaperNames.find(name); }
CanvasPaper parse(const QString& name) { return fromName(name).value_or(CanvasPaper::plain); }
} // namespace CanvasPaperX

// ---- CanvasStroke ------------------------------------------------------------------

Json CanvasStroke::toJson() const
{
    Json out = Json::object();
    out["pts"] = pointsToJson(points);
    out["c"] = color;
    out["w"] = width;
    out["t"] = json::fromQString(CanvasToolX::toName(tool));
    if (filled)
        out["fl"] = true;
    return out;
}

std::optional<CanvasStroke> CanvasStroke::fromJson(const Json& value)
{
    CanvasStroke stroke;
    if (value.is_array()) {
        stroke.points = pointsFromJson(value);
    } else if (value.is_object()) {
        const auto c = wholeAt(value, "c", "stroke");
        const auto w = realAt(value, "w", "stroke");
        const auto t = textAt(value, "t", "stroke");
        if (const Json* pts = json::member(value, "pts"))
            stroke.points = pointsFromJson(*pts);
        if (c)
            stroke.color = low32(*c);
        if (w)
            stroke.width = *w;
        if (t)
            stroke.tool = CanvasToolX::parse(*t);
        stroke.filled = exactlyTrue(value, "fl");
    }
    if (stroke.points.isEmpty())
        return std::nullopt;
    return stroke;
}

Json CanvasStroke::encodeAll(const QList<CanvasStroke>& strokes)
{
    return itemsToJson(strokes);
}

QList<CanvasStroke> CanvasStroke::decodeAll(const Json& value)
{
    QList<CanvasStroke> out;
    if (!value.is_array())
        return out;
    out.reserve(static_cast<qsizetype>(value.size()));
    for (const Json& entry : value) {
        if (auto stroke = fromJson(entry))
            out.append(std::move(*stroke));
    }
    return out;
}

// ---- items -------------------------------------------------------------------------

Json CanvasTextItem::toJson() const
{
    Json out = Json::object();
    out["id"] = json::fromQString(id);
    out["x"] = position.x;
    out["y"] = position.y;
    out["v"] = json::fromQString(text);
    out["c"] = color;
    out["f"] = fontSize;
    return out;
}

std::optional<CanvasTextItem> CanvasTextItem::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = textAt(value, "id", "text item");
    const auto x = realAt(value, "x", "text item");
    const auto y = realAt(value, "y", "text item");
    const auto v = textAt(value, "v", "text item");
    const auto c = wholeAt(value, "c", "text item");
    const auto f = realAt(value, "f", "text item");
    if (!id || !x || !y)
        return std::nullopt;
    CanvasTextItem item;
    item.id = *id;
    item.position = {*x, *y};
    item.text = v.value_or(QString());
    if (c)
        item.color = low32(*c);
    if (f)
        item.fontSize = *f;
    return item;
}

Json CanvasImageItem::toJson() const
{
    Json out = Json::object();
    boxToJson(out, id, position, width, height, path);
    return out;
}

std::optional<CanvasImageItem> CanvasImageItem::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto box = boxFromJson(value, "image item");
    if (!box)
        return std::nullopt;
    return CanvasImageItem{box->id, box->position, box->width, box->height, box->path};
}

Json CanvasVideoItem::toJson() const
{
    Json out = Json::object();
    boxToJson(out, id, position, width, height, path);
    out["pos"] = positionMs;
    if (muted)
        out["mut"] = true;
    if (loopStartMs)
        out["ls"] = *loopStartMs;
    if (loopEndMs)
        out["le"] = *loopEndMs;
    return out;
}

std::optional<CanvasVideoItem> CanvasVideoItem::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto box = boxFromJson(value, "video item");
    const auto pos = wholeAt(value, "pos", "video item");
    const auto mut = flagAt(value, "mut", "video item");
    const auto ls = wholeAt(value, "ls", "video item");
    const auto le = wholeAt(value, "le", "video item");
    if (!box)
        return std::nullopt;
    CanvasVideoItem item;
    item.id = box->id;
    item.position = box->position;
    item.width = box->width;
    item.height = box->height;
    item.path = box->path;
    item.positionMs = pos.value_or(0);
    item.muted = mut.value_or(false);
    item.loopStartMs = ls;
    item.loopEndMs = le;
    return item;
}

Json CanvasAudioItem::toJson() const
{
    Json out = Json::object();
    boxToJson(out, id, position, width, height, path);
    out["pos"] = positionMs;
    return out;
}

std::optional<CanvasAudioItem> CanvasAudioItem::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto box = boxFromJson(value, "audio item");
    const auto pos = wholeAt(value, "pos", "audio item");
    if (!box)
        return std::nullopt;
    return CanvasAudioItem{box->id, box->position, box->width, box->height, box->path, pos.value_or(0)};
}

// ---- CanvasContent -------------------------------------------------------------------

bool CanvasContent::hasContent() const
{
    return !strokes.isEmpty() || !texts.isEmpty() || !images.isEmpty() || !videos.isEmpty()
        || !audios.isEmpty() || !artboards.isEmpty();
}

bool CanvasContent::isEmpty() const
{
    return !hasContent() && paper == CanvasPaper::plain && frame.isDefault() && !backgroundColor;
}

Json CanvasContent::toJson() const
{
    Json out = Json::object();
    out["s"] = CanvasStroke::encodeAll(strokes);
    out["t"] = itemsToJson(texts);
    out["i"] = itemsToJson(images);
    if (!videos.isEmpty())
        out["v"] = itemsToJson(videos);
    if (!audios.isEmpty())
        out["au"] = itemsToJson(audios);
    if (paper != CanvasPaper::plain)
        out["p"] = json::fromQString(CanvasPaperX::toName(paper));
    if (!frame.isDefault())
        out["f"] = frame.toJson();
    if (!artboards.isEmpty())
        out["a"] = encodeArtboards(artboards);
    if (backgroundColor)
        out["bg"] = *backgroundColor;
    return out;
}

CanvasContent CanvasContent::fromJson(const Json& value)
{
    CanvasContent canvas;
    try {
        if (value.is_array()) {
            // Older rows hold the stroke list alone.
            canvas.strokes = CanvasStroke::decodeAll(value);
        } else if (value.is_object()) {
            if (const Json* s = json::member(value, "s"))
                canvas.strokes = CanvasStroke::decodeAll(*s);
            canvas.texts = itemsFromJson<CanvasTextItem>(value, "t");
            canvas.images = itemsFromJson<CanvasImageItem>(value, "i");
            canvas.videos = itemsFromJson<CanvasVideoItem>(value, "v");
            canvas.audios = itemsFromJson<CanvasAudioItem>(value, "au");
            if (const auto p = textAt(value, "p", "canvas"))
                canvas.paper = CanvasPaperX::parse(*p);
            if (const Json* f = json::member(value, "f"))
                canvas.frame = ContentFrame::fromJson(*f);
            if (const Json* a = json::member(value, "a"))
                canvas.artboards = decodeArtboards(*a);
            canvas.backgroundColor = argbOfInteger(json::member(value, "bg"));
        }
    } catch (const FormatError&) {
        return {};
    }
    return canvas;
}

std::optional<QString> CanvasContent::encode() const
{
    if (isEmpty())
        return std::nullopt;
    return json::writeQ(toJson());
}

CanvasContent CanvasContent::decode(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    return fromJson(json::parse(*text));
}

CanvasContent CanvasContent::decodeOrEmpty(const std::optional<QString>& text)
{
    try {
        return decode(text);
    } catch (const FormatError&) {
        return {};
    }
}

} // namespace tavrin::models
