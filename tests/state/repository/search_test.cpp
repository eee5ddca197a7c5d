/*
 * Tests the search of tasks and the wider search over pins, daily notes, board cards and
 * attachments. Much of it compares the repository's answer with a plain reference that reads whole
 * rows or items, so that indexes, shared lists and parallel reads may change the speed but not the
 * result. The fixture's searched puts the list of all tasks into the wanted state before it asks,
 * and the parameterised tests run once per state. Other tests reopen the file, write to it from
 * outside or keep the worker busy, and then check that answers follow the table.
 */
#include "repository_fixture.h"

#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/pages/page_layout.h"
#include "models/tasks/stored_file.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "models/text/fuzzy_match.h"
#include "platform/base/errors.h"
#include "data/indexes.h"
#include "state/repository/task_repository_imports.h"

#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace tavrin;
using tavrin::test::RepoTest;
using models::SearchHit;
using models::SearchHitKind;

namespace {

models::ChecklistItem item(const QString& id, const QString& text)
{
    models::ChecklistItem out;
    out.id = id;
    out.text = text;
    return out;
}

// How the list of all tasks stands when a search runs: nobody listens;
// listened and what the table holds; listened, with a write (left as it
// was, or rolled back) that its re-run has yet to follow.
enum class ListMode { notHeld, current, stale };

// Helpers shared by the search tests. Queries sent through searched or found obey mode; a test
// that calls the repository directly has to arrange the state of the list itself.
class SearchTest : public RepoTest {
protected:
    // A row on 5 March 2025 (no digit 1 anywhere in its dates).
    data::TaskBlock task(const QString& id, const QString& title, int hour = 9)
    {
        auto b = block(id, DateTime::local(2025, 3, 5, hour), DateTime::local(2025, 3, 5, hour, 30));
        b.title = title;
        return b;
    }

    // Tests that take no parameter keep this value and so search without a listener unless they
    // start one themselves.
    ListMode mode = ListMode::notHeld;
    // Kept in the fixture so that the listening, and with it the held list, lasts beyond the call
    // that starts it.
    Subscription listened;
    // Counts the writes made in stale mode so that they alternate: the first, third and so on are
    // rolled back, the second, fourth and so on are committed.
    int staleWrites = 0;

    // The callback does nothing, since having a listener is enough to make the database hold the
    // list.
    void listenToAllTasks() { listened = db->watchAllChanges().listen([](const data::PatchedList<data::TaskBlock>&) {}); }
    // Tells whether the held list matches the table. The question is asked inside a database run,
    // and the empty callback means that just the yes or no of ifCurrent is used, not the rows.
    bool listCurrent()
    {
        return wait(db->run([held = db->heldAllTasks()](sql::Executor& e) {
            return held.ifCurrent(e, [](const data::HeldView<data::TaskBlock>&) {});
        }));
    }

    // Runs one search with the held list in the state that mode names. Both the list and the table
    // can give the answer, so tests call this with the same query in all three modes and expect
    // the same rows.
    QList<data::TaskBlock> searched(const QString& query, std::optional<DateTime> now = std::nullopt,
                                    QSet<QString> unsealed = {})
    {
        // Rows put just before may not have reached the list yet. Without this wait the search
        // could run against a list that lags behind, which is the stale case and not the one asked
        // for.
        if (mode == ListMode::current)
            EXPECT_TRUE(test::waitUntil([&] { return listCurrent(); })) << query.toStdString();
        if (mode != ListMode::stale)
            return wait(repo->search(query, now, unsealed));
        // Sets a column to its own value on the newest row, so no content changes, yet the
        // database is told of a write to task_blocks.
        const QString rewrite = QStringLiteral("UPDATE \"task_blocks\" SET \"updated_at\" = \"updated_at\" WHERE rowid = "
                                               "(SELECT max(rowid) FROM \"task_blocks\")");
        // The write is started but not awaited, so the search below is asked for while the list's
        // re-run is still to come. An odd count takes the transaction, which throws after its
        // statement and rolls back; an even count commits. A held list has to cope with both.
        QCoro::Task<void> write = ++staleWrites % 2
                                      ? db->transaction([rewrite](sql::Executor& e) {
                                            e.execute(rewrite, {}, {QStringLiteral("task_blocks")}, sql::WriteKind::Custom);
                                            throw BadState(QStringLiteral("rolled back"));
                                        })
                                      : db->customWrite(rewrite, {}, {QStringLiteral("task_blocks")}).then([](qint64) {});
        auto search = repo->search(query, now, unsealed);
        // The rolled-back transaction reports itself by BadState, which is expected here; another
        // kind of error still fails the test. Waiting for the write first does not change the
        // order, as the search has already been started.
        try {
            wait(std::move(write));
        } catch (const BadState&) {
        }
        return wait(std::move(search));
    }

    // Gives ids in the order of the answer, so comparisons with it check the sorting as well as
    // the matches.
    QStringList found(const QString& query, std::optional<DateTime> now = std::nullopt, QSet<QString> unsealed = {})
    {
        QStringList ids;
        for (const auto& b : searched(query, now, unsealed))
            ids.append(b.id);
        return ids;
    }

    // The search read plainly: every row's whole text, exactly, else with typos.
    QStringList plainlyFound(const QString& query, const DateTime& now, const QSet<QString>& unsealed = {})
    {
        // The reference shares the repository's own splitting of the query and its own text of a
        // row. It therefore checks how rows are narrowed and read, not what counts as a word or as
        // text. It has no test for trashed rows and counts on rows() to leave them out.
        const QStringList words = test::TestRepository::_queryWords(query);
        QList<std::pair<data::TaskBlock, QString>> open;
        for (const auto& row : rows())
            if (!models::TaskBlockX::isSealedAt(row, now) || unsealed.contains(row.id))
                open.append({row, test::TestRepository::_searchableText(row)});
        // One reading of the unsealed rows with a given test for a word. A row needs every word,
        // in whatever order. The check for an empty list of words matters because all_of is true
        // over nothing, and a blank query would otherwise match every row.
        const auto pass = [&](const std::function<bool(const QString&, const QString&)>& holds) {
            QList<data::TaskBlock> out;
            for (const auto& [row, text] : open)
                if (!words.isEmpty() &&
                    std::all_of(words.cbegin(), words.cend(), [&](const QString& w) { return holds(text, w); }))
                    out.append(row);
            // Latest start first, and equal starts by ascending id. Without the id, rows that
            // start together would have no fixed order to compare.
            std::sort(out.begin(), out.end(), [](const data::TaskBlock& x, const data::TaskBlock& y) {
                return x.start != y.start ? x.start.isAfter(y.start) : x.id < y.id;
            });
            return out;
        };
        QList<data::TaskBlock> out = pass([](const QString& t, const QString& w) { return t.contains(w); });
        // Typos count only when no row at all matched exactly. One exact hit is enough to hide the
        // rows that match within a typo.
        if (out.isEmpty())
            out = pass([](const QString& t, const QString& w) { return models::fuzzyContains(t, w); });
        QStringList ids;
        for (const auto& row : out)
            ids << row.id;
        return ids;
    }

