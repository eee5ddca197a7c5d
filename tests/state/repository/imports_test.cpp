/*
 * Checks what the repository makes of outside data: calendar events, pages, tables and deliveries
 * from the web inbox, and how it deletes tasks in bulk. Calendar tests build events in memory, run
 * them through import and look the tasks up by uid, often importing a changed list again to see
 * what is added, changed or skipped. The other tests call the repository directly and compare the
 * returned task with the stored rows. Undo is watched throughout: an import that writes something
 * is one step, and one that writes nothing leaves no step.
 */
#include "repository_fixture.h"

#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/tasks/collection.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "state/repository/task_repository_collections.h"
#include "state/repository/task_repository_imports.h"

#include <algorithm>

using namespace tavrin;
using tavrin::test::RepoTest;
using models::HistoryEventType;
using models::IcsEvent;
using models::IcsImportSummary;

namespace {

const QString kSource = QStringLiteral("cal.ics");

// Location and description start out unset; the tests that need notes fill them in afterwards.
IcsEvent event(const QString& uid, const QString& title, const DateTime& start, const DateTime& end)
{
    return IcsEvent{uid, title, start, end, std::nullopt, std::nullopt};
}

// Opens the notes rule of calendar imports.
struct NotesPeek : state::TaskRepository {
    using TaskRepository::_eventNotes;
};

QString notesOf(const IcsEvent& e)
{
    return NotesPeek::_eventNotes(e);
}

class ImportsTest : public RepoTest {
protected:
    // The summary that comes back holds, in order, the events added, those that changed their
    // task, those skipped, and the problems handed in with the parse result.
    IcsImportSummary import(QList<IcsEvent> events, QStringList problems = {})
    {
        return wait(repo->importIcs(models::IcsParseResult{std::move(events), std::move(problems)}, kSource));
    }

    // The live task carrying the uid.
    data::TaskBlock byUid(const QString& uid)
    {
        const auto all = rows();
        // A uid can be shared by several tasks, in which case the first one in rows() is returned.
        // Without a match the check fails and an empty block comes back, so the end iterator is
        // never dereferenced.
        const auto it = std::find_if(all.cbegin(), all.cend(), [&](const data::TaskBlock& b) { return b.externalUid == uid; });
        EXPECT_NE(it, all.cend()) << uid.toStdString();
        return it == all.cend() ? data::TaskBlock{} : *it;
    }

