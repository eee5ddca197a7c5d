/*
 * Converts between JSON text, Json values and QString, putting U+FFFD in place of ill-formed text.
 * Writing walks the value recursively and appends to one string. Reading first patches escaped
 * lone surrogates, then lets the SAX parser drive Builder, which assembles the value; every parse
 * and tryParse overload ends in parseInto, the first throwing FormatError and the second returning
 * nullopt. Both directions stop at kMaxDepth nested containers. The lookup helpers at the end give
 * an empty result for a missing member or one of another type.
 */
#include "platform/text/json.h"

#include "platform/base/errors.h"
#include "platform/text/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace tavrin::json {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// Length of the well-formed UTF-8 sequence at p (> 0), or minus the length of
// the maximal ill-formed subpart there, which stands for one U+FFFD.
int utf8Step(const unsigned char* p, const unsigned char* end)
{
    const unsigned c = p[0];
    if (c < 0x80)
        return 1;
    int need = 0;
    // These bounds hold for the second byte only, where overlong forms, surrogates and values
    // beyond U+10FFFF show; the loop widens them again for later bytes.
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0)
            lo = 0xA0; // overlong
        else if (c == 0xED)
            hi = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0)
            lo = 0x90; // overlong
        else if (c == 0xF4)
            hi = 0x8F; // beyond U+10FFFF
    } else {
        // A stray continuation byte, or a lead byte that no well-formed sequence starts with (C0,
        // C1, F5 and up).
        return -1;
    }
    for (int i = 1; i <= need; ++i) {
        // The i bytes accepted so far form the bad part, and the byte that broke it is read
        // afresh. E2 82 41 gives -2, so 41 still counts as "A".
        if (p + i >= end || p[i] < lo || p[i] > hi)
            return -i;
        lo = 0x80;
        hi = 0xBF;
    }
    return need + 1;
}

// Offset of the first byte that is not well-formed UTF-8, or -1.
std::ptrdiff_t firstInvalidUtf8(std::string_view s)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = begin + s.size();
    for (const auto* p = begin; p < end;) {
        // Plain ASCII skips the call to utf8Step.
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int n = utf8Step(p, end);
        if (n < 0)
            return p - begin;
        p += n;
    }
    return -1;
}

// Copies good sequences and writes one U+FFFD for each bad part: 61 E2 82 62 becomes "a", U+FFFD,
// "b". utf8Step never returns 0, so the loop always advances.
std::string sanitizedUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 8);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const int n = utf8Step(p, end);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            p += n;
        } else {
            out += kReplacement;
            p += -n;
        }
    }
    return out;
}

// QString::fromUtf8 drops a leading byte order mark; inside a JSON string it
// is text, so it is kept and a value reads back as it was written.
QString qStringFromUtf8(std::string_view s)
{
    // Declared outside the block because s may point into it until the end of the function.
    std::string clean;
    if (firstInvalidUtf8(s) >= 0) {
        clean = sanitizedUtf8(s);
        s = clean;
    }
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    qsizetype marks = 0;
    // Takes off every leading mark, not just the first, since fromUtf8 would drop the next one in
    // turn. They are put back as U+FEFF below.
    for (; s.starts_with(bom); ++marks)
        s.remove_prefix(bom.size());
    const QString rest = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    return marks == 0 ? rest : QString(marks, QChar(0xFEFF)) + rest;
}

// UTF-16 to UTF-8 with unpaired surrogates as U+FFFD (QString::toUtf8 writes '?').
std::string utf8FromQString(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()) + 16);
    // Not QString::utf16(): it rewrites a literal's text in place to end it
    // with a zero, and the same row's text is read on several threads at once.
    const char16_t* p = QStringView(text).utf16();
    const char16_t* end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A high unit counts only with a low unit right after it. Otherwise just this one unit
            // is replaced, and the next is read on its own.
            if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = U+1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
            } else {
                out += kReplacement;
                continue;
            }
        }
        // The lead byte takes the top bits and each further byte six more: U+00E9 becomes C3 A9.
        if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// ---- writing ---------------------------------------------------------------

// 0: copy as is; 1: short escape; 2: \u00xx.
constexpr auto kEscapeKind = [] {
    std::array<unsigned char, 128> t{};
    // JSON forbids raw control characters in strings. The short escapes are set after this loop
    // because five of them lie below 0x20 and would be overwritten.
    for (int c = 0; c < 0x20; ++c)
        t[c] = 2;
    t['\b'] = t['\f'] = t['\n'] = t['\r'] = t['\t'] = 1;
    t['"'] = t['\\'] = 1;
    return t;
}();

void appendEscape(std::string& out, unsigned char c)
{
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
        static constexpr char hex[] = "0123456789abcdef";
        const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(u, 6);
    }
    }
}