    // Completed at 07:00 today with a seal that holds from 07:00 + delay.
    data::TaskBlock sealed(const QString& id, const QString& title, int delayMinutes = 0)
    {
        // The default delay of 0 makes the seal hold from 07:00, so at the fixture's clock of
        // 08:00 the task is already sealed. A delay of 60 makes it hold from exactly 08:00.
        auto b = task(id, title);
        b.sealCodeHash = QStringLiteral("hash");
        b.sealDelayMinutes = delayMinutes;
        b.state = QStringLiteral("completed");
        // The completion event supplies the moment that the delay is counted from; the state
        // column alone carries no time.
        b.historyJson = models::encodeHistory({models::HistoryEvent{at(7), models::HistoryEventType::completed, {}}});
        return b;
    }
};

// The same searches with the list of all tasks held or not, current or not:
// the answer never depends on it.
class SearchInEveryListMode : public SearchTest, public ::testing::WithParamInterface<ListMode> {
protected:
    // The base has to run first because listening needs the open database. Current and stale both
    // start with the same listener; they part later, in searched, which either waits for the list
    // or writes just before the search.
    void SetUp() override
    {
        SearchTest::SetUp();
        mode = GetParam();
        if (mode != ListMode::notHeld)
            listenToAllTasks();
    }
};

// The empty prefix and the names below give each run a readable ending such as /Stale in place of
// a number.
INSTANTIATE_TEST_SUITE_P(, SearchInEveryListMode,
                         ::testing::Values(ListMode::notHeld, ListMode::current,
                                           ListMode::stale),
                         [](const ::testing::TestParamInfo<ListMode>& info) {
                             switch (info.param) {
                             case ListMode::notHeld:
                                 return std::string("NotHeld");
                             case ListMode::current:
                                 return std::string("Current");
                             case ListMode::stale:
                                 return std::string("Stale");
                             }
                             // Reached for no listed mode; it gives the function a value on the
                             // path after the switch.
                             return std::string();
                         });

TEST_F(SearchTest, WordsAreLowerCasedAndSplitAndABlankQueryFindsNothing)
{
    put(task(QStringLiteral("a"), QStringLiteral("Plan the Garden")));
    put(task(QStringLiteral("b"), QStringLiteral("Plan the trip")));
    // Spaces and a tab leave no words, and no words must mean no hits rather than every row.
    EXPECT_TRUE(found(QStringLiteral("   \t ")).isEmpty());
    // The words come in another order and case than in the title. Row b holds "plan" but not
    // "garden", so this also shows that one word out of two is not enough.
    EXPECT_EQ(found(QStringLiteral("  GARDEN    plan ")), QStringList{QStringLiteral("a")});
}

TEST_F(SearchTest, AnExactMatchHidesTypoMatchesWhichAnswerOnlyWhenNothingIsExact)
{
    put(task(QStringLiteral("exact"), QStringLiteral("Weekly report"), 9));
    put(task(QStringLiteral("typo"), QStringLiteral("Weekly repport"), 11));
    // "repport" is one letter away from the query, yet it stays out because the other row matches
    // exactly.
    EXPECT_EQ(found(QStringLiteral("report")), QStringList{QStringLiteral("exact")});
    // No block holds "reportt": both match with a typo, latest start first.
    EXPECT_EQ(found(QStringLiteral("reportt")), (QStringList{QStringLiteral("typo"), QStringLiteral("exact")}));
    // Neither row is near this word, so the typo pass finds nothing either.
    EXPECT_TRUE(found(QStringLiteral("zebra")).isEmpty());
}

TEST_F(SearchTest, DatesStatesAndRatingsAreSearchableWords)
{
    put(task(QStringLiteral("march"), QStringLiteral("Alpha")));
    // Starts on 27 February and ends on 2 March, so it can be found under March through its end
    // alone.
    auto spanning = block(QStringLiteral("spans"), DateTime::local(2025, 2, 27, 22), DateTime::local(2025, 3, 2, 2));
    spanning.title = QStringLiteral("Beta");
    put(spanning);
    auto april = block(QStringLiteral("april"), DateTime::local(2025, 4, 2, 9), DateTime::local(2025, 4, 2, 10));
    april.title = QStringLiteral("Gamma");
    april.state = QStringLiteral("missed");
    put(april);
    // The row of 5 March comes before the one that starts on 27 February, as later starts go
    // first. The April row shares the year but not the month and stays out.
    EXPECT_EQ(found(QStringLiteral("March 2025")), (QStringList{QStringLiteral("march"), QStringLiteral("spans")}));
    EXPECT_EQ(found(QStringLiteral("missed")), QStringList{QStringLiteral("april")});

    auto four = task(QStringLiteral("four"), QStringLiteral("Delta"), 9);
    four.rating = 4;
    put(four);
    auto one = task(QStringLiteral("one"), QStringLiteral("Epsilon"), 10);
    one.rating = 1;
    put(one);
    // A rating of 1 is written with "star", which does not contain "stars", so only the row rated
    // 4 matches exactly.
    EXPECT_EQ(found(QStringLiteral("stars")), QStringList{QStringLiteral("four")});
    // "star" is also part of the other row's "stars", so the digit has to tell the two apart. This
    // is why the dates that task() gives hold no digit 1: with one in them, the row rated 4 would
    // match too.
    EXPECT_EQ(found(QStringLiteral("1 star")), QStringList{QStringLiteral("one")});
}

TEST_F(SearchTest, EveryPieceOfATasksContentIsSearched)
{
    using Change = std::function<void(data::TaskBlock&)>;
    // These wrap a single block or page in the stored form, so that each case below states just
    // the content it is about.
    const auto blocksJson = [](const models::PageBlock& b) { return *models::encodePageBlocks({b}); };
    const auto pageWith = [](const models::BlockPage& p) { return *models::encodeAdditionalPages({p}); };
    // Each case puts its word into one field of a row whose title is "Title", so a hit can come
    // from that field alone. Several texts are in capitals or mixed case while the words are lower
    // case, which checks the folding of each field along the way.
    const struct {
        const char* word;
        Change change;
    } cases[] = {
        {"notes", [](data::TaskBlock& b) { b.description = QStringLiteral("Some NOTES here"); }},
        {"errand", [](data::TaskBlock& b) { b.tagsJson = QStringLiteral("[\"errand\"]"); }},
        {"milk",
         [](data::TaskBlock& b) {
             b.checklistJson = models::encodeChecklist({item(QStringLiteral("c1"), QStringLiteral("Buy MILK"))});
         }},
        {"nested",
         [&](data::TaskBlock& b) {
             // The word sits in the second row of a table that is itself the child of a toggle. It
             // is found only if the text is gathered from children as well as from table cells.
             models::PageBlock child;
             child.id = QStringLiteral("k");
             child.kind = models::PageBlockKind::table;
             child.cells = {{QStringLiteral("Head")}, {QStringLiteral("Nested cell")}};
             models::PageBlock parent;
             parent.id = QStringLiteral("p");
             parent.kind = models::PageBlockKind::toggle;
             parent.children = {child};
             b.pageBlocksJson = blocksJson(parent);
         }},
        {"slice",
         [&](data::TaskBlock& b) {
             models::PageBlock chart;
             chart.id = QStringLiteral("c");
             chart.kind = models::PageBlockKind::chart;
             chart.bars = {models::PageBlockBar{QStringLiteral("Slice"), 2}};
             b.pageBlocksJson = blocksJson(chart);
         }},
        {"appendix",
         [&](data::TaskBlock& b) {
             models::BlockPage page;
             page.id = QStringLiteral("p0");
             page.description = QStringLiteral("Appendix notes");
             b.additionalPagesJson = pageWith(page);
         }},
        {"subitem",
         [&](data::TaskBlock& b) {
             models::BlockPage page;
             page.id = QStringLiteral("p0");
             page.checklistJson =
                 models::encodeChecklist({item(QStringLiteral("i"), QStringLiteral("SubItem"))});
             b.additionalPagesJson = pageWith(page);
         }},
        {"bullet",
         [&](data::TaskBlock& b) {
             // The list is encoded into the blocks of an additional page, not of the task itself,
             // so the search has to go down through the page to the block and then to its links.
             models::PageBlock list;
             list.id = QStringLiteral("l");
             list.kind = models::PageBlockKind::links;
             list.links = {QStringLiteral("Bullet point")};
             models::BlockPage page;
             page.id = QStringLiteral("p0");
             page.blocksJson = blocksJson(list);
             b.additionalPagesJson = pageWith(page);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto target = task(QStringLiteral("target"), QStringLiteral("Title"));
        c.change(target);
        put(target);
        EXPECT_EQ(found(QString::fromLatin1(c.word)), QStringList{QStringLiteral("target")});
        // The cases share one id. Removing the row outright lets the next case start without the
        // content of this one.
        wait(db->hardDeleteBlock(QStringLiteral("target")));
    }
}

TEST_P(SearchInEveryListMode, ASealedTaskIsFoundOnlyWhenUnsealedOrBeforeItsSealHolds)
{
    put(sealed(QStringLiteral("secret"), QStringLiteral("Diary entry"), 60)); // holds from 08:00
    put(task(QStringLiteral("open"), QStringLiteral("Diary shelf")));
    // No time is given, so the clock's 08:00 applies, the very minute from which the seal holds.
    // The sealed row is already hidden at that boundary.
    EXPECT_EQ(found(QStringLiteral("diary")), QStringList{QStringLiteral("open")});
    // Both rows start at 09:00 on the same day, so the order comes from the ids: "open" before
    // "secret".
    EXPECT_EQ(found(QStringLiteral("diary"), std::nullopt, {QStringLiteral("secret")}),
              (QStringList{QStringLiteral("open"), QStringLiteral("secret")}));
    // At 07:30 only 30 of the 60 minutes have passed, so the task is still open to the search.
    EXPECT_EQ(found(QStringLiteral("entry"), at(7, 30)), QStringList{QStringLiteral("secret")});
    EXPECT_EQ(found(QStringLiteral("entry")), QStringList{});
}

TEST_P(SearchInEveryListMode, TrashedBlocksAreNotFoundAndUnreadableColumnsFail)
{
    auto gone = task(QStringLiteral("gone"), QStringLiteral("Lost key"));
    gone.deleted = true;
    put(gone);
    EXPECT_TRUE(found(QStringLiteral("key")).isEmpty());

    auto broken = task(QStringLiteral("broken"), QStringLiteral("Broken"));
    broken.checklistJson = QStringLiteral("{not json");
    put(broken);
    // The query has nothing to do with the row, yet the search fails: a list that cannot be read
    // might hold the word, so the row may not be passed over in silence. This holds whether the
    // rows come from the table or from the held list.
    EXPECT_THROW(found(QStringLiteral("anything")), FormatError);
}

// ---- the wide search ----

class SearchEverythingTest : public SearchTest {
protected:
    void pin(const QString& id, const QString& body, qint64 position)
    {
        data::Pin p;
        p.id = id;
        p.body = body;
        p.colorValue = 0xFF000000;
        p.position = position;
        p.createdAt = at(7);
        wait(db->upsertPin(p.toCompanion()));
    }
    // A card without a blockId lies on the moodboard; with one it belongs to that task's board.
    // The hit's detail and taskId differ accordingly, and so does whether a sealed task hides the
    // card.
    void card(const QString& id, std::optional<QString> blockId, const QString& label, const QString& content, qint64 z)
    {
        data::BoardItem item;
        item.id = id;
        item.blockId = blockId;
        item.kind = QStringLiteral("note");
        item.label = label;
        item.content = content;
        item.x = item.y = 0;
        item.width = item.height = 100;
        item.z = z;
        item.createdAt = item.updatedAt = at(7);
        wait(db->upsertBoardItem(item.toCompanion()));
    }
    // Takes no set of unsealed ids, so sealed tasks stay closed in what this returns.
    QList<SearchHit> hits(const QString& query) { return wait(repo->searchEverything(query)); }
};

TEST_F(SearchEverythingTest, GroupsComeInOrderWithTheirTitlesAndDetails)
{
    // The spaces around the title and the line break in the description are there to be tidied:
    // the hit shows "Garden plan" and "Dig the beds".
    auto t = task(QStringLiteral("t"), QStringLiteral("  Garden plan  "));
    t.description = QStringLiteral("Dig   the\nbeds");
    put(t);
    auto files = task(QStringLiteral("f"), QStringLiteral("   "));
    // The hit's title is to be the last part of the path, with its case kept, also when the path
    // is divided by backslashes. The empty second entry must not become a hit. With a title of
    // spaces only, the task is described as untitled.
    files.attachmentsJson = models::encodeAttachments({QStringLiteral("C:\\Users\\me\\Garden-Map.PNG"), QString()});
    put(files);
    pin(QStringLiteral("p"), QStringLiteral("  garden ") + QString(61, u'x') + QStringLiteral("\nsecond line"), 0);
    pin(QStringLiteral("blank"), QStringLiteral("   "), 1);
    data::DailyNote note;
    note.day = DateTime::local(2025, 3, 4);
    note.description = QStringLiteral("Watered the garden");
    note.updatedAt = at(7);
    wait(db->upsertDailyNote(note.toCompanion()));
    card(QStringLiteral("free"), std::nullopt, QString(), QStringLiteral("  Garden sketch \nmore"), 0);
    // The label serves as the title here, while the card before it has no label and takes the
    // first line of its content, trimmed.
    card(QStringLiteral("own"), QStringLiteral("t"), QStringLiteral(" Garden card "), QString(), 1);

    const auto got = hits(QStringLiteral("garden"));
    // One task, one attachment, one pin, one daily note and two cards. The task f appears through
    // its attachment only: a file's name does not make the task itself a hit.
    ASSERT_EQ(got.size(), 6);
    EXPECT_EQ(got[0], (SearchHit{SearchHitKind::task, QStringLiteral("Garden plan"), QStringLiteral("Dig the beds"),
                                 QStringLiteral("t"), std::nullopt}));
    EXPECT_EQ(got[1], (SearchHit{SearchHitKind::attachment, QStringLiteral("Garden-Map.PNG"),
                                 QStringLiteral("on an untitled task"), QStringLiteral("f"), std::nullopt}));
    // The first line without its outer spaces is 7 + 61 = 68 characters, so the title is cut to 60
    // with an ellipsis after it. The second line is not shown.
    const QString pinLine = QStringLiteral("garden ") + QString(61, u'x');
    EXPECT_EQ(got[2].kind, SearchHitKind::pin);
    EXPECT_EQ(got[2].title, pinLine.left(60) + QStringLiteral("\u2026"));
    EXPECT_FALSE(got[2].taskId);
    // The title is the day in words and in lower case, and the day is also carried as a value;
    // there is no task id for a note.
    EXPECT_EQ(got[3], (SearchHit{SearchHitKind::dailyNote, QStringLiteral("march 4 2025"),
                                 QStringLiteral("Watered the garden"), std::nullopt, DateTime::local(2025, 3, 4)}));
    EXPECT_EQ(got[4], (SearchHit{SearchHitKind::boardNote, QStringLiteral("Garden sketch"),
                                 QStringLiteral("on the moodboard"), std::nullopt, std::nullopt}));
    EXPECT_EQ(got[5], (SearchHit{SearchHitKind::boardNote, QStringLiteral("Garden card"),
                                 QStringLiteral("on a task's board"), QStringLiteral("t"), std::nullopt}));
    EXPECT_TRUE(hits(QStringLiteral("  ")).isEmpty());
}

TEST_F(SearchEverythingTest, ThePalettesOneTripAnswersBothSearchesAndADroppedOneNothing)
{
    put(task(QStringLiteral("a"), QStringLiteral("Garden plan")));
    auto s = sealed(QStringLiteral("s"), QStringLiteral("Garden vault"));
    s.attachmentsJson = models::encodeAttachments({QStringLiteral("/home/me/garden.pdf")});
    put(s);
    pin(QStringLiteral("p"), QStringLiteral("garden pin"), 0);
    card(QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("garden card"), QString(), 0);

    // Once with nothing unsealed and once with s opened. The tasks must follow the set, while the
    // other hits are compared with a wide search that knows of no set: the attachment and the card
    // of s stay out even when s is among the tasks.
    for (const QSet<QString>& unsealed : {QSet<QString>{}, QSet<QString>{QStringLiteral("s")}}) {
        const auto [tasks, others] = wait(state::searchTasksAndOthers(repo, QStringLiteral("garden"), unsealed));
        EXPECT_EQ(tasks, wait(repo->search(QStringLiteral("garden"), std::nullopt, unsealed)));
        QList<SearchHit> wide = hits(QStringLiteral("garden"));
        // The wide search lists tasks too, so they are taken out before the comparison with the
        // second half of the answer.
        wide.removeIf([](const SearchHit& h) { return h.kind == SearchHitKind::task; });
        EXPECT_EQ(others, wide);
    }
    // With nothing unsealed, just the open task is left; the sealed one matches the word but is
    // hidden.
    EXPECT_EQ(wait(state::searchTasksAndOthers(repo, QStringLiteral("garden"), {})).first.size(), 1);

    // The flag is set before the search starts, so it is dropped from the outset and both halves
    // come back empty.
    const auto dropped = std::make_shared<std::atomic<bool>>(true);
    const auto none = wait(state::searchTasksAndOthers(repo, QStringLiteral("garden"), {}, dropped));
    EXPECT_TRUE(none.first.isEmpty());
    EXPECT_TRUE(none.second.isEmpty());
    // What a dropped search found is not kept as the answer.
    EXPECT_EQ(hits(QStringLiteral("garden")).size(), 2);
}

TEST_F(SearchEverythingTest, NothingOfASealedTaskIsListed)
{
    auto s = sealed(QStringLiteral("s"), QStringLiteral("Vault"));
    s.attachmentsJson = models::encodeAttachments({QStringLiteral("/home/me/vault.pdf")});
    put(s);
    // This card and the attachment belong to the sealed task and match the word as well. The card
    // below belongs to no task, which makes it the one hit allowed.
    card(QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("vault card"), QString(), 0);
    card(QStringLiteral("free"), std::nullopt, QStringLiteral("vault idea"), QString(), 1);
    const auto got = hits(QStringLiteral("vault"));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].title, QStringLiteral("vault idea"));
}

// Pins, notes and cards are narrowed in the database before they are
// tested; the hits are those of testing every item.
TEST_F(SearchEverythingTest, NarrowedItemsAnswerWhatTestingEveryItemAnswers)
{
    // Texts that a narrowing in SQL could easily get wrong: capitals, a Kelvin sign whose lower
    // case is a plain k, the LIKE wildcards % and _, letters beyond ASCII, and a backslash.
    const QString pins[] = {QStringLiteral("Call the PLUMBER today"), QStringLiteral("\u212Aelvin scale notes"),
                            QStringLiteral("50% off_sale"), QStringLiteral("St\u00e4ndige \u00dcbung"),
                            QStringLiteral("back\\slash path")};
    for (int i = 0; i < 5; ++i)
        pin(QStringLiteral("p%1").arg(i), pins[i], i);
    data::DailyNote note;
    note.day = DateTime::local(2025, 3, 4);
    note.description = QStringLiteral("Plumbing quote");
    // The word is looked for in the stored JSON of the checklist, so "paint" is found there
    // although the description lacks it.
    note.checklistJson = QStringLiteral("[{\"t\":\"Buy PAINT\"}]");
    note.updatedAt = at(7);
    wait(db->upsertDailyNote(note.toCompanion()));
    card(QStringLiteral("c1"), std::nullopt, QStringLiteral("Quarterly review"), QStringLiteral("numbers"), 0);
    card(QStringLiteral("c2"), std::nullopt, QString(), QStringLiteral("Plumbr typo here"), 1);

    // Tests each item on its own, with no narrowing. The three loops follow the order in which the
    // wide search lists its groups, so the two lists of kinds can be compared directly.
    const auto everything = [&](const QString& query) {
        const QStringList words = test::TestRepository::_queryWords(query);
        const auto matches = [&](const QString& text) {
            const QString lower = text.toLower();
            // Here an item matches exactly or within typos independently of the others. The search
            // of tasks differs: there, one exact match turns typos off for all rows.
            return std::all_of(words.cbegin(), words.cend(), [&](const QString& w) { return lower.contains(w); }) ||
                   std::all_of(words.cbegin(), words.cend(), [&](const QString& w) { return models::fuzzyContains(lower, w); });
        };
        QList<SearchHitKind> out;
        for (const auto& p : wait(db->select<data::Pin>()))
            if (matches(p.body))
                out << SearchHitKind::pin;
        for (const auto& n : wait(db->select<data::DailyNote>()))
            if (matches(n.description + u' ' + n.checklistJson))
                out << SearchHitKind::dailyNote;
        for (const auto& c : wait(db->select<data::BoardItem>()))
            if (matches(c.label + u' ' + c.content))
                out << SearchHitKind::boardNote;
        return out;
    };
    const char* queries[] = {"plumber", "plumbr", "PLUMB", "kelvin", "50%", "off_sale", "0_o", "\u00fcbung",
                             "st\u00e4ndige", "back\\slash", "paint", "quarterly numbers", "numbrs", "quartely", "zzz",
                             "sale", "%", "_"};
    for (const char* q : queries) {
        QList<SearchHitKind> kinds;
        for (const SearchHit& hit : hits(QString::fromUtf8(q)))
            kinds << hit.kind;
        // There are no tasks in this test, so the hits are pins, notes and cards only. Comparing
        // kinds checks how many of each are found and in what order, but not which item each hit
        // is.
        EXPECT_EQ(kinds, everything(QString::fromUtf8(q))) << q;
    }
    EXPECT_EQ(hits(QStringLiteral("kelvin")).size(), 1);
    // The card holds "Plumbr" exactly, while "PLUMBER" in the pin and "Plumbing" in the note are
    // within a typo of it. All three count, as an exact hit does not hide the others here.
    EXPECT_EQ(hits(QStringLiteral("plumbr")).size(), 3);
}

TEST_F(SearchEverythingTest, SnippetsAreCutAtNinetyCharacters)
{
    auto t = task(QStringLiteral("t"), QStringLiteral("Long one"));
    t.description = QString(91, u'd');
    put(t);
    auto u = task(QStringLiteral("u"), QStringLiteral("Long two"), 10);
    u.description = QString(90, u'e');
    put(u);
    const auto got = hits(QStringLiteral("long"));
    ASSERT_EQ(got.size(), 2);
    // The row at 10:00 comes first. Its 90 characters fit and are shown whole; the other row's 91
    // are cut to 90 and marked with an ellipsis.
    EXPECT_EQ(got[0].detail, QString(90, u'e'));
    EXPECT_EQ(got[1].detail, QString(90, u'd') + QStringLiteral("\u2026"));
}

// The search narrowed by the text index answers exactly what reading every
// row answers, over rows whose words sit in every stored column and in the
// made-up parts of the text (state, dates, rating).
TEST_P(SearchInEveryListMode, NarrowedSearchAnswersWhatTheWholeScanAnswers)
{
    models::ChecklistItem step = item(QStringLiteral("c1"), QStringLiteral("Call the Plumber"));
    // The quotation marks belong to the title because one of the queries is the quoted word, and a
    // quotation mark has a meaning of its own in text index queries.
    auto a = task(QStringLiteral("a"), QStringLiteral("Quarterly \"Report\" draft"));
    a.description = QStringLiteral("Numbers for the board\nand the bank");
    a.checklistJson = models::encodeChecklist({step});
    a.state = QStringLiteral("missed");
    put(a);
    auto b = task(QStringLiteral("b"), QStringLiteral("Garden"), 11);
    // A tag of two words, searched below both as "deep" and as "deep-work".
    b.tagsJson = models::TaskTag::encode({QStringLiteral("Deep Work"), QStringLiteral("home")});
    b.rating = 4;
    b.state = QStringLiteral("completed");
    b.checklistJson = models::encodeChecklist({item(QStringLiteral("c2"), QStringLiteral("Water the ROSES"))});
    put(b);
    // Titles whose lower case is not ASCII's.
    auto f = task(QStringLiteral("f"), QStringLiteral("ÉCOLE fees"), 16);
    f.description = QStringLiteral("İstanbul and the Straße");
    put(f);
    auto c = task(QStringLiteral("c"), QStringLiteral("Café notes"), 13);
    models::BlockPage page;
    page.id = QStringLiteral("p2");
    page.description = QStringLiteral("Second page about invoices");
    c.additionalPagesJson = models::encodeAdditionalPages({page});
    models::PageBlock text = models::blankPageBlock(models::PageBlockKind::text);
    text.body = QStringLiteral("Reminder: renew the passport");
    models::PageLayout layout;
    layout.blocks = {text};
    c.pageBlocksJson = layout.encode();
    put(c);
    // Trashed, although it matches "report" and "bank". An index that still listed it would show
    // up in the answers.
    auto d = task(QStringLiteral("d"), QStringLiteral("Report for the bank"), 15);
    d.deleted = true;
    put(d);
    put(sealed(QStringLiteral("s"), QStringLiteral("Sealed report")));
    // Runs from 30 December 2024 to 2 January 2025, so "2024", "january" and "holiday 2025" can
    // each find it through its dates.
    auto e = block(QStringLiteral("e"), DateTime::local(2024, 12, 30, 9), DateTime::local(2025, 1, 2, 9));
    e.title = QStringLiteral("Holiday reading");
    put(e);

    const DateTime now = at(12);
    const auto ids = [](const QList<data::TaskBlock>& blocks) {
        QStringList out;
        for (const auto& row : blocks)
            out << row.id;
        return out;
    };
    const auto reference = [&](const QString& query, const QSet<QString>& unsealed) {
        return plainlyFound(query, now, unsealed);
    };
    // Besides plain words there are parts of words, words spread over several fields, words that
    // come from dates, state or rating, typos in various places, and one word that nothing holds.
    const char* queries[] = {
        "report",     "REPORT draft", "\"report\"", "plumber",   "bank numbers", "deep-work", "deep",
        "stars",      "4 star",       "missed",     "march 2025", "january",     "2024",      "invoices",
        "passport",   "café",         "caf",        "reprt",     "plumbr",      "sealed",    "zzz",
        "re",         "holiday 2025", "gardem",     "plumbwr",   "reminderz",   "quarterlx", "pasport",
        "invoixes",   "marhc",        "completd",   "2o25",      "holidya 2025", "gardem 4 sttar",
        "nmbers bqnk", "secnd", "renewal",
        // A tag and a list word of one row; text beyond ASCII.
        "roses deep", "home roses", "work roses 4", "école", "ecole", "FEES école", "istanbul", "stanbul", "straße",
    };
    // Asks each query twice, with the sealed row closed and opened, and compares with the plain
    // reading. It is called again after parts of the index are taken away; the text passed in
    // names that stage in a failure.
    const auto answersAsReference = [&](const char* when) {
        for (const char* q : queries) {
            const QString query = QString::fromUtf8(q);
            EXPECT_EQ(ids(searched(query, now)), reference(query, {})) << q << when;
            EXPECT_EQ(ids(searched(query, now, {QStringLiteral("s")})), reference(query, {QStringLiteral("s")}))
                << q << " unsealed" << when;
        }
    };
    answersAsReference("");
    // Without the list texts the index keeps (a file from before them), the
    // rows' lists and pages are decoded instead.
    wait(db->customWrite(QStringLiteral("DELETE FROM \"task_search_text\""), {}, {}));
    answersAsReference(" (decoded)");
    // Without the words of the text index (a file from before them, until
    // they are made), the typo pass narrows by the pieces of each word.
    data::holdTextIndexShares(true);
    // Puts every row on the list of rows whose words are still to be made; rows already on it are
    // ignored.
    wait(db->customWrite(QStringLiteral("INSERT OR IGNORE INTO \"task_search_words_todo\"(rowid) SELECT rowid FROM "
                                        "\"task_blocks\""),
                         {}, {}));
    answersAsReference(" (no words)");
    data::holdTextIndexShares(false);
    // The table holds what the words are meant to find.
    EXPECT_EQ(ids(searched(QStringLiteral("report"), now)), (QStringList{"a"}));
    EXPECT_EQ(ids(searched(QStringLiteral("deep-work"), now)), (QStringList{"b"}));
    EXPECT_EQ(ids(searched(QStringLiteral("reprt"), now)), (QStringList{"a"}));
    EXPECT_EQ(ids(searched(QStringLiteral("passport"), now)), (QStringList{"c"}));
    // "roses" is in the checklist of b and "deep" in its tag, so the words of one query may be met
    // by different columns.
    EXPECT_EQ(ids(searched(QStringLiteral("roses deep"), now)), (QStringList{"b"}));
    EXPECT_EQ(ids(searched(QStringLiteral("FEES école straße"), now)), (QStringList{"f"}));
    // Typos that the text index narrows by the pieces of the word.
    EXPECT_EQ(ids(searched(QStringLiteral("gardem"), now)), (QStringList{"b"}));
    EXPECT_EQ(ids(searched(QStringLiteral("reminderz"), now)), (QStringList{"c"}));
    EXPECT_EQ(ids(searched(QStringLiteral("quarterlx"), now)), (QStringList{"a"}));
}

// Enough candidates that the rows are read in shares, on several read
// connections at once: the answer is the one a single reading gives, in
// order, with trashed and sealed rows left out in every share.
TEST_P(SearchInEveryListMode, ManyCandidatesReadInSharesAnswerAsOneReading)
{
    constexpr int kRows = 1500;
    QList<data::TaskBlock> made;
    for (int i = 0; i < kRows; ++i) {
        // Every 97th row is sealed, the first included. The numbers in the other ids are padded to
        // four digits, so that sorting by id agrees with sorting by number; with just 12 different
        // hours, many rows start together and depend on it.
        auto b = i % 97 == 0 ? sealed(QStringLiteral("s%1").arg(i), QStringLiteral("Budget report %1").arg(i))
                             : task(QStringLiteral("t%1").arg(i, 4, 10, QChar(u'0')),
                                    (i % 3 == 0 ? QStringLiteral("Budget memo %1") : QStringLiteral("Budget report %1")).arg(i),
                                    i % 12);
        if (i % 7 == 0)
            b.checklistJson = models::encodeChecklist({item(QStringLiteral("c%1").arg(i), QStringLiteral("Send the report"))});
        // A word the title and the list leave to the tags.
        if (i % 11 == 0)
            b.tagsJson = models::TaskTag::encode({QStringLiteral("report")});
        // A word no index narrows: every candidate is tested for it.
        if (i % 5 == 0 && i % 97 != 0)
            b.state = QStringLiteral("missed");
        b.deleted = i % 50 == 0;
        made.append(b);
    }
    // Writes all rows within a single database run instead of one awaited write per row.
    wait(db->run([made](sql::Executor& e) {
        for (const auto& b : made)
            data::upsertRow(e, b.toCompanion());
        return 0;
    }));
    const DateTime now = at(12);
    // Works out the answer from the row numbers alone, without a search. The condition passed in
    // says which rows hold the words; trashed and sealed ones are dropped here for all cases, and
    // the order is the search's own.
    const auto expected = [&](const std::function<bool(int)>& holds) {
        QList<data::TaskBlock> out;
        for (int i = 0; i < kRows; ++i)
            if (holds(i) && !made.at(i).deleted && i % 97 != 0)
                out.append(made.at(i));
        std::sort(out.begin(), out.end(), [](const data::TaskBlock& x, const data::TaskBlock& y) {
            return x.start != y.start ? x.start.isAfter(y.start) : x.id < y.id;
        });
        QStringList ids;
        for (const auto& b : out)
            ids << b.id;
        return ids;
    };
    // Queries of more words than a row's test keeps track of one by one.
    const QString many = QStringLiteral("budget ").repeated(70);
    // For "budget report" a row counts if its title says report (i not divisible by 3), or its
    // checklist does (by 7), or its tags do (by 11). Row 21 is a memo found through its checklist;
    // row 9 is a memo with neither and stays out. "missed memo" needs both 5 and 3, hence 15.
    const struct {
        QString query;
        std::function<bool(int)> holds;
    } cases[] = {
        {QStringLiteral("budget report"), [](int i) { return i % 3 != 0 || i % 7 == 0 || i % 11 == 0; }},
        {QStringLiteral("report budget"), [](int i) { return i % 3 != 0 || i % 7 == 0 || i % 11 == 0; }},
        {QStringLiteral("budget"), [](int) { return true; }},
        {QStringLiteral("memo"), [](int i) { return i % 3 == 0; }},
        {QStringLiteral("budgit"), [](int) { return true; }}, // a typo, every row holds a piece of it
        {QStringLiteral("budgit memmo"), [](int i) { return i % 3 == 0; }},
        {many + QStringLiteral("memo"), [](int i) { return i % 3 == 0; }},
        {QStringLiteral("memo ") + many, [](int i) { return i % 3 == 0; }},
        {many + QStringLiteral("send"), [](int i) { return i % 7 == 0; }},
        {many + QStringLiteral("memmo"), [](int i) { return i % 3 == 0; }},
        {many + QStringLiteral("missed"), [](int i) { return i % 5 == 0; }},
        {QStringLiteral("missed memo"), [](int i) { return i % 15 == 0; }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(c.query, now), expected(c.holds)) << c.query.left(40).toStdString();
}

// A first page of a search is the search's first rows, whole, and the
// count of all it finds: with rows enough to be read in shares, ties of
// start broken by id, rows that match only in their lists or tags (which
// the plain columns leave open), trashed and sealed rows, on the worker and
// on a read connection.
TEST_P(SearchInEveryListMode, AFirstPageIsTheSearchsFirstRowsWholeWithTheirCount)
{
    QList<data::TaskBlock> made;
    for (int i = 0; i < 1300; ++i) {
        // Just three different hours for 1300 rows, so nearly every place on a page is decided by
        // the id.
        auto b = i % 89 == 0 ? sealed(QStringLiteral("s%1").arg(i), QStringLiteral("Budget report %1").arg(i))
                             : task(QStringLiteral("t%1").arg(i, 4, 10, QChar(u'0')),
                                    (i % 4 == 0 ? QStringLiteral("Budget memo") : QStringLiteral("Budget report")), i % 3 + 8);
        // A text of its own for each row, so that the comparison of whole rows below notices when
        // the content of one is returned under the id of another.
        b.description = QStringLiteral("Row %1").arg(i);
        // The word "otter" is never in a title. Rows divisible by 6 have it in the checklist,
        // those divisible by 10 in the tags, and row 30 in both, which must still count once.
        if (i % 6 == 0)
            b.checklistJson = models::encodeChecklist({item(QStringLiteral("c%1").arg(i), QStringLiteral("Ask the otter"))});
        if (i % 10 == 0)
            b.tagsJson = models::TaskTag::encode({QStringLiteral("otter")});
        b.deleted = i % 40 == 0;
        made.append(b);
    }
    wait(db->run([made](sql::Executor& e) {
        for (const auto& b : made)
            data::upsertRow(e, b.toCompanion());
        return 0;
    }));
    // The test calls the repository directly and not through searched, so it waits here itself for
    // the list to catch up with the rows just written.
    if (mode == ListMode::current)
        ASSERT_TRUE(test::waitUntil([&] { return listCurrent(); }));

    const auto ids = [](const QList<data::TaskBlock>& blocks) {
        QStringList out;
        for (const auto& b : blocks)
            out << b.id;
        return out;
    };
    // A limit of 0 asks for the count alone, 5000 is more than there are rows, and the last two
    // queries find nothing, one for lack of a match and one for lack of words.
    const struct {
        const char* query;
        qsizetype limit;
    } cases[] = {
        {"budget report", 20}, {"budget report", 0},  {"budget", 1},    {"budget", 5000}, {"otter", 7},
        {"memo otter", 3},     {"otter memo", 500},   {"budgt memmo", 4}, {"zebra", 10},  {"   ", 3},
    };
    // The whole set is run first on the repository itself and then on a snapshot of it, which is
    // ended after its cases.
    for (const bool onReader : {false, true}) {
        const auto reading = onReader ? repo->readingSnapshot() : repo;
        for (const auto& c : cases) {
            const QString query = QString::fromUtf8(c.query);
            const QList<data::TaskBlock> all = wait(reading->search(query));
            const auto page = wait(state::searchFirst(reading, query, c.limit));
            const auto label = std::string(c.query) + " " + std::to_string(c.limit) + (onReader ? " on a reader" : "");
            // The total counts all that the search finds, not the rows on the page; with a limit
            // of 0 the page is empty and the total is unchanged.
            EXPECT_EQ(page.total, all.size()) << label;
            // mid stops at the end of the list, so a limit beyond it expects all hits.
            EXPECT_EQ(ids(page.tasks), ids(all.mid(0, c.limit))) << label;
            for (const auto& row : page.tasks) {
                const auto it = std::find_if(made.cbegin(), made.cend(), [&](const auto& b) { return b.id == row.id; });
                ASSERT_NE(it, made.cend());
                // Compared with the row as it was made, so the page must bring complete rows, with
                // lists and description, and not just the columns needed for sorting.
                EXPECT_TRUE(row == *it) << label << " " << row.id.toStdString();
            }
        }
        if (onReader)
            reading->endReading();
    }
}

// Many rows share a word that the text index looks up, and the query's
// other word is one it cannot (a number with a dash): the first page and
// the count are the plain reading's, whether that word matches exactly,
// only within typos, or not at all, with trashed and sealed rows among them
// and ties of start broken by id.
TEST_P(SearchInEveryListMode, ACommonWordBesideOneNoIndexFindsPagesAsThePlainReading)
{
    QList<data::TaskBlock> made;
    for (int i = 0; i < 1500; ++i) {
        // The first number runs from 0 to 6 and the second from 20 to 32. Row 31 gives 31 % 7 = 3
        // and 31 % 13 = 5, hence "Soak 3-25", and the same title returns every 91 rows. No title
        // can begin its number with 8 or 9.
        const QString title = QStringLiteral("Soak %1-%2").arg(i % 7).arg(i % 13 + 20);
        auto b = i % 97 == 0 ? sealed(QStringLiteral("s%1").arg(i), title)
                             : task(QStringLiteral("t%1").arg(i, 4, 10, QChar(u'0')), title, i % 12);
        // Within one typo of "8-25", which no title holds.
        if (i % 10 == 0)
            b.description = QStringLiteral("unit 8x25");
        b.deleted = i % 50 == 0;
        made.append(b);
    }
    wait(db->run([made](sql::Executor& e) {
        for (const auto& b : made)
            data::upsertRow(e, b.toCompanion());
        return 0;
    }));
    // searchFirst is given no time, so the reference uses the present one and both judge the seals
    // by the same moment.
    const DateTime now = DateTime::now();
    const QString rewrite = QStringLiteral("UPDATE \"task_blocks\" SET \"updated_at\" = \"updated_at\" WHERE rowid = "
                                           "(SELECT max(rowid) FROM \"task_blocks\")");
    const struct {
        const char* query;
        qsizetype limit;
        bool some; // whether the plain reading finds any
    } cases[] = {
        {"soak 3-25", 20, true}, {"soak 3-25", 3, true},  {"soak 8-25", 20, true}, {"soak 8-25", 500, true},
        {"8-25 soak", 1, true},  {"soak 9-99", 20, false}, {"soak", 5, true},      {"soka 8-25", 7, true},
    };
    for (const auto& c : cases) {
        const QString query = QString::fromUtf8(c.query);
        const QStringList plain = plainlyFound(query, now);
        // Makes sure that each case is what it claims to be: a query meant to find rows does, and
        // the one with 9-99 finds none even within typos.
        EXPECT_EQ(!plain.isEmpty(), c.some) << c.query;
        if (mode == ListMode::current)
            ASSERT_TRUE(test::waitUntil([&] { return listCurrent(); }));
        // In stale mode the write follows the start of the search, the other way round from
        // searched. The write changes no value, so the page must equal the plain reading taken
        // before it.
        auto page = state::searchFirst(repo, query, c.limit);
        if (mode == ListMode::stale)
            wait(db->customWrite(rewrite, {}, {QStringLiteral("task_blocks")}));
        const state::SearchPage got = wait(std::move(page));
        const auto label = std::string(c.query) + " " + std::to_string(c.limit);
        EXPECT_EQ(got.total, plain.size()) << label;
        QStringList ids;
        for (const auto& row : got.tasks) {
            ids << row.id;
            const auto it = std::find_if(made.cbegin(), made.cend(), [&](const auto& b) { return b.id == row.id; });
            // The iterator is dereferenced next, so a row that was never made has to stop the test
            // here.
            ASSERT_NE(it, made.cend());
            EXPECT_TRUE(row == *it) << label << " " << row.id.toStdString();
        }
        EXPECT_EQ(ids, plain.mid(0, c.limit)) << label;
    }
}

// With the list of all tasks held and current, the hits are its rows,
// shared rather than read again. A caller's hits keep their values while
// later writes move the list on (patching it in place once its listeners
// let go), and a write whose re-run is still to come is seen at once.
TEST_F(SearchTest, HitsShareTheHeldListAndKeepTheirValuesAsItMovesOn)
{
    // Number 5 becomes "t05".
    const auto id = [](int i) { return QStringLiteral("t%1").arg(i, 2, 10, QChar(u'0')); };
    for (int i = 0; i < 40; ++i)
        put(task(id(i), QStringLiteral("Budget report %1").arg(i), i % 12));
    put(task(QStringLiteral("memo"), QStringLiteral("Memo")));
    data::SharedRows<data::TaskBlock> list;
    // The listener keeps the latest rows in a local variable, which gives the test something to
    // compare the hits with.
    listened = db->watchAllChanges().listen([&](const data::PatchedList<data::TaskBlock>& l) { list = l.rows; });
    ASSERT_TRUE(test::waitUntil([&] { return listCurrent(); }));
    const QList<data::TaskBlock> hits = wait(repo->search(QStringLiteral("budget report")));
    ASSERT_EQ(hits.size(), 40);
    const auto inList = [&](const QString& of) {
        return *std::find_if(list.cbegin(), list.cend(), [&](const data::TaskBlock& b) { return b.id == of; });
    };
    for (const auto& hit : hits) {
        // Equal addresses show that the two strings share one buffer, as copies of a QString do.
        // Equal text alone would also pass if the rows had been read again.
        EXPECT_EQ(hit.title.constData(), inList(hit.id).title.constData()) << hit.id.toStdString();
        EXPECT_EQ(hit, inList(hit.id));
    }

    // Six writes to one row while hits is still held. The wait below lasts until the list has
    // taken in the last of them, "Renamed 5".
    for (int step = 0; step < 6; ++step) {
        auto b = *row(id(5));
        b.title = QStringLiteral("Renamed %1").arg(step);
        put(b);
    }
    ASSERT_TRUE(test::waitUntil([&] { return listCurrent() && inList(id(5)).title == QStringLiteral("Renamed 5"); }));
    // The number in the id gives back the title at the time of the search: t05 must still read
    // "Budget report 5" although the list now says otherwise.
    for (int i = 0; i < hits.size(); ++i)
        EXPECT_EQ(hits.at(i).title, QStringLiteral("Budget report %1").arg(hits.at(i).id.mid(1).toInt()));

    auto memo = *row(id(7));
    memo.title = QStringLiteral("Memo 7");
    // Not awaited before the two searches are started, so the list has not followed the write yet.
    // One search must lose t07 and the other must gain it.
    auto write = db->upsertBlock(memo.toCompanion());
    auto search = repo->search(QStringLiteral("budget report"));
    auto memos = repo->search(QStringLiteral("memo"));
    wait(std::move(write));
    const QList<data::TaskBlock> after = wait(std::move(search));
    // Of the 40 rows, t05 and t07 no longer hold the words.
    EXPECT_EQ(after.size(), 38);
    EXPECT_TRUE(std::none_of(after.cbegin(), after.cend(), [&](const data::TaskBlock& b) { return b.id == id(7) || b.id == id(5); }));
    // Found exactly in both rows, so no typo pass comes after to make up
    // for an exact pass that missed one.
    QStringList memoTitles;
    for (const auto& b : wait(std::move(memos)))
        memoTitles << b.title;
    // The row "memo" starts at 09:00 and t07 at 07:00, so the later one comes first.
    EXPECT_EQ(memoTitles, (QStringList{QStringLiteral("Memo"), QStringLiteral("Memo 7")}));
    // The listener writes to a local variable while the subscription lives in the fixture and
    // would outlast it, so it has to end before the test returns.
    listened.cancel();
}

// The text kept of a row's lists and pages is the end of its searchable
// text, follows every edit, and is made for the rows of a file without it.
TEST_F(SearchTest, KeptListTextsFollowEditsAndAreMadeForOlderFiles)
{
    // Reads the first kept text; the test has a single task, so that is the one. Nothing is
    // returned both when there is no row and when the column holds no text.
    const auto kept = [&]() -> std::optional<QString> {
        const auto rows = wait(db->customSelect(QStringLiteral("SELECT \"text\" FROM \"task_search_text\"")));
        if (rows.isEmpty())
            return std::nullopt;
        const auto* text = std::get_if<QString>(&rows.front().at(0));
        return text ? std::optional<QString>(*text) : std::nullopt;
    };
    const auto endsTheText = [&] {
        const auto text = kept();
        const auto row = rows().front();
        // An empty text is refused separately, since every string ends with an empty one and the
        // check would prove nothing.
        return text && !text->isEmpty() && test::TestRepository::_searchableText(row).endsWith(*text);
    };
    auto a = task(QStringLiteral("a"), QStringLiteral("Errands"));
    a.checklistJson = models::encodeChecklist({item(QStringLiteral("c1"), QStringLiteral("Call the Plumber"))});
    put(a);
    EXPECT_TRUE(endsTheText());
    // Lower case already, and with the space that parts it from the text before it.
    EXPECT_EQ(kept(), QStringLiteral(" call the plumber"));

    models::PageBlock text = models::blankPageBlock(models::PageBlockKind::text);
    text.body = QStringLiteral("Renew the PASSPORT");
    models::PageLayout layout;
    layout.blocks = {text};
    a.pageBlocksJson = layout.encode();
    put(a);
    EXPECT_TRUE(endsTheText());
    EXPECT_TRUE(kept()->contains(QStringLiteral("renew the passport")));
    // One word comes from the page and the other from the checklist, so the later edit added to
    // the kept text without losing the first part.
    EXPECT_EQ(found(QStringLiteral("passport plumber")), QStringList{"a"});

    // Lists that cannot be read keep no text; the search decodes them and fails.
    a.checklistJson = QStringLiteral("{not json");
    put(a);
    EXPECT_EQ(kept(), std::nullopt);
    EXPECT_THROW(found(QStringLiteral("passport")), FormatError);

    // A file from before the kept texts gets them when the worker is idle.
    a.checklistJson = QStringLiteral("[]");
    put(a);
    wait(db->run([](sql::Executor& e) {
        // Dropping both tables leaves the file as it was before such texts were kept. The file
        // must then be closed and opened anew for them to be made.
        e.exec(QStringLiteral("DROP TABLE \"task_search_text\"; DROP TABLE \"task_search_text_todo\";"));
        return 0;
    }));
    wait(db->close());
    db = std::make_shared<data::AppDatabase>(data::openAppConnection());
    // The fixture's own repository still belongs to the closed database, so a new one is built
    // over the reopened file.
    const auto reopened = std::make_shared<state::TaskRepository>(db, std::make_shared<state::UndoManager>(db));
    EXPECT_TRUE(test::waitUntil([&] { return kept().has_value(); }));
    EXPECT_TRUE(endsTheText());
    EXPECT_EQ(wait(reopened->search(QStringLiteral("passport"))).size(), 1);
}

// Rows another program wrote while the app was closed, by the sqlite3
// tool, into a file that keeps the text index and into one it was dropped
// from: the first edits after the opening complete with every one of them
// still waiting for the index (the worker's quiet-time shares are held back,
// so only a read of the index could have taken them in). A search then
// finds them, and the index follows an edit, a deletion and their undoing.
TEST_F(SearchTest, RowsWrittenWhileClosedWaitForTheFirstReadOfTheIndexNotForAnEdit)
{
    constexpr int kAdded = 30000;
    // The row that the script below multiplies.
    put(task(QStringLiteral("tpl"), QStringLiteral("Template")));
    QStringList copied;
    // The column names are read from the table itself, so the copying script needs no list of its
    // own that would have to follow the schema.
    for (const auto& row : wait(db->customSelect(QStringLiteral("SELECT \"name\" FROM pragma_table_info('task_blocks')"))))
        copied << std::get<QString>(row.at(0));
    // Runs a script on the database file in a separate process, so the app's own connections have
    // no part in the write.
    const auto sqliteTool = [&](const QString& script) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), dbPath(), script});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    const auto noted = [&] {
        // Unquoted, so that the count itself takes nothing in.
        return std::get<qint64>(wait(db->customSelect(QStringLiteral("SELECT count(*) FROM task_search_stale"))).front().at(0));
    };
    const struct {
        const char* prefix;
        bool dropsTheIndex;
    } cases[] = {{"keep", false}, {"drop", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const QString prefix = QString::fromLatin1(c.prefix);
        QStringList values;
        // Builds one SQL expression per column. Row 7 of the first case gets the id "keep-7" and
        // the title "Walrus keep q7q"; the other columns are copied from the template. The closing
        // q keeps a search for q7q from matching q70q.
        for (const QString& column : copied)
            values << (column == QLatin1String("id") || column == QLatin1String("root_task_id")
                           ? QStringLiteral("'%1-' || i").arg(prefix)
                       : column == QLatin1String("title") ? QStringLiteral("'Walrus %1 q' || i || 'q'").arg(prefix)
                                                          : QLatin1Char('"') + column + QLatin1Char('"'));
        // Closed first, so that the rows really arrive while the app has no hold on the file.
        wait(db->close());
        sqliteTool(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                  "INSERT INTO task_blocks(\"%2\") SELECT %3 FROM task_blocks, n WHERE id = 'tpl';%4")
                       .arg(kAdded)
                       .arg(copied.join(QStringLiteral("\", \"")), values.join(QStringLiteral(", ")),
                            c.dropsTheIndex ? QStringLiteral("DROP TABLE task_search; DROP TABLE task_search_pages;")
                                            : QString()));

        // Set before the database is opened, so that no background share can take rows in between
        // the opening and the count below.
        data::holdTextIndexShares(true);
        db = std::make_shared<data::AppDatabase>(data::openAppConnection());
        // The undo manager and the repository are built over one database, so both are made anew
        // with it.
        undo = std::make_shared<state::UndoManager>(db);
        repo = std::make_shared<test::TestRepository>(db, undo);
        const QString renamed = prefix + QStringLiteral("-7");
        const QString deleted = prefix + QStringLiteral("-9");
        // The first edits after opening: a new row and a new title for one of the added rows. Both
        // must complete without waiting for the 30000 others to be indexed.
        wait(repo->createBlock(at(9), at(10)));
        ASSERT_TRUE(wait(repo->setTitle(renamed, QStringLiteral("Otter ") + prefix)).has_value());
        EXPECT_GE(noted(), kAdded) << "the edits took none of the added rows in";
        data::holdTextIndexShares(false);

        // The prefix is added to each query because the rows of the first case are still in the
        // table during the second.
        const auto foundOne = [&](const QString& word) { return found(word + QLatin1Char(' ') + prefix); };
        EXPECT_EQ(foundOne(QStringLiteral("walrus q29999q")), QStringList{prefix + QStringLiteral("-29999")});
        // The first search had to bring the index up to date to answer, which leaves nothing
        // waiting.
        EXPECT_EQ(noted(), 0) << "the search took them all in";
        EXPECT_EQ(foundOne(QStringLiteral("otter")), QStringList{renamed});
        // The row has lost this title. The empty answer also shows that neighbours such as q8q,
        // one character away, are not offered as typos.
        EXPECT_EQ(foundOne(QStringLiteral("q7q")), QStringList{});
        wait(repo->deleteBlock(deleted));
        EXPECT_EQ(foundOne(QStringLiteral("q9q")), QStringList{});
        // Undoing goes backwards: this brings back the deleted row, and the next one takes back
        // the new title. The creation of the first row is left as it is.
        wait(undo->undo());
        EXPECT_EQ(foundOne(QStringLiteral("q9q")), QStringList{deleted});
        wait(undo->undo());
        EXPECT_EQ(foundOne(QStringLiteral("otter")), QStringList{});
        EXPECT_EQ(foundOne(QStringLiteral("q7q")), QStringList{renamed});
    }
}

} // namespace