    // Needs a task with at least one history entry, since last() must not be called on an empty
    // list.
    models::HistoryEvent lastEvent(const data::TaskBlock& b) { return models::TaskBlockX::history(b).last(); }
};

TEST_F(ImportsTest, ReimportingTheSameEventsChangesNothing)
{
    const QList<IcsEvent> events{event(QStringLiteral("u1"), QStringLiteral("Standup"), at(9), at(9, 15)),
                                 event(QStringLiteral("u2"), QStringLiteral("Review"), at(11), at(12)),
                                 event(QStringLiteral("u3"), QStringLiteral("Lunch"), at(12), at(13))};
    // The parser's problems are passed through to the summary and don't stop the three good events
    // from being added.
    EXPECT_EQ(import(events, {QStringLiteral("bad")}), (IcsImportSummary{3, 0, 0, {QStringLiteral("bad")}}));
    EXPECT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Import cal.ics"));

    const auto standup = byUid(QStringLiteral("u1"));
    EXPECT_EQ(standup.title, QStringLiteral("Standup"));
    EXPECT_EQ(standup.externalSource, kSource);
    EXPECT_EQ(standup.rootTaskId, standup.id);
    EXPECT_EQ(standup.originalPlannedSeconds, 900);
    EXPECT_EQ(standup.createdAt, at(8));
    EXPECT_FALSE(standup.unscheduled);
    EXPECT_EQ(standup.trackId, QStringLiteral("default"));
    EXPECT_FALSE(standup.pageBlocksJson);
    EXPECT_EQ(models::TaskBlockX::history(standup),
              (QList<models::HistoryEvent>{{at(8), HistoryEventType::created, QStringLiteral("Imported from cal.ics")}}));

    const auto before = rows();
    // The second run finds all three uids with the same title and times, so it skips them, leaves
    // the rows equal to the snapshot and adds no undo step.
    EXPECT_EQ(import(events), (IcsImportSummary{0, 0, 3, {}}));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(undo->undoCount(), 1);
}

TEST_F(ImportsTest, AMovedEventMovesItsTaskAndChangesLaneOnlyWhenItsLaneIsBusy)
{
    lane(QStringLiteral("second"), 1);
    import({event(QStringLiteral("u"), QStringLiteral("Gym"), at(9), at(10))});
    const QString id = byUid(QStringLiteral("u")).id;

    // Moving the clock on from 8:00 lets updatedAt and the history entry be told apart from those
    // of the first import.
    clock.fixed().set(at(8, 30));
    EXPECT_EQ(import({event(QStringLiteral("u"), QStringLiteral("Gym"), at(10), at(11))}), (IcsImportSummary{0, 1, 0, {}}));
    auto moved = *row(id);
    EXPECT_EQ(moved.start, at(10));
    EXPECT_EQ(moved.end, at(11));
    EXPECT_EQ(moved.title, QStringLiteral("Gym"));
    EXPECT_EQ(moved.trackId, QStringLiteral("default"));
    EXPECT_EQ(moved.updatedAt, at(8, 30));
    EXPECT_EQ(lastEvent(moved), (models::HistoryEvent{at(8, 30), HistoryEventType::moved, QStringLiteral("Moved by cal.ics")}));

    // This row blocks the default lane for the first of the two hours the event moves to. The
    // second lane is free, so the task changes lane, and its planned length follows the event: 2
    // hours, 7200 seconds.
    put(QStringLiteral("busy1"), at(12), at(13));
    import({event(QStringLiteral("u"), QStringLiteral("Gym"), at(12), at(14))});
    moved = *row(id);
    EXPECT_EQ(moved.trackId, QStringLiteral("second"));
    EXPECT_EQ(moved.originalPlannedSeconds, 7200);

    // With both lanes taken at 15:00 there is nowhere to put the task. It goes to the tray but
    // still takes over the event's new time.
    put(QStringLiteral("busy2"), at(15), at(16));
    put(QStringLiteral("busy3"), at(15), at(16), QStringLiteral("second"));
    import({event(QStringLiteral("u"), QStringLiteral("Gym"), at(15), at(16))});
    moved = *row(id);
    EXPECT_TRUE(moved.unscheduled);
    EXPECT_EQ(moved.start, at(15));

    // In the tray it stays, whatever the lanes hold.
    import({event(QStringLiteral("u"), QStringLiteral("Gym"), at(18), at(19))});
    moved = *row(id);
    EXPECT_TRUE(moved.unscheduled);
    EXPECT_EQ(moved.start, at(18));
}

TEST_F(ImportsTest, ARenameAloneIsATitleChangeAndARenamedMoveOneMovedEntry)
{
    import({event(QStringLiteral("u"), QStringLiteral("Gym"), at(9), at(10))});
    const QString id = byUid(QStringLiteral("u")).id;
    import({event(QStringLiteral("u"), QStringLiteral("Swim"), at(9), at(10))});
    EXPECT_EQ(row(id)->title, QStringLiteral("Swim"));
    EXPECT_EQ(lastEvent(*row(id)).type, HistoryEventType::titleChanged);
    EXPECT_EQ(lastEvent(*row(id)).detail, QStringLiteral("Renamed by cal.ics"));

    import({event(QStringLiteral("u"), QStringLiteral("Run"), at(10), at(11))});
    const auto history = models::TaskBlockX::history(*row(id));
    // Three entries for three imports: created, renamed, moved. The last import changed both title
    // and time, yet it adds a single moved entry, while the new title is stored all the same.
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[2].type, HistoryEventType::moved);
    EXPECT_EQ(row(id)->title, QStringLiteral("Run"));
}

