// Every holder derived from the list of all tasks, followed through a run of
// edits through the repository (and one write from outside that names no
// rows), equals after each edit what a fresh computation over every row
// gives: ids, tags and field names, the property schema, the synced index,
// the tasks by time with their long ones, the running task, the day brief,
// the gap finder's slots, and the views' orders: the board's columns, the
// table's sort and the gallery's order, under each grouping and sort.
#include "state/repository/repository_fixture.h"

#include "models/online/online_records.h"
#include "models/pages/synced_blocks.h"
#include "models/tasks/board_columns.h"
#include "models/tasks/task_table_sort.h"
#include "models/time/gaps.h"
#include "state/read_models/day_brief_providers.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_id_set.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/task_view_orders.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <sstream>

using namespace tavrin;
using namespace tavrin::state;
using data::TaskBlock;
using models::BriefSlot;
using tavrin::test::waitUntil;

namespace {

// Keeps the order of the rows, so comparing two results checks order as well as membership. It
// takes lists of tasks and the shared row containers alike, needing only an id on each element.
template <typename Rows>
QStringList idsOf(const Rows& rows)
{
    QStringList out;
    for (const auto& t : rows)
        out.append(t.id);
    return out;
}

// The fresh computation gives the briefs of all slots in one list, while the provider is read slot
// by slot. This picks one slot out, in its original order, so the two sides can be compared.
QList<models::DayBrief> slotOf(const QList<models::DayBrief>& lines, BriefSlot slot)
{
    QList<models::DayBrief> out;
    for (const models::DayBrief& l : lines)
        if (l.slot == slot)
            out.append(l);
    return out;
}

// A board column as shown: title, subtitle, emphasis and its tasks' ids.
struct Column {
    QString title;
    QString subtitle;
    bool emphasised = false;
    QStringList ids;
    bool operator==(const Column&) const = default;
};

// What each holder gives, read from the holders or worked out afresh.
struct Derived {
    // Compared as a set, without regard to order. The string lists below do compare by order,
    // which is what checks the sorts.
    QSet<QString> ids;
    UseCounts tags;
    UseCounts fields;
    QStringList schema;
    QList<models::PageBlockHome> synced;
    QStringList timedRows;  // the list's ids
    QStringList longOnes;
    // Each task's span by id, in a hash so that the order in which the source walks its spans has
    // no effect on equality.
    QHash<QString, TimedRows::Span> spans;
    // Only the id of the running task is compared, so a change to its other fields is not seen
    // through this member.
    std::optional<QString> active;
    QList<models::DayBrief> briefsNow;
    QList<models::DayBrief> briefsAhead;
    QList<models::GapCandidate> gaps;
    QList<Column> board;
    QStringList personal;
    QStringList table;
    QStringList gallery;

    // Member by member, so a field added here is compared at once and has to be filled in both
    // held() and fresh(). Filled in only one of them, it fails as soon as it is not empty.
    bool operator==(const Derived&) const = default;

