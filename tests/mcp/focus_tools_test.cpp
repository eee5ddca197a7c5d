/*
 * Drives the focus session tools by name with JSON arguments, then checks the reply text and the
 * rows left in the store. A session is a run of task blocks that share a groupId, which is how the
 * fixture picks them out and how the progress tool is asked about them. Calls that should succeed
 * go through call, rejected ones through refusal, which yields the error text. undoLabels rolls
 * the steps back as it collects their labels, so it follows the checks that need the stored rows.
 */
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "tool_fixture.h"

#include <gtest/gtest.h>

namespace tavrin::mcp {
namespace {

using data::TaskBlock;

class FocusToolsTest : public test::ToolsTest {
protected:
    // The session rows by start.
    QList<TaskBlock> session()
    {
        // Filtering keeps the order of rows(), and the tests index the result by position. Blocks
        // of all sessions are mixed here, so with two sessions back() belongs to the later one.
        QList<TaskBlock> out;
        for (const TaskBlock& b : rows()) {
            if (b.groupId)
                out.append(b);
        }
        return out;
    }
};

TEST_F(FocusToolsTest, APomodoroLaysSprintsAndBreaksInOneStep)
{
    const QString reply = call("start_focus_session", R"({"templateId": "pomodoro", "start": "2025-03-10T09:00:00"})");
    const QList<TaskBlock> blocks = session();
    // Four sprints need three breaks between them and none after the last: 4 x 25 + 3 x 5 = 115
    // minutes, so seven blocks end at 10:55. The assert also guards the fixed indexes below.
    ASSERT_EQ(blocks.size(), 7);
    EXPECT_EQ(reply, QStringLiteral("Started a Pomodoro session: 4 sprints from Mar 10, 2025 09:00\u201310:55  [") +
                         *blocks[0].groupId + QStringLiteral("]."));
    // Minutes after 09:00, each step being a sprint plus a break. Sprints take the even positions,
    // so i = 3 reads blocks[6], which starts at 10:30.
    const int sprintAt[] = {0, 30, 60, 90};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(blocks[2 * i].title, QStringLiteral("Pomodoro \u00B7 %1/4").arg(i + 1));
        EXPECT_EQ(blocks[2 * i].start, at(9) + Duration::fromMinutes(sprintAt[i]));
        EXPECT_EQ(blocks[2 * i].end - blocks[2 * i].start, Duration::fromMinutes(25));
    }
    EXPECT_EQ(blocks[1].title, QStringLiteral("Break"));
    EXPECT_EQ(call("get_focus_session_progress", ("{\"groupId\": \"" + blocks[0].groupId->toStdString() + "\"}").c_str()),
              QStringLiteral("0 of 4 sprints done."));
    // One label for seven blocks: the whole session is a single undo step.
    EXPECT_EQ(undoLabels(), QStringList{QStringLiteral("Start Pomodoro session")});
    EXPECT_TRUE(session().isEmpty());
}

TEST_F(FocusToolsTest, CustomRhythmsAndTheirRefusals)
{
    // A numeric string is accepted for rounds, a negative rest means no breaks, and the title is
    // trimmed. Three sprints of 30 minutes then run back to back from 09:00 to 10:30.
    EXPECT_EQ(call("start_focus_session",
                   R"({"sprintMinutes": 30, "rounds": "3", "restMinutes": -5, "start": "2025-03-10T09:00:00", "title": "  Essay "})"),
              QStringLiteral("Started a Custom session: 3 sprints from Mar 10, 2025 09:00\u201310:30  [") +
                  *session()[0].groupId + QStringLiteral("]."));
    const QList<TaskBlock> blocks = session();
    ASSERT_EQ(blocks.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(blocks[i].title, QStringLiteral("Essay \u00B7 %1/3").arg(i + 1));
        EXPECT_EQ(blocks[i].start, at(9) + Duration::fromMinutes(30 * i));
    }
    // With a templateId the custom numbers are not used, so the unreadable sprintMinutes causes no
    // refusal. A start without a time means midnight.
    EXPECT_EQ(call("start_focus_session", R"({"templateId": "quick-15", "sprintMinutes": "lots", "start": "2025-03-11"})"),
              QStringLiteral("Started a 15 minutes session: 1 sprint from Mar 11, 2025 00:00\u201300:15  [") +
                  *session().back().groupId + QStringLiteral("]."));

    // Two rows share this text: 1000000000 x 1000 sprint minutes is about 1.9 million years, and
    // the other row overshoots by its rest alone. That rest is also beyond 32 bits, yet it gets
    // this text and not the out-of-range one that sprintMinutes gets.
    const QString tooLong = QStringLiteral("\"sprintMinutes\", \"restMinutes\" and \"rounds\" make a session that runs "
                                           "past the last date the planner can hold.");
    const struct {
        const char* args;
        QString refusal;
    } bad[] = {
        {R"({"templateId": "Pomodoro"})",
         QStringLiteral("No template \"Pomodoro\". Use list_focus_templates to see the options.")},
        {R"({"templateId": 5})", QStringLiteral("\"templateId\" must be a string")},
        {R"({"sprintMinutes": 25})",
         QStringLiteral("Pass \"templateId\", or both \"sprintMinutes\" and \"rounds\" for a custom rhythm.")},
        {R"({"sprintMinutes": 0, "rounds": 2})", QStringLiteral("\"sprintMinutes\" and \"rounds\" must be at least 1.")},
        {R"({"sprintMinutes": 2.5, "rounds": 2})", QStringLiteral("\"sprintMinutes\" must be a whole number")},
        {R"({"sprintMinutes": 25, "rounds": 2, "restMinutes": "x"})", QStringLiteral("\"restMinutes\" must be a whole number")},
        {R"({"sprintMinutes": 3000000000, "rounds": 2})",
         QStringLiteral("\"sprintMinutes\" is out of range: it must lie between -2147483648 and 2147483647")},
        {R"({"sprintMinutes": 25, "rounds": 1001})", QStringLiteral("\"rounds\" must be at most 1000.")},
        {R"({"sprintMinutes": 1000000000, "rounds": 1000})", tooLong},
        {R"({"sprintMinutes": 25, "rounds": 2, "restMinutes": 9000000000000000})", tooLong},
        {R"({"sprintMinutes": 25, "rounds": 2, "start": ""})",
         QStringLiteral("\"start\" is required and must be an ISO 8601 date string")},
        {R"({"sprintMinutes": 25, "rounds": 2, "title": 7})", QStringLiteral("\"title\" must be a string")},
    };
    // A refused call must leave no blocks behind, so the count covers all rows, not just those of
    // a session.
    const qsizetype before = rows().size();
    for (const auto& b : bad)
        EXPECT_EQ(refusal("start_focus_session", b.args), b.refusal) << b.args;
    EXPECT_EQ(rows().size(), before);
}

TEST_F(FocusToolsTest, TemplatesAreListedInPickerOrder)
{
    const QStringList lines = call("list_focus_templates").split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("quick-15: 15 minutes \u2014 15m straight through (15m total)"));
    EXPECT_EQ(lines[4], QStringLiteral("pomodoro: Pomodoro \u2014 25m work \u00B7 5m break \u00B7 4 rounds (1h 55m total)"));
    // Totals leave out a break after the last round: 2 x 90 + 20 = 200 minutes, shown as 3h 20m.
    EXPECT_EQ(lines[6], QStringLiteral("ultradian: 90 / 20 \u2014 1h 30m work \u00B7 20m break \u00B7 2 rounds (3h 20m total)"));
}

