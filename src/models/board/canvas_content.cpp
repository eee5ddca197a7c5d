/*
 * Turns a canvas of strokes, texts, media items, artboards and settings into JSON and back. There
 * are two ways to read: fromJson works on a parsed tree, while TextReader walks the stored text,
 * builds strokes directly and hands the other known members to the same tree readers. decode tries
 * the direct way first and repeats a refused text through the tree; encode writes the strokes by
 * hand and the rest through the tree writers. Both ways have to agree, so a change to a stroke
 * key, default or kind check in one needs its match in the other.
 */
#include "models/board/canvas_content.h"

#include "platform/base/errors.h"

#include "models/tasks/task_name_table.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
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

// The record and key go into the text, as in: stroke: "w" is not a finite number. Since it does
// not return, the readers below can use the value right after their check.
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
    // NAN stands in for a value that is not a number, so the one test below refuses both a wrong
    // kind and a non-finite number.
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
    // Has to come before the signed case, because is_number_integer is also true for unsigned
    // numbers: 18446744073709551615 would pass there and come out as -1 instead of being refused.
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
    // Truncation comes before the range test, so 3.7 gives 3 and -2.9 gives -2. The cast below is
    // defined only for a value that passed the test.
    const double t = std::trunc(v->get<double>());
    // 2^63 is exact as a double; NaN fails both tests.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
        wrongKind(record, key, "an integer in range");
    return static_cast<qint64>(t);
}

// The strict counterpart of exactlyTrue: a 1 under the key throws here and so costs the whole
// canvas, whereas exactlyTrue reads it as false.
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

// Maps both spellings of a colour to the same value: -16777216, the signed form, and 4278190080
// both give 0xFF000000.
quint32 low32(qint64 v)
{
    return static_cast<quint32>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu);
}

// Softer than wholeAt, which stroke and text colours go through: a background of 255.0 gives no
// colour, while a stroke colour of 255.0 is truncated to 255. A text here gives nothing instead of
// throwing.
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
    // Refers to the array inside out, which gives access to reserve; it stays valid because out is
    // not reassigned before the return.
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
        // A damaged point is dropped without failing the stroke, and numbers after the second are
        // ignored: [1,2,9] reads as (1, 2), while [1] and [1,"a"] are passed over.
        // TextReader::points applies the same rule.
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
    // All six fields are read before the test for missing ones, so a wrong kind throws even when
    // another field is absent: {"w":"5"} fails the whole canvas, while {"w":5} merely skips the
    // item.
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

// Writes the six keys that boxFromJson requires, whatever their values, since an item stored
// without one of them would be skipped on reading. The object is passed in so that the caller can
// add its own keys to it.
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

// Reads a list of items whose type has a static fromJson giving an optional. A missing key or a
// value that is not a list gives no items, and an entry that gives nothing is skipped; a
// FormatError from an entry is not caught here and ends the read.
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
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<CanvasTool> all = kToolNames.all();
    return all;
}
QString toName(CanvasTool tool) { return kToolNames.name(tool); }
std::optional<CanvasTool> fromName(const QString& name) { return kToolNames.find(name); }
// An unknown tool name falls back to the pen, so a stroke with an unfamiliar tool keeps its
// points. Both stroke readers call this, which keeps their fallback the same.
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
// An unknown paper name falls back to plain, which the writers then leave out, so the unknown name
// is gone after the next save.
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
    // Left out when false, as an absent key reads back as false. appendStroke writes the same
    // members by hand and has to follow a change made here.
    if (filled)
        out["fl"] = true;
    return out;
}

