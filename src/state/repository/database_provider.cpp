#include "state/repository/database_provider.h"

#include "models/pages/page_block.h"
#include "platform/base/async.h"

namespace tavrin::state {

const Provider<std::shared_ptr<data::AppDatabase>> databaseProvider(
    [](Ref& ref) {
        auto db = std::make_shared<data::AppDatabase>(data::openAppConnection(), [] { return models::defaultPageText(); });
        ref.onDispose([db] { fireAndLog(QStringLiteral("closing the database"), db->close()); });
        return db;
    },
    QStringLiteral("database"));

void releaseWholeReads(ProviderContainer& container)
{
    container.read(databaseProvider)->releaseWholeReads();
}

} // namespace tavrin::state
