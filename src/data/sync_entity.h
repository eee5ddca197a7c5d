#pragma once

#include <QString>

#include <optional>

namespace tavrin {

// The kinds of record whose deletions are logged for synchronisation.
enum class SyncEntity {
    tasks,
    tracks,
    markers,
    pins,
    habitStacks,
    savedSelections,
    checklistSnippets,
    recipes,
    boardItems,
    boardConnections,
    dailyNotes,
    contentVersions,
};

namespace SyncEntityX {
// "tasks", "habitStacks", ...
QString name(SyncEntity entity);
// "SyncEntity.tasks" and so on.
QString toString(SyncEntity entity);
std::optional<SyncEntity> fromName(const QString& name);
// The SQL name of the entity's table: "tasks", "habit_stacks", ...
QString tableName(SyncEntity entity);
} // namespace SyncEntityX

} // namespace tavrin
