/*
 * Checks the settings, insights and experimental MCP tools by the exact text they answer with and
 * by what they leave in the store. Tests send a tool name and a JSON argument string through call,
 * or through refusal where an error text is expected, and many then read rows, app stats or the
 * undo history back from the fixture. Steps within a test build on what earlier steps stored, so
 * their order matters. Expected dates hang on the fixture's day, Monday 10 March 2025, which
 * at(hour, minute, day) uses when no day is given.
 */
#include "data/app_database.h"
#include "models/habits/challenge_pack.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "tool_fixture.h"

#include <gtest/gtest.h>

namespace tavrin::mcp {
namespace {

using data::TaskBlock;

class SettingsToolsTest : public test::ToolsTest {
protected:
    // Puts a default AppStat in place of an absent row, so field checks need no null test. A test
    // that must know whether the row exists asks getAppStats itself, because an absent row and one
    // full of defaults look the same here.
    data::AppStat stats() { return wait(db->getAppStats()).value_or(data::AppStat{}); }
};

TEST_F(SettingsToolsTest, GetSettingsWithoutTheRowReadsTheDefaults)
{
    ASSERT_FALSE(wait(db->getAppStats()));
    EXPECT_EQ(call("get_settings"), QStringLiteral("Notifications: on.\nClear attachments: never.\n"
                                                   "Retention: keep everything.\nStreak grace: off.\nPomodoro: off.\n"
                                                   "Ambient sound: none at volume 0.5.\nSecond clock offset: not set."));
}

TEST_F(SettingsToolsTest, SettersStoreAndGetSettingsShowsThem)
{
    // The rows run in order against one store, and a later row for the same tool overwrites the
    // earlier one. They also cover lenient input: "30" and "false" as strings, 25.0 as a whole
    // number, and " weekly " with blanks around it. A volume above the range is clamped, 1.7
    // becoming 1.0, rather than refused.
    const struct {
        const char* name;
        const char* args;
        const char* reply;
    } cases[] = {
        {"set_notifications_enabled", R"({"enabled": "false"})", "Notifications are off."},
        {"set_clear_attachments_policy", R"({"policy": " weekly "})", "Set the attachment-clearing policy to \"weekly\"."},
        {"set_retention_days", R"({"days": 0})", "Now keeping everything forever."},
        {"set_retention_days", R"({"days": "30"})", "Retention set to 30 days."},
        {"set_streak_grace_enabled", R"({"enabled": true})", "Streak grace is on."},
        {"set_pomodoro", R"({"enabled": false, "workMinutes": 50, "breakMinutes": 10})", "Pomodoro cycling off."},
        {"set_pomodoro", R"({"enabled": true, "workMinutes": 25.0, "breakMinutes": "5"})",
         "Pomodoro cycling on: 25/5 minutes."},
        {"set_ambient_sound", R"({"sound": "brown"})", "Ambient sound set to Brown noise."},
        {"set_ambient_volume", R"({"volume": 1.7})", "Ambient volume set to 1.0."},
        {"set_ambient_volume", R"({"volume": "0.25"})", "Ambient volume set to 0.25."},
        {"set_second_clock_offset", R"({"minutes": -90})", "Second clock offset set to -90 minutes."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.name, c.args), QString::fromUtf8(c.reply)) << c.name << " " << c.args;
    // Shows the last value given to each setting: retention 30 and not 0, pomodoro 25/5 and not
    // 50/10, volume 0.25 and not 1.0. Reordering the table changes this text.
    EXPECT_EQ(call("get_settings"), QStringLiteral("Notifications: off.\nClear attachments: weekly.\nRetention: 30 days.\n"
                                                   "Streak grace: on.\nPomodoro: on (25/5 min).\n"
                                                   "Ambient sound: brown at volume 0.25.\n"
                                                   "Second clock offset: -90 minutes."));

    // Leaving the argument out is how a sound is switched off, and the second clock below is
    // cleared the same way.
    EXPECT_EQ(call("set_ambient_sound"), QStringLiteral("Ambient sound off."));
    EXPECT_EQ(call("set_second_clock_offset", R"({"minutes": "60"})"), QStringLiteral("Second clock offset set to 60 minutes."));
    EXPECT_EQ(call("set_pomodoro", R"({"enabled": false, "workMinutes": 40, "breakMinutes": 8})"),
              QStringLiteral("Pomodoro cycling off."));
    // This is a copy of the row as it stands now. The check after the clock is cleared calls
    // stats() again, since s would still hold 60.
    const data::AppStat s = stats();
    EXPECT_FALSE(s.ambientSoundId);
    EXPECT_EQ(s.secondClockOffsetMinutes, 60);
    EXPECT_EQ(s.pomodoroWorkMinutes, 40); // stored while switching off too
    EXPECT_EQ(call("set_second_clock_offset"), QStringLiteral("Cleared the second clock."));
    EXPECT_FALSE(stats().secondClockOffsetMinutes);
    // None of the settings calls above may add an undo step; the history is for edits to tasks.
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(SettingsToolsTest, RefusalsStoreNothing)
{
    // Each entry breaks one rule, and the wording depends on which: a missing "enabled" is
    // "required", while a present but wrong one, such as 1, is only told its type. 2147483648 is
    // one past the largest 32-bit integer, so it must be caught before narrowing. The pomodoro
    // entries show that lengths are checked when switching on, at 0 as well as when absent.
    const struct {
        const char* name;
        const char* args;
        const char* text;
    } refusals[] = {
        {"set_clear_attachments_policy", R"({"policy": "Weekly"})", "\"policy\" must be one of: never, after24h, weekly"},
        {"set_retention_days", R"({"days": -1})", "\"days\" cannot be negative."},
        {"set_retention_days", R"({"days": 3000000000})",
         "\"days\" is out of range: it must lie between -2147483648 and 2147483647"},
        {"set_retention_days", "{}", "\"days\" is required and must be a whole number"},
        {"set_notifications_enabled", "{}", "\"enabled\" is required and must be true or false"},
        {"set_notifications_enabled", R"({"enabled": 1})", "\"enabled\" must be true or false"},
        {"set_pomodoro", R"({"enabled": true, "workMinutes": 0, "breakMinutes": 5})",
         "\"workMinutes\" and \"breakMinutes\" must be at least 1."},
        {"set_pomodoro", R"({"enabled": true, "workMinutes": 25})",
         "\"breakMinutes\" is required and must be a whole number"},
        {"set_pomodoro", R"({"enabled": true, "workMinutes": 25, "breakMinutes": 2147483648})",
         "\"breakMinutes\" is out of range: it must lie between -2147483648 and 2147483647"},
        {"set_ambient_volume", R"({"volume": [0.5]})", "\"volume\" is required and must be a number"},
        {"set_second_clock_offset", R"({"minutes": 1.5})", "\"minutes\" must be a whole number"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal(r.name, r.args), QString::fromUtf8(r.text)) << r.name << " " << r.args;
    // Sound names are case-sensitive: "brown" was accepted above, "BROWN" is not. The full list is
    // long, so only its two ends and its length are compared; 27 separators mean 28 names, and
    // adding a sound changes that count.
    const QString sounds = refusal("set_ambient_sound", R"({"sound": "BROWN"})");
    EXPECT_TRUE(sounds.startsWith(QStringLiteral("\"sound\" must be one of: meditation, calm, rain,")));
    EXPECT_TRUE(sounds.endsWith(QStringLiteral("realLofiRelax, realChill")));
    EXPECT_EQ(sounds.count(QStringLiteral(", ")), 27);
    // Asks for the row itself and not for stats(), which would hide a row written with default
    // values. Even a refused call that stored nothing but defaults fails here.
    EXPECT_FALSE(wait(db->getAppStats()));
}

class InsightsToolsTest : public test::ToolsTest {};

TEST_F(InsightsToolsTest, AnEmptyStoreAnswersItsFixedTexts)
{
    EXPECT_EQ(call("list_stored_files"), QStringLiteral("No files stored."));
    EXPECT_EQ(call("get_on_this_day"), QStringLiteral("Nothing from this day in previous weeks or years."));
    EXPECT_EQ(call("get_chronically_pushed_tasks"), QStringLiteral("Nothing chronically pushed."));
    EXPECT_EQ(call("get_insights"), QStringLiteral("Focused: 0s total, 0s today.\nConsistency: not enough resolved tasks "
                                                   "yet.\nStreak-earning completions: 0."));
    // Without "days" the answer covers 28 days, one line each, oldest first and ending with today.
    // The size is asserted before back() is used, so a wrong reply stops the test there.
    const QStringList days = call("get_daily_activity").split(QLatin1Char('\n'));
    ASSERT_EQ(days.size(), 28);
    EXPECT_EQ(days.back(), QStringLiteral("Mar 10, 2025: 0 completed, 0s focused"));
    EXPECT_EQ(call("get_daily_activity", R"({"days": 1})"), QStringLiteral("Mar 10, 2025: 0 completed, 0s focused"));
    // 366 is the largest span accepted, and 366 lines are joined by 365 line breaks.
    EXPECT_EQ(call("get_daily_activity", R"({"days": 366})").count(QLatin1Char('\n')), 365);
    EXPECT_EQ(call("get_scheduled_load"), QStringLiteral("Mar 10, 2025: 0s scheduled."));

    // 0 and 367 sit just outside the accepted span of 1 to 366. 1e10 is a whole number but does
    // not fit 32 bits, so it gets the range text and not the type text. A "day" of blanks counts
    // as missing, though leaving it out altogether means today.
    const struct {
        const char* name;
        const char* args;
        const char* text;
    } refusals[] = {
        {"get_daily_activity", R"({"days": 0})", "\"days\" must be at least 1"},
        {"get_daily_activity", R"({"days": 367})", "\"days\" must be at most 366"},
        {"get_chronically_pushed_tasks", R"({"threshold": 1e10})",
         "\"threshold\" is out of range: it must lie between -2147483648 and 2147483647"},
        {"get_scheduled_load", R"({"day": 5})", "\"day\" must be a string"},
        {"get_scheduled_load", R"({"day": " "})", "\"day\" is required and must be an ISO 8601 date string"},
        {"detach_file", R"({"blockId": "a", "path": "/x"})",
         "No stored file at that path on that task. Use list_stored_files to find one."},
        {"get_task_progress", R"({"id": "zz"})", "No task with id \"zz\". Use list_tasks or search_tasks to find one."},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal(r.name, r.args), QString::fromUtf8(r.text)) << r.name << " " << r.args;
}

TEST_F(InsightsToolsTest, FiguresOfTasks)
{
    // Eleven hours on one day is overcommitted.
    put(QStringLiteral("a"), at(9, 0, 12), at(20, 0, 12));
    EXPECT_EQ(call("get_scheduled_load", R"({"day": "2025-03-12"})"),
              QStringLiteral("Mar 12, 2025: 11h scheduled — overcommitted."));

    // A single task completed on a Tuesday.
    auto done = block(QStringLiteral("t"), at(9, 0, 4), at(10, 0, 4));
    done.state = models::toName(models::BlockState::completed);
    put(done);
    // The task ran on 4 March 2025, a Tuesday, so its one completion makes that day 100%. Task "a"
    // on Wednesday the 12th must not show, because the figures are for the given id alone.
    EXPECT_EQ(call("get_weekday_pattern", R"({"id": "t"})"),
              QStringLiteral("Mon: 0%, Tue: 100%, Wed: 0%, Thu: 0%, Fri: 0%, Sat: 0%, Sun: 0%"));
    // Six days back is not this day; a week back is.
    EXPECT_EQ(call("get_on_this_day"), QStringLiteral("Nothing from this day in previous weeks or years."));
    // 3 March is exactly seven days before the fixture's day. The padded title also shows that the
    // reply trims it.
    auto week = block(QStringLiteral("w"), at(9, 0, 3), at(10, 0, 3));
    week.state = models::toName(models::BlockState::completed);
    week.title = QStringLiteral("  Weekly  ");
    put(week);
    EXPECT_EQ(call("get_on_this_day"), QStringLiteral("Weekly — Mar 3, 2025"));
}

class ExperimentalToolsTest : public test::ToolsTest {};

TEST_F(ExperimentalToolsTest, PacksRoundTripAndRefuseWhatDoesNotRead)
{
    // Three tasks on 17, 18 and 20 March leave the 19th without a start, so the pack must keep a
    // gap in its day numbers.
    put(QStringLiteral("a"), at(9, 0, 17), at(12, 0, 17));
    put(QStringLiteral("b"), at(7, 30, 18), at(13, 30, 19)); // 30 hours
    put(QStringLiteral("c"), at(18, 0, 20), at(18, 20, 20));
    // The ids come unsorted and include a number, which is skipped without failing the call. The
    // name is trimmed to "Run", and the blank description is left out of the text altogether, as
    // are steps when no task has a checklist.
    const QString text = call("build_pack_from", R"({"ids": ["c", "a", "b", 7], "name": " Run ", "description": "  "})");
    const auto pack = models::ChallengePack::decode(text);
    ASSERT_TRUE(pack);
    EXPECT_FALSE(text.contains(QStringLiteral("\"description\"")));
    EXPECT_FALSE(text.contains(QStringLiteral("\"steps\"")));
    EXPECT_EQ(pack->name, QStringLiteral("Run"));
    ASSERT_EQ(pack->days.size(), 3);
    EXPECT_EQ(pack->days[0].day, 0);
    EXPECT_EQ(pack->days[1].day, 1);
    EXPECT_EQ(pack->days[2].day, 3);
    EXPECT_EQ(pack->days[0].minutes, 180);
    // The 30-hour task is cut to one day, 24 * 60 = 1440 minutes. Its start is kept as minutes
    // after midnight, 7 * 60 + 30 = 450.
    EXPECT_EQ(pack->days[1].minutes, 1440);
    EXPECT_EQ(pack->days[1].at, 7 * 60 + 30);

    // The pack travels as a JSON string inside the JSON arguments, so it goes through json::write
    // to be quoted and escaped. Pasting the raw text in would end the string at its first quote.
    const std::string args = R"({"pack": )" + json::write(json::fromQString(text)) + R"(, "from": "2025-04-01T08:00:00"})";
    EXPECT_EQ(call("import_challenge_pack", args.c_str()), QStringLiteral("Imported \"Run\": 3 days starting Apr 1, 2025."));
    QList<TaskBlock> laid;
    // The three source tasks are still stored and all start by 20 March; the cut at 31 March
    // leaves only the imported ones.
    for (const TaskBlock& r : rows())
        if (r.start.isAfter(at(0, 0, 31)))
            laid.append(r);
    ASSERT_EQ(laid.size(), 3);
    // The hour comes from the pack, 09:00, and not from the 08:00 in "from", which supplies the
    // date. Pack day 3 lands on 1 April plus three days.
    EXPECT_EQ(laid[0].start, DateTime::local(2025, 4, 1, 9, 0));
    EXPECT_EQ(laid[2].start, DateTime::local(2025, 4, 4, 18, 0));
    // The first operand makes sure an id is set, since two empty optionals would also compare
    // equal.
    EXPECT_TRUE(laid[0].streakGroupId && laid[0].streakGroupId == laid[2].streakGroupId);

    // The unreadable packs lack the marker key, have a blank name, have a title that is not a
    // string, or are not JSON, and all get one text. The pack without "from" is otherwise valid,
    // so that refusal can only be about the date.
    const struct {
        const char* name;
        const char* args;
        const char* text;
    } refusals[] = {
        {"import_challenge_pack", R"({"pack": "{\"name\": \"x\", \"days\": [{\"day\": 0, \"title\": \"t\"}]}", "from": "2025-04-01"})",
         "That is not a readable challenge pack."},
        {"import_challenge_pack", R"({"pack": "{\"tavrixPack\": 1, \"name\": \" \", \"days\": [{\"day\": 0, \"title\": \"t\"}]}", "from": "2025-04-01"})",
         "That is not a readable challenge pack."},
        {"import_challenge_pack", R"({"pack": "{\"tavrixPack\": 1, \"name\": \"x\", \"days\": [{\"day\": 0, \"title\": 5}]}", "from": "2025-04-01"})",
         "That is not a readable challenge pack."},
        {"import_challenge_pack", R"({"pack": "not json", "from": "2025-04-01"})", "That is not a readable challenge pack."},
        {"import_challenge_pack", R"({"pack": "{\"tavrixPack\": 1, \"name\": \"x\", \"days\": [{\"day\": 0, \"title\": \"t\"}]}"})",
         "\"from\" is required and must be an ISO 8601 date string"},
        {"build_pack_from", R"({"ids": [], "name": "x"})", "\"ids\" is required and must be a non-empty array of task ids"},
        {"build_pack_from", R"({"ids": ["a"]})", "\"name\" is required and must be a non-empty string"},
        {"revive_from_capsule", R"({"id": " zz "})", "No task with id \"zz\"."},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal(r.name, r.args), QString::fromUtf8(r.text)) << r.name << " " << r.args;

