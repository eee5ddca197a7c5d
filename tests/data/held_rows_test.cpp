// The list of all tasks as a job on the worker reads it: it counts as
// current only while it is exactly what the table holds, and then its rows,
// their rowids and the places of those rowids are the table's.
#include "db_fixture.h"

#include "data/held_rows.h"
#include "data/indexes.h"
#include "data/table_ops.h"
#include "platform/base/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace tavrin;
using tavrin::data::HeldView;
using tavrin::data::RowidPlaces;
using tavrin::data::TaskBlock;

namespace {

TEST(RowidPlaces, FindsEveryRowidAndNoOther)
{
    const struct {
        const char* name;
        std::vector<qint64> rowids;
    } cases[] = {
        {"none", {}},
        {"dense, out of order", {5, 3, 4, 9, 7, 1}},
        {"one", {42}},
        {"spread far apart", {1, 1'000'000'000, 7, 500'000'000'000}},
        {"below zero", {-5, -1, 2, 0}},
        {"spread across zero", {std::numeric_limits<qint64>::min() + 1, 0, std::numeric_limits<qint64>::max()}},
    };
    for (const auto& c : cases) {
        const RowidPlaces places{data::SharedRows<qint64>(c.rowids)};
        for (std::size_t p = 0; p < c.rowids.size(); ++p)
            EXPECT_EQ(places.placeOf(c.rowids[p]), qsizetype(p)) << c.name;
        for (const qint64 absent : {qint64(2'000), qint64(6), qint64(-3), qint64(8), std::numeric_limits<qint64>::min()})
            if (std::find(c.rowids.cbegin(), c.rowids.cend(), absent) == c.rowids.cend())
                EXPECT_EQ(places.placeOf(absent), -1) << c.name << " " << absent;
    }
}

class HeldAllTasks : public test::DbTest {
protected:
    struct Seen {
        bool current = false;
        bool asStored = false;  // rows, rowids and places equal the table's
    };

    void put(const QString& id, int hour, const QString& title)
    {
        auto b = block(id, DateTime::local(2025, 3, 10, hour), DateTime::local(2025, 3, 10, hour, 30));
        b.title = title;
        wait(db->upsertBlock(b.toCompanion()));
    }

    void listen()
    {
        sub = db->watchAllChanges().listen([this](const data::PatchedList<TaskBlock>&) { ++lists; });
    }

    // What a job sees of the held list now, against the table read in the same job.
    static Seen look(sql::Executor& e, const data::AppDatabase::HeldTasks& held)
    {
        Seen seen;
        seen.current = held.ifCurrent(e, [&](const HeldView<TaskBlock>& list) {
            QList<TaskBlock> rows;
            std::vector<qint64> rowids;
            e.forEachRow(QStringLiteral("SELECT rowid AS \"_rowid\", * FROM \"task_blocks\" WHERE \"deleted\" = 0 "
                                        "ORDER BY \"start\", rowid"),
                         {}, [&](const sql::Row& r) {
                             rowids.push_back(std::get<qint64>(r.at(0)));
                             rows.append(TaskBlock::read(r));
                         });
            bool placed = true;
            for (qsizetype p = 0; p < list.rowids.size(); ++p)
                placed = placed && list.places.placeOf(list.rowids[p]) == p;
            seen.asStored = list.rows == rows && list.rowids.size() == qsizetype(rowids.size()) &&
                            std::equal(rowids.cbegin(), rowids.cend(), list.rowids.begin()) && placed;
        });
        return seen;
    }
    Seen look()
    {
        return wait(db->run([held = db->heldAllTasks()](sql::Executor& e) { return look(e, held); }));
    }
    // Once the listened list is current again.
    bool settled()
    {
        return test::waitUntil([&] { return look().current; });
    }

    Subscription sub;
    int lists = 0;
};

TEST_F(HeldAllTasks, IsCurrentOnlyWhileListenedAndAsStored)
{
    put(QStringLiteral("a"), 9, QStringLiteral("Alpha"));
    put(QStringLiteral("b"), 8, QStringLiteral("Beta"));
    EXPECT_FALSE(look().current);  // nobody listens
    listen();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(look().asStored);

    const auto held = db->heldAllTasks();
    const auto retitle = [](const QString& id, const QString& title) {
        return [id, title](sql::Executor& e) {
            data::TaskBlocksCompanion c;
            c.title = title;
            data::updateRows(e, c, data::byId(id));
        };
    };
    const struct {
        const char* name;
        std::function<QCoro::Task<void>()> write;
        bool currentAfterwards;  // in the job right after it, its re-run still to come
    } steps[] = {
        {"a title", [&] { return db->run(retitle(QStringLiteral("a"), QStringLiteral("Gamma"))); }, false},
        {"a new row", [&] { return db->run([](sql::Executor& e) {
             auto b = block(QStringLiteral("c"), DateTime::local(2025, 3, 10, 7), DateTime::local(2025, 3, 10, 8));
             data::upsertRow(e, b.toCompanion());
         }); }, false},
        {"a row trashed", [&] { return db->run([](sql::Executor& e) {
             data::TaskBlocksCompanion c;
             c.deleted = true;
             data::updateRows(e, c, data::byId(QStringLiteral("b")));
         }); }, false},
        {"a transaction rolled back", [&] { return db->transaction([=](sql::Executor& e) {
             retitle(QStringLiteral("a"), QStringLiteral("Never"))(e);
             throw BadState(QStringLiteral("refused"));
         }); }, false},
        {"a savepoint rolled back inside a commit", [&] { return db->transaction([=](sql::Executor& e) {
             try {
                 e.transaction([&](sql::Executor& inner) {
                     retitle(QStringLiteral("a"), QStringLiteral("Never"))(inner);
                     throw BadState(QStringLiteral("refused"));
                 });
             } catch (const BadState&) {
             }
         }); }, false},
        {"another table", [&] { return db->upsertTrack([] {
             data::Track t;
             t.id = QStringLiteral("lane");
             t.name = QStringLiteral("Lane");
             t.position = 1;
             t.createdAt = DateTime::local(2025, 3, 10, 7);
             return t.toCompanion();
         }()); }, true},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(settled()) << step.name;
        auto write = step.write();
        const Seen right = wait(db->run([held](sql::Executor& e) { return look(e, held); }));
        try {
            wait(std::move(write));
        } catch (const BadState&) {
        }
        EXPECT_EQ(right.current, step.currentAfterwards) << step.name;
        EXPECT_TRUE(!right.current || right.asStored) << step.name;
        // Settled, the list is the table again (a rolled-back write stays
        // unannounced: the list stays held back until the next write).
        wait(db->run(retitle(QStringLiteral("a"), QString::fromUtf8(step.name))));
        ASSERT_TRUE(settled()) << step.name;
        EXPECT_TRUE(look().asStored) << step.name;
    }

    // A commit by another connection, which no watched query hears of.
    {
        auto other = std::make_shared<data::AppDatabase>([path = dbPath()] { return path; });
        wait(other->customWrite(QStringLiteral("UPDATE \"task_blocks\" SET \"title\" = 'Outside' WHERE \"id\" = 'a'"), {},
                                {QStringLiteral("task_blocks")}));
        wait(other->close());
    }
    EXPECT_FALSE(look().current);

    // Listening stopped: nothing is held.
    wait(db->run(retitle(QStringLiteral("a"), QStringLiteral("Again"))));
    ASSERT_TRUE(settled());
    sub.cancel();
    EXPECT_TRUE(test::waitUntil([&] { return !look().current; }));
    listen();
    EXPECT_TRUE(settled());
    EXPECT_TRUE(look().asStored);
}

// The text index takes written rows in when the worker is idle: that work
// writes its own tables, not the rows, and leaves the list current.
TEST_F(HeldAllTasks, StaysCurrentThroughTheTextIndexWork)
{
    listen();
    put(QStringLiteral("a"), 9, QStringLiteral("Budget review"));
    ASSERT_TRUE(settled());
    // In one job: the rows the index has yet to take in (named without the
    // quotes that would bring it up to date first), then the index brought
    // up to date, then the list.
    const auto [before, after, seen] = wait(db->run([held = db->heldAllTasks()](sql::Executor& e) {
        const auto pending = [&] {
            qint64 rows = 0;
            for (const sql::Row& t : e.select(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND "
                                                             "name GLOB '*_stale'")))
                rows += std::get<qint64>(e.select(QStringLiteral("SELECT count(*) FROM ") + std::get<QString>(t.at(0))).front().at(0));
            return rows;
        };
        const qint64 before = pending();
        data::bringTextIndexUpToDate(e);
        return std::tuple(before, pending(), look(e, held));
    }));
    EXPECT_GT(before, 0);
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(seen.current);
    EXPECT_TRUE(seen.asStored);
}

} // namespace
