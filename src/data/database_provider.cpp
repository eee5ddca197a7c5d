/*
 * Makes the app's database object and ties its close to the provider's disposal, whose callback
 * keeps the object alive until then.
 */
#include "data/database_provider.h"

#include "platform/async.h"

namespace tavrin::data {

const Provider<std::shared_ptr<AppDatabase>> databaseProvider(
    [](Ref& ref) {
        auto db = std::make_shared<AppDatabase>(openAppConnection());
        ref.onDispose([db] { fireAndLog(QStringLiteral("closing the database"), db->close()); });
        return db;
    },
    QStringLiteral("database"));

} // namespace tavrin::data