    // Shared by held() and fresh(), so both sides unpack the time list in the same way. The spans
    // are added to whatever is already there, which is nothing, as each caller passes a new
    // Derived.
    void byTime(const TimedRows& timed)
    {
        timedRows = idsOf(timed.rows);
        longOnes = idsOf(timed.longOnes);
        timed.spans.forEach([this](const QString& id, const TimedRows::Span& s) { spans.insert(id, s); });
    }
};

// Text for a failed comparison. The ids, tags, fields, synced homes and rows by time appear only
// as counts and the spans not at all, so two sides that print alike may still differ in the
// content of those. The orders, columns, briefs and gaps are written out in full.
std::string show(const Derived& d)
{
    std::ostringstream out;
    out << d.ids.size() << " ids, " << d.tags.size() << " tags, " << d.fields.size() << " fields, schema ["
        << d.schema.join(u' ').toStdString() << "], " << d.synced.size() << " synced, " << d.timedRows.size()
        << " rows by time, long [" << d.longOnes.join(u' ').toStdString() << "], active "
        << d.active.value_or(QStringLiteral("-")).toStdString() << ", briefs";
    for (const auto* lines : {&d.briefsNow, &d.briefsAhead})
        for (const models::DayBrief& l : *lines)
            out << " " << l.label.toStdString() << ":" << l.text.toStdString();
    out << ", gaps";
    for (const models::GapCandidate& g : d.gaps)
        out << " " << g.start.toIso8601().toStdString() << "–" << g.end.toIso8601().toStdString();
    out << ", board";
    for (const Column& c : d.board)
        out << " [" << c.title.toStdString() << "/" << c.subtitle.toStdString() << (c.emphasised ? "*" : "") << ": "
            << c.ids.join(u' ').toStdString() << "]";
    out << ", personal " << d.personal.join(u' ').toStdString();
    out << ", table " << d.table.join(u' ').toStdString() << ", gallery " << d.gallery.join(u' ').toStdString();
    return out.str();
}

// A board grouping (and its field) beside a table sort.
struct ViewOrders {
    models::BoardGrouping grouping;
    std::optional<QString> field;
    QString sortKey;
    bool ascending;
};
// GoogleTest finds this by argument lookup and uses it to print the parameter of a failing run.
// With no field the part after the slash is empty, as in "day/ start up".
void PrintTo(const ViewOrders& o, std::ostream* out)
{
    *out << models::toName(o.grouping).toStdString() << "/" << o.field.value_or(QString()).toStdString() << " "
         << o.sortKey.toStdString() << (o.ascending ? " up" : " down");
}

// Runs the real repository under a provider container and compares two readings of it: held() asks
// the providers, which have been listened to since SetUp, and fresh() works the same values out
// from all rows. The parameter fixes the board's grouping and the table's sort for the whole run.
class DerivedHolders : public test::RepoTest, public ::testing::WithParamInterface<ViewOrders> {
protected:
    void SetUp() override
    {
        // The base makes the repository that the overrides below hand to the container, so it has
        // to run first.
        RepoTest::SetUp();
        // Both tickers are manual and this test never fires them, so a holder can change only
        // because of an edit, not because time went by.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            taskRepositoryProvider.overrideWithValue(std::shared_ptr<TaskRepository>(repo)),
            clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(std::make_shared<ManualTicker>())),
            minuteTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(std::make_shared<ManualTicker>()))});
        // The callbacks do nothing. What counts is that the subscriptions stay in subs, so each
        // holder is listened to through the whole run and has to follow the edits, instead of
        // being read for the first time after them.
        subs.push_back(container->listen(existingBlockIdsProvider, [](const AsyncValue<TaskIdSet>&) {}));
        subs.push_back(container->listen(tagsInUseProvider, [](const AsyncValue<UseCounts>&) {}));
        subs.push_back(container->listen(propertyNamesInUseProvider, [](const AsyncValue<UseCounts>&) {}));
        subs.push_back(container->listen(propertySchemaProvider, [](const models::PropertySchema&) {}));
        subs.push_back(container->listen(syncedIndexProvider, [](const models::SyncedBlockIndex&) {}));
        subs.push_back(container->listen(timedRowsProvider, [](const AsyncValue<std::shared_ptr<const TimedRows>>&) {}));
        subs.push_back(container->listen(activeTaskProvider, [](const std::optional<TaskBlock>&) {}));
        subs.push_back(container->listen(dayBriefsProvider(BriefSlot::now), [](const QList<models::DayBrief>&) {}));
        subs.push_back(container->listen(dayBriefsProvider(BriefSlot::ahead), [](const QList<models::DayBrief>&) {}));
        subs.push_back(container->listen(gapCandidatesProvider, [](const QList<models::GapCandidate>&) {}));
        const ViewOrders orders = GetParam();
        // Grouping, field and sort are set before the board, table and gallery are listened to, so
        // their first values are already in the order under test.
        container->read(boardGroupingProvider.notifier()).set(orders.grouping);
        container->read(boardGroupPropertyProvider.notifier()).set(orders.field);
        container->read(tableSortProvider.notifier()).set(TableSort(orders.sortKey, orders.ascending));
        using Ordered = AsyncValue<std::shared_ptr<const OrderedTasks>>;
        subs.push_back(container->listen(boardColumnsProvider, [](const AsyncValue<std::shared_ptr<const BoardColumns>>&) {}));
        subs.push_back(container->listen(tableOrderProvider, [](const Ordered&) {}));
        subs.push_back(container->listen(galleryOrderProvider, [](const Ordered&) {}));
    }
    void TearDown() override
    {
        // The subscriptions belong to the container, so they go before it is disposed, and the
        // container goes before the repository it reads.
        subs.clear();
        container->dispose();
        RepoTest::TearDown();
    }

    // Sets the three things the gap finder depends on: a single selected task, the tool itself and
    // a visible range of 08:00 to 14:00. fresh() reads the selection and the range back from the
    // same providers, so both sides look for the same task in the same window.
    void lookForGapsFor(const QString& id)
    {
        container->read(selectionProvider.notifier()).selectOnly(id);
        container->read(timelineToolProvider.notifier()).set(TimelineTool::gapFinder);
        container->read(timelineViewportProvider.notifier()).setVisibleRange(at(8), at(14));
    }

    Derived held()
    {
        Derived d;
        // A holder without a value gives an empty one. For the holders of shared pointers that is
        // a null pointer, so the blocks below skip it and leave their fields empty. Such a reading
        // differs from fresh() until the value arrives, unless the fresh one is empty too.
        const auto value = [this](const auto& p) { return container->read(p).valueOr({}); };
        d.ids = value(existingBlockIdsProvider).toSet();
        d.tags = value(tagsInUseProvider);
        d.fields = value(propertyNamesInUseProvider);
        d.schema = container->read(propertySchemaProvider).names;
        d.synced = container->read(syncedIndexProvider).homes();
        if (const auto timed = value(timedRowsProvider))
            d.byTime(*timed);
        // No running task leaves the optional empty, which is also what fresh() gives when its
        // list of active tasks is empty.
        if (const auto active = container->read(activeTaskProvider))
            d.active = active->id;
        d.briefsNow = container->read(dayBriefsProvider(BriefSlot::now));
        d.briefsAhead = container->read(dayBriefsProvider(BriefSlot::ahead));
        d.gaps = container->read(gapCandidatesProvider);
        // The holder keeps the rows themselves in each column; they are cut down to ids here,
        // while fresh() gets to the same shape from indexes.
        if (const auto board = value(boardColumnsProvider))
            for (const BoardColumnRows& c : board->columns)
                d.board.append({c.title, c.subtitle, c.emphasised, idsOf(c.rows)});
        if (const auto personal = container->read(personalBlocksProvider); personal.hasValue())
            d.personal = idsOf(personal.value());
        if (const auto table = value(tableOrderProvider))
            d.table = idsOf(table->rows);
        if (const auto gallery = value(galleryOrderProvider))
            d.gallery = idsOf(gallery->rows);
        return d;
    }

    // Each value worked out from every row the table holds now.
    Derived fresh()
    {
        // Every task in the table. The list is narrowed to the personal tasks further down, so the
        // order of the steps matters: what covers all tasks comes first, what the views show comes
        // after.
        QList<TaskBlock> all = rows();
        const DateTime now = Clock::current().now();
        Derived d;
        for (const TaskBlock& t : all)
            d.ids.insert(t.id);
        // Tags and field names are asked of the repository again and not counted from the rows
        // above.
        d.tags = wait(repo->tagsInUse());
        d.fields = wait(repo->propertyNamesInUse());
        d.schema = propertySchemaOf(all).names;
        d.synced = models::SyncedBlocks::index(all, now).homes();
        d.byTime(TimedRows::of(TaskRows(all)));
        // Several tasks may cover now; the first of the list is the one the holder is expected to
        // name.
        if (const QList<TaskBlock> active = models::currentlyActiveBlocks(all, now); !active.isEmpty())
            d.active = active.first().id;
        const QList<models::DayBrief> briefs = models::buildDayBriefs(all, now);
        d.briefsNow = slotOf(briefs, BriefSlot::now);
        d.briefsAhead = slotOf(briefs, BriefSlot::ahead);
        const std::optional<QString> subject = container->read(selectionProvider).soleId();
        const TimelineViewport view = container->read(timelineViewportProvider);
        // Slots as long as the subject, searched among all tasks but the subject itself, which
        // would otherwise block its own time. A subject of 16:00 to 17:00 looks for one free hour.
        // With nothing selected, or with the selected task gone from the table, no row matches and
        // the gaps stay empty.
        for (const TaskBlock& s : all)
            if (subject && s.id == *subject) {
                QList<TaskBlock> others = all;
                others.removeIf([&s](const TaskBlock& t) { return t.id == s.id; });
                d.gaps = models::findGaps(s.end - s.start, view.viewStart, view.viewEnd(), others);
            }
        // The views show the personal tasks: those off lanes linked to a space.
        const QList<TaskBlock> everyTask = all;
        // From here on the list holds personal tasks only. The column and table functions below
        // return positions in this list, so it must not change again before they are turned into
        // ids. The lanes are read anew each time because some steps change a lane and no task.
        all = models::ClanTimelines::personal(everyTask, wait(db->getAllTracks()));
        d.personal = idsOf(all);
        const ViewOrders orders = GetParam();
        // The columns are worked out in full before the first one is added, so a row that throws
        // leaves the board empty and not half filled.
        try {
            for (const models::BoardColumnIndexes& c : models::boardColumnIndexes(all, orders.grouping, orders.field)) {
                Column column{c.title, c.subtitle, c.emphasised, {}};
                for (qsizetype i : c.rows)
                    column.ids.append(all.at(i).id);
                d.board.append(column);
            }
        } catch (const FormatError&) {
            // A row whose fields do not read: no columns.
        }
        for (qsizetype i : models::taskTableOrder(all, orders.sortKey, orders.ascending))
            d.table.append(all.at(i).id);
        // Newest first. The sort has to be stable: tasks created at the same moment keep the order
        // of the list, and the gallery is expected to do the same.
        QList<TaskBlock> byCreation = all;
        std::stable_sort(byCreation.begin(), byCreation.end(),
                         [](const TaskBlock& a, const TaskBlock& b) { return b.createdAt < a.createdAt; });
        d.gallery = idsOf(byCreation);
        return d;
    }

    ::testing::AssertionResult matchFresh()
    {
        const Derived expected = fresh();
        if (waitUntil([&] { return held() == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "held: " << show(held()) << "\nfresh: " << show(expected);
    }

    std::unique_ptr<ProviderContainer> container;
    std::vector<Subscription> subs;
};

} // namespace

// Builds a populated table, checks that both readings agree, then applies the steps one after
// another to that same table and compares after each. A holder that patches itself from an edit is
// thus tested on top of its own earlier patches.
TEST_P(DerivedHolders, EqualAFreshComputationAfterEveryEdit)
{
    // Three days of tasks around now (08:00 on the 10th), a task in the tray
    // and one spanning days.
    lane(QStringLiteral("default"), 0);
    // Linked to a space, so tasks on this lane count for ids, tags and time but are left out of
    // the views' orders.
    lane(QStringLiteral("team"), 1, QStringLiteral("space-1"));
    QStringList many;
    // Sixty tasks of 25 minutes, one each half hour: number 0 runs 06:00 to 06:25, number 19 runs
    // 15:30 to 15:55. Numbers 1, 5, 9, 13 and 17 of each day go on the linked lane.
    for (int day = 9; day <= 11; ++day)
        for (int i = 0; i < 20; ++i) {
            const QString id = QStringLiteral("d%1-%2").arg(day).arg(i);
            // Every fourth on a lane linked to a shared space.
            put(id, at(6 + i / 2, (i % 2) * 30, day), at(6 + i / 2, (i % 2) * 30 + 25, day),
                i % 4 == 1 ? QStringLiteral("team") : QStringLiteral("default"));
            // All twenty of the 11th, kept for the step that moves them in a single edit.
            if (day == 11)
                many.append(id);
        }
    // Covers 08:00, and still does after the step that moves it by 15 minutes to 07:55 to 08:55.
    put(QStringLiteral("running"), at(7, 40), at(8, 40));
    // Starts outside the gap finder's 08:00 to 14:00. A later step moves it six hours back, to
    // 10:00, inside the window it is searching.
    put(QStringLiteral("subject"), at(16), at(17));
    TaskBlock tray = block(QStringLiteral("tray"), at(7, 50), at(8, 50));
    tray.unscheduled = true;
    put(tray);
    put(QStringLiteral("trip"), at(12, 0, 8), at(12, 0, 9));
    wait(repo->addTag(QStringLiteral("d10-3"), QStringLiteral("home")));
    // This task is on the linked lane, so the table sorted by this field shows it only while the
    // lane is not linked.
    wait(repo->setProperty(QStringLiteral("d10-5"), QStringLiteral("Effort"), QStringLiteral("2")));
    lookForGapsFor(QStringLiteral("subject"));
    // The steps mean little if the two sides differ before the first edit, so the test ends here
    // in that case.
    ASSERT_TRUE(matchFresh());

    // Filled in by the steps that make these tasks and used by later ones. The steps capture them
    // by reference, since both are still empty when the list is built.
    QString created;
    QString longOne;
    // The order is part of the test. Each undo takes back the step right before it, and later
    // steps need the ids made by earlier ones. The long task runs from the 9th to the 12th, then
    // from the 2nd to the 5th, and after the resize from the 2nd to 20:00 on the 10th, so it
    // reaches now from a start eight days earlier.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a task made now", [&] { created = wait(repo->createBlock(at(8, 10), at(8, 20))).id; }},
        {"the running task moved", [&] { wait(repo->moveBlock(QStringLiteral("running"), Duration::fromMinutes(15))); }},
        {"renamed", [&] { wait(repo->setTitle(QStringLiteral("running"), QStringLiteral("Standup"))); }},
        {"completed (it stops running)", [&] { wait(repo->complete(QStringLiteral("running"))); }},
        {"a task over three days from yesterday", [&] { longOne = wait(repo->createBlock(at(9, 0, 9), at(9, 0, 12))).id; }},
        {"moved back a week (it starts long before now)",
         [&] { wait(repo->moveBlock(longOne, Duration::fromDays(-7))); }},
        {"made long enough to reach now again", [&] { wait(repo->resizeBlock(longOne, std::nullopt, at(20))); }},
        {"a task of the gap finder's view deleted", [&] { wait(repo->deleteBlock(QStringLiteral("d10-8"))); }},
        {"undone", [&] { wait(undo->undo()); }},
        {"the subject moved into the view", [&] { wait(repo->moveBlock(QStringLiteral("subject"), Duration::fromHours(-6))); }},
        {"a tag and a field", [&] {
             // Two edits in one step, compared only after the second, so the holders have two
             // changes to take in between comparisons.
             wait(repo->addTag(created, QStringLiteral("work")));
             wait(repo->setProperty(created, QStringLiteral("Client"), QStringLiteral("Acme")));
         }},
        {"a priority and a due date", [&] {
             wait(repo->setPriority(created, models::TaskPriority::high));
             wait(repo->setDueDate(QStringLiteral("d10-2"), at(18)));
         }},
        {"twenty tasks of tomorrow moved in one edit", [&] { wait(repo->moveMany(many, Duration::fromHours(-3))); }},
        {"and moved back", [&] { wait(undo->undo()); }},
        {"a write from outside that names no rows",
         [&] {
             // Changes all twenty tasks of the 10th behind the repository's back: times widen at
             // both ends and the tags are replaced, so the "home" tag given to d10-3 is gone.
             wait(db->run([](sql::Executor& e) {
                 e.exec(QStringLiteral("UPDATE \"task_blocks\" SET \"start\" = \"start\" - 1800, \"end\" = \"end\" + 1800, "
                                       "\"tags_json\" = '[\"all\"]' WHERE \"id\" LIKE 'd10-%'"));
                 // Only the table is named, so nothing tells the holders which rows changed and
                 // they cannot patch single tasks. The next step, an ordinary edit, checks that
                 // they follow single edits again afterwards.
                 e.markChanged({QStringLiteral("task_blocks")});
             }));
         }},
        {"an edit after it", [&] { wait(repo->setTitle(QStringLiteral("d10-1"), QStringLiteral("After"))); }},
        {"a task moved onto the shared lane",
         [&] { wait(repo->relocateBlock(QStringLiteral("d10-6"), at(9, 15), at(9, 40), QStringLiteral("team"))); }},
        {"and one off it", [&] { wait(repo->relocateBlock(QStringLiteral("d9-5"), at(9, 15), at(9, 40), QStringLiteral("default"))); }},
        {"the lane no longer linked", [&] { lane(QStringLiteral("team"), 1); }},
        {"an edit with no lane linked", [&] { wait(repo->moveBlock(QStringLiteral("d10-9"), Duration::fromMinutes(5))); }},
        {"linked again", [&] { lane(QStringLiteral("team"), 1, QStringLiteral("space-2")); }},
        {"the long task deleted", [&] { wait(repo->deleteBlock(longOne)); }},
        {"the subject deleted (no slots)", [&] { wait(repo->deleteBlock(QStringLiteral("subject"))); }},
    };
    // EXPECT and not ASSERT, so a mismatch does not keep the later steps from running, and the
    // trace puts the step's name into the failure message.
    for (const auto& [name, change] : steps) {
        SCOPED_TRACE(name);
        change();
        EXPECT_TRUE(matchFresh());
    }
}