// A typo's piece that many rows hold is looked for beside a neighbour: a
// character of a word before it (after it, for the first piece), or the
// word's own character there. Over many rows holding the pieces everywhere
// (at word starts, after punctuation, in lists), the answer is the plain one.
TEST_P(SearchInEveryListMode, TyposOfCommonPiecesAnswerAsThePlainReading)
{
    QList<data::TaskBlock> made;
    const auto add = [&](const QString& id, const QString& title, const QString& checkText = {}) {
        // The hour comes from the number of rows made so far, so starts repeat every 12 rows and
        // the order again depends on the ids.
        auto b = task(id, title, made.size() % 12);
        if (!checkText.isEmpty())
            b.checklistJson = models::encodeChecklist({item(id + QStringLiteral("-c"), checkText)});
        made.append(b);
    };
    // Enough rows holding each piece that every one is looked for with its
    // neighbours.
    for (int i = 0; i < 600; ++i)
        add(QStringLiteral("f%1").arg(i, 3, 10, QChar(u'0')),
            QStringLiteral("Hiring ab. day .c. def budget %1").arg(i), i % 2 ? QStringLiteral("Hiring round") : QString());
    // Each row sets one particular difficulty around the pieces of "zephir" or "ab..c.def budget".
    // The reference decides whether a row matches, so the remarks beside them are reasons for
    // having the row, not expectations.
    const struct {
        const char* id;
        const char* title;
        const char* check;
    } rows[] = {
        {"upper", "ZEPHYR notes", ""},         // the last piece's neighbour in upper case
        {"sub", "a zeqhir", ""},                 // an edit just before the last piece
        {"digit", "the ze2hir", ""},             // a digit beside it
        {"gone", "zehir plan", ""},              // an edit that drops it
        {"apart", "ze hir", ""},                 // the pieces in two words: no match
        {"dash", "ze-hir", ""},
        {"listed", "plain", "the zeohir list"},  // in a checklist
        {"kelvin", "Kephir", ""},           // a sign whose lower case is k
        {"dots", "ab..c.def budget", ""},        // punctuation beside every piece
        {"dots2", "ab..c.dxf budgxt", ""},
    };
    for (const auto& r : rows)
        add(QString::fromUtf8(r.id), QString::fromUtf8(r.title), QString::fromUtf8(r.check));
    wait(db->run([made](sql::Executor& e) {
        for (const auto& b : made)
            data::upsertRow(e, b.toCompanion());
        return 0;
    }));
    const DateTime now = at(12);
    for (const char* q : {"zephir", "zephyx", "hiringx", "ab..c.def budgte", "ab..c.dex", "xab..c.def", "kephir"}) {
        const QString query = QString::fromUtf8(q);
        EXPECT_EQ(found(query, now), plainlyFound(query, now)) << q;
    }
    // These two keep the comparison from passing on empty answers: "zeqhir" is one letter from the
    // query, and in the other row "budget" differs from "budgte" by two swapped letters.
    EXPECT_TRUE(found(QStringLiteral("zephir"), now).contains(QStringLiteral("sub")));
    EXPECT_TRUE(found(QStringLiteral("ab..c.def budgte"), now).contains(QStringLiteral("dots")));
}