// An array is the older form, a bare point list that takes the default colour, width and tool. A
// value that is neither array nor object leaves the points empty and so gives nothing.
std::optional<CanvasStroke> CanvasStroke::fromJson(const Json& value)
{
    CanvasStroke stroke;
    if (value.is_array()) {
        stroke.points = pointsFromJson(value);
    } else if (value.is_object()) {
        // The fields are checked before the points are looked at, so a stroke without points but
        // with a text under "w" still throws. strokeObject keeps this rule by setting its flag
        // before it drops the stroke.
        const auto c = wholeAt(value, "c", "stroke");
        const auto w = realAt(value, "w", "stroke");
        const auto t = textAt(value, "t", "stroke");
        if (const Json* pts = json::member(value, "pts"))
            stroke.points = pointsFromJson(*pts);
        // Absent fields leave the defaults of CanvasStroke in place, here and for the width and
        // tool below.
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

// A value that is not a list gives no strokes and no error, but a FormatError from one stroke
// passes through and takes the others with it.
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
    // Only the id and the position are required; without a text the item is kept and holds an
    // empty one, and a missing colour or size keeps its default.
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
    // Filled by position: width and height are both doubles, so changing their order in the type
    // would swap them here without a compile error. The audio item is built the same way.
    return CanvasImageItem{box->id, box->position, box->width, box->height, box->path};
}

Json CanvasVideoItem::toJson() const
{
    Json out = Json::object();
    boxToJson(out, id, position, width, height, path);
    out["pos"] = positionMs;
    if (muted)
        out["mut"] = true;
    // Tests whether there is a value, not whether it is nonzero, so a loop start of 0 is written
    // and reads back as 0 and not as no loop start.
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
    // The video's own fields are read before the box is tested, so a wrong kind among them throws
    // even when the box is incomplete and the item would otherwise just be skipped.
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
    // Artboards count as content, but paper, frame and background do not; isEmpty covers those as
    // well.
    return !strokes.isEmpty() || !texts.isEmpty() || !images.isEmpty() || !videos.isEmpty()
        || !audios.isEmpty() || !artboards.isEmpty();
}

bool CanvasContent::isEmpty() const
{
    // Decides whether encode gives a text at all, so a setting left out of this test would be lost
    // on a canvas that holds nothing else. A canvas with just a background colour is not empty
    // here, although hasContent is false for it.
    return !hasContent() && paper == CanvasPaper::plain && frame.isDefault() && !backgroundColor;
}

Json CanvasContent::toJson() const
{
    Json out = Json::object();
    // The strokes, texts and images are written even when their lists are empty; the members below
    // appear only when they differ from the default. encode builds the same members as text and
    // has to follow a change here.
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

namespace {

// Everything of the stored object but its strokes. Throws FormatError for a
// wrong kind under a known key.
void readAllButStrokes(const Json& value, CanvasContent& canvas)
{
    // A throw partway leaves the canvas with the lists read so far, which is why both callers then
    // return a fresh canvas instead of this one.
    canvas.texts = itemsFromJson<CanvasTextItem>(value, "t");
    canvas.images = itemsFromJson<CanvasImageItem>(value, "i");
    canvas.videos = itemsFromJson<CanvasVideoItem>(value, "v");
    canvas.audios = itemsFromJson<CanvasAudioItem>(value, "au");
    // A text naming an unknown paper reads as plain, while a number under this key throws. The
    // background below takes the other course: a wrong kind gives no colour.
    if (const auto p = textAt(value, "p", "canvas"))
        canvas.paper = CanvasPaperX::parse(*p);
    if (const Json* f = json::member(value, "f"))
        canvas.frame = ContentFrame::fromJson(*f);
    if (const Json* a = json::member(value, "a"))
        canvas.artboards = decodeArtboards(*a);
    canvas.backgroundColor = argbOfInteger(json::member(value, "bg"));
}

} // namespace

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
            readAllButStrokes(value, canvas);
        }
    } catch (const FormatError&) {
        // One wrong kind empties the whole canvas: with {"s":[[[1,2]]],"p":5} the stroke was
        // already read, yet the result has none. A parsed value that is neither an array nor an
        // object also ends as an empty canvas, without a throw.
        return {};
    }
    return canvas;
}