using models::BoardGrouping;
// Each run goes through all the steps. A grouping is paired with one sort key and not crossed with
// every one, as board and table are worked out separately; that gives six keys, three upwards and
// three downwards, in six runs. Grouping by property is run both with a field and with none.
INSTANTIATE_TEST_SUITE_P(
    ViewOrders, DerivedHolders,
    ::testing::Values(ViewOrders{BoardGrouping::day, std::nullopt, QStringLiteral("start"), true},
                      ViewOrders{BoardGrouping::priority, std::nullopt, QStringLiteral("title"), false},
                      ViewOrders{BoardGrouping::state, std::nullopt, QStringLiteral("priority"), true},
                      ViewOrders{BoardGrouping::tag, std::nullopt, QStringLiteral("due"), false},
                      ViewOrders{BoardGrouping::property, QStringLiteral("client"), QStringLiteral("prop:Effort"), true},
                      ViewOrders{BoardGrouping::property, std::nullopt, QStringLiteral("state"), false}));

// The tasks over a stretch of time are exactly those of a pass over every
// row, long ones that start far before it included, in list order.
TEST(TimedRowsTest, OverlappingIsWhatEveryRowGives)
{
    const DateTime t0 = DateTime::local(2025, 3, 10, 8, 0);
    // Times are given in hours from t0, negative ones before it, so the ranges in the cases can be
    // read against the rows directly.
    const auto task = [&](const char* id, int startHours, int endHours) {
        TaskBlock b;
        b.id = QString::fromUtf8(id);
        b.start = t0 + Duration::fromHours(startHours);
        b.end = t0 + Duration::fromHours(endHours);
        return b;
    };
    // This one and the deleted one have the same hours as "now", so only their flags can keep them
    // out of a result.
    TaskBlock tray = task("tray", 0, 1);
    tray.unscheduled = true;
    TaskBlock gone = task("gone", 0, 1);
    gone.deleted = true;
    // By start, as the store delivers them; two long ones on one start.
    const TaskRows rows{task("year", -9000, 9000), task("week-a", -200, 2), task("week-b", -200, 30),
                        task("early", -3, -2), tray, gone, task("now", 0, 1), task("edge", 1, 2),
                        task("later", 5, 6), task("next-week", 170, 171)};
    const TimedRows timed = TimedRows::of(rows);
    // 18,000, 202 and 230 hours long, against one hour for each of the others. The two that share
    // a start keep their order in the list.
    EXPECT_EQ(idsOf(timed.longOnes), QStringList({"year", "week-a", "week-b"}));
    // Ranges in hours from t0, several of them a single instant that touches a task's end. {1, 1}
    // meets both "now", which ends there, and "edge", which starts there; {3, 4} falls between
    // short tasks and finds only "year" and "week-b"; {-400, -300} finds "year" alone.
    const struct {
        int from, to;
    } cases[] = {{0, 0}, {1, 1}, {-2, -2}, {-3, 0}, {3, 4}, {20, 40}, {-400, -300}, {-20000, 20000}, {171, 171}};
    for (const auto& c : cases) {
        const DateTime from = t0 + Duration::fromHours(c.from);
        const DateTime to = t0 + Duration::fromHours(c.to);
        QStringList expected;
        // The plain pass that serves as the reference. Both ends are inclusive, and the result
        // keeps the list's order, so overlapping() has to put long and short tasks in that order
        // too.
        for (const TaskBlock& t : rows)
            if (!t.deleted && !t.unscheduled && t.start <= to && t.end >= from)
                expected.append(t.id);
        EXPECT_EQ(idsOf(timed.overlapping(from, to)), expected) << c.from << ".." << c.to;
    }
}