// A search on a reading snapshot does not wait for the worker to take the
// rows written lately into the text index: it reads what the index holds
// and adds those rows, read as they are now (a title, a checklist, a new row,
// a trashed one), while the worker is busy with something else.
TEST_F(SearchTest, ASnapshotSearchesRowsTheIndexIsBehindOnWithoutTheWorker)
{
    auto listed = task(QStringLiteral("b"), QStringLiteral("Otter two"), 10);
    listed.checklistJson = models::encodeChecklist({item(QStringLiteral("c1"), QStringLiteral("Puffin list"))});
    put(task(QStringLiteral("a"), QStringLiteral("Walrus one"), 9));
    put(listed);
    put(task(QStringLiteral("c"), QStringLiteral("Narwhal gone"), 11));
    put(task(QStringLiteral("d"), QStringLiteral("Walrus four"), 12));
    // This search also brings the index up to date, so what it is behind on afterwards is exactly
    // what the edits below write.
    ASSERT_EQ(found(QStringLiteral("walrus")), (QStringList{QStringLiteral("d"), QStringLiteral("a")}));

    // From here on the background shares are held back, so the index stays behind on the rows
    // edited next.
    data::holdTextIndexShares(true);
    wait(repo->setTitle(QStringLiteral("a"), QStringLiteral("Narwhal one")));
    wait(repo->setChecklist(QStringLiteral("b"), {item(QStringLiteral("c2"), QStringLiteral("Narwhal item"))}));
    const QString made = wait(repo->createBlock(DateTime::local(2025, 3, 5, 14), DateTime::local(2025, 3, 5, 15))).id;
    wait(repo->setTitle(made, QStringLiteral("Narwhal new")));
    wait(repo->deleteBlock(QStringLiteral("c")));
    // Unquoted, so that the count itself takes nothing in.
    const qint64 noted = std::get<qint64>(
        wait(db->customSelect(QStringLiteral("SELECT (SELECT count(*) FROM task_search_stale) + "
                                             "(SELECT count(*) FROM task_search_pages_stale)")))
            .front()
            .at(0));
    EXPECT_GE(noted, 3) << "the index took the rows in already";

    std::atomic<bool> release{false};
    std::atomic<bool> released{false};
    // Keeps the worker occupied until release is set. A search that needed the worker could not
    // finish before then.
    auto busy = db->run([&](sql::Executor&) {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        released = true;
        return 0;
    });
    QObject timerScope;  // the timer goes with the test, not into the next one
    // A way out: if the search does wait for the worker, this frees it after 8 seconds, and the
    // test fails on released below instead of hanging.
    QTimer::singleShot(8000, &timerScope, [&] { release = true; });
    const auto reading = repo->readingSnapshot();
    const auto ids = [&](const QString& query) {
        QStringList out;
        for (const auto& b : wait(reading->search(query)))
            out << b.id;
        return out;
    };
    // In order of start: the new row at 14:00, b at 10:00 and a at 09:00. Row c would stand
    // between them at 11:00 but was trashed.
    EXPECT_EQ(ids(QStringLiteral("narwhal")), (QStringList{made, QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(ids(QStringLiteral("walrus")), QStringList{QStringLiteral("d")});
    // The checklist that held this word was replaced, so the index still knows it but the row no
    // longer does.
    EXPECT_EQ(ids(QStringLiteral("puffin")), QStringList{});
    // A typo as well has to be found in a row that the index is behind on.
    EXPECT_EQ(ids(QStringLiteral("narwhak one")), QStringList{QStringLiteral("a")});
    EXPECT_FALSE(released.load()) << "the search waited for the worker";
    reading->endReading();
    release = true;
    // The job uses local variables by reference, so it has to finish before the test goes on to
    // its end.
    wait(std::move(busy));
    data::holdTextIndexShares(false);
    // With the worker free again, the ordinary search gives the same rows as the snapshot did.
    EXPECT_EQ(found(QStringLiteral("narwhal")), (QStringList{made, QStringLiteral("b"), QStringLiteral("a")}));
}

// A page of a search and the wide search asked again answer as a fresh
// search does after every kind of write in between: by the app, by another
// connection to the file, and one rolled back; asked twice with nothing
// written, the second answer is the first.
TEST_P(SearchInEveryListMode, ARepeatedSearchFollowsEveryWriteInBetween)
{
    // Rows divisible by 3 are the 10 otter memos; the other 20 hold "budget", which is the first
    // count below.
    for (int i = 0; i < 30; ++i)
        put(task(QStringLiteral("t%1").arg(i, 2, 10, QChar(u'0')), i % 3 ? QStringLiteral("Budget memo") : QStringLiteral("Otter memo"),
                 i % 10 + 8));
    // A separate process writes to the file, so the app's own connections learn of the change only
    // from the file itself.
    const auto outside = [&](const char* script) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), dbPath(), QString::fromUtf8(script)});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    const auto pin = [&](const QString& id, const QString& body) {
        data::Pin p;
        p.id = id;
        p.body = body;
        p.colorValue = 0xFF000000;
        p.createdAt = at(7);
        wait(db->upsertPin(p.toCompanion()));
    };
    // The steps build on each other, so their order matters. "budget" goes from 20 to 21 with t00
    // renamed, back to 20 with t01 trashed, and to 18 when t02 loses the word and t04 is trashed
    // from outside. The rolled-back rename of t03 leaves it at 18.
    const struct {
        const char* change;
        std::function<void()> write;
        qsizetype budgets; // rows holding "budget" after it
        qsizetype pins;    // pins holding it
    } steps[] = {
        {"nothing", [] {}, 20, 0},
        {"pinned", [&] { pin(QStringLiteral("p1"), QStringLiteral("Budget pin")); }, 20, 1},
        {"renamed by the app", [&] { wait(repo->setTitle(QStringLiteral("t00"), QStringLiteral("Budget otter"))); }, 21, 1},
        {"trashed", [&] { wait(repo->deleteBlock(QStringLiteral("t01"))); }, 20, 1},
        {"renamed by another connection",
         [&] {
             outside("UPDATE task_blocks SET title = 'Otter only' WHERE id = 't02'; UPDATE task_blocks SET deleted = 1 WHERE id = 't04'");
         },
         18, 1},
        {"pin rewritten by another connection", [&] { outside("UPDATE pins SET body = 'Otter pin' WHERE id = 'p1'"); }, 18, 0},
        {"rolled back",
         [&] {
             // The statement has run when the exception is thrown, so an answer made from the
             // unfinished state would count 19.
             EXPECT_THROW(wait(db->transaction([](sql::Executor& e) {
                              e.execute(QStringLiteral("UPDATE task_blocks SET title = 'Budget' WHERE id = 't03'"), {},
                                        {QStringLiteral("task_blocks")}, sql::WriteKind::Custom);
                              throw BadState(QStringLiteral("rolled back"));
                          })),
                          BadState);
         },
         18, 0},
    };
    const auto ids = [](const QList<data::TaskBlock>& blocks) {
        QStringList out;
        for (const auto& b : blocks)
            out << b.id;
        return out;
    };
    for (const auto& step : steps) {
        step.write();
        for (const char* query : {"budget", "otter memo", "budgt"}) {
            const QString q = QString::fromUtf8(query);
            // The fresh search last: its reads may write what the file
            // changed into the text index, which the others must not need.
            std::vector<state::SearchPage> pages;
            std::vector<QStringList> hits;
            std::vector<qsizetype> pins;
            // Nothing is written between the two rounds, so the second may be answered from what
            // the first one left, and it must be the same answer.
            for (int round = 0; round < 2; ++round) {
                pages.push_back(wait(state::searchFirst(repo, q, 5)));
                QStringList tasks;
                qsizetype pinned = 0;
                for (const SearchHit& hit : wait(repo->searchEverything(q))) {
                    if (hit.kind == SearchHitKind::task)
                        tasks << *hit.taskId;
                    // The comparison adds 1 for a pin and 0 for another kind.
                    pinned += hit.kind == SearchHitKind::pin;
                }
                hits.push_back(tasks);
                pins.push_back(pinned);
            }
            const QStringList all = ids(wait(repo->search(q)));
            // The fixed numbers apply to "budget" alone. For the other queries the repeated
            // answers are checked against the fresh search.
            if (q == u"budget")
                EXPECT_EQ(all.size(), step.budgets) << step.change;
            for (int round = 0; round < 2; ++round) {
                const auto label = std::string(step.change) + ", " + query + ", round " + std::to_string(round);
                EXPECT_EQ(pages[std::size_t(round)].total, all.size()) << label;
                // The page was asked for with a limit of 5, while its total must cover all hits.
                EXPECT_EQ(ids(pages[std::size_t(round)].tasks), all.mid(0, 5)) << label;
                EXPECT_EQ(hits[std::size_t(round)], all) << label;
                if (q == u"budget")
                    EXPECT_EQ(pins[std::size_t(round)], step.pins) << label;
            }
        }
    }
}