// ---- the stored text, read and written without a tree ---------------------------
// A busy canvas is megabytes of point pairs, and building a JSON tree of
// them was most of the cost of a read or a write. The strokes go straight
// between text and records here; the rest of the object is small and goes
// through the tree readers above. What is accepted, refused and written is
// what json::parse then fromJson, and toJson then json::write, do.

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Whether a decimal that from_chars found out of range is too large (rather
// than too small) for a double: the sign of its decimal magnitude decides.
bool overflows(const char* s, const char* end)
{
    if (*s == '-')
        ++s;
    // Where the first nonzero digit stands relative to the point: 123 gives 3 and 0.00123 gives
    // -2. With the exponent added, 123e400 comes to 403, too large, and 0.00123e-400 to -402, too
    // small.
    long long magnitude = 0;
    bool significant = false;
    for (; s < end && *s >= '0' && *s <= '9'; ++s) {
        if (significant || *s != '0') {
            significant = true;
            ++magnitude;
        }
    }
    if (s < end && *s == '.') {
        for (++s; s < end && *s >= '0' && *s <= '9'; ++s) {
            if (significant)
                continue;
            if (*s == '0')
                --magnitude;
            else
                significant = true;
        }
    }
    // Zero in all its digits, so no exponent can make it too large.
    if (!significant)
        return false;
    long long exponent = 0;
    bool negative = false;
    if (s < end && (*s == 'e' || *s == 'E')) {
        ++s;
        if (s < end && (*s == '+' || *s == '-'))
            negative = *s++ == '-';
        // The cap keeps an exponent of many digits from overflowing the sum; past it the size no
        // longer changes the sign for a text of realistic length.
        for (; s < end && *s >= '0' && *s <= '9'; ++s)
            exponent = std::min(exponent * 10 + (*s - '0'), 1'000'000'000'000LL);
    }
    // The sign alone is enough because the caller asks just about numbers outside the double
    // range, which lie hundreds of decimal places to one side of 1.
    return magnitude + (negative ? -exponent : exponent) > 0;
}

// One JSON value as the tree path would hold it; only what the stroke
// readers tell apart.
struct Field {
    // absent means the key did not occur and is judged like null: the default stays. Arrays and
    // objects count as other, since no stroke field accepts them.
    enum class Kind { absent, null, integer, real, text, flag, other };
    Kind kind = Kind::absent;
    // Meaningful for the integer kind alone; real below is filled for integers and reals alike, so
    // a width can be taken from it in either case.
    qint64 whole = 0;
    double real = 0.0;
    bool flag = false;
    QString text;
};

struct StrokeList {
    QList<CanvasStroke> strokes;
    bool wrongKind = false; // the tree path would throw FormatError
};

// A recursive descent reader over UTF-16 text with a single cursor, m_p. Methods that read a value
// start at its first character and leave the cursor just behind it; the white space around it is
// the caller's to skip. The text is not copied, so it must outlive the reader. After a throw the
// cursor and the depth are left as they were, so a reader is good for one call of canvas.
class TextReader {
public:
    explicit TextReader(QStringView text)
        : m_begin(text.utf16()), m_p(m_begin), m_end(m_begin + text.size())
    {
        // The parser passes over a byte order mark at the very start.
        if (m_p < m_end && *m_p == 0xFEFF)
            ++m_p;
    }

    CanvasContent canvas()
    {
        CanvasContent canvas;
        // A wrong kind is noted here and answered after finish. The tree path parses the whole
        // text before it looks at kinds, so a syntax error after a bad stroke has to throw and not
        // give an empty canvas.
        bool wrongKind = false;
        space();
        if (peek() == u'[') {
            // Older rows hold the stroke list alone.
            StrokeList list = strokeList();
            wrongKind = list.wrongKind;
            canvas.strokes = std::move(list.strokes);
        } else if (peek() == u'{') {
            // Gathers the small members as a tree so that readAllButStrokes can judge them exactly
            // as fromJson does.
            Json rest = Json::object();
            std::optional<StrokeList> strokes;
            members([&](const QString& key) {
                if (key == u"s") {
                    if (peek() == u'[') {
                        // A repeated "s" replaces the earlier list together with its wrongKind
                        // flag, so the last one alone decides.
                        strokes = strokeList();
                    } else {
                        skipValue(); // not a list: no strokes
                        // Also clears what an earlier "s" left behind, including a wrong kind
                        // found in it.
                        strokes = StrokeList{};
                    }
                } else if (key == u"t" || key == u"i" || key == u"v" || key == u"au" || key == u"p" || key == u"f"
                           || key == u"a" || key == u"bg") {
                    // Assigning overwrites an earlier value of the same key. A key that
                    // readAllButStrokes starts to read has to join the condition above too, or it
                    // would be skipped here and lost by decode.
                    rest[json::fromQString(key).get<std::string>()] = valueTree();
                } else {
                    // Unknown members are dropped, but still read through for their syntax.
                    skipValue();
                }
            });
            // Comes before the kinds are judged, since a text with something after its closing
            // brace has to throw whatever its strokes hold.
            finish();
            if (strokes && strokes->wrongKind)
                return {};
            try {
                readAllButStrokes(rest, canvas);
            } catch (const FormatError&) {
                return {};
            }
            // Moved in last, once nothing can fail any more.
            if (strokes)
                canvas.strokes = std::move(strokes->strokes);
            return canvas;
        } else {
            // A lone number, text or literal is valid JSON and gives an empty canvas; anything
            // else fails here, an all-blank text included.
            skipValue();
        }
        finish();
        return wrongKind ? CanvasContent{} : canvas;
    }

private:
    [[noreturn]] void fail() const
    {
        // The offset in UTF-8 bytes, as the tree parser counts.
        qsizetype offset = 0;
        // Walks from the start, which costs time only on failure. The letter é counts 2, the sign
        // € 3 and a surrogate pair 4; an unpaired surrogate counts 3, the length of the U+FFFD it
        // is read as.
        for (const char16_t* q = m_begin; q < m_p && q < m_end; ++q) {
            const char16_t c = *q;
            if (c < 0x80)
                offset += 1;
            else if (c < 0x800)
                offset += 2;
            else if (isHighSurrogate(c) && q + 1 < m_end && isLowSurrogate(q[1]))
                offset += 4, ++q;
            else
                offset += 3;
        }
        throw FormatError(QStringLiteral("invalid JSON at offset %1").arg(offset));
    }

    // Gives 0 at the end, so callers need no bounds check of their own. A NUL character in the
    // text looks the same, but no JSON token starts with it, so it fails too.
    char16_t peek() const { return m_p < m_end ? *m_p : char16_t(0); }

    void space()
    {
        while (m_p < m_end && (*m_p == u' ' || *m_p == u'\t' || *m_p == u'\n' || *m_p == u'\r'))
            ++m_p;
    }

    void expect(char16_t c)
    {
        space();
        if (peek() != c)
            fail();
        ++m_p;
    }

    void finish()
    {
        space();
        // Compares positions instead of asking peek, which could not tell a trailing NUL character
        // from the end.
        if (m_p != m_end)
            fail();
    }

    void open()
    {
        // Bounds the recursion of entries and members and with it the use of the stack. Exactly
        // kMaxDepth nested levels are accepted; the next bracket throws.
        if (m_depth >= json::kMaxDepth)
            throw FormatError(std::string("JSON nested deeper than ") + std::to_string(json::kMaxDepth) + " levels");
        ++m_depth;
        ++m_p;
        space();
    }

    // An array's entries (at its "["): each is read by entry, which starts
    // at the entry's first character.
    template <typename F>
    void entries(F&& entry)
    {
        open();
        // The empty array is settled before the loop, so a closing bracket after a comma, as in
        // [1,], reaches entry and is refused there as a value.
        if (peek() == u']') {
            ++m_p;
            --m_depth;
            return;
        }
        for (;;) {
            space();
            // The callback has to consume exactly one value; anything it leaves behind is taken
            // for a missing comma and fails below.
            entry();
            space();
            const char16_t c = peek();
            if (c == u']') {
                ++m_p;
                break;
            }
            if (c != u',')
                fail();
            ++m_p;
        }
        --m_depth;
    }

    // An object's members (at its "{"): member gets each key and reads the
    // value, which starts at the next character.
    template <typename F>
    void members(F&& member)
    {
        open();
        if (peek() == u'}') {
            ++m_p;
            --m_depth;
            return;
        }
        for (;;) {
            space();
            // Also refuses a comma before the closing brace, as in {"c":1,}, because a key has to
            // follow it.
            if (peek() != u'"')
                fail();
            const QString key = string();
            expect(u':');
            space();
            member(key);
            space();
            const char16_t c = peek();
            if (c == u'}') {
                ++m_p;
                break;
            }
            if (c != u',')
                fail();
            ++m_p;
        }
        --m_depth;
    }

    struct Number {
        bool whole = false; // an integer within the 64-bit signed range
        qint64 integer = 0;
        double real = 0.0;  // the value either way
    };

    // Scans by the JSON grammar first and converts afterwards, since from_chars alone is laxer: it
    // would take 012 or 1. as a number.
    Number number()
    {
        const char16_t* start = m_p;
        bool negative = false;
        if (peek() == u'-') {
            negative = true;
            ++m_p;
        }
        // After a leading zero no further digit is taken, so 012 ends behind the 0 and the caller
        // fails on the 1 where it expects a comma or a bracket.
        if (peek() == u'0') {
            ++m_p;
        } else if (isDigit(peek())) {
            while (isDigit(peek()))
                ++m_p;
        } else {
            fail();
        }
        // Decided by spelling, not by value: 100 is an integer, while 100.0 and 1e2 are reals.
        bool integral = true;
        if (peek() == u'.') {
            ++m_p;
            if (!isDigit(peek()))
                fail();
            while (isDigit(peek()))
                ++m_p;
            integral = false;
        }
        if (peek() == u'e' || peek() == u'E') {
            ++m_p;
            if (peek() == u'+' || peek() == u'-')
                ++m_p;
            if (!isDigit(peek()))
                fail();
            while (isDigit(peek()))
                ++m_p;
            integral = false;
        }
        const auto length = static_cast<std::size_t>(m_p - start);
        // from_chars needs char, so the digits are copied; numbers of up to 64 characters fit on
        // the stack and spare an allocation for each coordinate.
        char small[64];
        std::string large;
        char* s = small;
        if (length > sizeof small) {
            large.resize(length);
            s = large.data();
        }
        // The narrowing loses nothing, because the scan above let through just digits, signs, a
        // point and an e.
        for (std::size_t k = 0; k < length; ++k)
            s[k] = static_cast<char>(start[k]);
        const char* end = s + length;
        if (integral) {
            qint64 v = 0;
            if (std::from_chars(s, end, v).ec == std::errc())
                return {true, v, static_cast<double>(v)};
            // Beyond the signed range: unsigned ones become reals exactly as
            // their integers round, longer ones as their text reads.
            std::uint64_t u = 0;
            // 9223372036854775808 lands here: it is one past the signed range, so it comes back as
            // a real of 2^63 with whole false, and strokeObject then refuses it as a colour, as
            // wholeAt does.
            if (!negative && std::from_chars(s, end, u).ec == std::errc())
                return {false, 0, static_cast<double>(u)};
        }
        double d = 0.0;
        if (std::from_chars(s, end, d).ec == std::errc::result_out_of_range) {
            if (overflows(s, end)) {
                // Puts the cursor back so that the offset in the message points at the start of
                // the number.
                m_p = start;
                fail(); // the parser refuses a number beyond the double range
            }
            // Too small for a double: 1e-400 reads as 0 and -1e-400 as -0.0. It is set by hand
            // because from_chars leaves d untouched when out of range.
            d = negative ? -0.0 : 0.0;
        }
        return {false, 0, d};
    }

    // A string (at its quote), decoded when out is given. Escaped and raw
    // unpaired surrogates read as U+FFFD, as the tree path reads them.
    void scanString(QString* out)
    {
        ++m_p;
        // Start of the characters not yet copied. Plain stretches are appended in one piece by
        // flush, and each branch that consumes something special sets run behind it, or those
        // characters would be copied again.
        const char16_t* run = m_p;
        const auto flush = [&](const char16_t* to) {
            if (out && to > run)
                out->append(QStringView(run, to - run));
        };
        for (;;) {
            if (m_p >= m_end)
                fail();
            const char16_t c = *m_p;
            if (c == u'"') {
                flush(m_p);
                ++m_p;
                return;
            }
            // JSON does not allow raw control characters in a string, so a real line break must be
            // written as an escape.
            if (c < 0x20)
                fail();
            if (c == u'\\') {
                flush(m_p);
                ++m_p;
                char16_t unit = 0;
                switch (peek()) {
                case u'"': unit = u'"'; break;
                case u'\\': unit = u'\\'; break;
                case u'/': unit = u'/'; break;
                case u'b': unit = u'\b'; break;
                case u'f': unit = u'\f'; break;
                case u'n': unit = u'\n'; break;
                case u'r': unit = u'\r'; break;
                case u't': unit = u'\t'; break;
                case u'u': {
                    const int code = escapedUnit(m_p + 1);
                    if (code < 0)
                        fail();
                    // Passes the letter u and its four digits; the cursor stood on the u, not on
                    // the backslash.
                    m_p += 5;
                    if (isHighSurrogate(char32_t(code)) && m_p + 1 < m_end && m_p[0] == u'\\' && m_p[1] == u'u') {
                        // May be -1 for bad digits, which as char32_t is 0xFFFFFFFF and no low
                        // surrogate. The first half then reads as U+FFFD, and the loop meets the
                        // bad escape next and fails on it.
                        const int low = escapedUnit(m_p + 2);
                        if (isLowSurrogate(char32_t(low))) {
                            if (out) {
                                out->append(QChar(char16_t(code)));
                                out->append(QChar(char16_t(low)));
                            }
                            m_p += 6;
                            run = m_p;
                            continue;
                        }
                    }
                    if (out)
                        out->append(QChar(isHighSurrogate(char32_t(code)) || isLowSurrogate(char32_t(code))
                                              ? char16_t(0xFFFD)
                                              : char16_t(code)));
                    run = m_p;
                    continue;
                }
                // The end of the text also comes here, as peek gives 0 for it.
                default: fail();
                }
                if (out)
                    out->append(QChar(unit));
                run = ++m_p;
                continue;
            }
            // Both halves are passed over together and stay in the current run; stepping by one
            // would make the second half look unpaired.
            if (isHighSurrogate(c) && m_p + 1 < m_end && isLowSurrogate(m_p[1])) {
                m_p += 2;
                continue;
            }
            if (isHighSurrogate(c) || isLowSurrogate(c)) {
                flush(m_p);
                if (out)
                    out->append(QChar(char16_t(0xFFFD)));
                run = ++m_p;
                continue;
            }
            ++m_p;
        }
    }

    // The code unit of four hex digits at q, or -1.
    int escapedUnit(const char16_t* q) const
    {
        // Measured as a distance, so q may stand at the end of the text without being read.
        if (m_end - q < 4)
            return -1;
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = hexValue(q[k]);
            if (h < 0)
                return -1;
            v = v * 16 + h;
        }
        return v;
    }

    QString string()
    {
        QString s;
        scanString(&s);
        return s;
    }

    void literal(std::u16string_view word)
    {
        // Looks at the word alone: truex matches here and fails at the caller, which finds an x
        // where a comma or a closing bracket belongs.
        if (m_end - m_p < qsizetype(word.size()) || std::u16string_view(m_p, word.size()) != word)
            fail();
        m_p += word.size();
    }

    // Reads any value, checking it as the parser does.
    void skipValue()
    {
        // Nested values call back into this method, with open limiting how deep that goes.
        switch (peek()) {
        case u'{': members([this](const QString&) { skipValue(); }); return;
        case u'[': entries([this] { skipValue(); }); return;
        case u'"': scanString(nullptr); return;
        case u't': literal(u"true"); return;
        case u'f': literal(u"false"); return;
        case u'n': literal(u"null"); return;
        default:
            if (peek() == u'-' || isDigit(peek())) {
                // The result is dropped, but the call still refuses a malformed number or one
                // beyond the double range.
                number();
                return;
            }
            fail();
        }
    }

    // A value the tree readers take: checked here at its depth, then parsed.
    Json valueTree()
    {
        const char16_t* start = m_p;
        // Finds the end of the value and counts its nesting on top of the levels already open. The
        // parse below sees the value alone and would count from zero.
        skipValue();
        return json::parse(QStringView(start, m_p - start).toString());
    }

    // Reads one value of any kind and says which it was, leaving the verdict to strokeObject. The
    // value is consumed in each case, including arrays and objects, which come back as other.
    Field field()
    {
        Field f;
        switch (peek()) {
        case u'"':
            f.kind = Field::Kind::text;
            f.text = string();
            return f;
        case u't':
            literal(u"true");
            f.kind = Field::Kind::flag;
            f.flag = true;
            return f;
        case u'f':
            literal(u"false");
            f.kind = Field::Kind::flag;
            return f;
        case u'n':
            literal(u"null");
            f.kind = Field::Kind::null;
            return f;
        default:
            if (peek() == u'-' || isDigit(peek())) {
                const Number n = number();
                f.kind = n.whole ? Field::Kind::integer : Field::Kind::real;
                f.whole = n.integer;
                f.real = n.real;
                return f;
            }
            // Reads past an array or an object; anything that starts no JSON value fails inside.
            skipValue();
            f.kind = Field::Kind::other;
            return f;
        }
    }

    // Entries that are not lists of at least two numbers are passed over.
    void points(QList<CanvasPoint>& out)
    {
        entries([&] {
            if (peek() != u'[') {
                skipValue();
                return;
            }
            // Counts all entries of the pair, numbers or not, while numbers records whether the
            // first two were numbers. [1,2,"a"] is kept as (1, 2); [1] and ["a",2,3] are dropped.
            int count = 0;
            bool numbers = true;
            double xy[2] = {0.0, 0.0};
            entries([&] {
                if (count < 2 && (peek() == u'-' || isDigit(peek())))
                    xy[count] = number().real;
                else {
                    if (count < 2)
                        numbers = false;
                    skipValue();
                }
                ++count;
            });
            // pointsFromJson also tests for finite values; here number has already refused
            // whatever does not fit a double.
            if (count >= 2 && numbers)
                out.append({xy[0], xy[1]});
        });
    }

    // One stroke object (at its "{"); its fields are judged once the object
    // is read, since a repeated key keeps its last value.
    std::optional<CanvasStroke> strokeObject(bool& wrongKind)
    {
        QList<CanvasPoint> pts;
        Field c, w, t, fl;
        members([&](const QString& key) {
            if (key == u"pts") {
                // A repeated "pts" starts over, so the points of an earlier one do not mix with
                // the last list, even when the last value is no list at all.
                pts.clear();
                if (peek() == u'[')
                    points(pts);
                else
                    skipValue();
            } else if (key == u"c") {
                c = field();
            } else if (key == u"w") {
                w = field();
            } else if (key == u"t") {
                t = field();
            } else if (key == u"fl") {
                fl = field();
            } else {
                skipValue();
            }
        });
        using K = Field::Kind;
        CanvasStroke stroke;
        stroke.points = std::move(pts);
        // The following checks repeat wholeAt, realAt and textAt on the fields read above. The
        // flag is set but not cleared here, so one bad stroke marks the whole list.
        if (c.kind == K::integer) {
            stroke.color = low32(c.whole);
        } else if (c.kind == K::real) {
            // Same rule as wholeAt: 255.9 becomes 255, and a value outside the signed 64-bit range
            // counts as a wrong kind, as casting it would be undefined.
            const double r = std::trunc(c.real);
            if (r >= -9223372036854775808.0 && r < 9223372036854775808.0)
                stroke.color = low32(static_cast<qint64>(r));
            else
                wrongKind = true;
        } else if (c.kind != K::absent && c.kind != K::null) {
            wrongKind = true;
        }
        if (w.kind == K::integer || w.kind == K::real)
            stroke.width = w.real;
        else if (w.kind != K::absent && w.kind != K::null)
            wrongKind = true;
        if (t.kind == K::text)
            stroke.tool = CanvasToolX::parse(t.text);
        else if (t.kind != K::absent && t.kind != K::null)
            wrongKind = true;
        // Follows exactlyTrue: a fill flag of another kind means not filled and is no wrong kind.
        stroke.filled = fl.kind == K::flag && fl.flag;
        // Comes after the kind checks, so a stroke dropped for want of points can still have set
        // wrongKind, as it would have thrown on the tree path.
        if (stroke.points.isEmpty())
            return std::nullopt;
        return stroke;
    }

    StrokeList strokeList()
    {
        StrokeList list;
        entries([&] {
            if (peek() == u'{') {
                // Passes the list's own flag by reference, so a wrong kind is remembered even when
                // the stroke gives nothing.
                if (auto stroke = strokeObject(list.wrongKind))
                    list.strokes.append(std::move(*stroke));
            } else if (peek() == u'[') {
                // A bare point list (older form).
                CanvasStroke stroke;
                points(stroke.points);
                if (!stroke.points.isEmpty())
                    list.strokes.append(std::move(stroke));
            } else {
                // Numbers, texts and literals among the strokes are passed over without an error,
                // as CanvasStroke::fromJson gives nothing for them.
                skipValue();
            }
        });
        return list;
    }

    // Initialised in this order: m_p and m_end are computed from m_begin, so m_begin has to stay
    // declared first.
    const char16_t* m_begin;
    const char16_t* m_p;
    const char16_t* m_end;
    int m_depth = 0;
};

