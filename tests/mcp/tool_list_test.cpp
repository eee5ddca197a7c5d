/*
 * Holds the full tool list of the server against a reference written out by hand. The first test
 * feeds each reference name to McpToolHints without building a server, and compares the hints with
 * two sets of names and a prefix rule. The second builds the real tools over the test repository
 * and requires the same names in the same order. Adding, renaming or moving a tool therefore means
 * editing the name list, perhaps one of the sets, and the fixed counts and positions.
 */
#include "mcp/mcp_tool.h"
#include "mcp/tavrix_tools.h"
#include "state/repository/repository_fixture.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin::mcp {
namespace {

// Every tool name of the full server, in tools/list order.
const QStringList& allNames()
{
    // The adjacent literals join into one string that is split at single spaces. Each piece but
    // the last must end in a space, or the last name of one line fuses with the first of the next;
    // a doubled space would add an empty name. The list is built on the first call and shared
    // afterwards, so callers may keep the reference.
    static const QStringList names = QStringLiteral(
        "list_tasks search_tasks get_task create_task update_task complete_task delete_task set_checklist "
        "get_daily_note set_daily_note get_summary get_canvas add_canvas_note add_canvas_shape add_canvas_image "
        "get_board add_board_item remove_board_item "
        "list_pages add_page remove_page get_page_blocks add_page_block remove_page_block get_attachments "
        "add_attachment remove_attachment "
        "mark_missed mark_partial cancel_task list_trash restore_task purge_task empty_trash bulk_delete_tasks "
        "bulk_move_tasks bulk_set_color bulk_set_priority group_tasks ungroup_tasks set_task_color set_task_focus "
        "set_task_rating move_task set_task_landmark set_task_icon set_task_due_date set_task_tags add_task_tag "
        "remove_task_tag list_tags_in_use list_tasks_tagged set_task_property remove_task_property "
        "list_properties_in_use "
        "duplicate_task split_task cut_task move_rest_to_tomorrow join_task_group get_task_segments set_task_repeat "
        "set_task_repeat_monthly set_task_repeat_weekdays stop_task_repeat get_task_repeat_family get_task_streak "
        "set_task_weekly_target get_task_weekly_progress get_task_weekly_streak get_best_streak get_combined_streak "
        "enable_adaptive_review disable_adaptive_review review_task "
        "move_board_item resize_board_item set_board_item_text bring_board_item_to_front set_board_item_color "
        "connect_board_items set_board_connection_label set_board_connection_color delete_board_connection "
        "log_time list_focus_templates start_focus_session get_focus_session_progress get_live_focus_session "
        "extend_focus_session finalize_focus_session discard_focus_session "
        "set_voice_note get_voice_storage_usage list_checklist_snippets save_checklist_snippet "
        "delete_checklist_snippet insert_checklist_snippet set_page_notes set_page_checklist get_page_sections "
        "set_page_section_visibility set_board_export_visibility get_content_versions restore_content_version "
        "get_backlinks get_outbound_links "
        "list_pins add_pin set_pin_text set_pin_color set_pin_collapsed delete_pin search_everything list_tracks "
        "add_track rename_track delete_track "
        "list_markers add_marker move_marker rename_marker set_marker_notify delete_marker list_occasions "
        "add_occasion update_occasion get_occasions_due list_saved_selections save_selection save_filter "
        "resolve_saved_selection delete_saved_selection schedule_task unschedule_task ripple_move_task "
        "relocate_task "
        "set_task_parent list_subtasks add_subtask list_habit_stacks create_habit_stack add_to_habit_stack "
        "remove_from_habit_stack delete_habit_stack get_habit_stack_tasks list_rewards add_reward remove_reward "
        "redeem_reward reset_hero_layout "
        "suggest_energy_order apply_energy_order get_time_capsule_candidates revive_from_capsule "
        "dismiss_time_capsule_candidate import_challenge_pack build_pack_from "
        "list_stored_files detach_file get_insights get_task_progress get_scheduled_load "
        "get_chronically_pushed_tasks get_weekday_pattern get_on_this_day get_daily_activity "
        "get_settings set_clear_attachments_policy set_retention_days set_notifications_enabled set_pomodoro "
        "set_ambient_sound set_ambient_volume set_streak_grace_enabled set_second_clock_offset")
                                           .split(QLatin1Char(' '));
    return names;
}

// Tools expected to carry readOnlyHint true. Membership can't be told from the prefix:
// build_pack_from, suggest_energy_order and resolve_saved_selection belong here beside the list_
// and get_ names. A tool left out is expected to have the larger set of hints that writing tools
// carry.
const QSet<QString> kReadOnly = [] {
    QSet<QString> s;
    for (const QString& n : QStringLiteral(
             "list_tasks search_tasks get_task get_daily_note get_summary get_canvas get_board list_pages "
             "get_page_blocks get_attachments list_trash list_tags_in_use list_tasks_tagged list_properties_in_use "
             "get_task_segments get_task_repeat_family get_task_streak get_task_weekly_progress "
             "get_task_weekly_streak get_best_streak get_combined_streak list_focus_templates "
             "get_focus_session_progress get_live_focus_session get_voice_storage_usage list_checklist_snippets "
             "get_page_sections get_content_versions get_backlinks get_outbound_links list_pins search_everything "
             "list_tracks list_markers list_occasions get_occasions_due list_saved_selections "
             "resolve_saved_selection list_subtasks list_habit_stacks get_habit_stack_tasks list_rewards "
             "suggest_energy_order get_time_capsule_candidates build_pack_from list_stored_files get_insights "
             "get_task_progress get_scheduled_load get_chronically_pushed_tasks get_weekday_pattern "
             "get_on_this_day get_daily_activity get_settings")
                                .split(QLatin1Char(' ')))
        s.insert(n);
    return s;
}();

// Tools expected to carry destructiveHint true. Besides delete_ and remove_ names it holds
// cancel_task, cut_task, empty_trash, detach_file and others whose prefix gives no clue. A name
// must not stand in kReadOnly as well, because the test looks here only for tools that write, and
// the destructive total would then fall short of this set's size.
const QSet<QString> kDestructive = [] {
    QSet<QString> s;
    for (const QString& n : QStringLiteral(
             "delete_task remove_board_item remove_page remove_page_block remove_attachment cancel_task purge_task "
             "empty_trash bulk_delete_tasks remove_task_tag remove_task_property cut_task delete_board_connection "
             "discard_focus_session delete_checklist_snippet delete_pin delete_track delete_marker "
             "delete_saved_selection remove_from_habit_stack delete_habit_stack remove_reward reset_hero_layout "
             "detach_file")
                                .split(QLatin1Char(' ')))
        s.insert(n);
    return s;
}();

TEST(ToolNames, HintsOfEveryToolOfTheServer)
{
    const QStringList& names = allNames();
    // Stops the test at once if the list has the wrong length, since the totals below would mean
    // little. The set built next has to reach the same size, which rules out a name listed twice.
    ASSERT_EQ(names.size(), 176);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 176);
    int readOnly = 0, destructive = 0, idempotent = 0;
    for (const QString& name : names) {
        const Json a = McpToolHints::of(name);
        const bool ro = kReadOnly.contains(name);
        // Idempotence is expected from the prefix alone: setting the same value again changes
        // nothing more. rename_track and move_marker are thus expected to be non-idempotent, as
        // neither starts with set_ or bulk_set_.
        const bool idem = name.startsWith(QLatin1String("set_")) || name.startsWith(QLatin1String("bulk_set_"));
        EXPECT_EQ(a["readOnlyHint"], ro) << name.toStdString();
        EXPECT_EQ(a["openWorldHint"], false) << name.toStdString();
        // Read-only tools have three entries: title, readOnlyHint and openWorldHint. The others
        // add destructiveHint and idempotentHint to make five. Checking the size catches a stray
        // entry, and it is why the two extra hints are looked up only when ro is false.
        EXPECT_EQ(a.size(), ro ? 3u : 5u) << name.toStdString();
        EXPECT_EQ(a["title"], json::fromQString(McpToolHints::titleOf(name))) << name.toStdString();
        if (!ro) {
            EXPECT_EQ(a["destructiveHint"], kDestructive.contains(name)) << name.toStdString();
            EXPECT_EQ(a["idempotentHint"], idem) << name.toStdString();
            destructive += kDestructive.contains(name);
            idempotent += idem;
        }
        readOnly += ro;
        const QString title = McpToolHints::titleOf(name);
        EXPECT_FALSE(title.contains(QLatin1Char('_'))) << name.toStdString();
        EXPECT_TRUE(title[0].isUpper()) << name.toStdString();
    }
    // Both sides come from the same sets, so a difference means a set holds a name missing from
    // the list, for example a misspelt one. The fixed totals that follow catch the other case,
    // where a name is added to or dropped from a set unnoticed.
    EXPECT_EQ(readOnly, kReadOnly.size());
    EXPECT_EQ(destructive, kDestructive.size());
    EXPECT_EQ(readOnly, 54);
    EXPECT_EQ(destructive, 24);
    EXPECT_EQ(idempotent, 38);
    // Underscores become spaces and only the first letter is raised, giving a sentence and not a
    // title with every word capitalised.
    EXPECT_EQ(McpToolHints::titleOf(u"get_chronically_pushed_tasks"), QStringLiteral("Get chronically pushed tasks"));
}

