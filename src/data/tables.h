/*
 * Describes the database schema as macro lists and turns each list into a row type and a matching
 * change set type, called a companion. Reads decode a result row through the row type's read();
 * writes start from a companion, which is checked and then turned into the columns of a statement.
 * Both reach the same table definition through the row type's table(), so the DDL and the
 * statements agree on names and keys. The lists have to stand above the declarations that use
 * them, and tables.cpp holds the matching definitions. Helpers at the end build minimal inserts
 * and list all the tables.
 */
#pragma once

// The 15 tables of the database: one column list each, in creation order.
// Everything else about a table (its DDL, row record, change set, reading,
// writing and checks) is made from these lists.

#include "data/table_macros.h"

namespace tavrin::data {

// Each entry gives the C++ field, the SQL column, the C++ type, nullability, the default, and
// whether an insert must supply the value. X is a parameter, so one list can be expanded several
// times with different macros. The backslashes join the lines before comments are removed, so a //
// comment inside a list would swallow the columns after it. Here all five columns are required and
// none has a default, so a message cannot be inserted in part.
#define TV_COLUMNS_OF_ArchivedMessage(X)              \
    X(id, "id", QString, NN, NODEF, REQ)              \
    X(roomId, "room_id", QString, NN, NODEF, REQ)     \
    X(body, "body", QString, NN, NODEF, REQ)          \
    X(at, "at", DateTime, NN, NODEF, REQ)             \
    X(json, "json", QString, NN, NODEF, REQ)

// An insert has to supply id, color_value, start, end, original_planned_seconds, root_task_id,
// created_at and updated_at. A task that is its own root still needs root_task_id: for id "a" it
// is "a" again, not NULL, and shareWithinRow relies on that equality. The defaults "[]",
// "upcoming", "default" and "none" also stand in commonLiteral's list in tables.cpp, so a new
// default is not found there until it is added. The generated DDL has no foreign keys, so
// track_id, parent_id and group_id may name rows that do not exist.
#define TV_COLUMNS_OF_TaskBlock(X)                                                   \
    X(id, "id", QString, NN, NODEF, REQ)                                             \
    X(title, "title", QString, NN, DEF_TEXT(""), OPT)                                \
    X(description, "description", QString, NN, DEF_TEXT(""), OPT)                    \
    X(checklistJson, "checklist_json", QString, NN, DEF_TEXT("[]"), OPT)             \
    X(colorValue, "color_value", qint64, NN, NODEF, REQ)                             \
    X(start, "start", DateTime, NN, NODEF, REQ)                                      \
    X(end, "end", DateTime, NN, NODEF, REQ)                                          \
    X(originalPlannedSeconds, "original_planned_seconds", qint64, NN, NODEF, REQ)    \
    X(completedSegmentsJson, "completed_segments_json", QString, NN, DEF_TEXT("[]"), OPT) \
    X(state, "state", QString, NN, DEF_TEXT("upcoming"), OPT)                        \
    X(completionRatio, "completion_ratio", double, NN, DEF_REAL(0.0), OPT)           \
    X(rating, "rating", qint64, NUL, NODEF, OPT)                                     \
    X(highFocus, "high_focus", bool, NN, DEF_BOOL(false), OPT)                       \
    X(rootTaskId, "root_task_id", QString, NN, NODEF, REQ)                           \
    X(recurrenceId, "recurrence_id", QString, NUL, NODEF, OPT)                       \
    X(recurrenceIntervalDays, "recurrence_interval_days", qint64, NUL, NODEF, OPT)   \
    X(recurrenceRule, "recurrence_rule", QString, NUL, NODEF, OPT)                   \
    X(weeklyTarget, "weekly_target", qint64, NUL, NODEF, OPT)                        \
    X(streakCount, "streak_count", qint64, NN, DEF_INT(0), OPT)                      \
    X(groupId, "group_id", QString, NUL, NODEF, OPT)                                 \
    X(attachmentsJson, "attachments_json", QString, NN, DEF_TEXT("[]"), OPT)         \
    X(voiceNotePath, "voice_note_path", QString, NUL, NODEF, OPT)                    \
    X(canvasStrokesJson, "canvas_strokes_json", QString, NUL, NODEF, OPT)            \
    X(historyJson, "history_json", QString, NN, DEF_TEXT("[]"), OPT)                 \
    X(createdAt, "created_at", DateTime, NN, NODEF, REQ)                             \
    X(updatedAt, "updated_at", DateTime, NN, NODEF, REQ)                             \
    X(deleted, "deleted", bool, NN, DEF_BOOL(false), OPT)                            \
    X(trackId, "track_id", QString, NN, DEF_TEXT("default"), OPT)                    \
    X(priority, "priority", QString, NN, DEF_TEXT("none"), OPT)                      \
    X(streakGroupId, "streak_group_id", QString, NUL, NODEF, OPT)                    \
    X(additionalPagesJson, "additional_pages_json", QString, NUL, NODEF, OPT)        \
    X(pageBlocksJson, "page_blocks_json", QString, NUL, NODEF, OPT)                  \
    X(boardFrameJson, "board_frame_json", QString, NUL, NODEF, OPT)                  \
    X(unscheduled, "unscheduled", bool, NN, DEF_BOOL(false), OPT)                    \
    X(externalUid, "external_uid", QString, NUL, NODEF, OPT)                         \
    X(externalSource, "external_source", QString, NUL, NODEF, OPT)                   \
    X(sealCodeHash, "seal_code_hash", QString, NUL, NODEF, OPT)                      \
    X(sealDelayMinutes, "seal_delay_minutes", qint64, NUL, NODEF, OPT)               \
    X(neverExpires, "never_expires", bool, NN, DEF_BOOL(false), OPT)                 \
    X(icon, "icon", QString, NUL, NODEF, OPT)                                        \
    X(tagsJson, "tags_json", QString, NN, DEF_TEXT("[]"), OPT)                       \
    X(propertiesJson, "properties_json", QString, NN, DEF_TEXT("[]"), OPT)           \
    X(parentId, "parent_id", QString, NUL, NODEF, OPT)                               \
    X(collectionJson, "collection_json", QString, NUL, NODEF, OPT)                   \
    X(dueAt, "due_at", DateTime, NUL, NODEF, OPT)                                    \
    X(trimmedAt, "trimmed_at", DateTime, NUL, NODEF, OPT)                            \
    X(adaptiveIntervalDays, "adaptive_interval_days", qint64, NUL, NODEF, OPT)       \
    X(adaptiveEaseFactor, "adaptive_ease_factor", double, NUL, NODEF, OPT)           \
    X(excludeFromLearning, "exclude_from_learning", bool, NN, DEF_BOOL(false), OPT)  \
    X(commentsJson, "comments_json", QString, NN, DEF_TEXT("[]"), OPT)

// With only id, time and created_at given, the stored marker has notify on, recurrence "none",
// lead_days 0 and updated_at NULL. Code that wants a silent marker must therefore set notify to
// false explicitly, because leaving it out turns it on. The DDL puts no range on lead_days, so a
// negative number would be stored.
#define TV_COLUMNS_OF_Marker(X)                                      \
    X(id, "id", QString, NN, NODEF, REQ)                             \
    X(time, "time", DateTime, NN, NODEF, REQ)                        \
    X(label, "label", QString, NN, DEF_TEXT(""), OPT)                \
    X(notify, "notify", bool, NN, DEF_BOOL(true), OPT)               \
    X(createdAt, "created_at", DateTime, NN, NODEF, REQ)             \
    X(updatedAt, "updated_at", DateTime, NUL, NODEF, OPT)            \
    X(recurrence, "recurrence", QString, NN, DEF_TEXT("none"), OPT)  \
    X(leadDays, "lead_days", qint64, NN, DEF_INT(0), OPT)

// block_ids_json has no default, so even a selection without blocks must write its JSON text. The
// ids sit inside that text, where the database cannot check them: deleting a task leaves its id
// behind, and readers have to cope with ids that match no row. rule_json and lens_json are
// nullable, which keeps "not set" distinct from any JSON value.
#define TV_COLUMNS_OF_SavedSelection(X)                        \
    X(id, "id", QString, NN, NODEF, REQ)                       \
    X(name, "name", QString, NN, NODEF, REQ)                   \
    X(blockIdsJson, "block_ids_json", QString, NN, NODEF, REQ) \
    X(createdAt, "created_at", DateTime, NN, NODEF, REQ)       \
    X(updatedAt, "updated_at", DateTime, NUL, NODEF, OPT)      \
    X(ruleJson, "rule_json", QString, NUL, NODEF, OPT)         \
    X(lensJson, "lens_json", QString, NUL, NODEF, OPT)

// position is required and has no default, which is why tracksInsert takes it as an argument.
// Neither name nor position is unique in the DDL, so two tracks can hold the same position.
// selectRows adds no ordering by itself; a caller that needs a stable list should pass an order on
// position with a second term, such as id, to settle ties.
#define TV_COLUMNS_OF_Track(X)                                \
    X(id, "id", QString, NN, NODEF, REQ)                      \
    X(name, "name", QString, NN, NODEF, REQ)                  \
    X(position, "position", qint64, NN, NODEF, REQ)           \
    X(createdAt, "created_at", DateTime, NN, NODEF, REQ)      \
    X(updatedAt, "updated_at", DateTime, NUL, NODEF, OPT)     \
    X(cospaceId, "cospace_id", QString, NUL, NODEF, OPT)      \
    X(archivedAt, "archived_at", DateTime, NUL, NODEF, OPT)

// Only id is required, so a row can be created from its id alone and the remaining columns start
// from their defaults or NULL. Several flags default to true, among them notifications_enabled,
// always_on_top and desk_aware, so a missing value does not mean off. isSecretField compares the
// field names mcpToken and accountJson as text: renaming either here still compiles but drops it
// from that check, so change both places together. The key allows one row per id, but nothing in
// the DDL limits the table to a single row.
#define TV_COLUMNS_OF_AppStat(X)                                                           \
    X(id, "id", QString, NN, NODEF, REQ)                                                   \
    X(lastOpenedDay, "last_opened_day", DateTime, NUL, NODEF, OPT)                         \
    X(openStreak, "open_streak", qint64, NN, DEF_INT(0), OPT)                              \
    X(bestOpenStreak, "best_open_streak", qint64, NN, DEF_INT(0), OPT)                     \
    X(totalOpenDays, "total_open_days", qint64, NN, DEF_INT(0), OPT)                       \
    X(showUpDaysJson, "show_up_days_json", QString, NUL, NODEF, OPT)                       \
    X(clearAttachmentsPolicy, "clear_attachments_policy", QString, NN, DEF_TEXT("never"), OPT) \
    X(retentionDays, "retention_days", qint64, NN, DEF_INT(0), OPT)                        \
    X(streakGraceEnabled, "streak_grace_enabled", bool, NN, DEF_BOOL(false), OPT)          \
    X(heroLayoutJson, "hero_layout_json", QString, NUL, NODEF, OPT)                        \
    X(notificationsEnabled, "notifications_enabled", bool, NN, DEF_BOOL(true), OPT)        \
    X(bunnyVisits, "bunny_visits", bool, NN, DEF_BOOL(true), OPT)                          \
    X(voiceWords, "voice_words", QString, NUL, NODEF, OPT)                                 \
    X(syncEnabled, "sync_enabled", bool, NN, DEF_BOOL(false), OPT)                         \
    X(savedJson, "saved_json", QString, NUL, NODEF, OPT)                                   \
    X(quietHoursJson, "quiet_hours_json", QString, NUL, NODEF, OPT)                        \
    X(cospaceSettingsJson, "cospace_settings_json", QString, NUL, NODEF, OPT)              \
    X(askTopicsJson, "ask_topics_json", QString, NUL, NODEF, OPT)                          \
    X(mutedRoomsJson, "muted_rooms_json", QString, NUL, NODEF, OPT)                        \
    X(roomDraftsJson, "room_drafts_json", QString, NUL, NODEF, OPT)                        \
    X(nudgeJson, "nudge_json", QString, NUL, NODEF, OPT)                                   \
    X(lastExportedAt, "last_exported_at", DateTime, NUL, NODEF, OPT)                       \
    X(secondClockOffsetMinutes, "second_clock_offset_minutes", qint64, NUL, NODEF, OPT)    \
    X(mcpEnabled, "mcp_enabled", bool, NN, DEF_BOOL(false), OPT)                           \
    X(mcpToken, "mcp_token", QString, NUL, NODEF, OPT)                                     \
    X(heroUsageJson, "hero_usage_json", QString, NUL, NODEF, OPT)                          \
    X(ambientSoundId, "ambient_sound_id", QString, NUL, NODEF, OPT)                        \
    X(ambientVolume, "ambient_volume", double, NN, DEF_REAL(0.5), OPT)                     \
    X(pomodoroEnabled, "pomodoro_enabled", bool, NN, DEF_BOOL(false), OPT)                 \
    X(pomodoroWorkMinutes, "pomodoro_work_minutes", qint64, NN, DEF_INT(25), OPT)          \
    X(pomodoroBreakMinutes, "pomodoro_break_minutes", qint64, NN, DEF_INT(5), OPT)         \
    X(rewardPoints, "reward_points", qint64, NN, DEF_INT(0), OPT)                          \
    X(rewardsJson, "rewards_json", QString, NN, DEF_TEXT("[]"), OPT)                       \
    X(themePackId, "theme_pack_id", QString, NUL, NODEF, OPT)                              \
    X(ambientScenesJson, "ambient_scenes_json", QString, NUL, NODEF, OPT)                  \
    X(ambientActiveScenePath, "ambient_active_scene_path", QString, NUL, NODEF, OPT)       \
    X(ambientBackgroundMuted, "ambient_background_muted", bool, NN, DEF_BOOL(true), OPT)   \
    X(ambientGlowEnabled, "ambient_glow_enabled", bool, NN, DEF_BOOL(true), OPT)           \
    X(ambientTuningJson, "ambient_tuning_json", QString, NUL, NODEF, OPT)                  \
    X(accountJson, "account_json", QString, NUL, NODEF, OPT)                               \
    X(companionJson, "companion_json", QString, NUL, NODEF, OPT)                           \
    X(userQuotesJson, "user_quotes_json", QString, NUL, NODEF, OPT)                        \
    X(quoteShuffleHours, "quote_shuffle_hours", qint64, NUL, NODEF, OPT)                   \
    X(generatedTracksJson, "generated_tracks_json", QString, NUL, NODEF, OPT)              \
    X(alwaysOnTop, "always_on_top", bool, NN, DEF_BOOL(true), OPT)                         \
    X(closeKeepsRunning, "close_keeps_running", bool, NN, DEF_BOOL(true), OPT)             \
    X(perchToldAt, "perch_told_at", DateTime, NUL, NODEF, OPT)                             \
    X(perchSpot, "perch_spot", QString, NUL, NODEF, OPT)                                   \
    X(deskRhythmJson, "desk_rhythm_json", QString, NUL, NODEF, OPT)                        \
    X(deskAware, "desk_aware", bool, NN, DEF_BOOL(true), OPT)                              \
    X(inboxAdoptedJson, "inbox_adopted_json", QString, NUL, NODEF, OPT)                    \
    X(cloudSyncJson, "cloud_sync_json", QString, NUL, NODEF, OPT)

// color_value and position have no defaults, so the caller picks both when it creates a pin. The
// DDL does not keep positions unique: after two inserts at position 3 both rows stay, and their
// relative order is undefined unless the query adds another order term. collapsed starts as false.
#define TV_COLUMNS_OF_Pin(X)                                     \
    X(id, "id", QString, NN, NODEF, REQ)                         \
    X(body, "body", QString, NN, DEF_TEXT(""), OPT)              \
    X(colorValue, "color_value", qint64, NN, NODEF, REQ)         \
    X(collapsed, "collapsed", bool, NN, DEF_BOOL(false), OPT)    \
    X(position, "position", qint64, NN, NODEF, REQ)              \
    X(createdAt, "created_at", DateTime, NN, NODEF, REQ)         \
    X(updatedAt, "updated_at", DateTime, NUL, NODEF, OPT)

// updated_at stays NULL until a change set names it. updateRows writes the columns present and
// does not stamp a time by itself, so a rename that should count as a change has to set both name
// and updatedAt. The same holds for the other tables that have this column.
#define TV_COLUMNS_OF_HabitStack(X)                            \
    X(id, "id", QString, NN, NODEF, REQ)                       \
    X(name, "name", QString, NN, NODEF, REQ)                   \
    X(createdAt, "created_at", DateTime, NN, NODEF, REQ)       \
    X(updatedAt, "updated_at", DateTime, NUL, NODEF, OPT)

// The day itself is the key and there is no id column, so byId cannot be used here; filter on
// "day" instead. Two DateTime values that are stored as different numbers are different keys, even
// when they fall on the same date. Callers must reduce a time to one agreed instant per day before
// reading or writing, or one day ends up with two notes. Unlike most tables here, updated_at is
// required on insert.
#define TV_COLUMNS_OF_DailyNote(X)                                        \
    X(day, "day", DateTime, NN, NODEF, REQ)                               \
    X(description, "description", QString, NN, DEF_TEXT(""), OPT)         \
    X(checklistJson, "checklist_json", QString, NN, DEF_TEXT("[]"), OPT)  \
    X(updatedAt, "updated_at", DateTime, NN, NODEF, REQ)

// Each saved version is a row of its own with its own id, so one block and page can have many. No
// key covers block_id with page_index; to find the latest, filter on both and order by saved_at
// descending. page_index defaults to 1 when left out, so a version of another page must set it.
// description is required here, though it is optional in task_blocks.
#define TV_COLUMNS_OF_ContentVersion(X)                           \
    X(id, "id", QString, NN, NODEF, REQ)                          \
    X(blockId, "block_id", QString, NN, NODEF, REQ)               \
    X(pageIndex, "page_index", qint64, NN, DEF_INT(1), OPT)       \
    X(description, "description", QString, NN, NODEF, REQ)       \
    X(savedAt, "saved_at", DateTime, NN, NODEF, REQ)

// block_id is nullable, so an item can stand on the board without a task behind it. The width and
// height are required reals, and the DDL sets no range, so zero or negative sizes are stored as
// given. A whole number found in a real column still reads back, because the double codec accepts
// integers. kind is free text as far as the database is concerned, so code that switches on it
// needs a branch for unknown values.
#define TV_COLUMNS_OF_BoardItem(X)                                 \
    X(id, "id", QString, NN, NODEF, REQ)                           \
    X(blockId, "block_id", QString, NUL, NODEF, OPT)               \
    X(kind, "kind", QString, NN, NODEF, REQ)                       \
    X(content, "content", QString, NN, DEF_TEXT(""), OPT)          \
    X(label, "label", QString, NN, DEF_TEXT(""), OPT)              \
    X(x, "x", double, NN, NODEF, REQ)                              \
    X(y, "y", double, NN, NODEF, REQ)                              \
    X(width, "width", double, NN, NODEF, REQ)                      \
    X(height, "height", double, NN, NODEF, REQ)                    \
    X(z, "z", qint64, NN, DEF_INT(0), OPT)                         \
    X(colorValue, "color_value", qint64, NUL, NODEF, OPT)          \
    X(angle, "angle", double, NN, DEF_REAL(0.0), OPT)              \
    X(groupId, "group_id", QString, NUL, NODEF, OPT)               \
    X(locked, "locked", bool, NN, DEF_BOOL(false), OPT)            \
    X(createdAt, "created_at", DateTime, NN, NODEF, REQ)           \
    X(updatedAt, "updated_at", DateTime, NN, NODEF, REQ)

// Both ends are plain text ids with no foreign key. Deleting a board item does not remove its
// connections through the generated schema, so the deleting code must handle them, ideally in the
// same transaction. The DDL also accepts a connection from an item to itself, and two connections
// between the same pair, since only id is unique. style falls back to "bezier" when it is not
// given.
#define TV_COLUMNS_OF_BoardConnection(X)                           \
    X(id, "id", QString, NN, NODEF, REQ)                           \
    X(fromItemId, "from_item_id", QString, NN, NODEF, REQ)         \
    X(toItemId, "to_item_id", QString, NN, NODEF, REQ)             \
    X(label, "label", QString, NN, DEF_TEXT(""), OPT)              \
    X(colorValue, "color_value", qint64, NUL, NODEF, OPT)          \
    X(style, "style", QString, NN, DEF_TEXT("bezier"), OPT)        \
    X(createdAt, "created_at", DateTime, NN, NODEF, REQ)           \
    X(updatedAt, "updated_at", DateTime, NUL, NODEF, OPT)

// items_json is required with no default, unlike checklist_json in task_blocks, which falls back
// to "[]". A snippet with no items must therefore write "[]" itself. Names may repeat, so look
// snippets up by id.
#define TV_COLUMNS_OF_ChecklistSnippet(X)                       \
    X(id, "id", QString, NN, NODEF, REQ)                        \
    X(name, "name", QString, NN, NODEF, REQ)                    \
    X(itemsJson, "items_json", QString, NN, NODEF, REQ)         \
    X(createdAt, "created_at", DateTime, NN, NODEF, REQ)        \
    X(updatedAt, "updated_at", DateTime, NUL, NODEF, OPT)

// Has the same shape as ChecklistSnippet except that the JSON column is steps_json. The two lists
// generate unrelated types, so passing one's change set where the other is expected fails to
// compile instead of writing to the wrong table.
#define TV_COLUMNS_OF_Recipe(X)                                 \
    X(id, "id", QString, NN, NODEF, REQ)                        \
    X(name, "name", QString, NN, NODEF, REQ)                    \
    X(stepsJson, "steps_json", QString, NN, NODEF, REQ)         \
    X(createdAt, "created_at", DateTime, NN, NODEF, REQ)        \
    X(updatedAt, "updated_at", DateTime, NUL, NODEF, OPT)

// The key is the pair of entity and row_id, because ids are unique only within their own table:
// ("pins", "a") and ("tracks", "a") can both be recorded. Inserting the same pair a second time
// breaks the key, so a repeated deletion should go through upsertRow. There is no id column, so
// byId does not apply, and a lookup has to filter on both columns to be sure of at most one row
// for selectSingle.
#define TV_COLUMNS_OF_SyncTombstone(X)                          \
    X(entity, "entity", QString, NN, NODEF, REQ)                \
    X(rowId, "row_id", QString, NN, NODEF, REQ)                 \
    X(deletedAt, "deleted_at", DateTime, NN, NODEF, REQ)

// Each line names a row type and its companion, and the companion's RowType leads back to the row,
// which is how insertRow finds the table from a change set alone. A new table needs four edits: a
// column list above, a line here, a matching TV_DEFINE_TABLE in tables.cpp, and an entry in
// allTables. Forgetting the last one still builds, but code that walks allTables will then skip
// the table.
TV_DECLARE_TABLE(ArchivedMessage, ArchivedMessagesCompanion)
TV_DECLARE_TABLE(TaskBlock, TaskBlocksCompanion)
TV_DECLARE_TABLE(Marker, MarkersCompanion)
TV_DECLARE_TABLE(SavedSelection, SavedSelectionsCompanion)
TV_DECLARE_TABLE(Track, TracksCompanion)
TV_DECLARE_TABLE(AppStat, AppStatsCompanion)
TV_DECLARE_TABLE(Pin, PinsCompanion)
TV_DECLARE_TABLE(HabitStack, HabitStacksCompanion)
TV_DECLARE_TABLE(DailyNote, DailyNotesCompanion)
TV_DECLARE_TABLE(ContentVersion, ContentVersionsCompanion)
TV_DECLARE_TABLE(BoardItem, BoardItemsCompanion)
TV_DECLARE_TABLE(BoardConnection, BoardConnectionsCompanion)
TV_DECLARE_TABLE(ChecklistSnippet, ChecklistSnippetsCompanion)
TV_DECLARE_TABLE(Recipe, RecipesCompanion)
TV_DECLARE_TABLE(SyncTombstone, SyncTombstonesCompanion)

// A task is most often its own root.
void shareWithinRow(TaskBlock& row);

// Every table, in creation order.
const QList<const TableDef*>& allTables();

// Fields whose values never appear in debug text (tokens, account data).
bool isSecretField(const QString& table, const QString& field);

// The insert forms that write a table's required columns.
TracksCompanion tracksInsert(const QString& id, const QString& name, qint64 position, const DateTime& createdAt);
// The id is the only column of app_stats without a default or NULL to fall back on. Fields left
// absent are filled in by the database, for example ambient_volume with 0.5 and
// pomodoro_work_minutes with 25. Set further fields on the returned companion before inserting it
// when a row should start with other values.
AppStatsCompanion appStatsInsert(const QString& id);

} // namespace tavrin::data

// A task row holds strings, numbers, times and optionals of those, none of
// which points into itself: lists of 100,000 rows grow and shift by moving
// bytes instead of copying every field.
Q_DECLARE_TYPEINFO(tavrin::data::TaskBlock, Q_RELOCATABLE_TYPE);
