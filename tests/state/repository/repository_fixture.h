/*
 * Gives repository tests a working repository and ways to plant and read rows around it. SetUp
 * builds the objects in the order they depend on each other: the database, then the undo manager
 * over it, then two recorders that stand in for the companion hooks, then the repository that
 * takes them all. The put and lane helpers write straight to the database, so planted rows pass
 * through none of the repository's edit path and leave nothing for undo. Tests then act through
 * the repository and check the tables with row and rows, or the recorders' lists.
 */
#pragma once

#include "data/db_fixture.h"
#include "models/companion/companion_episodes.h"
#include "platform/time/clock.h"
#include "state/repository/task_repository.h"
#include "state/repository/undo_manager.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace tavrin::test {

// The repository with its edit path and helpers open to tests.
class TestRepository : public state::TaskRepository {
public:
    using TaskRepository::TaskRepository;
    using TaskRepository::_continuationOf;
    using TaskRepository::_defaultCutPoint;
    using TaskRepository::_laneBusy;
    using TaskRepository::_lanesFor;
    using TaskRepository::_laneOrder;
    using TaskRepository::_mutate;
    using TaskRepository::_mutateSynced;
    using TaskRepository::_nextTrackName;
    using TaskRepository::_nextTrackNameFrom;
    using TaskRepository::_queryWords;
    using TaskRepository::_searchableText;
    using TaskRepository::_searchBlocks;
    using TaskRepository::_withHistory;
    using TaskRepository::_writeSettings;
};

class FakeLearning : public state::CompanionLearning {
public:
    void countCreatedTask() override { ++created; }
    // The key comes first, so a text "Run" under the key "title" is kept as "title=Run".
    void sawText(const QString& text, const QString& key) override { texts.append(key + QStringLiteral("=") + text); }
    int created = 0;
    QStringList texts;
};

class FakeTutor : public state::CompanionTutor {
public:
    void watch(const QString& name, const DateTime&) override { calls.append(QStringLiteral("watch ") + name); }
    bool saw(Duration length, const DateTime&, const DateTime&, const QString& title) override
    {
        // A block titled "Run" of 30 minutes is kept as "saw Run 30"; the two times are not
        // recorded.
        calls.append(QStringLiteral("saw %1 %2").arg(title).arg(length.inMinutes()));
        return true;
    }
    // The exchange hands the routine out once: a second finish gives nothing until a test fills
    // taught again.
    std::optional<models::CompanionRoutine> finish() override { return std::exchange(taught, std::nullopt); }
    QStringList calls;
    std::optional<models::CompanionRoutine> taught; // what the next finish gives
};

// A fresh database, undo manager and repository per test, at a fixed time
// (Monday 10 March 2025, 08:00 local) with counting ids.
class RepoTest : public DbTest {
protected:
    void SetUp() override
    {
        // The base must run first, because the objects below are built on its db.
        DbTest::SetUp();
        undo = std::make_shared<state::UndoManager>(db);
        learning = std::make_shared<FakeLearning>();
        tutor = std::make_shared<FakeTutor>();
        repo = std::make_shared<TestRepository>(db, undo, state::CompanionHooks{learning, tutor},
                                                UuidSource::counting(), 7);
    }

    static DateTime at(int hour, int minute = 0, int day = 10)
    {
        return DateTime::local(2025, 3, day, hour, minute);
    }

    // A scheduled row on a lane, written straight to the table.
    data::TaskBlock put(const QString& id, const DateTime& start, const DateTime& end,
                        const QString& track = QStringLiteral("default"))
    {
        auto b = block(id, start, end);
        b.trackId = track;
        wait(db->upsertBlock(b.toCompanion()));
        return b;
    }
    void put(const data::TaskBlock& b) { wait(db->upsertBlock(b.toCompanion())); }

    data::Track lane(const QString& id, qint64 position, std::optional<QString> cospace = std::nullopt)
    {
        data::Track t;
        t.id = id;
        t.name = id;
        t.position = position;
        t.createdAt = at(7);
        t.cospaceId = cospace;
        wait(db->upsertTrack(t.toCompanion()));
        return t;
    }

    std::optional<data::TaskBlock> row(const QString& id) { return wait(db->getBlock(id)); }
    QList<data::TaskBlock> rows() { return wait(db->getAllBlocks()); }

    // Makes every insert or update of the row with that id fail.
    void failWritesOf(const QString& id)
    {
        // The triggers are dropped before they are made, so a second call moves the refusal to
        // another id instead of failing on an existing name. One id is refused at a time. The id
        // is pasted into the SQL text and so must hold no single quote.
        wait(db->run([id](sql::Executor& e) {
            const QString when = QStringLiteral(" ON task_blocks WHEN NEW.id = '") + id +
                                 QStringLiteral("' BEGIN SELECT RAISE(ABORT, 'refused'); END");
            e.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_insert; DROP TRIGGER IF EXISTS refuse_update; "
                                  "CREATE TEMP TRIGGER refuse_insert BEFORE INSERT") + when +
                   QStringLiteral("; CREATE TEMP TRIGGER refuse_update BEFORE UPDATE") + when);
        }));
    }

    // As a member it is in place before SetUp runs and lasts for the whole test.
    ScopedClock clock{DateTime::local(2025, 3, 10, 8, 0)};
    std::shared_ptr<state::UndoManager> undo;
    std::shared_ptr<FakeLearning> learning;
    std::shared_ptr<FakeTutor> tutor;
    std::shared_ptr<TestRepository> repo;
};

} // namespace tavrin::test