TEST_F(ImportsTest, ACompletedTaskIsNeverMovedOrRenamed)
{
    import({event(QStringLiteral("u"), QStringLiteral("Gym"), at(9), at(10))});
    auto done = byUid(QStringLiteral("u"));
    done.state = QStringLiteral("completed");
    put(done);
    // The event differs in title and time, but it counts as skipped and the whole row stays equal,
    // history and updatedAt included.
    EXPECT_EQ(import({event(QStringLiteral("u"), QStringLiteral("Swim"), at(11), at(12))}), (IcsImportSummary{0, 0, 1, {}}));
    EXPECT_EQ(row(done.id), done);
}

TEST_F(ImportsTest, TheAppsOwnExportedTasksAreSkippedWhileTheyLive)
{
    put(QStringLiteral("t1"), at(9), at(10));
    // A uid made of a task's id and this suffix points back to that task, so the first event is
    // skipped while t1 lives. The second has nothing before the suffix, names no task, and is
    // added like any other event.
    const QList<IcsEvent> back{event(QStringLiteral("t1@tavrix"), QStringLiteral("Task t1"), at(9), at(10)),
                               event(QStringLiteral("@tavrix"), QStringLiteral("No id"), at(11), at(12))};
    EXPECT_EQ(import(back), (IcsImportSummary{1, 0, 1, {}}));
    EXPECT_EQ(rows().size(), 2);

    // Once t1 is in the trash its event is added again, as a new task with its own id that carries
    // the uid. The other event is now known, so it is the one skipped. On the third import both
    // are found by uid.
    wait(repo->deleteBlock(QStringLiteral("t1")));
    EXPECT_EQ(import(back), (IcsImportSummary{1, 0, 1, {}}));
    const auto again = byUid(QStringLiteral("t1@tavrix"));
    EXPECT_NE(again.id, QStringLiteral("t1"));
    EXPECT_EQ(again.start, at(9));
    EXPECT_EQ(import(back), (IcsImportSummary{0, 0, 2, {}}));
}

TEST_F(ImportsTest, AnEventWithNoFreeLaneGoesToTheTrayWithItsTimes)
{
    // The busy row fills the default lane from 9:00 to 11:00, and there is no other lane to take
    // the event. The task keeps its times, so only the unscheduled flag sets it apart from a
    // placed one.
    put(QStringLiteral("busy"), at(9), at(11));
    import({event(QStringLiteral("u"), QStringLiteral("Clash"), at(10), at(10, 30))});
    const auto clash = byUid(QStringLiteral("u"));
    EXPECT_TRUE(clash.unscheduled);
    EXPECT_EQ(clash.trackId, QStringLiteral("default"));
    EXPECT_EQ(clash.start, at(10));
    EXPECT_EQ(clash.end, at(10, 30));
}

TEST_F(ImportsTest, NotesJoinTheLocationAndTheDescription)
{
    auto both = event(QStringLiteral("a"), QStringLiteral("A"), at(9), at(10));
    both.location = QStringLiteral("  Room 4 ");
    both.description = QStringLiteral("\nBring notes  ");
    auto described = event(QStringLiteral("b"), QStringLiteral("B"), at(9), at(10));
    described.description = QStringLiteral("Only this");
    described.location = QStringLiteral("   ");
    const auto bare = event(QStringLiteral("c"), QStringLiteral("C"), at(9), at(10));
    // Each part is trimmed and the two are joined by an empty line. A part that is blank after
    // trimming is dropped together with the separator, so the second case has no leading line
    // breaks.
    EXPECT_EQ(notesOf(both), QStringLiteral("Room 4\n\nBring notes"));
    EXPECT_EQ(notesOf(described), QStringLiteral("Only this"));
    EXPECT_EQ(notesOf(bare), QString());

    import({both});
    EXPECT_EQ(byUid(QStringLiteral("a")).description, QStringLiteral("Room 4\n\nBring notes"));
}

