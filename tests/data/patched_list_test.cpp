// Each list of the patched task list says what it changed against the list
// before it. Listeners follow only the rows named, so the names must cover
// exactly the rows a write changed, and every other row must be the row
// before, texts and all, in the same order.
#include "db_fixture.h"

#include "data/table_ops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace tavrin;
using tavrin::data::PatchedList;
using tavrin::data::TaskBlock;

namespace {

DateTime at(int hour, int minute = 0)
{
    return DateTime::local(2025, 3, 10, hour, minute);
}

QString t(int i)
{
    return QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
}

class PatchedListChanges : public test::DbTest {
protected:
    QList<PatchedList<TaskBlock>> seen;
    Subscription sub;

    void put(const QString& id, const DateTime& start, const DateTime& end)
    {
        wait(db->upsertBlock(block(id, start, end).toCompanion()));
    }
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
        const QList<TaskBlock> whole = wait(db->getAllBlocks());
        return test::waitUntil([&] { return !seen.isEmpty() && seen.back().rows == whole; });
    }

    // Checks the change of `next` against `before`; the ids it names are
    // added to `named`, or `whole` is set.
    static void check(const PatchedList<TaskBlock>& before, const PatchedList<TaskBlock>& next, QSet<QString>& named,
                      bool& whole)
    {
        ASSERT_TRUE(next.change);
        const data::RowsChange<TaskBlock>& c = *next.change;
        if (c.whole()) {
            whole = true;
            return;
        }
        EXPECT_EQ(c.after, before.change->serial);
        ASSERT_EQ(c.leftRows.size(), qsizetype(c.left.size()));
        std::vector<bool> left(size_t(before.rows.size()), false);
        for (size_t k = 0; k < c.left.size(); ++k) {
            ASSERT_LT(c.left[k], before.rows.size());
            if (k)
                EXPECT_LT(c.left[k - 1], c.left[k]);
            EXPECT_EQ(c.leftRows[qsizetype(k)], before.rows[c.left[k]]);
            left[size_t(c.left[k])] = true;
            named.insert(c.leftRows[qsizetype(k)].id);
        }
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
        for (qsizetype i = 0; i < next.rows.size(); ++i) {
            if (read[size_t(i)])
                continue;
            while (j < before.rows.size() && left[size_t(j)])
                ++j;
            ASSERT_LT(j, before.rows.size()) << "more rows kept than the list before had";
            const TaskBlock& was = before.rows[j++];
            const TaskBlock& is = next.rows[i];
            EXPECT_EQ(is.id, was.id);
            EXPECT_EQ(is.id.constData(), was.id.constData()) << is.id.toStdString() << " was read again";
            EXPECT_EQ(is.rootTaskId.constData(), was.rootTaskId.constData()) << is.id.toStdString();
        }
        while (j < before.rows.size() && left[size_t(j)])
            ++j;
        EXPECT_EQ(j, before.rows.size()) << "rows of the list before went unnamed";
    }

    void everyKindOfWrite(bool keepEveryList);
};

void PatchedListChanges::everyKindOfWrite(bool keepEveryList)
{
    for (int i = 0; i < 40; ++i)
        put(t(i), at(9 + i % 4, i % 30), at(9 + i % 4, i % 30 + 20));
    put(QStringLiteral("tie-b"), at(12), at(13));
    put(QStringLiteral("tie-a"), at(12), at(14));
    sub = db->watchAllChanges().listen([this](const PatchedList<TaskBlock>& l) { seen.append(l); });
    ASSERT_TRUE(caughtUp());
    ASSERT_TRUE(seen.back().change && seen.back().change->whole());

    struct Step {
        const char* name;
        std::function<void()> write;
        QSet<QString> changed;  // the rows written; empty: read whole
    };
    const auto trash = [](bool deleted) {
        return [deleted](data::TaskBlocksCompanion& c) { c.deleted = deleted; };
    };
    const auto moveTo = [](const DateTime& start) {
        return [start](data::TaskBlocksCompanion& c) {
            c.start = start;
            c.end = start + Duration::fromMinutes(20);
        };
    };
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
        const qsizetype from = seen.size() - 1;
        step.write();
        ASSERT_TRUE(caughtUp());
        QSet<QString> named;
        bool whole = false;
        for (qsizetype k = from + 1; k < seen.size(); ++k)
            check(seen[k - 1], seen[k], named, whole);
        if (step.changed.isEmpty()) {
            EXPECT_TRUE(whole);
        } else {
            EXPECT_FALSE(whole);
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
    QList<QList<TaskBlock>> lists;
    auto plain = db->watchAll().listen([&](const QList<TaskBlock>& l) { lists.append(l); });
    sub = db->watchAllChanges().listen([this](const PatchedList<TaskBlock>& l) { seen.append(l); });
    ASSERT_TRUE(caughtUp());
    EXPECT_EQ(connection.watchedQueryCount(), 1);
    update(t(1), [](auto& c) { c.title = QStringLiteral("Renamed"); });
    ASSERT_TRUE(caughtUp());
    ASSERT_TRUE(test::waitUntil([&] { return lists.size() == seen.size(); }));
    EXPECT_EQ(lists.back().constData(), seen.back().rows.constData());
}

namespace {

// Holds the spare copy the pool makes after a whole read at its first rows
// until let go, and tells when a copy is whole (the lists here are shorter
// than one stretch of rows, so the next call after the first is the end).
class CopyGate {
public:
    CopyGate()
    {
        data::setSpareCopyPause([this](qsizetype made) {
            std::unique_lock lock(m_mutex);
            if (made == 0) {
                ++m_held;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_open; });
            } else {
                ++m_whole;
            }
            m_changed.notify_all();
        });
    }
    ~CopyGate()
    {
        open();
        data::setSpareCopyPause({});
    }
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Copies that reached the gate, and that were made whole.
    int held()
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    int whole()
    {
        std::lock_guard lock(m_mutex);
        return m_whole;
    }
    // Lets go after a while, from another thread, so that the worker is
    // waiting for the copy by then.
    void openLater()
    {
        m_opener = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            open();
        });
    }
    void joinOpener()
    {
        if (m_opener.joinable())
            m_opener.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_held = 0;
    int m_whole = 0;
    std::thread m_opener;
};