TEST_F(FocusToolsTest, LiveSessionsAndTheTimersBlock)
{
    EXPECT_EQ(call("get_live_focus_session"), QStringLiteral("No focus session running right now."));
    EXPECT_EQ(call("get_focus_session_progress", R"({"groupId": "none"})"), QStringLiteral("No session with that id."));
    // Now is 08:00: the first sprint ran 07:00–07:25, the break runs until 08:05 with the 40-minute break.
    call("start_focus_session", R"({"sprintMinutes": 25, "rounds": 2, "restMinutes": 40, "start": "2025-03-10T07:00:00"})");
    const QList<TaskBlock> blocks = session();
    ASSERT_EQ(blocks.size(), 3);
    // Completing the first sprint gives the count of one below; the break is the running block but
    // does not count as a sprint.
    wait(repo->complete(blocks[0].id));
    EXPECT_EQ(call("get_live_focus_session"), QStringLiteral("\"Break\" \u2014 1 of 2 sprints done."));

    const std::string id = blocks[2].id.toStdString();
    // The second sprint runs from 08:05 to 08:30. An end before the stored one is ignored but
    // still answered as a success, so extending cannot shorten a block.
    EXPECT_EQ(call("extend_focus_session", ("{\"id\": \"" + id + "\", \"end\": \"2025-03-10T06:00:00\"}").c_str()),
              QStringLiteral("Extended the session."));
    EXPECT_EQ(row(blocks[2].id)->end, blocks[2].end);
    EXPECT_EQ(call("extend_focus_session", ("{\"id\": \"" + id + "\", \"end\": \"2025-03-10T09:00:00\"}").c_str()),
              QStringLiteral("Extended the session."));
    EXPECT_EQ(row(blocks[2].id)->end, at(9));
    // 08:05 is the block's own start, so no time has passed, yet the title reports 1m and the
    // block counts as completed.
    EXPECT_EQ(call("finalize_focus_session", ("{\"id\": \"" + id + "\", \"end\": \"2025-03-10T08:05:00\"}").c_str()),
              QStringLiteral("Finalized the session."));
    EXPECT_EQ(row(blocks[2].id)->title, QStringLiteral("Focus session \u00B7 1m"));
    EXPECT_EQ(models::TaskBlockX::blockState(*row(blocks[2].id)), models::BlockState::completed);
    EXPECT_EQ(call("discard_focus_session", ("{\"id\": \"" + id + "\"}").c_str()), QStringLiteral("Discarded the session."));
    EXPECT_FALSE(row(blocks[2].id));
    EXPECT_EQ(call("discard_focus_session", R"({"id": "nothing"})"), QStringLiteral("Discarded the session."));
    for (const char* name : {"extend_focus_session", "finalize_focus_session", "discard_focus_session"})
        EXPECT_EQ(refusal(name, R"({"id": " ", "end": "2025-03-10T09:00:00"})"),
                  QStringLiteral("\"id\" is required and must be a non-empty string"))
            << name;
    EXPECT_EQ(refusal("finalize_focus_session", R"({"id": "x"})"),
              QStringLiteral("\"end\" is required and must be an ISO 8601 date string"));
}

