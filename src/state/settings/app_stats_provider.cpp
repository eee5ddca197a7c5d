/*
 * Follows the settings row through the watched repository, and reduces loading, a missing row and
 * a row at hand to one pointer.
 */
#include "state/settings/app_stats_provider.h"

#include "state/repository/task_repository_provider.h"

namespace tavrin::state {

const StreamProvider<std::optional<data::AppStat>> appStatsProvider(
    [](Ref& ref) { return ref.watch(taskRepositoryProvider)->watchAppStats(); }, QStringLiteral("appStats"));

const data::AppStat* appStatsRow(const AppStatsValue& value)
{
    return value.hasValue() && value.value() ? &*value.value() : nullptr;
}

} // namespace tavrin::state
