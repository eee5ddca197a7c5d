#pragma once

// The singleton settings row as a holder, kept for the whole run: the
// dashboard, the quotes and the companion derive their values from it.

#include "data/tables.h"
#include "platform/reactive/reactive.h"

#include <optional>

namespace tavrin::state {

// None before the row is first written.
extern const StreamProvider<std::optional<data::AppStat>> appStatsProvider;

using AppStatsValue = AsyncValue<std::optional<data::AppStat>>;
// The row at hand (the last one kept after a failure); null while loading,
// with no row, or after a failure before any row.
const data::AppStat* appStatsRow(const AppStatsValue& value);
// The pointer would outlive a temporary value: keep the value first.
const data::AppStat* appStatsRow(AppStatsValue&&) = delete;

// Whether the row stream has delivered a value (a row or no row).
inline auto appStatsLoaded()
{
    return appStatsProvider.select([](const AppStatsValue& row) { return row.hasValue(); });
}

// A text column of the row as its holders see it: none while loading, with
// no row, or for a null column. Watching it leaves a holder asleep through
// writes of other columns.
inline auto appStatsColumn(std::optional<QString> data::AppStat::*column)
{
    return appStatsProvider.select([column](const AppStatsValue& row) -> std::optional<QString> {
        const data::AppStat* stat = appStatsRow(row);
        return stat ? stat->*column : std::nullopt;
    });
}

} // namespace tavrin::state
