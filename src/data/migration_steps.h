#pragma once

// The numbered schema upgrade steps and the plan of an upgrade.

#include "platform/sql/executor.h"

#include <QList>
#include <QString>

#include <functional>

namespace tavrin::data {

// The stored page blocks of a new task's page, drawn anew for each call
// (fresh ids). The page is a record of the layer above, so whoever opens the
// database hands it in; the upgrade that gives older rows their page writes it.
using DefaultPageText = std::function<QString()>;

struct SchemaChange {
    enum class Kind {
        CreateTable,       // the table's full CREATE TABLE IF NOT EXISTS
        AddColumn,         // ALTER TABLE ... ADD COLUMN, skipped when present
        FillPageBlocks,    // backfillDefaultPageBlocks
        SpreadOverlaps,    // spreadOverlappingBlocks
    };
    Kind kind;
    QString table;   // SQL name, for CreateTable and AddColumn
    QString column;  // SQL name, for AddColumn
};

struct MigrationStep {
    int number;
    QList<SchemaChange> changes;  // in the order they run
};

// Every step, in the order an upgrade runs them. This is not everywhere the
// numeric order: steps 63 and 64 came late and run after 69 and 68.
const QList<MigrationStep>& migrationSteps();

// The numbers of the steps an upgrade from the stored version runs, in order.
QList<int> upgradePlan(int from);

// Runs one step's changes in order. Adding a column that the table already
// has does nothing, so an upgrade from an old file can meet tables that an
// earlier step of the same run created complete.
void runMigrationStep(sql::Executor& e, const MigrationStep& step, const DefaultPageText& defaultPage = {});

// The SQL names of a table's columns as the file has them.
QStringList existingColumns(sql::Executor& e, const QString& table);

} // namespace tavrin::data
