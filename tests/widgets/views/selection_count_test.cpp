/*
 * Checks that counting a saved selection gives the same number as resolving it. A fixed set of
 * rows is stored before a test body runs. The table-driven test encodes filter rules into
 * selections with an empty id list and holds both repository calls to one expected number, while
 * the second test takes the other route, a stored id list without a rule. The expected numbers
 * depend on the whole set of rows, so adding or editing a row means recounting the cases.
 */
#include "state/repository/repository_fixture.h"

#include "models/tasks/collection_filters.h"

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

class SelectionCountTest : public test::RepoTest {
protected:
    // The title repeats the id, so a text rule can match words of the id unless an edit replaces
    // the title.
    data::TaskBlock task(const char* id, const DateTime& start)
    {
        auto b = block(q(id), start, start + Duration::fromMinutes(30));
        b.title = q(id);
        return b;
    }

    // Rows around every column the count reads: states and priorities the
    // names do not know, lanes, the tray, the edges of "within", tags, text
    // in the title and the notes, and the trash.
    void SetUp() override
    {
        RepoTest::SetUp();
        const DateTime now = DateTime::now();
        // The edit runs before put, so the stored row already carries the changed columns. Twelve
        // of the rows below are scheduled and not deleted; tray makes a thirteenth when a rule
        // asks for it, and trashed stays out of both totals.
        const auto add = [&](const char* id, const DateTime& start, auto edit) {
            auto b = task(id, start);
            edit(b);
            put(b);
        };
        const auto none = [](data::TaskBlock&) {};
        add("missed-high", at(6), [](auto& b) { b.state = q("missed"); b.priority = q("high"); });
        add("missed-low", at(5), [](auto& b) { b.state = q("missed"); b.priority = q("low"); });
        add("odd-state", at(9), [](auto& b) { b.state = q("floating"); b.priority = q("urgent!"); });
        add("done", at(10), [](auto& b) { b.state = q("completed"); b.trackId = q("work"); });
        add("tray", at(11), [](auto& b) { b.unscheduled = true; b.priority = q("high"); });
        add("trashed", at(12), [](auto& b) { b.deleted = true; b.priority = q("high"); });
        // Just inside and just outside one day, either way (now is 08:00).
        add("day-ahead-in", now + Duration::fromSeconds(2 * 86400 - 1), none);
        // Distance counts in whole days: 172,799 seconds is still one day and 172,800 is two, so
        // within = 1 takes the inner row on either side and leaves the outer one.
        add("day-ahead-out", now + Duration::fromSeconds(2 * 86400), none);
        add("day-back-in", now - Duration::fromSeconds(2 * 86400 - 1), none);
        add("day-back-out", now - Duration::fromSeconds(2 * 86400), none);
        add("far", now + Duration::fromDays(400), none);
        add("tagged", at(13), [](auto& b) { b.tagsJson = q(R"(["deep","work"])"); b.description = q("Budget Report"); });
        add("tagged-one", at(14), [](auto& b) { b.tagsJson = q(R"(["deep"])"); });
        add("notes", at(15), [](auto& b) { b.title = q("Plan"); b.description = q("the budget report draft"); });
    }

    // With an empty id list the rule alone decides the number.
    int count(const models::FilterRule& rule)
    {
        data::SavedSelection s;
        s.id = q("s");
        s.blockIdsJson = q("[]");
        s.ruleJson = rule.encode();
        return wait(repo->countSelection(s));
    }
    // Builds the same selection as count() but fetches the tasks and takes the size of the list,
    // the number a user would see on opening it.
    int resolved(const models::FilterRule& rule)
    {
        data::SavedSelection s;
        s.id = q("s");
        s.blockIdsJson = q("[]");
        s.ruleJson = rule.encode();
        return int(wait(repo->resolveSelection(s)).size());
    }
};

using models::BlockState;
using models::FilterRule;
using models::TaskPriority;

TEST_F(SelectionCountTest, CountsWhatOpeningWouldSelect)
{
    const auto rule = [](auto edit) {
        FilterRule r;
        edit(r);
        return r;
    };
    // Upcoming is the 12 scheduled rows less two missed and one completed, so 9, odd-state among
    // them. Priority none is 12 less missed-high and missed-low, so 10. Today is the seven
    // scheduled rows placed with at(), and one day adds the two inner edge rows for 9.
    const struct {
        const char* name;
        FilterRule rule;
        int expected;
    } cases[] = {
        {"everything scheduled", FilterRule{}, 12},
        {"with the tray", rule([](auto& r) { r.tray = true; }), 13},
        {"missed", rule([](auto& r) { r.states = {BlockState::missed}; }), 2},
        {"an unknown state reads as upcoming", rule([](auto& r) { r.states = {BlockState::upcoming}; }), 9},
        {"missed and high", rule([](auto& r) {
             r.states = {BlockState::missed};
             r.priorities = {TaskPriority::high};
         }), 1},
        {"an unknown priority reads as none", rule([](auto& r) { r.priorities = {TaskPriority::none}; }), 10},
        {"high with the tray", rule([](auto& r) {
             r.priorities = {TaskPriority::high};
             r.tray = true;
         }), 2},
        {"a lane", rule([](auto& r) { r.track = q("work"); }), 1},
        {"within a day", rule([](auto& r) { r.within = 1; }), 9},
        {"within a day, the tray whatever its start", rule([](auto& r) {
             r.within = 1;
             r.tray = true;
         }), 10},
        {"today", rule([](auto& r) { r.within = 0; }), 7},
        {"within a huge span", rule([](auto& r) { r.within = 2147483647; }), 12},
        {"every tag", rule([](auto& r) { r.tags = {q("work"), q("deep")}; }), 1},
        {"one tag", rule([](auto& r) { r.tags = {q("deep")}; }), 2},
        {"text in the notes, any case", rule([](auto& r) { r.text = q("  BUDGET report "); }), 2},
        {"text across title and notes", rule([](auto& r) { r.text = q("PLAN THE"); }), 1},
        {"text of spaces is none", rule([](auto& r) { r.text = q("   "); }), 12},
        {"text and tag", rule([](auto& r) {
             r.text = q("budget");
             r.tags = {q("deep")};
         }), 1},
    };
    // A rule that the count and the fetch read differently fails here under its case name.
    for (const auto& c : cases) {
        EXPECT_EQ(count(c.rule), c.expected) << c.name;
        EXPECT_EQ(resolved(c.rule), c.expected) << c.name;
    }
}

TEST_F(SelectionCountTest, AFrozenSetCountsItsLiveTasksOnce)
{
    data::SavedSelection s;
    s.id = q("frozen");
    QStringList ids;
    for (int i = 0; i < 1200; ++i)
        ids.append(q("\"x%1\"").arg(i));
    // Only done and tray count. The repeated done is one task, trashed is deleted, nope and the
    // 1200 x ids match no row, and 3 is not a string. No rule applies, so the tray task needs no
    // tray flag.
    s.blockIdsJson = q("[\"done\",\"tray\",\"trashed\",\"done\",\"nope\",3,") + ids.join(u',') + q("]");
    EXPECT_EQ(wait(repo->countSelection(s)), 2);
    // An array that is not closed cannot be parsed; the count is then zero.
    s.blockIdsJson = q("[1");
    EXPECT_EQ(wait(repo->countSelection(s)), 0);
}

} // namespace
} // namespace tavrin::state