class TavrixToolsTest : public test::RepoTest {};

TEST_F(TavrixToolsTest, TheServerListsTheWholeTableInOrder)
{
    const auto tools = buildTavrixTools(repo);
    QStringList names;
    for (const McpTool& tool : tools) {
        names.append(tool.name);
        // A tool without a handler could be listed but not called, so each entry must hold a
        // callable, a description and a schema for an object.
        EXPECT_TRUE(tool.handler) << tool.name.toStdString();
        EXPECT_FALSE(tool.description.isEmpty()) << tool.name.toStdString();
        EXPECT_EQ(tool.inputSchema["type"], "object") << tool.name.toStdString();
    }
    EXPECT_EQ(names.size(), 176);
    EXPECT_EQ(names, allNames());
    // The habits set stands whole between the schedule and experimental sets.
    const qsizetype habits = names.indexOf(QStringLiteral("set_task_parent"));
    // Counting from 0, the habits set fills places 137 to 150, fourteen tools from set_task_parent
    // to reset_hero_layout, so 137 + 14 = 151 is the first experimental tool. value() returns an
    // empty string for a place outside the list, so a missing name fails these checks without a
    // crash.
    EXPECT_EQ(habits, 137);
    EXPECT_EQ(names.value(habits - 1), QStringLiteral("relocate_task"));
    EXPECT_EQ(names.value(habits + 14), QStringLiteral("suggest_energy_order"));
}

} // namespace
} // namespace tavrin::mcp
