/*
 * Maps two board enums to their text names and back, with one constexpr table per enum as the
 * single source. Three templates walk a table from the top: one collects the values, one looks up
 * a name, one looks up a value. The functions in the two namespaces tie these templates to a
 * table, and parse adds a default where fromName reports an unknown name.
 */
#include "models/board_kinds.h"

#include <array>
#include <utility>

namespace tavrin::models {

namespace {

template <typename E, std::size_t N>
using NameTable = std::array<std::pair<E, const char*>, N>;

// The size must equal the number of rows: with too few rows the spare pairs get a null name, with
// too many it does not compile.
constexpr NameTable<BoardItemKind, 7> kItemKindNames{{
    {BoardItemKind::image, "image"},
    {BoardItemKind::link, "link"},
    {BoardItemKind::note, "note"},
    {BoardItemKind::task, "task"},
    {BoardItemKind::file, "file"},
    {BoardItemKind::section, "section"},
    {BoardItemKind::comment, "comment"},
}};

constexpr NameTable<BoardConnectionStyle, 3> kConnectionStyleNames{{
    {BoardConnectionStyle::bezier, "bezier"},
    {BoardConnectionStyle::straight, "straight"},
    {BoardConnectionStyle::elbow, "elbow"},
}};

template <typename E, std::size_t N>
QList<E> valuesOf(const NameTable<E, N>& table)
{
    QList<E> out;
    out.reserve(static_cast<qsizetype>(N));
    for (const auto& [value, name] : table)
        out.append(value);
    return out;
}

template <typename E, std::size_t N>
QString nameOf(const NameTable<E, N>& table, E value)
{
    for (const auto& [v, name] : table) {
        if (v == value)
            return QString::fromLatin1(name);
    }
    // A value without a row gives a null QString, so isEmpty() tells it apart.
    return {};
}

template <typename E, std::size_t N>
std::optional<E> valueNamed(const NameTable<E, N>& table, const QString& name)
{
    for (const auto& [value, n] : table) {
        // Case counts: "Task" does not match "task", so fromName gives nullopt and parse falls
        // back to note.
        if (name == QLatin1String(n))
            return value;
    }
    return std::nullopt;
}

} // namespace

namespace BoardItemKindX {

const QList<BoardItemKind>& values()
{
    // Built on the first call and shared afterwards, in table order.
    static const QList<BoardItemKind> all = valuesOf(kItemKindNames);
    return all;
}

QString toName(BoardItemKind kind)
{
    return nameOf(kItemKindNames, kind);
}

std::optional<BoardItemKind> fromName(const QString& name)
{
    return valueNamed(kItemKindNames, name);
}

BoardItemKind parse(const QString& name)
{
    return fromName(name).value_or(BoardItemKind::note);
}

} // namespace BoardItemKindX

namespace BoardConnectionStyleX {

const QList<BoardConnectionStyle>& values()
{
    static const QList<BoardConnectionStyle> all = valuesOf(kConnectionStyleNames);
    return all;
}

QString toName(BoardConnectionStyle style)
{
    return nameOf(kConnectionStyleNames, style);
}

std::optional<BoardConnectionStyle> fromName(const QString& name)
{
    return valueNamed(kConnectionStyleNames, name);
}

BoardConnectionStyle parse(const QString& name)
{
    return fromName(name).value_or(BoardConnectionStyle::bezier);
}

} // namespace BoardConnectionStyleX

} // namespace tavrin::models
