/*
 * Converts the export frame, the artboards and the board layout that holds both to and from JSON
 * with short keys. Writing leaves defaults out, and reading fills them in for absent keys. Reading
 * forgives most damage on the spot, but a wrongly typed artboard field throws FormatError, which
 * passes through decodeArtboards up to BoardLayout::fromJson and there costs the whole layout. Two
 * helpers work on plain geometry: the union of two crops and the place for the next artboard.
 */
#include "models/board/board_layout.h"

#include "platform/base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tavrin::models {

using json::Json;

// The smallest rectangle around both. Empty rectangles get no special treatment: {0,0,0,0} united
// with {10,10,20,20} gives {0,0,20,20}, so a caller that wants empties ignored has to test isEmpty
// first.
CropRect CropRect::united(const CropRect& other) const
{
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right), std::max(bottom, other.bottom)};
}

namespace {

// The member under key unless it is missing or null.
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

// Low 32 bits of a JSON integer, or nothing for any other value.
std::optional<quint32> argbOfInteger(const Json* v)
{
    if (!v)
        return std::nullopt;
    if (v->is_number_unsigned())
        return static_cast<quint32>(v->get<std::uint64_t>() & 0xFFFFFFFFu);
    // The step through 64 unsigned bits keeps the two's complement pattern of a negative:
    // -16777216 becomes 0xFF000000, the same colour as 4278190080.
    if (v->is_number_integer())
        return static_cast<quint32>(static_cast<std::uint64_t>(v->get<std::int64_t>()) & 0xFFFFFFFFu);
    return std::nullopt;
}

} // namespace

// ---- ContentFrame ------------------------------------------------------------

Json ContentFrame::toJson() const
{
    Json out = Json::object();
    if (crop)
        out["c"] = Json::array({crop->left, crop->top, crop->right, crop->bottom});
    if (hidden)
        out["h"] = true;
    return out;
}

ContentFrame ContentFrame::fromJson(const Json& value)
{
    ContentFrame frame;
    if (!value.is_object())
        return frame;
    if (const Json* c = json::member(value, "c"); c && c->is_array() && c->size() >= 4) {
        double edge[4] = {};
        bool ok = true;
        for (std::size_t i = 0; i < 4 && ok; ++i) {
            const Json& e = (*c)[i];
            ok = e.is_number();
            if (ok) {
                edge[i] = e.get<double>();
                ok = std::isfinite(edge[i]);
            }
        }
        // A crop of no width such as [10,0,10,50], or an inverted one, is dropped here, while the
        // hidden flag below is still read.
        if (ok && edge[2] > edge[0] && edge[3] > edge[1])
            frame.crop = CropRect{edge[0], edge[1], edge[2], edge[3]};
    }
    if (const Json* h = json::member(value, "h"))
        frame.hidden = h->is_boolean() && h->get<bool>();
    return frame;
}

// ---- Artboard ------------------------------------------------------------------

QString Artboard::defaultName(qsizetype index)
{
    return QStringLiteral("Artboard %1").arg(index + 1);
}

QString Artboard::label(qsizetype index) const
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? defaultName(index) : trimmed;
}

Json Artboard::toJson() const
{
    Json out = Json::object();
    out["id"] = json::fromQString(id);
    out["x"] = position.x;
    out["y"] = position.y;
    if (landscape)
        out["l"] = true;
    // A name of spaces alone is left out and reads back as empty; other names are stored with
    // their outer spaces, and label does the trimming.
    if (!name.trimmed().isEmpty())
        out["n"] = json::fromQString(name);
    return out;
}

std::optional<Artboard> Artboard::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const Json* id = present(value, "id");
    const Json* x = present(value, "x");
    const Json* y = present(value, "y");
    const Json* n = present(value, "n");
    // A present value of the wrong kind fails the whole record, not just this entry.
    if (id && !id->is_string())
        wrongKind("artboard", "id", "a text");
    if (x && !x->is_number())
        wrongKind("artboard", "x", "a number");
    if (y && !y->is_number())
        wrongKind("artboard", "y", "a number");
    if (n && !n->is_string())
        wrongKind("artboard", "n", "a text");
    // Tested after the kinds, so an entry with a text under "x" throws even when its id is
    // missing, instead of being skipped.
    if (!id || !x || !y)
        return std::nullopt;
    Artboard board;
    board.position = {x->get<double>(), y->get<double>()};
    if (!std::isfinite(board.position.x) || !std::isfinite(board.position.y))
        return std::nullopt;
    board.id = json::toQString(*id);
    // Unlike the name, a landscape value of another kind does not throw; it reads as portrait.
    const Json* l = json::member(value, "l");
    board.landscape = l && l->is_boolean() && l->get<bool>();
    if (n)
        board.name = json::toQString(*n);
    return board;
}

QList<Artboard> decodeArtboards(const Json& value)
{
    QList<Artboard> out;
    if (!value.is_array())
        return out;
    // Skipped entries close up the list, so the boards after them move to a lower index and, if
    // unnamed, get a lower number from label.
    for (const Json& entry : value) {
        if (auto board = Artboard::fromJson(entry))
            out.append(std::move(*board));
    }
    return out;
}

Json encodeArtboards(const QList<Artboard>& artboards)
{
    Json out = Json::array();
    for (const Artboard& board : artboards)
        out.push_back(board.toJson());
    return out;
}

CanvasPoint nextArtboardPosition(const QList<Artboard>& artboards)
{
    if (artboards.isEmpty())
        return {0.0, 0.0};
    const Artboard* lowest = &artboards.front();
    for (const Artboard& board : artboards) {
        if (board.bottom() > lowest->bottom())
            lowest = &board;
    }
    // A portrait board at (0, 0) ends at 841.89, so the next one goes to (0, 889.89).
    return {lowest->position.x, lowest->bottom() + Artboard::kStackGap};
}

// ---- BoardLayout ---------------------------------------------------------------

Json BoardLayout::toJson() const
{
    Json out = Json::object();
    if (!frame.isDefault())
        out["f"] = frame.toJson();
    if (!artboards.isEmpty())
        out["a"] = encodeArtboards(artboards);
    if (backgroundColor)
        out["bg"] = *backgroundColor;
    return out;
}

BoardLayout BoardLayout::fromJson(const Json& value)
{
    BoardLayout layout;
    if (!value.is_object())
        return layout;
    // Older rows hold the frame itself.
    if (value.contains("c") || value.contains("h")) {
        // The current form writes f, a and bg at the top level, so a c or h there marks the older
        // one; f, a and bg are then not looked at.
        layout.frame = ContentFrame::fromJson(value);
        return layout;
    }
    try {
        if (const Json* f = json::member(value, "f"))
            layout.frame = ContentFrame::fromJson(*f);
        if (const Json* a = json::member(value, "a"))
            layout.artboards = decodeArtboards(*a);
        layout.backgroundColor = argbOfInteger(json::member(value, "bg"));
    } catch (const FormatError&) {
        // A fresh layout, not the one being filled: with {"f":{"h":true},"a":[{"x":"1"}]} the
        // frame was already read as hidden and must not survive on its own.
        return {};
    }
    return layout;
}

std::optional<QString> BoardLayout::encode() const
{
    if (isDefault())
        return std::nullopt;
    return json::writeQ(toJson());
}

// No text, an empty one and one that does not parse all end as the default layout, the same value
// for which encode gives nothing.
BoardLayout BoardLayout::decode(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    const std::optional<Json> value = json::tryParse(*text);
    return value ? fromJson(*value) : BoardLayout{};
}

} // namespace tavrin::models
