/*
 * Turns SyncEntity values into text and back through one constant table. The enum value serves as
 * the row index for name and tableName, while fromName searches the same rows by name.
 */
#include "data/sync_entity.h"

#include <array>

namespace tavrin {
namespace {

struct EntityName {
    SyncEntity entity;
    const char* name;
    const char* table;
};

// Rows must stay in the enum's declaration order, because entry() never compares the entity field:
// habitStacks has value 4, so it must be the fifth row.
constexpr std::array<EntityName, 12> kEntities{{
    {SyncEntity::tasks, "tasks", "tasks"},
    {SyncEntity::tracks, "tracks", "tracks"},
    {SyncEntity::markers, "markers", "markers"},
    {SyncEntity::pins, "pins", "pins"},
    {SyncEntity::habitStacks, "habitStacks", "habit_stacks"},
    {SyncEntity::savedSelections, "savedSelections", "saved_selections"},
    {SyncEntity::checklistSnippets, "checklistSnippets", "checklist_snippets"},
    {SyncEntity::recipes, "recipes", "recipes"},
    {SyncEntity::boardItems, "boardItems", "board_items"},
    {SyncEntity::boardConnections, "boardConnections", "board_connections"},
    {SyncEntity::dailyNotes, "dailyNotes", "daily_notes"},
    {SyncEntity::contentVersions, "contentVersions", "content_versions"},
}};

const EntityName& entry(SyncEntity e)
{
    // The index is not checked, so the argument must be a declared enumerator.
    return kEntities[static_cast<std::size_t>(e)];
}

} // namespace

QString SyncEntityX::name(SyncEntity entity)
{
    return QString::fromLatin1(entry(entity).name);
}

QString SyncEntityX::toString(SyncEntity entity)
{
    return QStringLiteral("SyncEntity.") + name(entity);
}

std::optional<SyncEntity> SyncEntityX::fromName(const QString& text)
{
    // The match is exact and ignores table names: "habit_stacks" gives nullopt.
    for (const auto& e : kEntities)
        if (text == QLatin1String(e.name))
            return e.entity;
    return std::nullopt;
}

QString SyncEntityX::tableName(SyncEntity entity)
{
    return QString::fromLatin1(entry(entity).table);
}

} // namespace tavrin
