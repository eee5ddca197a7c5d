/*
 * Turns the companion column into settings, taking the copy kept by the last write when its text
 * matches and decoding otherwise.
 */
#include "state/settings/companion_settings_provider.h"

#include "state/repository/written_companion.h"
#include "state/settings/app_stats_provider.h"

#include <exception>

namespace tavrin::state {

using data::AppStat;
using models::CompanionSettings;

namespace {

// The stream's failure, when it failed before delivering any value.
std::exception_ptr failureWithoutRow(const AppStatsValue& row)
{
    // Once any value has arrived, a later error gives null here, so the settings stay on the last
    // row.
    return row.hasError() && !row.hasValue() ? row.error() : nullptr;
}

} // namespace

const Provider<CompanionSettings> companionSettingsProvider(
    [](Ref& ref) {
        // Checked before the text: with no row the column reads as none, which would decode to the
        // defaults and hide the failure.
        if (const std::exception_ptr error = ref.watch(appStatsProvider.select(failureWithoutRow)))
            std::rethrow_exception(error);
        const std::optional<QString> text = ref.watch(appStatsColumn(&AppStat::companionJson));
        // What a completion just wrote need not be decoded again.
        if (text)
            if (std::optional<CompanionSettings> written = writtenCompanion(*text))
                return std::move(*written);
        return CompanionSettings::decode(text);
    },
    QStringLiteral("companionSettings"));

const Provider<bool> companionSettingsLoadedProvider([](Ref& ref) { return ref.watch(appStatsLoaded()); },
                                                     QStringLiteral("companionSettingsLoaded"));

} // namespace tavrin::state
