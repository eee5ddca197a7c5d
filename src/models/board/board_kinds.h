#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

// Kind of a moodboard card, stored by name in board_items.kind.
enum class BoardItemKind { image, link, note, task, file, section, comment };

namespace BoardItemKindX {
const QList<BoardItemKind>& values();
QString toName(BoardItemKind kind);
// Exact, case-sensitive match; nothing for any other text.
std::optional<BoardItemKind> fromName(const QString& name);
// Stored names that name no member (null included) read as note.
BoardItemKind parse(const QString& name);
} // namespace BoardItemKindX

// Drawing style of a connection, stored by name in board_connections.style.
enum class BoardConnectionStyle { bezier, straight, elbow };

namespace BoardConnectionStyleX {
const QList<BoardConnectionStyle>& values();
QString toName(BoardConnectionStyle style);
std::optional<BoardConnectionStyle> fromName(const QString& name);
// Anything that names no member (null included) reads as bezier.
BoardConnectionStyle parse(const QString& name);
} // namespace BoardConnectionStyleX

} // namespace tavrin::models