void appendReal(std::string& out, double v)
{
    // JSON has no spelling for infinity or NaN. The throw leaves encode altogether, so no
    // half-written text reaches the caller.
    if (!std::isfinite(v))
        throw FormatError(std::string("cannot write a non-finite number"));
    appendShortest(out, v);
}

void appendWhole(std::string& out, std::uint64_t v)
{
    // The largest 64-bit value has 20 digits, so 24 characters are enough and the conversion
    // cannot run out of room. to_chars writes no terminator, which is why the append below uses
    // res.ptr.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// Writes the members of CanvasStroke::toJson as text, with fl only when it is true. A new stroke
// field has to be added here, in toJson and in both readers.
void appendStroke(std::string& out, const CanvasStroke& stroke)
{
    out += R"({"pts":[)";
    for (qsizetype i = 0; i < stroke.points.size(); ++i) {
        if (i)
            out += ',';
        out += '[';
        appendReal(out, stroke.points[i].x);
        out += ',';
        appendReal(out, stroke.points[i].y);
        out += ']';
    }
    out += R"(],"c":)";
    appendWhole(out, stroke.color);
    out += R"(,"w":)";
    appendReal(out, stroke.width);
    out += R"(,"t":")";
    out += CanvasToolX::toName(stroke.tool).toStdString(); // plain letters, nothing to escape
    out += '"';
    if (stroke.filled)
        out += R"(,"fl":true)";
    out += '}';
}

} // namespace