    // A day of minutes 0 lays a 30-minute task.
    call("import_challenge_pack", R"({"pack": "{\"tavrixPack\": 1, \"name\": \"Short\", \"days\": [{\"day\": 0, \"title\": \"t\", \"minutes\": 0}]}", "from": "2025-05-01T10:00:00"})");
    // The new task starts in May, later than the April ones, and was also created last, so back()
    // finds it.
    const TaskBlock last = rows().back();
    EXPECT_EQ(last.end - last.start, Duration::fromMinutes(30));
}

TEST_F(ExperimentalToolsTest, TheTimeCapsuleOffersATaskOnce)
{
    EXPECT_EQ(call("get_time_capsule_candidates"), QStringLiteral("Nothing to resurface."));
    // 31 days before 7 March is 4 February, and 40 days before 10 March is 29 January; both missed
    // tasks are offered. The cancelled one from 29 days back is not.
    auto old = block(QStringLiteral("old"), at(9, 0, 7) - Duration::fromDays(31), at(10, 0, 7) - Duration::fromDays(31));
    old.state = models::toName(models::BlockState::missed);
    put(old);
    auto recent = block(QStringLiteral("recent"), at(7) - Duration::fromDays(29), at(8) - Duration::fromDays(29));
    recent.state = models::toName(models::BlockState::cancelled);
    put(recent);
    auto gone = block(QStringLiteral("gone"), at(9) - Duration::fromDays(40), at(10) - Duration::fromDays(40));
    gone.state = models::toName(models::BlockState::missed);
    gone.title = QStringLiteral("  ");
    put(gone);

    EXPECT_EQ(call("get_time_capsule_candidates"),
              QStringLiteral("Task old — last Feb 4, 2025  [old]\n(untitled) — last Jan 29, 2025  [gone]"));
    EXPECT_EQ(call("dismiss_time_capsule_candidate", R"({"id": "gone"})"), QStringLiteral("Dismissed."));
    // Dismissing an id that matches no task gets the same answer as a real one.
    EXPECT_EQ(call("dismiss_time_capsule_candidate", R"({"id": "nope"})"), QStringLiteral("Dismissed."));
    const QString revived = call("revive_from_capsule", R"({"id": "old"})");
    EXPECT_TRUE(revived.startsWith(QStringLiteral("Revived \"Task old\", scheduled now  ["))) << revived.toStdString();
    EXPECT_EQ(call("get_time_capsule_candidates"), QStringLiteral("Nothing to resurface."));
    // Three stored tasks plus one: reviving lays a new task at the present time and leaves the old
    // row in place.
    EXPECT_EQ(rows().size(), 4);
}

