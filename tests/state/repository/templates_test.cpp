/*
 * Checks how tasks become a challenge pack, how a pack becomes scheduled tasks again, and how a
 * template becomes a task in the tray. A pack stores days as offsets from its first day and times
 * as minutes after midnight, so the tests work these out from dated rows in one direction and back
 * into dates in the other. An import or an applied template must be a single undo step that leaves
 * nothing behind when undone.
 */
#include "repository_fixture.h"

#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_imports.h"

#include <algorithm>

using namespace tavrin;
using tavrin::test::RepoTest;

namespace {

class TemplatesTest : public RepoTest {
protected:
    data::TaskBlock task(const QString& id, const DateTime& start, const DateTime& end, const QString& title)
    {
        auto b = block(id, start, end);
        b.title = title;
        return b;
    }

    // Builds one expected day. The start counts minutes after midnight, so 540 is 09:00, and
    // nullopt leaves the time open. The parameter at hides the fixture's function of that name in
    // here.
    static models::ChallengeDay day(int offset, const QString& title, std::optional<int> at, int minutes,
                                    QStringList steps = {})
    {
        models::ChallengeDay d;
        d.day = offset;
        d.title = title;
        d.at = at;
        d.minutes = minutes;
        d.steps = steps;
        return d;
    }
};

TEST_F(TemplatesTest, APackTakesDaysTimesLengthsAndStepsFromTheTasks)
{
    // The spaces around the title are trimmed away in the pack, which says Run.
    auto first = task(QStringLiteral("a"), at(9), at(9, 30), QStringLiteral(" Run "));
    models::ChecklistItem warm;
    warm.id = QStringLiteral("w");
    warm.text = QStringLiteral("Warm up");
    first.checklistJson = models::encodeChecklist({warm});
    put(first);
    put(task(QStringLiteral("b"), at(18), at(18, 45), QStringLiteral("Stretch")));
    // A title of spaces has nothing left after trimming, so the pack calls it Untitled.
    auto third = task(QStringLiteral("c"), at(7, 0, 12), at(7, 10, 12), QStringLiteral("   "));
    third.deleted = true; // trashed tasks count too
    put(third);
    put(task(QStringLiteral("long"), at(8, 0, 13), at(10, 0, 14), QStringLiteral("Hike"))); // 26 hours
    put(task(QStringLiteral("zero"), at(6, 0, 15), at(6, 0, 15), QStringLiteral("Blink")));

    // The ids are out of order, one is unknown and a is given twice. The pack leaves out the
    // unknown one, takes a once and orders its days by start.
    const auto pack = wait(repo->buildPackFrom({QStringLiteral("zero"), QStringLiteral("c"), QStringLiteral("missing"),
                                                QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("long"),
                                                QStringLiteral("a")},
                                               QStringLiteral("Week"), QStringLiteral("Move daily")));
    EXPECT_EQ(pack.name, QStringLiteral("Week"));
    EXPECT_EQ(pack.description, QStringLiteral("Move daily"));
    // The offsets count calendar days from the earliest task, so tasks on the 12th, 13th and 15th
    // get 2, 3 and 5. Lengths are held between one minute and one day: the 26 hours of Hike become
    // 1440, and the empty span of Blink becomes 1.
    const QList<models::ChallengeDay> expected{
        day(0, QStringLiteral("Run"), 540, 30, {QStringLiteral("Warm up")}),
        day(0, QStringLiteral("Stretch"), 1080, 45),
        day(2, QStringLiteral("Untitled"), 420, 10),
        day(3, QStringLiteral("Hike"), 480, 1440),
        day(5, QStringLiteral("Blink"), 360, 1),
    };
    EXPECT_EQ(pack.days, expected);

    // If no id is known, the result is a pack with its name and no days, not an error.
    const auto none = wait(repo->buildPackFrom({QStringLiteral("missing")}, QStringLiteral("Empty")));
    EXPECT_EQ(none, (models::ChallengePack{QStringLiteral("Empty"), QString(), {}}));
}

TEST_F(TemplatesTest, ImportingAPackMakesOneStreakGroupAsOneStep)
{
    models::ChallengePack pack{QStringLiteral("Week"), QString(),
                               {day(0, QStringLiteral("Run"), 540, 30, {QStringLiteral("Warm up"), QStringLiteral("Run")}),
                                day(0, QStringLiteral("Stretch"), 1080, 45), day(2, QStringLiteral("Rest"), 420, 10),
                                day(3, QStringLiteral("Free"), std::nullopt, 20)}};
    // The date is day 0. The time, 08:15, matters just for days that have none of their own.
    const DateTime friday = DateTime::local(2025, 3, 14, 8, 15);
    const auto created = wait(repo->importChallengePack(pack, friday));
    ASSERT_EQ(created.size(), 4);
    EXPECT_EQ(created[0].start, DateTime::local(2025, 3, 14, 9, 0));
    EXPECT_EQ(created[0].end, DateTime::local(2025, 3, 14, 9, 30));
    EXPECT_EQ(created[1].start, DateTime::local(2025, 3, 14, 18, 0));
    EXPECT_EQ(created[2].start, DateTime::local(2025, 3, 16, 7, 0));
    // Day 3 after 14 March is the 17th. Free has no time, so it starts at 08:15 and ends 20
    // minutes later.
    EXPECT_EQ(created[3].start, DateTime::local(2025, 3, 17, 8, 15));
    EXPECT_EQ(created[3].end, DateTime::local(2025, 3, 17, 8, 35));
    ASSERT_TRUE(created[0].streakGroupId);
    for (const auto& row : created) {
        EXPECT_EQ(row.streakGroupId, created[0].streakGroupId);
        // The group gets an id of its own, unlike the group made by duplicateBlock, which is named
        // after its source row.
        EXPECT_NE(*row.streakGroupId, row.id);
        // The loop variable hides the fixture's row function, so it is called through this.
        EXPECT_EQ(this->row(row.id), row);
    }
    const auto steps = models::TaskBlockX::checklist(created[0]);
    ASSERT_EQ(steps.size(), 2);
    // Step ids are made from the id of the task and the position, which keeps them apart between
    // the tasks of one import.
    EXPECT_EQ(steps[0].id, created[0].id + QStringLiteral("-s0"));
    EXPECT_EQ(steps[1].id, created[0].id + QStringLiteral("-s1"));
    EXPECT_EQ(steps[1].text, QStringLiteral("Run"));
    EXPECT_FALSE(steps[0].done);
    EXPECT_EQ(created[1].checklistJson, QStringLiteral("[]"));
    EXPECT_EQ(learning->created, 4);

    EXPECT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Import Week"));
    wait(undo->undo());
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(TemplatesTest, APackWithNumbersOutsideAPlanIsRefusedWhole)
{
    // Each entry has one number out of range: 1440 is already the next midnight, -1 is the day
    // before, and 1441 minutes are longer than a day.
    const QList<models::ChallengeDay> bad{day(0, QStringLiteral("Late"), 1440, 30), day(0, QStringLiteral("Early"), -1, 30),
                                          day(36501, QStringLiteral("Far"), 60, 30),
                                          day(0, QStringLiteral("Long"), 60, 1441)};
    for (const auto& d : bad) {
        SCOPED_TRACE(d.title.toStdString());
        // The valid day comes first. An import that checked each day just before writing it would
        // leave Fine in the table.
        models::ChallengePack pack{QStringLiteral("Bad"), QString(), {day(0, QStringLiteral("Fine"), 60, 30), d}};
        EXPECT_THROW(wait(repo->importChallengePack(pack, at(8))), InvalidArgument);
    }
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(TemplatesTest, ATemplateBecomesATrayTaskWithItsContentCleanedOfLocalFiles)
{
    // Moves the clock away from 08:00, so the start at 14:00 below shows that the task takes the
    // time at which the template is applied.
    clock.fixed().set(at(14));
    models::PageBlock picture;
    picture.id = QStringLiteral("img");
    picture.kind = models::PageBlockKind::image;
    // This path and the link of the file block point to local files. Both must be gone from the
    // new task, while the blocks that held them stay.
    picture.image.path = QStringLiteral("/home/someone/secret.png");
    models::PageBlock file;
    file.id = QStringLiteral("file");
    file.kind = models::PageBlockKind::file;
    file.links = {QStringLiteral("/etc/passwd")};
    models::BlockPage page;
    page.id = QStringLiteral("p0");
    page.title = QStringLiteral("Extra");
    page.blocksJson = models::encodePageBlocks({file});

    models::TaskTemplate t;
    t.name = QStringLiteral("Morning routine");
    t.description = QStringLiteral("Start slow");
    t.checklist = {QStringLiteral("Water"), QStringLiteral("Stretch")};
    t.color = 0xFF112233;
    t.seconds = 1800;
    t.tags = {QStringLiteral("Health"), QStringLiteral(" habit ")};
    t.pageBlocks = models::encodePageBlocks({picture});
    t.pages = models::encodeAdditionalPages({page});

    const auto made = wait(repo->applyTemplate(t));
    EXPECT_TRUE(made.unscheduled);
    EXPECT_EQ(made.start, at(14));
    // The template's 1800 seconds give half an hour, 14:00 to 14:30.
    EXPECT_EQ(made.end, at(14, 30));
    EXPECT_EQ(made.title, QStringLiteral("Morning routine"));
    EXPECT_EQ(made.colorValue, 0xFF112233);
    EXPECT_EQ(made.description, QStringLiteral("Start slow"));
    const auto items = models::TaskBlockX::checklist(made);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, made.id + QStringLiteral("-t0"));
    EXPECT_EQ(items[1].id, made.id + QStringLiteral("-t1"));
    EXPECT_EQ(items[1].text, QStringLiteral("Stretch"));
    // The tags are trimmed and put in lower case, and habit comes before health although the
    // template lists them the other way round.
    EXPECT_EQ(models::TaskBlockX::tags(made), (QStringList{QStringLiteral("habit"), QStringLiteral("health")}));

    const auto blocks = models::TaskBlockX::pageBlocksFor(made, 1);
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_TRUE(blocks[0].image.path.isEmpty());
    const auto pages = models::TaskBlockX::additionalPages(made);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].title, QStringLiteral("Extra"));
    // Page 1 is the task's own page, so the first additional page is read as number 2. The file
    // block lies on that page, to show that links are removed there too.
    const auto pageBlocks = models::TaskBlockX::pageBlocksFor(made, 2);
    ASSERT_EQ(pageBlocks.size(), 1);
    EXPECT_TRUE(pageBlocks[0].links.isEmpty());

    EXPECT_EQ(row(made.id), made);
    EXPECT_EQ(undo->undoCount(), 1);
    wait(undo->undo());
    EXPECT_FALSE(row(made.id));
}

TEST_F(TemplatesTest, ATemplateWithoutContentKeepsTheNewTasksDefaults)
{
    models::TaskTemplate t;
    t.name = QStringLiteral("Bare");
    const auto made = wait(repo->applyTemplate(t));
    EXPECT_EQ(made.checklistJson, QStringLiteral("[]"));
    EXPECT_EQ(made.tagsJson, QStringLiteral("[]"));
    EXPECT_FALSE(made.additionalPagesJson);
    // The template's page is empty and must not replace the page a new task starts with.
    EXPECT_FALSE(models::TaskBlockX::pageBlocksFor(made, 1).isEmpty()); // the default page
    EXPECT_EQ(made.end - made.start, Duration::fromSeconds(models::TaskTemplate::kDefaultSeconds));
}

} // namespace