// A set made from another by a few changes shares its other parts, and sets
// compare by their ids whatever they share.
TEST(TaskIdSetTest, ChangesCopyOnlyTheirPartAndEqualityIsByIds)
{
    TaskIdSet before;
    for (int i = 0; i < 2000; ++i)
        before.insert(QStringLiteral("task-%1").arg(i));
    // A copy that is then changed. The checks on the first set further down show that no change to
    // the copy reaches it.
    TaskIdSet after = before;
    // insert and remove report whether the set changed, so repeating either gives false.
    EXPECT_TRUE(after.insert(QStringLiteral("new")));
    EXPECT_FALSE(after.insert(QStringLiteral("new")));
    EXPECT_TRUE(after.remove(QStringLiteral("task-7")));
    EXPECT_FALSE(after.remove(QStringLiteral("task-7")));
    EXPECT_EQ(before.size(), 2000);
    EXPECT_TRUE(before.contains(QStringLiteral("task-7")));
    EXPECT_FALSE(before.contains(QStringLiteral("new")));
    // One added and one removed, so the sizes are equal and the comparison below cannot be settled
    // by size alone.
    EXPECT_EQ(after.size(), 2000);
    EXPECT_FALSE(after == before);
    after.insert(QStringLiteral("task-7"));
    after.remove(QStringLiteral("new"));
    EXPECT_TRUE(after == before);  // the same ids, in parts no longer shared
    EXPECT_EQ(after.toSet(), before.toSet());
    EXPECT_TRUE(TaskIdSet() == TaskIdSet({}));
    // A set that had an id and lost it must equal one that never had any, whatever is left of its
    // inner parts.
    TaskIdSet emptied{QStringLiteral("a")};
    emptied.remove(QStringLiteral("a"));
    EXPECT_TRUE(emptied == TaskIdSet());
    EXPECT_FALSE(TaskIdSet({QStringLiteral("a")}) == TaskIdSet({QStringLiteral("b")}));
}