TEST_F(FocusToolsTest, LoggedTimeIsOneStep)
{
    put(QStringLiteral("a"), at(9), at(11));
    // Logging 90 of the block's 120 minutes records a segment but does not complete the block.
    EXPECT_EQ(call("log_time", R"({"id": "a", "start": "2025-03-10T09:00:00", "end": "2025-03-10T10:30:00"})"),
              QStringLiteral("Logged 1h 30m on \"Task a\"."));
    EXPECT_TRUE(row(QStringLiteral("a"))->completedSegmentsJson.contains(QLatin1String("[")));
    EXPECT_EQ(models::TaskBlockX::blockState(*row(QStringLiteral("a"))), models::BlockState::upcoming);
    EXPECT_EQ(refusal("log_time", R"({"id": "a", "start": "2025-03-10T09:00:00", "end": "2025-03-10T09:00:00"})"),
              QStringLiteral("\"end\" must be after \"start\"."));
    EXPECT_EQ(refusal("log_time", R"({"id": "a", "start": "9am", "end": "2025-03-10T09:00:00"})"),
              QStringLiteral("\"start\" is not a readable date. Use ISO 8601, e.g. 2026-08-17T09:00:00."));
    // Neither the two refusals nor the put above adds an undo step.
    EXPECT_EQ(undoLabels(), QStringList{QStringLiteral("Log time")});
}

} // namespace
} // namespace tavrin::mcp