TEST_F(ImportsTest, OneUndoRevertsTheWholeImport)
{
    import({event(QStringLiteral("u1"), QStringLiteral("Gym"), at(9), at(10))});
    const auto first = byUid(QStringLiteral("u1"));
    import({event(QStringLiteral("u1"), QStringLiteral("Gym"), at(13), at(14)),
            event(QStringLiteral("u2"), QStringLiteral("New"), at(15), at(16))});
    EXPECT_EQ(rows().size(), 2);
    // The second import both moved u1 and added u2. Undoing it must restore the old row exactly
    // and remove the new one, while the first import stays.
    wait(undo->undo());
    EXPECT_EQ(rows(), QList<data::TaskBlock>{first});
}

TEST_F(ImportsTest, AFailurePartWayLeavesNothingWrittenAndNoStep)
{
    import({event(QStringLiteral("u1"), QStringLiteral("Gym"), at(9), at(10))});
    const auto first = byUid(QStringLiteral("u1"));
    // From here on, writes to the first task's row fail. The new event u2 is listed before the one
    // that fails, so a task already added would show up in rows() if the import weren't taken back
    // as a whole.
    failWritesOf(first.id);
    EXPECT_ANY_THROW(import({event(QStringLiteral("u2"), QStringLiteral("New"), at(11), at(12)),
                             event(QStringLiteral("u1"), QStringLiteral("Gym"), at(13), at(14))}));
    EXPECT_EQ(rows(), QList<data::TaskBlock>{first});
    // The one step left belongs to the first import, which succeeded.
    EXPECT_EQ(undo->undoCount(), 1);
}

TEST_F(ImportsTest, EventsSharingAUidKeepTheirOwnTasksAcrossReimports)
{
    // Instances of one repeating event carry one uid.
    const QList<IcsEvent> events{event(QStringLiteral("r"), QStringLiteral("Class"), at(9), at(10)),
                                 event(QStringLiteral("r"), QStringLiteral("Class"), at(9, 0, 11), at(10, 0, 11))};
    EXPECT_EQ(import(events).added, 2);
    const auto before = rows();
    // Matching by uid alone would pair both events with the same task. Here each instance finds
    // its own, so both are skipped.
    EXPECT_EQ(import(events), (IcsImportSummary{0, 0, 2, {}}));
    EXPECT_EQ(rows(), before);

    // One instance moved: only its own task follows.
    EXPECT_EQ(import({events[0], event(QStringLiteral("r"), QStringLiteral("Class"), at(11, 0, 11), at(12, 0, 11))}),
              (IcsImportSummary{0, 1, 1, {}}));
    QList<DateTime> starts;
    for (const auto& b : rows())
        starts.append(b.start);
    EXPECT_EQ(starts, (QList<DateTime>{at(9), at(11, 0, 11)}));
}

TEST_F(ImportsTest, AFileWithoutEventsReadsAndWritesNothing)
{
    EXPECT_EQ(import({}, {QStringLiteral("no start")}), (IcsImportSummary{0, 0, 0, {QStringLiteral("no start")}}));
    EXPECT_TRUE(rows().isEmpty());
    // Nothing was written, so there must be no empty undo step either, even though a problem was
    // reported.
    EXPECT_EQ(undo->undoCount(), 0);
}

// ---- pages, tables, collections ----