class SpareCopyAfterWholeRead : public PatchedListChanges {
protected:
    CopyGate gate;

    void TearDown() override
    {
        gate.joinOpener();
        gate.open();
        PatchedListChanges::TearDown();
    }

    void seed()
    {
        for (int i = 0; i < 40; ++i)
            put(t(i), at(9 + i % 4, i % 30), at(9 + i % 4, i % 30 + 20));
    }
    void readWholeAgain()
    {
        wait(db->run([](sql::Executor& e) { e.markChanged({QStringLiteral("task_blocks")}); }));
    }
    // Runs the write, waits for its list, and checks that the lists since
    // the one before name exactly `changed`.
    void expectNamed(const std::function<void()>& write, const QSet<QString>& changed, bool keepEveryList)
    {
        const qsizetype from = seen.size() - 1;
        write();
        gate.joinOpener();
        ASSERT_TRUE(caughtUp());
        QSet<QString> named;
        bool whole = false;
        for (qsizetype k = from + 1; k < seen.size(); ++k)
            check(seen[k - 1], seen[k], named, whole);
        EXPECT_FALSE(whole);
        EXPECT_EQ(named, changed);
        if (!keepEveryList)
            seen.erase(seen.begin(), seen.end() - 1);
    }
};

} // namespace

// The first edits after a whole read, the spare copy made or still being
// made, with every list kept or let go: the lists equal a whole read and name
// exactly the rows written.
TEST_F(SpareCopyAfterWholeRead, EditsRightAfterAWholeReadNameExactlyTheirRows)
{
    enum class Copy { Made, InFlight, ReadWholeAgainInFlight };
    struct Case {
        const char* name;
        Copy copy;
        bool keepEveryList;
    };
    const Case cases[] = {
        {"copy made, lists let go", Copy::Made, false},
        {"copy made, lists kept", Copy::Made, true},
        {"edit while the copy is made, lists let go", Copy::InFlight, false},
        {"edit while the copy is made, lists kept", Copy::InFlight, true},
        {"read whole again while the copy is made", Copy::ReadWholeAgainInFlight, false},
    };
    seed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        if (c.copy != Copy::Made)
            gate.close();
        const int heldBefore = gate.held();
        const int wholeBefore = gate.whole();
        sub = db->watchAllChanges().listen([this](const PatchedList<TaskBlock>& l) { seen.append(l); });
        ASSERT_TRUE(caughtUp());
        ASSERT_TRUE(test::waitUntil([&] { return gate.held() > heldBefore; }));
        if (c.copy == Copy::Made) {
            ASSERT_TRUE(test::waitUntil([&] { return gate.whole() > wholeBefore; }));
        } else if (c.copy == Copy::ReadWholeAgainInFlight) {
            // The re-read stops the copy in flight and starts its own.
            gate.openLater();
            readWholeAgain();
            gate.joinOpener();
            ASSERT_TRUE(caughtUp());
            ASSERT_TRUE(seen.back().change->whole());
            ASSERT_TRUE(test::waitUntil([&] { return gate.whole() > wholeBefore; }));
        }
        if (c.copy == Copy::InFlight)
            gate.openLater();
        expectNamed([&] { update(t(7), [](auto& u) { u.title = QStringLiteral("First after whole"); }); }, {t(7)},
                    c.keepEveryList);
        expectNamed([&] { update(t(3), [](auto& u) { u.start = at(15); }); }, {t(3)}, c.keepEveryList);
        expectNamed([&] { put(QStringLiteral("new"), at(10, 5), at(10, 35)); }, {QStringLiteral("new")},
                    c.keepEveryList);
        expectNamed([&] { update(t(28), [](auto& u) { u.start = at(6); }); }, {t(28)}, c.keepEveryList);
        // The next case starts from a fresh watch over the same rows.
        sub.cancel();
        wait(db->hardDeleteBlock(QStringLiteral("new")));
        gate.open();
    }
}

// A watch stopped while its copy is made lets the copy end: the worker is not
// held, and a new watch reads and patches as before.
TEST_F(SpareCopyAfterWholeRead, AWatchStoppedWhileItsCopyIsMadeLetsItEnd)
{
    seed();
    gate.close();
    sub = db->watchAllChanges().listen([this](const PatchedList<TaskBlock>& l) { seen.append(l); });
    ASSERT_TRUE(caughtUp());
    ASSERT_TRUE(test::waitUntil([&] { return gate.held() == 1; }));
    sub.cancel();
    seen.clear();
    // The stop reaches the worker, which waits there for the copy to stop.
    test::waitUntil([] { return false; }, 50);
    gate.openLater();
    // Runs on the worker after the stopped watch's state was let go there.
    EXPECT_EQ(wait(db->getAllBlocks()).size(), 40);
    gate.joinOpener();
    EXPECT_EQ(gate.whole(), 0) << "the stopped copy ran to its end";

    sub = db->watchAllChanges().listen([this](const PatchedList<TaskBlock>& l) { seen.append(l); });
    ASSERT_TRUE(caughtUp());
    ASSERT_TRUE(test::waitUntil([&] { return gate.whole() == 1; }));
    expectNamed([&] { update(t(12), [](auto& u) { u.title = QStringLiteral("After the stop"); }); }, {t(12)}, false);
}
