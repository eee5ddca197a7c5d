// Each list of the patched task list says what it changed against the list
// before it. Listeners follow only the rows named, so the names must cover
// exactly the rows a write changed, and every other row must be the row
// before, texts and all, in the same order.
#include "db_fixture.h"

#include "data/table_ops.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using tavrin::data::PatchedList;
using tavrin::data::TaskBlock;

namespace {

// All times fall on one day unless a caller adds days or a duration, so in the tests an earlier
// hour and minute means an earlier place in the list.
DateTime at(int hour, int minute = 0)
{
    return DateTime::local(2025, 3, 10, hour, minute);
}

// Pads to two digits, so t(7) is "t07". The LIKE pattern 't2%' used below therefore matches t20 to
// t29 and not t02.
QString t(int i)
{
    return QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
}

// The listener appends each delivery to `seen`, a write is followed by caughtUp(), and check()
// then compares each new entry with the one before it. The last entry must stay in `seen` between
// writes, because it is the "before" of the next comparison.
class PatchedListChanges : public test::DbTest {
protected:
    QList<PatchedList<TaskBlock>> seen;
    // A member, so that a subscription begun in a helper or in SetUp is still held while the test
    // body runs.
    Subscription sub;

    void put(const QString& id, const DateTime& start, const DateTime& end)
    {
        wait(db->upsertBlock(block(id, start, end).toCompanion()));
    }
    // `set` starts from a fresh companion, so the columns it assigns are the ones the test means
    // to change. Both arguments are captured by value, which leaves the job independent of the
    // caller's temporaries.
    void update(const QString& id, const std::function<void(data::TaskBlocksCompanion&)>& set)
    {
        wait(db->run([id, set](sql::Executor& e) {
            data::TaskBlocksCompanion c;
            set(c);
            data::updateRows(e, c, data::byId(id));
        }));
    }

    // Once the list delivered last equals the table.
    bool caughtUp()
    {
        // The table is read once, before the waiting starts, so no other write may be under way.
        // Each write must also alter something the list shows: if the last list already equals the
        // table, the wait ends at once, before the new list has come. Both sides leave out trashed
        // rows.
        const QList<TaskBlock> whole = wait(db->getAllBlocks());
        return test::waitUntil([&] { return !seen.isEmpty() && seen.back().rows == whole; });
    }

    // Checks the change of `next` against `before`; the ids it names are
    // added to `named`, or `whole` is set.
    static void check(const PatchedList<TaskBlock>& before, const PatchedList<TaskBlock>& next, QSet<QString>& named,
                      bool& whole)
    {
        // A failed ASSERT leaves only this function; the caller's loop goes on to the next pair of
        // lists.
        ASSERT_TRUE(next.change);
        const data::RowsChange<TaskBlock>& c = *next.change;
        // A whole read names no positions, so there is nothing to compare. The flag is not cleared
        // here, so one such list among several deliveries marks the entire step.
        if (c.whole()) {
            whole = true;
            return;
        }
        // The positions in `left` index the list before, so they mean something only if this
        // change was made against exactly that list. `before` must carry a change of its own for
        // its serial to be read.
        EXPECT_EQ(c.after, before.change->serial);
        ASSERT_EQ(c.leftRows.size(), qsizetype(c.left.size()));
        std::vector<bool> left(size_t(before.rows.size()), false);
        for (size_t k = 0; k < c.left.size(); ++k) {
            // The bound is checked before the position is used as an index. Strictly rising
            // positions also rule out naming a row twice.
            ASSERT_LT(c.left[k], before.rows.size());
            if (k)
                EXPECT_LT(c.left[k - 1], c.left[k]);
            // The change carries the departed row as it was, so a listener can learn its old
            // values without keeping the earlier list.
            EXPECT_EQ(c.leftRows[qsizetype(k)], before.rows[c.left[k]]);
            left[size_t(c.left[k])] = true;
            // A row updated or moved is in both `left` and `read`, and the set counts it once. A
            // trashed or deleted row comes only from here, an inserted one only from the loop
            // below.
            named.insert(c.leftRows[qsizetype(k)].id);
        }
        // These positions index the new list, unlike those in `left`.
        std::vector<bool> read(size_t(next.rows.size()), false);
        for (size_t k = 0; k < c.read.size(); ++k) {
            ASSERT_LT(c.read[k], next.rows.size());
            if (k)
                EXPECT_LT(c.read[k - 1], c.read[k]);
            read[size_t(c.read[k])] = true;
            named.insert(next.rows[c.read[k]].id);
        }
        // The rows not named: the same rows, sharing their texts, in order.
        qsizetype j = 0;
        // Walks both lists together. With before a b c d, left {1}, next a c b' d and read {2}: a
        // pairs with a, j skips b so that c pairs with c, b' is passed over as read, d pairs with
        // d, and j ends at 4, the size of the list before.
        for (qsizetype i = 0; i < next.rows.size(); ++i) {
            if (read[size_t(i)])
                continue;
            while (j < before.rows.size() && left[size_t(j)])
                ++j;
            ASSERT_LT(j, before.rows.size()) << "more rows kept than the list before had";
            const TaskBlock& was = before.rows[j++];
            const TaskBlock& is = next.rows[i];
            EXPECT_EQ(is.id, was.id);
            // Compares addresses, not characters: a QString copied from the old row shares its
            // buffer, while one read from the database again has equal text at another address.
            EXPECT_EQ(is.id.constData(), was.id.constData()) << is.id.toStdString() << " was read again";
            EXPECT_EQ(is.rootTaskId.constData(), was.rootTaskId.constData()) << is.id.toStdString();
        }
        // Rows that left from the end of the old list have no later kept row to push j past them;
        // without this loop the count below would fall short.
        while (j < before.rows.size() && left[size_t(j)])
            ++j;
        EXPECT_EQ(j, before.rows.size()) << "rows of the list before went unnamed";
    }