TEST_F(ImportsTest, APageBecomesATrayTaskHoldingItsBlocksAndTags)
{
    models::PageBlock heading;
    heading.id = QStringLiteral("h");
    heading.title = QStringLiteral("Intro");
    const auto page = wait(repo->importPage(
        models::ImportedPage{QStringLiteral("Notes"), {heading}, 1, {QStringLiteral("Read"), QStringLiteral("work")}}));
    EXPECT_TRUE(page.unscheduled);
    EXPECT_EQ(page.title, QStringLiteral("Notes"));
    EXPECT_EQ(page.end - page.start, Duration::fromMinutes(30));
    EXPECT_EQ(models::TaskBlockX::pageBlocksFor(page, 1), QList<models::PageBlock>{heading});
    // Tags are stored in lower case, so Read comes back as read.
    EXPECT_EQ(models::TaskBlockX::tags(page), (QStringList{QStringLiteral("read"), QStringLiteral("work")}));
    EXPECT_EQ(row(page.id), page);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Create block"));

    // A page without blocks leaves the page field unset, while a page without tags still stores an
    // empty JSON list.
    const auto empty = wait(repo->importPage(models::ImportedPage{QStringLiteral("Blank"), {}, 0, {}}));
    EXPECT_FALSE(empty.pageBlocksJson);
    EXPECT_EQ(empty.tagsJson, QStringLiteral("[]"));
}

TEST_F(ImportsTest, ATableBecomesACollectionWithFieldsAndRows)
{
    using Row = QHash<QString, QString>;
    // The first column gives each row its title, and the others become fields with trimmed,
    // lower-case names. Owner and "owner " thus meet in one field, owner. The second row has no
    // Name and a blank Due, which tests an empty title and a dropped value.
    const models::ImportedTable table{
        QStringLiteral("Team"),
        {QStringLiteral("Name"), QStringLiteral("Owner"), QStringLiteral("Due"), QStringLiteral("owner ")},
        {Row{{QStringLiteral("Name"), QStringLiteral("Ann")}, {QStringLiteral("Owner"), QStringLiteral("Bo")},
             {QStringLiteral("Due"), QStringLiteral("Friday")}},
         Row{{QStringLiteral("Owner"), QStringLiteral("Cy")}, {QStringLiteral("Due"), QStringLiteral("  ")}}}};
    const auto collection = wait(repo->importTable(table));
    ASSERT_TRUE(collection);
    EXPECT_TRUE(collection->unscheduled);
    EXPECT_EQ(collection->title, QStringLiteral("Team"));
    EXPECT_EQ(models::TaskBlockX::collection(*collection)->fields, (QStringList{QStringLiteral("owner"), QStringLiteral("due")}));

    QList<data::TaskBlock> children;
    for (const auto& b : rows())
        if (b.parentId == collection->id)
            children.append(b);
    ASSERT_EQ(children.size(), 2);
    // Sorting by title in descending order puts Ann before the empty title, so the checks below
    // don't depend on the order of rows().
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a.title > b.title; });
    EXPECT_EQ(children[0].title, QStringLiteral("Ann"));
    EXPECT_TRUE(children[0].unscheduled);
    // The repeated "owner " column holds no cell: the last word on a name wins.
    EXPECT_EQ(models::TaskBlockX::properties(children[0]),
              (QList<models::TaskProperty>{{QStringLiteral("due"), QStringLiteral("Friday")}}));
    EXPECT_EQ(children[1].title, QString());
    EXPECT_TRUE(models::TaskBlockX::properties(children[1]).isEmpty());
    EXPECT_EQ(lastEvent(children[1]).detail, QStringLiteral("Filed under Team"));

    // The collection and its rows are written as one step, so a single undo removes all three
    // tasks.
    EXPECT_EQ(undo->undoCount(), 1);
    wait(undo->undo());
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(ImportsTest, ACollectionStartsEmptyInTheTray)
{
    const auto c = wait(repo->createCollection(QStringLiteral("Books")));
    EXPECT_TRUE(c.unscheduled);
    // The empty object is what marks the task as a collection before it has any fields.
    EXPECT_EQ(c.collectionJson, QStringLiteral("{}"));
    EXPECT_EQ(models::TaskBlockX::collection(c), models::Collection{});
    EXPECT_EQ(row(c.id), c);
}

// ---- the web inbox ----

