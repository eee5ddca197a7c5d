/*
 * Converts the two board enums to their stored names and back, with one constant name table for
 * each. Reading has two levels: fromName reports unknown text as nothing, and parse builds on it
 * by putting a default member in its place.
 */
#include "models/board/board_kinds.h"

#include "models/tasks/task_name_table.h"

#include <array>
#include <utility>

namespace tavrin::models {

namespace {

// Names stand in the order of the enumerators, and the count is part of the type, so a new kind
// needs both updated.
const detail::NameTable<BoardItemKind, 7> kItemKindNames{"BoardItemKind", {"image", "link", "note", "task", "file", "section", "comment"}};
const detail::NameTable<BoardConnectionStyle, 3> kConnectionStyleNames{"BoardConnectionStyle", {"bezier", "straight", "elbow"}};

} // namespace

namespace BoardItemKindX {

const QList<BoardItemKind>& values()
{
    static const QList<BoardItemKind> all = kItemKindNames.all();
    return all;
}

QString toName(BoardItemKind kind)
{
    return kItemKindNames.name(kind);
}

std::optional<BoardItemKind> fromName(const QString& name)
{
    return kItemKindNames.find(name);
}

BoardItemKind parse(const QString& name)
{
    // The unknown text is lost here; a caller that must tell it from a real note needs fromName.
    return fromName(name).value_or(BoardItemKind::note);
}

} // namespace BoardItemKindX

namespace BoardConnectionStyleX {

const QList<BoardConnectionStyle>& values()
{
    static const QList<BoardConnectionStyle> all = kConnectionStyleNames.all();
    return all;
}

QString toName(BoardConnectionStyle style)
{
    return kConnectionStyleNames.name(style);
}

std::optional<BoardConnectionStyle> fromName(const QString& name)
{
    return kConnectionStyleNames.find(name);
}

BoardConnectionStyle parse(const QString& name)
{
    return fromName(name).value_or(BoardConnectionStyle::bezier);
}

} // namespace BoardConnectionStyleX

} // namespace tavrin::models