// Writes a quoted string, copying whole runs of bytes that need no change. The bytes from run up
// to p are still to be copied, so flush must come before anything else is written to out, and run
// must then move past the byte just handled.
void appendString(std::string& out, std::string_view s)
{
    out.push_back('"');
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    const auto* run = p;
    auto flush = [&] {
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    };
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (kEscapeKind[c] == 0) {
                ++p;
                continue;
            }
            flush();
            appendEscape(out, c);
            run = ++p;
            continue;
        }
        const int n = utf8Step(p, end);
        // A well-formed sequence stays in the run and is copied unescaped.
        if (n > 0) {
            p += n;
            continue;
        }
        flush();
        out += kReplacement;
        p += -n;
        run = p;
    }
    flush();
    out.push_back('"');
}

template <typename Int>
void appendInteger(std::string& out, Int v)
{
    // The longest 64-bit integers take 20 characters, sign included, so to_chars cannot run out of
    // room.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void appendDouble(std::string& out, double v)
{
    // JSON has no notation for NaN or infinity, so writing fails instead of producing text that no
    // parser would accept.
    if (!std::isfinite(v))
        throw FormatError(std::string("cannot write a non-finite number"));
    appendShortest(out, v);
}

// Writes one value into the caller's string. Compact and indented output share this code, and the
// template flag leaves the layout steps out of the compact one. When it throws, out holds a
// half-written text, so the caller must discard it.
template <bool Indented>
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    // depth is the number of containers around j: 0 at the top, so an outermost array or object is
    // handled at depth 1.
    void value(const Json& j, int depth)
    {
        switch (j.type()) {
        case Json::value_t::null: out_ += "null"; return;
        case Json::value_t::boolean: out_ += j.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: appendInteger(out_, j.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: appendInteger(out_, j.get<std::uint64_t>()); return;
        case Json::value_t::number_float: appendDouble(out_, j.get<double>()); return;
        case Json::value_t::string: appendString(out_, j.get_ref<const Json::string_t&>()); return;
        case Json::value_t::array: array(j.get_ref<const Json::array_t&>(), depth + 1); return;
        case Json::value_t::object: object(j.get_ref<const Json::object_t&>(), depth + 1); return;
        case Json::value_t::binary: throw FormatError(std::string("cannot write binary data as JSON"));
        case Json::value_t::discarded: break;
        }
        throw FormatError(std::string("cannot write a discarded JSON value"));
    }

private:
    // Bounds the recursion and thus the stack use. It allows the same kMaxDepth levels as
    // Builder::open, so nesting alone does not stop written text from being read back.
    void checkDepth(int depth)
    {
        if (depth > kMaxDepth)
            throw FormatError(std::string("JSON nested deeper than ") + std::to_string(kMaxDepth) + " levels");
    }

    void newline(int depth)
    {
        out_.push_back('\n');
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    void array(const Json::array_t& items, int depth)
    {
        checkDepth(depth);
        // An empty array stays "[]" in indented output too, without a line break inside.
        if (items.empty()) {
            out_ += "[]";
            return;
        }
        out_.push_back('[');
        bool first = true;
        for (const Json& item : items) {
            if (!first)
                out_.push_back(',');
            first = false;
            if constexpr (Indented)
                newline(depth);
            value(item, depth);
        }
        // The closing bracket lines up with the line that opened the array, one level further out
        // than the items.
        if constexpr (Indented)
            newline(depth - 1);
        out_.push_back(']');
    }

    void object(const Json::object_t& members, int depth)
    {
        checkDepth(depth);
        if (members.empty()) {
            out_ += "{}";
            return;
        }
        out_.push_back('{');
        bool first = true;
        for (const auto& [key, item] : members) {
            if (!first)
                out_.push_back(',');
            first = false;
            if constexpr (Indented)
                newline(depth);
            // Keys go through the same escaping and UTF-8 repair as string values.
            appendString(out_, key);
            if constexpr (Indented)
                out_ += ": ";
            else
                out_.push_back(':');
            value(item, depth);
        }
        if constexpr (Indented)
            newline(depth - 1);
        out_.push_back('}');
    }

    std::string& out_;
};

// ---- reading ---------------------------------------------------------------

// Builds the value from the parser's events, with our depth limit and our
// number kinds (no unsigned integers, like the files' original readers).
class Builder {
public:
    Json root;
    bool tooDeep = false;
    bool failed = false;
    std::size_t errorPosition = 0;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(std::int64_t v) { return put(Json(v)); }
    // The parser reports integers without a minus sign here. Up to 9223372036854775807 they are
    // stored as signed; anything larger becomes a double and may lose its last digits.
    bool number_unsigned(std::uint64_t v)
    {
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return put(Json(static_cast<std::int64_t>(v)));
        return put(Json(static_cast<double>(v)));
    }
    bool number_float(double v, const std::string&) { return put(Json(v)); }
    bool string(std::string& v) { return put(Json(std::move(v))); }
    // JSON text has no binary values, so such an event ends the parse.
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(std::string& k)
    {
        // Creates the member as null and remembers where the value that follows belongs. A
        // repeated key finds the same member again, so its last value wins.
        slot_ = &stack_.back()->get_ref<Json::object_t&>()[k];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&)
    {
        failed = true;
        errorPosition = position;
        // Returning false makes the parser stop at the first error, so the position kept is that
        // of the first one.
        return false;
    }

private:
    // Stores a value where the document has reached: as the root, at the end of the open array, or
    // in the slot of the last key. Returns its final address, which open() puts on the stack.
    Json* place(Json&& v)
    {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        Json* top = stack_.back();
        if (top->is_array()) {
            auto& items = top->get_ref<Json::array_t&>();
            items.push_back(std::move(v));
            // Later items may move this one in memory. That does no harm, because an array grows
            // only while it is on top of the stack, when the pointers to its children are already
            // popped.
            return &items.back();
        }
        *slot_ = std::move(v);
        return slot_;
    }

    bool put(Json&& v)
    {
        place(std::move(v));
        return true;
    }

    bool open(Json&& container)
    {
        // The stack holds the containers still open, so exactly kMaxDepth levels are accepted and
        // the next one stops the parse. The flag tells this apart from a syntax error.
        if (stack_.size() >= static_cast<std::size_t>(kMaxDepth)) {
            tooDeep = true;
            return false;
        }
        // place() runs before the push, so it still finds the parent on top.
        stack_.push_back(place(std::move(container)));
        return true;
    }

    bool close()
    {
        stack_.pop_back();
        return true;
    }

    std::vector<Json*> stack_;
    Json* slot_ = nullptr;
};

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code unit of a "\uXXXX" escape at s[i], or -1 when there is none.
int escapedUnit(std::string_view s, std::size_t i)
{
    // The length test comes first, so callers may pass an index past the end.
    if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u')
        return -1;
    int v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        if (!isHex(s[k]))
            return -1;
        const char c = s[k];
        // Setting bit 0x20 turns A-F into a-f, so one subtraction serves both cases: "00E9" gives
        // 233.
        v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
}

// The parser refuses escaped unpaired surrogates, which other writers emit;
// they read as U+FFFD instead. The escapes keep their length, so offsets hold.
// Returns true and fills `patched` only when something was replaced.
bool replaceLoneSurrogateEscapes(std::string_view s, std::string& patched)
{
    bool changed = false;
    std::size_t i = 0;
    while (i < s.size()) {
        // Jumps from one backslash to the next; text without escapes costs a single scan and no
        // copy.
        const void* hit = std::memchr(s.data() + i, '\\', s.size() - i);
        if (!hit)
            break;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
        const int unit = escapedUnit(s, i);
        if (unit < 0xD800 || unit > 0xDFFF) {
            i += 2; // any other escape, or a bad one the parser reports
            continue;
        }
        if (unit <= 0xDBFF) {
            const int next = escapedUnit(s, i + 6);
            // A proper pair is left for the parser to join, and both escapes of six characters are
            // passed over.
            if (next >= 0xDC00 && next <= 0xDFFF) {
                i += 12;
                continue;
            }
        }
        // The copy is made at the first replacement only. The scan goes on in s, whose offsets
        // match those in patched.
        if (!changed) {
            patched.assign(s.data(), s.size());
            changed = true;
        }
        patched.replace(i + 2, 4, "fffd");
        i += 6;
    }
    return changed;
}

// Picks the message by cause: too deep, then bad UTF-8, then a syntax error. Messages carry
// offsets but no part of the text, and the offsets count UTF-8 bytes.
FormatError errorAt(std::string_view text, const Builder& builder)
{
    if (builder.tooDeep)
        return FormatError(std::string("JSON nested deeper than ") + std::to_string(kMaxDepth) + " levels");
    // The parser counts the bytes it has read, the bad one included.
    std::size_t offset = builder.errorPosition > 0 ? builder.errorPosition - 1 : 0;
    // At an unexpected end the parser's count can go past the text.
    if (offset > text.size())
        offset = text.size();
    const std::ptrdiff_t bad = firstInvalidUtf8(text);
    // Bad bytes behind the point of failure did not cause it, so they are mentioned only when they
    // start at or before it.
    if (bad >= 0 && static_cast<std::size_t>(bad) <= offset)
        return FormatError("text is not valid UTF-8 at offset " + std::to_string(bad));
    return FormatError("invalid JSON at offset " + std::to_string(offset));
}

std::optional<Json> parseInto(std::string_view text, std::optional<FormatError>* error)
{
    // input may point into this string, so it has to live until errorAt has run.
    std::string patched;
    const std::string_view input = replaceLoneSurrogateEscapes(text, patched) ? std::string_view(patched) : text;
    Builder builder;
    bool ok = false;
    try {
        // The parser is strict by default: anything but white space after the value is an error.
        ok = Json::sax_parse(input.data(), input.data() + input.size(), &builder);
    } catch (const nlohmann::json::exception&) {
        // Not expected from the parser in SAX mode; treat as unreadable.
        ok = false;
        builder.failed = true;
    }
    if (ok && !builder.failed && !builder.tooDeep)
        return std::move(builder.root);
    // tryParse passes null here and so skips the UTF-8 scan and the building of a message.
    if (error)
        error->emplace(errorAt(input, builder));
    return std::nullopt;
}

} // namespace

std::string write(const Json& value)
{
    std::string out;
    out.reserve(256);
    Writer<false>(out).value(value, 0);
    return out;
}

std::string writeIndented(const Json& value)
{
    std::string out;
    out.reserve(256);
    Writer<true>(out).value(value, 0);
    return out;
}

QString writeQ(const Json& value)
{
    const std::string s = write(value);
    // The writer emits only well-formed UTF-8 and never starts with a byte order mark, so the
    // plain conversion loses nothing.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString writeIndentedQ(const Json& value)
{
    const std::string s = writeIndented(value);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString formatDouble(double value)
{
    return formatShortest(value);
}

// Gives the number's text without a Json writer around it; any other type, booleans included,
// throws.
QString formatNumber(const Json& value)
{
    std::string out;
    switch (value.type()) {
    case Json::value_t::number_integer: appendInteger(out, value.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: appendInteger(out, value.get<std::uint64_t>()); break;
    case Json::value_t::number_float: appendShortest(out, value.get<double>()); break;
    default: throw FormatError(std::string("expected a JSON number"));
    }
    // The integer branches produce ASCII only, for which Latin-1 is the direct conversion.
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

Json fromQString(const QString& text)
{
    // Unpaired surrogates become U+FFFD here, so the stored string is well-formed UTF-8.
    return Json(utf8FromQString(text));
}

QString toQString(const Json& value)
{
    if (!value.is_string())
        throw FormatError(std::string("expected a JSON string"));
    return qStringFromUtf8(value.get_ref<const Json::string_t&>());
}

Json parse(std::string_view utf8)
{
    std::optional<FormatError> error;
    if (auto value = parseInto(utf8, &error))
        return std::move(*value);
    // parseInto fills error whenever it returns no value, so this never reads an empty optional.
    throw *error;
}

Json parse(const char* utf8)
{
    // A string_view must not be built from a null pointer.
    return parse(std::string_view(utf8 ? utf8 : ""));
}

Json parse(const QByteArray& utf8)
{
    return parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

Json parse(const QString& text)
{
    // The temporary UTF-8 string lives until the call returns, and the result owns its data.
    // Offsets in an error count bytes of this string, not QString units.
    return parse(std::string_view(utf8FromQString(text)));
}

std::optional<Json> tryParse(std::string_view utf8)
{
    return parseInto(utf8, nullptr);
}

std::optional<Json> tryParse(const char* utf8)
{
    return tryParse(std::string_view(utf8 ? utf8 : ""));
}

std::optional<Json> tryParse(const QByteArray& utf8)
{
    return tryParse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::optional<Json> tryParse(const QString& text)
{
    return tryParse(std::string_view(utf8FromQString(text)));
}

// The pointer leads into obj and holds only while obj lives and is not changed. A member that is
// present with the value null gives a pointer to that null, not nullptr.
const Json* member(const Json& obj, std::string_view key)
{
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::optional<QString> stringAt(const Json& obj, std::string_view key)
{
    const Json* v = member(obj, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return qStringFromUtf8(v->get_ref<const Json::string_t&>());
}

// Integers are accepted too and converted, so those beyond 2^53 may be rounded.
std::optional<double> numberAt(const Json& obj, std::string_view key)
{
    const Json* v = member(obj, key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

std::optional<qint64> intAt(const Json& obj, std::string_view key)
{
    const Json* v = member(obj, key);
    if (!v)
        return std::nullopt;
    // Asked first because is_number_integer is true for unsigned values as well. Builder stores
    // none, but a Json made in code may hold one, and one above the qint64 range gives nullopt
    // instead of wrapping round.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    // A float gives nullopt even when it is whole, such as 5.0.
    if (v->is_number_integer())
        return v->get<qint64>();
    return std::nullopt;
}

std::optional<bool> boolAt(const Json& obj, std::string_view key)
{
    const Json* v = member(obj, key);
    // There is no conversion from other types: 0, 1 and "true" all give nullopt.
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

} // namespace tavrin::json