TEST_F(ImportsTest, AFormAnswerBecomesACollectionRowWithItsAnswersAsFields)
{
    // The delivery finds its collection by id, so the collection has to be created first.
    const auto c = wait(repo->createCollection(QStringLiteral("Signups")));
    models::FormResponse form{QStringLiteral("Signup"), c.id, QStringLiteral("Ann"),
                              {{QStringLiteral("Name"), QStringLiteral("Ann")},
                               {QStringLiteral("Size"), QStringLiteral("M")},
                               {QStringLiteral("Note"), QStringLiteral("  ")}}};
    const auto made = wait(repo->adoptDelivery(models::InboxDelivery{QStringLiteral("d1"), form}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title, QStringLiteral("Ann"));
    EXPECT_EQ(made->parentId, c.id);
    // Only Size is kept, under its lower-case name. The answer to Name is already the title, and
    // the blank Note is dropped.
    EXPECT_EQ(models::TaskBlockX::properties(*made),
              (QList<models::TaskProperty>{{QStringLiteral("size"), QStringLiteral("M")}}));
    EXPECT_EQ(row(made->id), made);
}

TEST_F(ImportsTest, AFormWithoutACollectionBecomesATrayTaskListingEveryAnswer)
{
    // The form names an existing task that isn't a collection, so no row can be filed under it.
    // The answers go into the description of a tray task instead, and there even the empty Note is
    // listed.
    put(QStringLiteral("plain"), at(9), at(10));
    models::FormResponse form{QStringLiteral("Signup"), QStringLiteral("plain"), QStringLiteral("Ann"),
                              {{QStringLiteral("Name"), QStringLiteral("Ann")}, {QStringLiteral("Note"), QString()}}};
    const auto made = wait(repo->adoptDelivery(models::InboxDelivery{QStringLiteral("d1"), form}));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->unscheduled);
    EXPECT_FALSE(made->parentId);
    EXPECT_EQ(made->description, QStringLiteral("From the form \"Signup\":\nName: Ann\nNote: "));
}

TEST_F(ImportsTest, AFormWhoseCollectionTakesNoRowMakesNothing)
{
    const auto c = wait(repo->createCollection(QStringLiteral("Nested")));
    auto nested = *row(c.id);
    // A parent makes this collection refuse new rows. Unlike a form that names no collection, this
    // one doesn't fall back to the tray: the result is empty and nothing is stored.
    nested.parentId = QStringLiteral("elsewhere");
    put(nested);
    const auto before = rows();
    // Creating the collection has already left undo steps, so the test compares with this count
    // rather than with zero.
    const auto steps = undo->undoCount();
    models::FormResponse form{QString(), c.id, QStringLiteral("Ann"), {}};
    EXPECT_FALSE(wait(repo->adoptDelivery(models::InboxDelivery{QStringLiteral("d1"), form})));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(undo->undoCount(), steps);
}

TEST_F(ImportsTest, AnApiTaskIsPlacedAtItsStartOrPutInTheTray)
{
    // A start without a length gives a task of 30 minutes, 15:00 to 15:30.
    models::ApiTask timed{QStringLiteral("Call"), QStringLiteral("About the offer"), at(15), std::nullopt,
                          {QStringLiteral("Work")}, QStringLiteral("zap")};
    const auto placed = wait(repo->adoptDelivery(models::InboxDelivery{QStringLiteral("d1"), timed}));
    ASSERT_TRUE(placed);
    EXPECT_FALSE(placed->unscheduled);
    EXPECT_EQ(placed->start, at(15));
    EXPECT_EQ(placed->end, at(15, 30));
    EXPECT_EQ(placed->description, QStringLiteral("About the offer"));
    EXPECT_EQ(models::TaskBlockX::tags(*placed), QStringList{QStringLiteral("work")});

    // Without a start the task goes to the tray, with the current time, 8:00, as its start. The
    // default length there is an hour, not the 30 minutes of a placed task; a given length, 45
    // minutes below, replaces it.
    models::ApiTask loose{QStringLiteral("Think"), QString(), std::nullopt, std::nullopt, {}, QString()};
    const auto tray = wait(repo->adoptDelivery(models::InboxDelivery{QStringLiteral("d2"), loose}));
    ASSERT_TRUE(tray);
    EXPECT_TRUE(tray->unscheduled);
    EXPECT_EQ(tray->start, at(8));
    EXPECT_EQ(tray->end, at(9));

    models::ApiTask sized = loose;
    sized.minutes = 45;
    EXPECT_EQ(wait(repo->adoptDelivery(models::InboxDelivery{QStringLiteral("d3"), sized}))->end, at(8, 45));
}

