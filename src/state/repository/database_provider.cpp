#include "state/repository/database_provider.h"

#include "models/pages/page_block.h"

namespace tavrin::state {

const Provider<std::shared_ptr<data::AppDatabase>> databaseProvider(
    [](Ref& ref) {
        auto db = std::make_shared<data::AppDatabase>(data::openAppConnection(), [] { return models::defaultPageText(); });
        // Disposal comes at quit, after the event loop has ended: the queued
        // writes run and the file closes before it returns.
        ref.onDispose([db] { db->closeNow(); });
        return db;
    },
    QStringLiteral("database"));

void releaseWholeReads(ProviderContainer& container)
{
    container.read(databaseProvider)->releaseWholeReads();
}

} // namespace tavrin::state
