/*
 * Writes one task through the app's database code, closes the database and reads the file back
 * with the stock sqlite3 program. The tool's text output is compared with the expected version,
 * table count, table definition and rows, so a change to the schema has to be followed here.
 */
#include "data/app_database.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QCoroTask>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::data;

namespace {

// The command is passed as an argument, so sqlite3 runs it and exits without waiting for input.
QString runSqlite(const QString& file, const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, command});
    EXPECT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// The file our code writes is a plain SQLite database that the stock
// command-line tool reads: schema, version and rows.
TEST(SqliteCli, ReadsTheSchemaAndRowsWeWrote)
{
    // Set up before the database is opened, so the file lands in a temporary home.
    test::TempHome home;
    auto db = std::make_shared<AppDatabase>(openAppConnection());
    TaskBlock b;
    b.id = QStringLiteral("t1");
    b.title = QStringLiteral("Write the “report”, it's due");
    b.colorValue = 0xFF112233;
    b.start = DateTime::local(2025, 1, 2, 9);
    b.end = DateTime::local(2025, 1, 2, 10, 30);
    b.originalPlannedSeconds = 5400;
    b.rootTaskId = b.id;
    b.createdAt = b.start;
    b.updatedAt = b.start;
    b.highFocus = true;
    test::await(db->upsertBlock(b.toCompanion()));
    // Closed first, so the other process reads a finished file.
    test::await(db->close());

    const QString file = home.appSupport() + QStringLiteral("/tavrix.sqlite");
    EXPECT_EQ(runSqlite(file, QStringLiteral("PRAGMA user_version;")), QStringLiteral("74"));
    EXPECT_EQ(runSqlite(file, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    // An underscore matches any character in LIKE, so it is escaped to leave out just the names
    // that begin with task_search.
    EXPECT_EQ(runSqlite(file, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'task\\_search%' ESCAPE '\\';")), QStringLiteral("15"));

    const QString schema = runSqlite(file, QStringLiteral(".schema tracks"));
    EXPECT_EQ(schema, Track::table().createStatement());

    // The test adds no track: this row comes from the database code itself.
    EXPECT_EQ(runSqlite(file, QStringLiteral("SELECT id, name, position FROM tracks;")), QStringLiteral("default|Lane 1|0"));
    // Times are stored in seconds, so 9:00 to 10:30 gives 5400. The state and track were not set
    // above and show their defaults.
    EXPECT_EQ(runSqlite(file, QStringLiteral("SELECT title, start, \"end\" - start, high_focus, state, track_id FROM task_blocks;")),
              QStringLiteral("Write the “report”, it's due|%1|5400|1|upcoming|default").arg(b.start.secondsSinceEpoch()));
}