TEST_F(ImportsTest, AdoptedIdsKeepTheLast500WithoutRepeats)
{
    EXPECT_TRUE(wait(repo->inboxAdopted()).isEmpty());
    QStringList stored;
    for (int i = 0; i < 499; ++i)
        stored.append(QStringLiteral("old%1").arg(i));
    wait(repo->rememberAdopted(stored));
    // Of these four ids old5 is already stored, so 499 + 3 = 502 remain. The limit of 500 drops
    // the two oldest, old0 and old1, which makes old2 the first.
    wait(repo->rememberAdopted({QStringLiteral("new1"), QStringLiteral("old5"), QStringLiteral("new2"),
                                QStringLiteral("new3")}));
    const auto adopted = wait(repo->inboxAdopted());
    ASSERT_EQ(adopted.size(), 500);
    EXPECT_EQ(adopted.first(), QStringLiteral("old2"));
    EXPECT_EQ(adopted.last(), QStringLiteral("new3"));
    EXPECT_EQ(adopted.count(QStringLiteral("old5")), 1);
    EXPECT_EQ(undo->undoCount(), 0);

    // Text that isn't valid JSON is read as an empty list, so damaged data doesn't make
    // inboxAdopted throw.
    data::AppStatsCompanion bad;
    bad.id = QStringLiteral("singleton");
    bad.inboxAdoptedJson = std::optional<QString>(QStringLiteral("{oops"));
    wait(db->upsertAppStats(bad));
    EXPECT_TRUE(wait(repo->inboxAdopted()).isEmpty());
}

// ---- removal in bulk ----

TEST_F(ImportsTest, DeletingSeveralTasksIsOneStepCountingTheFoundOnes)
{
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(10), at(11));
    // The unknown id is passed over without an error and isn't counted, hence 2 in the label and
    // not 3.
    wait(repo->deleteBlocks({QStringLiteral("a"), QStringLiteral("missing"), QStringLiteral("b")}));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Delete 2 blocks"));
    // The deleted task can still be read by its id: it is only in the trash, which lets the undo
    // below bring it back.
    EXPECT_EQ(row(QStringLiteral("a"))->updatedAt, at(8));
    wait(undo->undo());
    EXPECT_EQ(rows().size(), 2);

    // Nothing found: no step, so the redo list is kept.
    wait(repo->deleteBlocks({QStringLiteral("missing")}));
    EXPECT_EQ(undo->undoCount(), 0);
    EXPECT_TRUE(undo->state().canRedo);
}

TEST_F(ImportsTest, ForgettingASourceTrashesOnlyItsLiveTasks)
{
    // A source without tasks gives 0 and no undo step.
    EXPECT_EQ(wait(repo->forgetSource(kSource)), 0);
    EXPECT_EQ(undo->undoCount(), 0);

    import({event(QStringLiteral("u1"), QStringLiteral("A"), at(9), at(10)),
            event(QStringLiteral("u2"), QStringLiteral("B"), at(10), at(11))});
    // This task has no external source, so it must be the one left at the end.
    put(QStringLiteral("mine"), at(12), at(13));
    EXPECT_EQ(wait(repo->blocksFromSource(kSource)).size(), 2);
    EXPECT_EQ(wait(repo->forgetSource(kSource)), 2);
    EXPECT_EQ(rows().size(), 1);
    // Trashed tasks no longer count as belonging to the source, so forgetting it again would find
    // nothing.
    EXPECT_TRUE(wait(repo->blocksFromSource(kSource)).isEmpty());
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Delete 2 blocks"));
}

} // namespace
