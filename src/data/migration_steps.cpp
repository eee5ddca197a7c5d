/*
 * Holds the ordered list of schema changes and carries out one step of it at a time. The list
 * names tables and columns only; their SQL comes from the current table definitions, looked up
 * when a step runs. Steps that change data rather than structure are passed on to the functions in
 * migration_data_steps. A name that the definitions do not know throws BadState, so a table or
 * column named in an old step has to stay defined.
 */
#include "data/migration_steps.h"

#include "data/migration_data_steps.h"
#include "data/tables.h"
#include "platform/base/errors.h"
#include "platform/sql/expr.h"

namespace tavrin::data {

namespace {

using Kind = SchemaChange::Kind;

// The table is created from its current definition, not from the one it had when the step was
// added, so it may already hold columns that later steps add.
SchemaChange create(const char* table)
{
    return {Kind::CreateTable, QString::fromLatin1(table), {}};
}

// "table.column"
SchemaChange add(const char* tableDotColumn)
{
    const QString text = QString::fromLatin1(tableDotColumn);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // "task_blocks.track_id" has its dot at index 11, so the table is the first 11 characters and
    // the column starts at index 12.
    return {Kind::AddColumn, text.left(dot), text.mid(dot + 1)};
}

// The match is exact and case-sensitive. The reference points at the shared definition, not at a
// copy.
const TableDef& tableNamed(const QString& name)
{
    for (const TableDef* t : allTables())
        if (t->name == name)
            return *t;
    throw BadState(QStringLiteral("no table \"%1\" in the schema").arg(name));
}

// Looks up the definition first, then asks the file what it has, so a misspelt column throws even
// where the ALTER would have been skipped.
void addColumn(sql::Executor& e, const QString& table, const QString& column)
{
    const ColumnDef* def = tableNamed(table).column(column);
    if (!def)
        throw BadState(QStringLiteral("no column \"%1\" in table \"%2\"").arg(column, table));
    // SQLite has no IF NOT EXISTS for ADD COLUMN and reports a duplicate as an error. An upgrade
    // from version 1 meets this case: step 2 creates "tracks" complete with "updated_at", which
    // step 52 then tries to add.
    if (existingColumns(e, table).contains(column))
        return;
    // SQLite puts the new column last, so its position can differ between an upgraded file and a
    // new one. On a table that holds rows it refuses a NOT NULL column without a non-NULL default,
    // which limits what a definition added here may say.
    e.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2;").arg(sql::quote(table), def->definition()));
}

} // namespace

const QList<MigrationStep>& migrationSteps()
{
    // The position in this list decides when a step runs; the number only decides whether it runs.
    // Two data steps rely on earlier entries: step 37 fills "page_blocks_json", which step 34
    // adds, and step 54 inserts lanes with "updated_at", which step 52 adds to "tracks". Steps 72
    // and 73 change nothing but still appear in a plan.
    static const QList<MigrationStep> steps{
        {2, {create("tracks"), add("task_blocks.track_id")}},
        {3, {add("task_blocks.priority"), add("task_blocks.streak_group_id")}},
        {4, {create("app_stats")}},
        {5, {add("app_stats.clear_attachments_policy")}},
        {6, {add("task_blocks.recurrence_interval_days")}},
        {7, {add("task_blocks.weekly_target"), add("app_stats.streak_grace_enabled")}},
        {8, {create("pins")}},
        {9, {add("app_stats.hero_layout_json")}},
        {10, {add("app_stats.notifications_enabled")}},
        {11, {add("task_blocks.additional_pages_json")}},
        {12, {add("task_blocks.unscheduled")}},
        {13, {add("app_stats.last_exported_at"), add("app_stats.second_clock_offset_minutes")}},
        {14, {add("markers.recurrence"), add("markers.lead_days"), add("task_blocks.recurrence_rule"),
              create("habit_stacks")}},
        {15, {add("saved_selections.rule_json"), create("daily_notes"), create("content_versions")}},
        {16, {add("task_blocks.external_uid"), add("task_blocks.external_source")}},
        {17, {add("app_stats.mcp_enabled"), add("app_stats.mcp_token")}},
        {18, {create("board_items")}},
        {19, {create("board_connections")}},
        {20, {add("board_connections.color_value")}},
        {21, {add("app_stats.hero_usage_json")}},
        {22, {add("board_items.block_id")}},
        {23, {add("task_blocks.never_expires"), add("task_blocks.trimmed_at"), add("app_stats.retention_days")}},
        {24, {add("task_blocks.icon")}},
        {25, {add("task_blocks.tags_json")}},
        {26, {add("task_blocks.properties_json")}},
        {27, {add("task_blocks.parent_id")}},
        {28, {add("app_stats.ambient_sound_id"), add("app_stats.ambient_volume")}},
        {29, {add("task_blocks.due_at")}},
        {30, {add("app_stats.pomodoro_enabled"), add("app_stats.pomodoro_work_minutes"),
              add("app_stats.pomodoro_break_minutes")}},
        {31, {add("app_stats.reward_points"), add("app_stats.rewards_json")}},
        {32, {create("checklist_snippets")}},
        {33, {add("task_blocks.adaptive_interval_days"), add("task_blocks.adaptive_ease_factor")}},
        {34, {add("task_blocks.page_blocks_json")}},
        {35, {add("task_blocks.board_frame_json")}},
        {36, {add("app_stats.theme_pack_id")}},
        {37, {{Kind::FillPageBlocks, {}, {}}}},
        {38, {add("board_items.angle"), add("board_connections.style")}},
        {39, {create("recipes")}},
        {40, {add("task_blocks.seal_code_hash"), add("task_blocks.seal_delay_minutes")}},
        {41, {add("app_stats.ambient_scenes_json"), add("app_stats.ambient_active_scene_path"),
              add("app_stats.ambient_background_muted")}},
        {42, {add("app_stats.ambient_tuning_json")}},
        {43, {add("app_stats.user_quotes_json")}},
        {44, {add("app_stats.quote_shuffle_hours")}},
        {45, {add("app_stats.show_up_days_json")}},
        {46, {add("app_stats.ambient_glow_enabled")}},
        {47, {add("app_stats.companion_json")}},
        {48, {add("task_blocks.exclude_from_learning")}},
        {49, {add("app_stats.generated_tracks_json")}},
        {50, {add("task_blocks.comments_json")}},
        {51, {add("board_items.group_id"), add("board_items.locked")}},
        {52, {add("tracks.updated_at"), add("markers.updated_at"), add("habit_stacks.updated_at"),
              add("pins.updated_at"), add("saved_selections.updated_at"), add("checklist_snippets.updated_at"),
              add("recipes.updated_at"), add("board_connections.updated_at"), create("sync_tombstones")}},
        {53, {add("app_stats.account_json")}},
        {54, {{Kind::SpreadOverlaps, {}, {}}}},
        {55, {add("saved_selections.lens_json")}},
        {56, {add("task_blocks.collection_json")}},
        {57, {add("app_stats.bunny_visits"), add("app_stats.voice_words")}},
        {58, {add("app_stats.sync_enabled")}},
        {59, {add("app_stats.saved_json")}},
        {60, {create("archived_messages")}},
        {61, {add("app_stats.quiet_hours_json")}},
        {62, {add("app_stats.muted_rooms_json")}},
        {65, {add("tracks.cospace_id")}},
        {66, {add("app_stats.cospace_settings_json")}},
        {67, {add("app_stats.ask_topics_json")}},
        {69, {add("app_stats.desk_rhythm_json"), add("app_stats.desk_aware")}},
        {68, {add("app_stats.always_on_top"), add("app_stats.close_keeps_running"), add("app_stats.perch_told_at"),
              add("app_stats.perch_spot")}},
        {64, {add("app_stats.nudge_json")}},
        {63, {add("app_stats.room_drafts_json")}},
        {70, {add("tracks.archived_at")}},
        {71, {add("app_stats.inbox_adopted_json")}},
        {72, {}},
        {73, {}},
        {74, {add("app_stats.cloud_sync_json")}},
    };
    return steps;
}

// Uses the same test and order as upgradeSchema, so the two must be changed together. From 67 it
// gives 69, 68, 70, 71, 72, 73, 74; from 74 it gives an empty list.
QList<int> upgradePlan(int from)
{
    QList<int> out;
    for (const auto& step : migrationSteps())
        if (from < step.number)
            out.append(step.number);
    return out;
}

QStringList existingColumns(sql::Executor& e, const QString& table)
{
    QStringList out;
    for (const auto& row : e.select(QStringLiteral("PRAGMA table_info(%1)").arg(sql::quote(table)))) {
        if (const sql::Value* name = row.find(u"name"))
            if (const auto* text = std::get_if<QString>(name))
                out.append(*text);
    }
    return out;
}

// Opens no transaction of its own. If a change throws, the earlier ones of the step are undone
// only when the caller rolls back.
void runMigrationStep(sql::Executor& e, const MigrationStep& step, const DefaultPageText& defaultPage)
{
    for (const auto& change : step.changes) {
        switch (change.kind) {
        case Kind::CreateTable:
            e.exec(tableNamed(change.table).createStatement());
            break;
        case Kind::AddColumn:
            addColumn(e, change.table, change.column);
            break;
        case Kind::FillPageBlocks:
            // The only kind that uses defaultPage, so the empty default argument is enough for the
            // other steps. The number of rows filled is dropped.
            backfillDefaultPageBlocks(e, defaultPage);
            break;
        case Kind::SpreadOverlaps:
            spreadOverlappingBlocks(e);
            break;
        }
    }
}

} // namespace tavrin::data