    void everyKindOfWrite(bool keepEveryList);
};

// Runs every step on one store, each starting from the state the last one left. With
// `keepEveryList` the older lists in `seen` stay held through later writes; without it only the
// newest remains.
void PatchedListChanges::everyKindOfWrite(bool keepEveryList)
{
    // Hour and minute together repeat only every 60 values of i, so these 40 starts are all
    // different. Id order is not list order: t03 starts at 12:03, t04 at 9:04.
    for (int i = 0; i < 40; ++i)
        put(t(i), at(9 + i % 4, i % 30), at(9 + i % 4, i % 30 + 20));
    // These two share the start 12:00, which none of the 40 rows has, so their order rests on how
    // ties are broken.
    put(QStringLiteral("tie-b"), at(12), at(13));
    put(QStringLiteral("tie-a"), at(12), at(14));
    sub = db->watchAllChanges().listen([this](const PatchedList<TaskBlock>& l) { seen.append(l); });
    ASSERT_TRUE(caughtUp());
    // The first list has none before it to be patched from, so it must say it was read whole.
    ASSERT_TRUE(seen.back().change && seen.back().change->whole());

    struct Step {
        const char* name;
        std::function<void()> write;
        QSet<QString> changed;  // the rows written; empty: read whole
    };
    const auto trash = [](bool deleted) {
        return [deleted](data::TaskBlocksCompanion& c) { c.deleted = deleted; };
    };
    // Sets both ends, so a moved block lasts 20 minutes. The inner lambda copies `start` because
    // it outlives the call that made it.
    const auto moveTo = [](const DateTime& start) {
        return [start](data::TaskBlocksCompanion& c) {
            c.start = start;
            c.end = start + Duration::fromMinutes(20);
        };
    };
    // The order matters: t11 must be trashed before it can be restored, and the last step shows
    // that naming single rows resumes after a whole read.
    const std::vector<Step> steps = {
        {"a title", [&] { update(t(7), [](auto& c) { c.title = QStringLiteral("Renamed"); }); }, {t(7)}},
        {"the same row again", [&] { update(t(7), [](auto& c) { c.title = QStringLiteral("Again"); }); }, {t(7)}},
        {"another row", [&] { update(t(30), [](auto& c) { c.title = QStringLiteral("Other"); }); }, {t(30)}},
        {"moved later", [&] { update(t(3), moveTo(at(15))); }, {t(3)}},
        {"moved earlier", [&] { update(t(28), moveTo(at(6))); }, {t(28)}},
        {"moved past its neighbour (two rows swap)",
         [&] { update(QStringLiteral("tie-b"), moveTo(at(12, 1))); },
         {QStringLiteral("tie-b")}},
        {"inserted", [&] { put(QStringLiteral("new"), at(10, 5), at(10, 35)); }, {QStringLiteral("new")}},
        {"inserted at an equal start", [&] { put(QStringLiteral("tie-c"), at(12), at(12, 30)); },
         {QStringLiteral("tie-c")}},
        {"trashed (leaves the list)", [&] { update(t(11), trash(true)); }, {t(11)}},
        {"restored", [&] { update(t(11), trash(false)); }, {t(11)}},
        {"removed for good", [&] { wait(db->hardDeleteBlock(t(20))); }, {t(20)}},
        {"a few rows in one job",
         [&] {
             // Three rows move to the front, at 5:01, 5:02 and 5:35, ahead of t28 at 6:00, while
             // t36 changes in place. One step thus mixes moves with an unmoved row, and the names
             // must be the union of all four.
             wait(db->transaction([](sql::Executor& e) {
                 for (int i : {1, 2, 35}) {
                     data::TaskBlocksCompanion c;
                     c.start = at(5, i);
                     data::updateRows(e, c, data::byId(t(i)));
                 }
                 data::TaskBlocksCompanion c;
                 c.title = QStringLiteral("also");
                 data::updateRows(e, c, data::byId(t(36)));
             }));
         },
         {t(1), t(2), t(35), t(36)}},
        {"a write whose rows are not named",
         [&] {
             // markChanged gives the table but no rows, so there is nothing to patch from and the
             // list has to be read again in full.
             wait(db->run([](sql::Executor& e) {
                 e.exec(QStringLiteral("UPDATE \"task_blocks\" SET \"title\" = 'all' WHERE \"id\" LIKE 't2%'"));
                 e.markChanged({QStringLiteral("task_blocks")});
             }));
         },
         {}},
        {"a title after reading whole", [&] { update(t(5), [](auto& c) { c.title = QStringLiteral("Five"); }); },
         {t(5)}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Taken before the write, as the index of the list the write starts from. With one list
        // seen, `from` is 0 and the loop begins by checking seen[1] against seen[0].
        const qsizetype from = seen.size() - 1;
        step.write();
        ASSERT_TRUE(caughtUp());
        QSet<QString> named;
        bool whole = false;
        // One write may bring more than one list, so the names are gathered over all of them
        // before they are judged.
        for (qsizetype k = from + 1; k < seen.size(); ++k)
            check(seen[k - 1], seen[k], named, whole);
        if (step.changed.isEmpty()) {
            EXPECT_TRUE(whole);
        } else {
            EXPECT_FALSE(whole);
            // Set equality fails both for a changed row left unnamed and for an unchanged row
            // named needlessly.
            EXPECT_EQ(named, step.changed);
        }
        // Letting go of the older lists lets the worker patch them in place.
        if (!keepEveryList)
            seen.erase(seen.begin(), seen.end() - 1);
    }
}

} // namespace

TEST_F(PatchedListChanges, NameExactlyTheRowsAWriteChangedWhileEveryListIsKept)
{
    everyKindOfWrite(true);
}

TEST_F(PatchedListChanges, NameExactlyTheRowsAWriteChangedWhenOlderListsAreLetGo)
{
    everyKindOfWrite(false);
}

// The plain list stream and this one are one query.
TEST_F(PatchedListChanges, OneQueryForTheListAndItsChanges)
{
    put(t(1), at(9), at(10));
    sql::Connection& connection = db->connection();
    QList<data::SharedRows<TaskBlock>> lists;
    // Declared after `lists`, so it is destroyed first, while the vector its listener refers to
    // still exists.
    auto plain = db->watchAll().listen([&](const data::SharedRows<TaskBlock>& l) { lists.append(l); });
    sub = db->watchAllChanges().listen([this](const PatchedList<TaskBlock>& l) { seen.append(l); });
    ASSERT_TRUE(caughtUp());
    EXPECT_EQ(connection.watchedQueryCount(), 1);
    update(t(1), [](auto& c) { c.title = QStringLiteral("Renamed"); });
    ASSERT_TRUE(caughtUp());
    // caughtUp() watches only `seen`, so the plain listener needs a wait of its own before the
    // last entries can be compared.
    ASSERT_TRUE(test::waitUntil([&] { return lists.size() == seen.size(); }));
    // Asks for the same storage, not merely equal rows: both streams must hand out one list.
    EXPECT_TRUE(lists.back().isSharedWith(seen.back().rows));
}


namespace {

// A store of some thousands of rows, every list it delivers kept with a
// copy of what it held when it came.
class HeldPatchedLists : public PatchedListChanges {
protected:
    static constexpr int kRows = 3000;
    struct Kept {
        PatchedList<TaskBlock> list;
        QList<TaskBlock> asDelivered;
    };
    // Filled beside `seen` in the same listener, so kept[k] and seen[k] are the same delivery. The
    // test indexes `kept` with positions taken from `seen`, so neither may be trimmed alone.
    std::vector<Kept> kept;