std::optional<QString> CanvasContent::encode() const
{
    // Tests isEmpty and not hasContent, so a canvas that has just ruled paper or a background is
    // still stored.
    if (isEmpty())
        return std::nullopt;
    qsizetype points = 0;
    for (const CanvasStroke& s : strokes)
        points += s.points.size();
    std::string out;
    // An estimate that avoids repeated growth, not a limit: 1000 points in 10 strokes reserve
    // 40736 bytes, and a longer text simply grows the string.
    out.reserve(static_cast<std::size_t>(points) * 40 + static_cast<std::size_t>(strokes.size()) * 48 + 256);
    out += R"({"s":[)";
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        if (i)
            out += ',';
        appendStroke(out, strokes[i]);
    }
    // Texts and images are written even when empty, like the strokes before them. That also lets
    // each later member start with a comma without asking whether something precedes it.
    out += R"(],"t":)";
    out += json::write(itemsToJson(texts));
    out += R"(,"i":)";
    out += json::write(itemsToJson(images));
    if (!videos.isEmpty()) {
        out += R"(,"v":)";
        out += json::write(itemsToJson(videos));
    }
    if (!audios.isEmpty()) {
        out += R"(,"au":)";
        out += json::write(itemsToJson(audios));
    }
    if (paper != CanvasPaper::plain) {
        out += R"(,"p":)";
        // Goes through the JSON writer to get its quotes.
        out += json::write(json::fromQString(CanvasPaperX::toName(paper)));
    }
    if (!frame.isDefault()) {
        out += R"(,"f":)";
        out += json::write(frame.toJson());
    }
    if (!artboards.isEmpty()) {
        out += R"(,"a":)";
        out += json::write(encodeArtboards(artboards));
    }
    if (backgroundColor) {
        out += R"(,"bg":)";
        // Written as an unsigned whole number, which argbOfInteger reads back unchanged:
        // 0xFF000000 is stored as 4278190080.
        appendWhole(out, *backgroundColor);
    }
    out += '}';
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

// No text and an empty one give an empty canvas, as does valid JSON with a wrong kind in a known
// field. A text that the tree parser refuses as well throws FormatError to the caller.
CanvasContent CanvasContent::decode(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    try {
        // An accepted text is not read a second time. The direct reader may therefore refuse too
        // much, at the cost of time, but must not accept or read anything differently from the
        // tree.
        return TextReader(*text).canvas();
    } catch (const FormatError&) {
        // What the direct reader refuses goes through the tree reader, the
        // rule stored canvases were written and read under: a text either
        // reads the same both ways or fails the same way.
        return fromJson(json::parse(*text));
    }
}

// For callers that want no exception: a text that cannot be read looks the same as no text here.
// One that has to tell the two apart needs decode.
CanvasContent CanvasContent::decodeOrEmpty(const std::optional<QString>& text)
{
    try {
        return decode(text);
    } catch (const FormatError&) {
        return {};
    }
}

} // namespace tavrin::models
