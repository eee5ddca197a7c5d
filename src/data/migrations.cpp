#include "data/migrations.h"

#include "data/app_database.h"
#include "data/migration_steps.h"
#include "data/tables.h"

namespace tavrin::data {

void createAllTables(sql::Executor& e)
{
    for (const TableDef* t : allTables())
        e.exec(t->createStatement());
}

void upgradeSchema(sql::Executor& e, int from, const DefaultPageText& defaultPage)
{
    // Each step runs when the stored version is below its number, in the
    // table's order. The caller holds the transaction, so a failing step
    // undoes the whole upgrade and the stored version stays as it was.
    for (const auto& step : migrationSteps())
        if (from < step.number)
            runMigrationStep(e, step, defaultPage);
}

void openSchema(sql::Executor& e, const DefaultPageText& defaultPage)
{
    // Creation or upgrade, the default lane and the version stamp are one
    // transaction: a failure leaves the file at its old version, and the next
    // opening tries again.
    e.transaction([&defaultPage](sql::Executor& tx) {
        const int stored = tx.userVersion();
        if (stored == 0)
            createAllTables(tx);
        else if (stored != AppDatabase::schemaVersion)
            upgradeSchema(tx, stored, defaultPage);
        q::ensureDefaultLane(tx);
        if (stored != AppDatabase::schemaVersion)
            tx.setUserVersion(AppDatabase::schemaVersion);
        return 0;
    });
}

} // namespace tavrin::data