TEST_F(ExperimentalToolsTest, EnergyOrderSwapsTheHeavierTaskIntoTheStrongerHour)
{
    EXPECT_EQ(call("suggest_energy_order"),
              QStringLiteral("No suggestions — either not enough history yet, or today is already in a good order."));
    EXPECT_EQ(call("apply_energy_order"), QStringLiteral("Nothing to reorder."));
    // Eight completions at 14:00 on earlier days, none at 09:00.
    for (int i = 0; i < 8; ++i) {
        auto d = block(QStringLiteral("done%1").arg(i), at(14, 0, 1 + i), at(14, 30, 1 + i));
        d.state = models::toName(models::BlockState::completed);
        put(d);
    }
    // The high-effort step is what makes this task the heavier one. It sits at 09:00, where the
    // history has no completions, while the light task holds 14:00, where it has eight.
    auto heavy = block(QStringLiteral("heavy"), at(9), at(10));
    heavy.checklistJson = QStringLiteral(R"([{"id":"1","text":"hard part","done":false,"effort":"high"}])");
    put(heavy);
    put(QStringLiteral("light"), at(14), at(15));

    EXPECT_EQ(call("suggest_energy_order"), QStringLiteral("Task heavy: 09:00–09:00 → 14:00–14:00  [heavy]\n"
                                                           "Task light: 14:00–14:00 → 09:00–09:00  [light]"));
    EXPECT_EQ(row(QStringLiteral("heavy"))->start, at(9)); // suggesting writes nothing
    EXPECT_EQ(call("apply_energy_order"), QStringLiteral("Reordered 2 tasks."));
    EXPECT_EQ(row(QStringLiteral("heavy"))->start, at(14));
    EXPECT_EQ(row(QStringLiteral("light"))->start, at(9));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Reorder by energy"));
    // Both moves form one step, so a single undo must bring back both starts.
    wait(undo->undo());
    EXPECT_EQ(row(QStringLiteral("heavy"))->start, at(9));
    EXPECT_EQ(row(QStringLiteral("light"))->start, at(14));
}

} // namespace
} // namespace tavrin::mcp