// Random inserts, changed values and removals over 3,000 ids, each step on a
// copy while every earlier map is held: each map equals a plain map kept
// beside it, and every held one still equals what it was.
TEST(TaskIdSetTest, MapsMadeFromHeldOnesMatchAPlainMap)
{
    // A fixed seed, so each run makes the same sequence of changes and a failing step can be
    // repeated.
    std::mt19937 random(7);
    TaskIdMap<int> map;
    std::map<QString, int> plain;
    for (int i = 0; i < 3000; ++i) {
        map.insert(QStringLiteral("task-%1").arg(i), i);
        plain[QStringLiteral("task-%1").arg(i)] = i;
    }
    // Checks both ways round: equal sizes, each entry met by forEach present in the plain map with
    // its value, and each plain entry reachable through find. The && order matters, as it keeps an
    // end iterator or an empty find result from being dereferenced.
    const auto same = [](const TaskIdMap<int>& m, const std::map<QString, int>& p) {
        if (m.size() != qsizetype(p.size()))
            return false;
        bool all = true;
        m.forEach([&](const QString& id, int v) {
            const auto it = p.find(id);
            all = all && it != p.end() && it->second == v;
        });
        for (const auto& [id, v] : p)
            all = all && m.find(id) && *m.find(id) == v;
        return all;
    };
    std::vector<std::pair<TaskIdMap<int>, std::map<QString, int>>> held;
    for (int step = 0; step < 40; ++step) {
        // The state before the step, kept to the end, so the map shares its parts with up to forty
        // earlier ones while it changes.
        held.emplace_back(map, plain);
        TaskIdMap<int> next = map;
        // One to five changes a step, 120 in all over the forty steps.
        for (int k = 0; k < 1 + step % 5; ++k) {
            // Numbers go up to 3499 while the map starts with 0 to 2999, so about one draw in
            // seven names an id that was not there at first. That brings in new inserts and
            // removals that find nothing.
            const QString id = QStringLiteral("task-%1").arg(int(random() % 3500));
            switch (random() % 3) {
            case 0: {
                const int v = int(random() % 100);
                // An insert reports a change for a new id or a different value, and false for the
                // value already held. The count is tested first because operator[] on the plain
                // map would add a missing id.
                const bool fresh = !plain.count(id) || plain[id] != v;
                EXPECT_EQ(next.insert(id, v), fresh) << id.toStdString();
                plain[id] = v;
                break;
            }
            case 1:
                // The erase inside the expectation is also what keeps the plain map in step, so it
                // must not be dropped when the check is edited.
                EXPECT_EQ(next.remove(id), plain.erase(id) == 1) << id.toStdString();
                break;
            default:
                EXPECT_EQ(next.contains(id), plain.count(id) == 1) << id.toStdString();
            }
        }
        EXPECT_TRUE(same(next, plain)) << "step " << step;
        // held.back() is the state before this step. A step of lookups only, or of changes that
        // cancel out, must leave the maps equal, and any other must leave them unequal.
        EXPECT_EQ(next == map, plain == held.back().second) << "step " << step;
        map = std::move(next);
    }
    // Checked once all changes are done, so a write that reached a shared part at any step shows
    // up here in the older map.
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_TRUE(same(held[i].first, held[i].second)) << "held " << i;
}
