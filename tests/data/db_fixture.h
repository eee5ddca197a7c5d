/*
 * Gives each test an open database in its own temporary home, closes it afterwards, and lets test
 * bodies block on coroutine tasks through wait().
 */
#pragma once

#include "data/app_database.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <memory>

namespace tavrin::test {

// A fresh database file in a temporary home for each test.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override { db = std::make_shared<data::AppDatabase>(data::openAppConnection()); }
    void TearDown() override
    {
        // A test may have closed db itself, and db is still null if opening it threw in SetUp.
        if (db && !db->isClosed())
            await(db->close());
    }

    QString dbPath() const { return home.appSupport() + QStringLiteral("/tavrix.sqlite"); }

    // A task row with every required column set.
    static data::TaskBlock block(const QString& id, const DateTime& start, const DateTime& end)
    {
        data::TaskBlock b;
        b.id = id;
        b.title = QStringLiteral("Task ") + id;
        b.colorValue = 0xFF336699;
        b.start = start;
        b.end = end;
        // 09:00 to 09:30 gives 1800; an end before the start gives a negative length.
        b.originalPlannedSeconds = end.secondsSinceEpoch() - start.secondsSinceEpoch();
        b.rootTaskId = id;
        b.createdAt = start;
        b.updatedAt = start;
        return b;
    }

    template <typename T>
    T wait(QCoro::Task<T>&& task)
    {
        return await(std::move(task));
    }
    void wait(QCoro::Task<void>&& task) { await(std::move(task)); }

    // Declared before db, so it is destroyed after the fixture lets go of the database.
    TempHome home;
    std::shared_ptr<data::AppDatabase> db;
};

} // namespace tavrin::test