    void SetUp() override
    {
        PatchedListChanges::SetUp();
        wait(db->transaction([](sql::Executor& e) {
            for (int i = 0; i < kRows; ++i) {
                // Starts out of rowid order, with ties, as a user's edits leave them.
                const int minute = (i * 7919) % (kRows / 2);
                // 7919 shares no factor with 1500, so the first 1500 rows take each minute once
                // and ri ties with the row 1500 later. r1 gets 7919 % 1500 = 419, or 6:59 on the
                // first day; r2 gets 838, or 3:58 on the second.
                auto b = block(QStringLiteral("r%1").arg(i), at(0).addDays(minute / 600) + Duration::fromMinutes(minute % 600),
                               at(0).addDays(minute / 600) + Duration::fromMinutes(minute % 600 + 30));
                data::upsertRow(e, b.toCompanion());
            }
        }));
        sub = db->watchAllChanges().listen([this](const PatchedList<TaskBlock>& l) {
            seen.append(l);
            kept.push_back({l, l.rows.toList()});
        });
    }
};

} // namespace

// Every kind of edit while every list before it is held: the held lists stay
// as they came, each new list is what the table holds, and it names exactly
// the rows written (or says it was read whole).
TEST_F(HeldPatchedLists, EveryEditLeavesHeldListsAsTheyCameAndGivesTheTable)
{
    ASSERT_TRUE(caughtUp());
    // Unlike exec with markChanged, a write sent this way is expected to have its rows named, even
    // when raw SQL touches many at once.
    const auto execute = [this](const QString& sql, QList<sql::Value> args = {}) {
        wait(db->run([sql, args](sql::Executor& e) {
            e.execute(sql, args, {QStringLiteral("task_blocks")}, sql::WriteKind::UpdateOrDelete);
        }));
    };
    // Rowid i + 1 is row ri, then come "new" and "first"; the trashed r42
    // is written but not listed.
    const auto idOfRowid = [](int rowid) {
        // With 3000 rows, rowid 1 is r0, 3000 is r2999, 3001 is "new" and 3002 is "first". This
        // relies on those two being inserted first and in that order.
        return rowid <= kRows ? QStringLiteral("r%1").arg(rowid - 1)
                              : rowid == kRows + 1 ? QStringLiteral("new") : QStringLiteral("first");
    };
    QSet<QString> everyThird;
    QSet<QString> tail;
    // Rowid 43 is r42, trashed by an earlier step, so its move shows in no list. "new" at 3001
    // does belong to the third, since 3001 % 3 is 1.
    for (int rowid = 1; rowid <= kRows + 2; ++rowid) {
        if (rowid % 3 == 1 && rowid != 43)
            everyThird.insert(idOfRowid(rowid));
        // Rowids 2001 to 3002, so the set holds r2000 to r2999 and both inserted rows.
        if (rowid > kRows - 1000)
            tail.insert(idOfRowid(rowid));
    }
    const struct {
        const char* name;
        std::function<void()> write;
        QSet<QString> changed;  // empty: read whole
    } steps[] = {
        {"inserted", [&] { put(QStringLiteral("new"), at(5, 7), at(5, 40)); }, {QStringLiteral("new")}},
        {"inserted first", [&] { put(QStringLiteral("first"), at(0).addDays(-1), at(0)); }, {QStringLiteral("first")}},
        {"updated in place", [&] { update(QStringLiteral("r1500"), [](auto& c) { c.title = QStringLiteral("Kept place"); }); },
         {QStringLiteral("r1500")}},
        {"moved to the end", [&] { update(QStringLiteral("r17"), [](auto& c) { c.start = at(0).addDays(30); }); },
         {QStringLiteral("r17")}},
        {"moved to the front", [&] { update(QStringLiteral("r2999"), [](auto& c) { c.start = at(0).addDays(-3); }); },
         {QStringLiteral("r2999")}},
        {"deleted", [&] { wait(db->hardDeleteBlock(QStringLiteral("r1234"))); }, {QStringLiteral("r1234")}},
        {"trashed", [&] { update(QStringLiteral("r42"), [](auto& c) { c.deleted = true; }); }, {QStringLiteral("r42")}},
        {"a third of the rows moved at once",
         [&] { execute(QStringLiteral("UPDATE \"task_blocks\" SET \"start\" = \"start\" + 3600 WHERE rowid % 3 = 1")); },
         everyThird},
        {"1,000 rows trashed at once",
         [&] { execute(QStringLiteral("UPDATE \"task_blocks\" SET \"deleted\" = 1 WHERE rowid > ?"), {qint64(kRows - 1000)}); },
         tail},
        {"rows the write does not name",
         [&] {
             wait(db->run([](sql::Executor& e) {
                 e.exec(QStringLiteral("UPDATE \"task_blocks\" SET \"title\" = 'x' WHERE \"id\" LIKE 'r9%'"));
                 e.markChanged({QStringLiteral("task_blocks")});
             }));
         },
         {}},
        {"an edit after the whole read", [&] { update(QStringLiteral("r3"), [](auto& c) { c.start = at(2); }); },
         {QStringLiteral("r3")}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const qsizetype from = seen.size() - 1;
        step.write();
        ASSERT_TRUE(caughtUp());
        QSet<QString> named;
        bool whole = false;
        for (qsizetype k = from + 1; k < seen.size(); ++k)
            check(seen[k - 1], seen[k], named, whole);
        EXPECT_EQ(whole, step.changed.isEmpty());
        if (!whole)
            EXPECT_EQ(named, step.changed);
        // The list the write patched is the one most at risk.
        ASSERT_TRUE(kept[std::size_t(from)].list.rows == kept[std::size_t(from)].asDelivered);
    }
    // The loop above compares only the list each write started from; this catches an older one
    // altered by a later step.
    for (std::size_t k = 0; k < kept.size(); ++k)
        EXPECT_TRUE(kept[k].list.rows == kept[k].asDelivered) << "the list of delivery " << k << " changed";
}

// A row whose list columns cannot be read as JSON is carried as stored,
// through the patch that read it and through later patches of other rows.
TEST_F(PatchedListChanges, UnreadableJsonColumnsAreCarriedAsStored)
{
    // The hundreds go last in the id: i = 150 gives "t501" and i = 207 gives "t072", the two rows
    // written below.
    for (int i = 0; i < 300; ++i)
        put(t(i % 100) + QString::number(i / 100), at(9, i % 60), at(10));
    sub = db->watchAllChanges().listen([this](const PatchedList<TaskBlock>& l) { seen.append(l); });
    ASSERT_TRUE(caughtUp());
    const QString broken = QStringLiteral("[{\"n\":\"stage\",\"v\": oops");
    const QString tags = QStringLiteral("not json at all");
    wait(db->run([&](sql::Executor& e) {
        e.execute(QStringLiteral("UPDATE \"task_blocks\" SET \"properties_json\" = ?, \"tags_json\" = ?, "
                                 "\"checklist_json\" = '{' WHERE \"id\" = ?"),
                  {broken, tags, t(50) + QStringLiteral("1")}, {QStringLiteral("task_blocks")},
                  sql::WriteKind::UpdateOrDelete);
    }));
    ASSERT_TRUE(caughtUp());
    // A whole read would deliver the same texts without passing through the patch, so the test
    // would prove nothing about it.
    ASSERT_FALSE(seen.back().change->whole());
    update(t(7) + QStringLiteral("2"), [](auto& c) { c.title = QStringLiteral("Other row"); });
    ASSERT_TRUE(caughtUp());
    ASSERT_FALSE(seen.back().change->whole());
    // Counted, so that a missing or doubled row fails rather than skipping the comparisons.
    qsizetype found = 0;
    for (const TaskBlock& b : seen.back().rows)
        if (b.id == t(50) + QStringLiteral("1")) {
            ++found;
            EXPECT_EQ(b.propertiesJson, broken);
            EXPECT_EQ(b.tagsJson, tags);
            EXPECT_EQ(b.checklistJson, QStringLiteral("{"));
        }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(seen.back().rows.size(), 300);
}

// A list read whole on another connection is taken up on the worker with
// the writes since its read began patched in. The read may hold some of
// them already: a change that adds must not count twice, a row gone must
// not stay, and one moved must land once, in its new place.
TEST_F(PatchedListChanges, AListReadAsideTakesUpTheWritesMadeSinceItsReadBegan)
{
    for (int i = 0; i < 6; ++i)
        put(t(i), at(9 + i), at(9 + i, 30));
    // Everything runs in one job, which fixes the order: two writes, the read aside, two more
    // writes, then the adoption. The job returns the adopted list and a freshly read one to
    // compare.
    const auto outcome = wait(db->run([](sql::Executor& e) {
        const std::optional<sql::Expr> where = sql::col(u"deleted") == sql::val(sql::Value(qint64(0)));
        const QList<data::PatchOrder> order{{QStringLiteral("start")}};
        const sql::Statement whole = data::patchedSelect(data::tableInfo<TaskBlock>(), where, order);
        const auto rowidOf = [&e](const QString& id) {
            return std::get<qint64>(e.select(QStringLiteral("SELECT rowid FROM task_blocks WHERE id = ?"), {id})
                                        .front()
                                        .at(0));
        };
        // Written before the read began, so the read holds them already.
        e.exec(QStringLiteral("UPDATE task_blocks SET streak_count = streak_count + 1 WHERE id = 't01'"));
        data::TaskBlocksCompanion trash;
        trash.deleted = true;
        data::updateRows(e, trash, data::byId(t(2)));
        data::PatchedRows<TaskBlock> rows(where, order);
        auto aside = rows.readAside(e, whole);
        // Written after it.
        data::TaskBlocksCompanion later;
        later.start = at(20);
        data::updateRows(e, later, data::byId(t(3)));
        // The rowid must be fetched while the row exists; after the delete the select would give
        // no row to take it from.
        const qint64 gone = rowidOf(t(4));
        e.exec(QStringLiteral("DELETE FROM task_blocks WHERE id = 't04'"));
        sql::WrittenRows written;
        for (const char* id : {"t01", "t02", "t03"})
            written.rows.insert(rowidOf(QString::fromLatin1(id)));
        // `rows` ends with all four rows written, t01 to t04, and `plain` with t02, t03 and t04.
        // t01 is taken out because its change is described by `adds` instead.
        written.plain = written.rows;
        written.plain.insert(gone);
        written.plain.remove(rowidOf(QStringLiteral("t01")));
        written.rows.insert(gone);
        // Describes t01's write as one added to streak_count, not as a new value. The read aside
        // already holds the sum, so adding again would give 2.
        auto adds = std::make_shared<sql::KnownChange>();
        adds->columns = {QStringLiteral("streak_count")};
        adds->values = {sql::Value(qint64(1))};
        adds->adds = {true};
        adds->rows.insert(rowidOf(QStringLiteral("t01")), 0);
        written.known = {adds};
        const auto listOf = [](const data::SharedRows<TaskBlock>& rows) {
            QList<TaskBlock> out;
            for (qsizetype i = 0; i < rows.size(); ++i)
                out.append(rows.at(i));
            return out;
        };
        const auto list = rows.adoptAside(e, whole, std::move(aside), &written);
        // The second list comes from a new PatchedRows with no written rows to patch in, and
        // serves as the reference.
        return std::pair{listOf(list.rows), listOf(data::PatchedRows<TaskBlock>(where, order)(e, whole, nullptr).rows)};
    }));
    EXPECT_EQ(outcome.first, outcome.second);
    QStringList ids;
    for (const TaskBlock& b : outcome.first)
        ids << b.id;
    // t02 was trashed and t04 deleted, while t03 moved from 12:00 to 20:00 and so follows t05 at
    // 14:00.
    EXPECT_EQ(ids, (QStringList{t(0), t(1), t(5), t(3)}));
    ASSERT_EQ(outcome.first.size(), 4);
    EXPECT_EQ(outcome.first[1].streakCount, 1);
}
