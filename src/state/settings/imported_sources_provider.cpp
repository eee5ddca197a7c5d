#include "state/settings/imported_sources_provider.h"

#include "data/app_database.h"
#include "state/repository/task_repository_provider.h"

namespace tavrin::state {

// Dropped with its last listener: the query runs again on every task write.
const StreamProvider<QList<QString>> importedSourcesProvider =
    StreamProvider<QList<QString>>(
        [](Ref& ref) { return ref.watch(taskRepositoryProvider)->database()->watchImportedSources(); },
        QStringLiteral("importedSources"))
        .autoDispose();

} // namespace tavrin::state
