/*
 * Reads and writes the settings row: companion, hero tiles, export time, second clock, account,
 * cloud sync, theme pack and MCP access. The setters assign just their own columns and pass them
 * on through a callback that is given the current row, or nothing when there is none, so a value
 * that builds on the old one is worked out there. Companion settings also have a copy in m_cache,
 * filled by the watchAppStats stream or by setCompanionSettings, which can be read without waiting
 * for the database.
 */
#include "state/repository/task_repository_edit.h"
#include "state/repository/task_repository_settings.h"

#include "models/dashboard/hero_layout.h"
#include "models/dashboard/hero_usage.h"

namespace tavrin::state {

using data::AppStat;
using data::AppStatsCompanion;
using models::CompanionSettings;

// ---- the row and the companion ----

const std::optional<CompanionSettings>& TaskRepository::cachedCompanionSettings() const
{
    // Empty until the stream's first row or the first setCompanionSettings. The caller gets a
    // reference into m_cache, so a later write changes the value it sees.
    return m_cache->companionSettings;
}

Stream<std::optional<AppStat>> TaskRepository::watchAppStats()
{
    // The stream may outlive the repository; the cache is filled only while
    // the repository is alive.
    std::weak_ptr<TaskRepository> weak = weak_from_this();
    // A missing row is decoded too, so the first emission fills the cache even when nothing was
    // stored yet. Once it is filled, later rows pass by undecoded, and a late one cannot replace
    // newer settings from setCompanionSettings.
    return m_db->watchAppStats().map([weak](const std::optional<AppStat>& row) {
        if (const auto self = weak.lock(); self && !self->m_cache->companionSettings)
            self->m_cache->companionSettings = CompanionSettings::decode(row ? row->companionJson : std::nullopt);
        return row;
    });
}

// Works on the top-level keys of the JSON forms: a given value wins only where it differs from the
// default. A value set to its default on purpose cannot be told from one never set, so the stored
// one stays. With default 1 and stored 3, a given 1 results in 3 and a given 2 in 2.
CompanionSettings TaskRepository::_onTopOf(const CompanionSettings& stored, const CompanionSettings& given)
{
    const json::Json defaults = CompanionSettings().toJson();
    json::Json merged = stored.toJson();
    const json::Json over = given.toJson();
    for (auto it = over.begin(); it != over.end(); ++it) {
        const auto d = defaults.find(it.key());
        // A key the defaults do not write counts as null, so an explicit null there does not erase
        // a stored value.
        const std::string fallback = d != defaults.end() ? json::write(*d) : std::string("null");
        if (json::write(it.value()) != fallback)
            merged[it.key()] = it.value();
    }
    return CompanionSettings::decode(json::writeQ(merged));
}

Task<void> TaskRepository::setCompanionSettings(CompanionSettings settings)
{
    const auto keep = _self();
    const std::optional<CompanionSettings> cached = m_cache->companionSettings;
    // The result is decided inside the write's transaction, so that the
    // stored settings it reads are the ones it replaces.
    auto result = std::make_shared<CompanionSettings>();
    co_await _writeSettings([cached, settings, result](const std::optional<AppStat>& row) {
        CompanionSettings given = settings;
        std::optional<CompanionSettings> stored = cached;
        // The row is consulted only while the cache is empty. If it has a bond and the given
        // settings have none, they are laid over the stored ones, since replacing those outright
        // would drop the bond.
        if (!stored && row && row->companionJson) {
            stored = CompanionSettings::decode(row->companionJson);
            if (stored->bond && !given.bond)
                given = _onTopOf(*stored, given);
        }
        // A finished onboarding is never undone by a write.
        if (stored && stored->onboarding.step == models::OnboardingStep::settled &&
            given.onboarding.step != models::OnboardingStep::settled) {
            // Only the onboarding is taken back from the stored settings; every other given value
            // is still written.
            CompanionSettings::Changes keepOnboarding;
            keepOnboarding.onboarding = stored->onboarding;
            given = given.copyWith(keepOnboarding);
        }
        *result = given;
        AppStatsCompanion c;
        c.companionJson = std::optional<QString>(given.encode());
        return c;
    });
    // Reached only after the write succeeded; if it throws, the cache keeps its former value.
    m_cache->companionSettings = *result;
}

// ---- the dashboard ----

Task<void> TaskRepository::recordHeroTileUse(models::HeroTile tile)
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await _writeSettings([tile, now](const std::optional<AppStat>& row) {
        // Decoded from the row inside the write, so this use is added to the latest stored usage
        // and not to an older copy.
        const auto usage = models::HeroUsage::decode(row ? row->heroUsageJson : std::nullopt);
        AppStatsCompanion c;
        c.heroUsageJson = std::optional<QString>(usage.recording(tile, now).encode());
        return c;
    });
}

Task<void> TaskRepository::setHeroLayout(models::HeroLayout layout)
{
    const auto keep = _self();
    const QString text = layout.encode();
    co_await _writeSettings([text](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.heroLayoutJson = std::optional<QString>(text);
        return c;
    });
}

Task<void> TaskRepository::resetHeroLayout()
{
    const auto keep = _self();
    // Stores the all-docked layout as an ordinary value; the column is not cleared.
    co_await setHeroLayout(models::HeroLayout::allDocked());
}

Task<void> TaskRepository::recordExport()
{
    const auto keep = _self();
    const DateTime now = DateTime::now();
    co_await _writeSettings([now](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.lastExportedAt = std::optional<DateTime>(now);
        return c;
    });
}

Task<void> TaskRepository::setSecondClockOffset(std::optional<qint64> minutes)
{
    const auto keep = _self();
    co_await _writeSettings([minutes](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.secondClockOffsetMinutes = minutes;
        return c;
    });
}

// ---- account, backup and theme ----

Task<void> TaskRepository::setAccount(std::optional<models::Account> account)
{
    const auto keep = _self();
    const std::optional<QString> text = models::Account::encode(account);
    co_await _writeSettings([text](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.accountJson = text;
        return c;
    });
}

Task<void> TaskRepository::setCloudSyncState(std::optional<QString> json)
{
    const auto keep = _self();
    co_await _writeSettings([json](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.cloudSyncJson = json;
        return c;
    });
}

Task<std::optional<QString>> TaskRepository::cloudSyncState()
{
    const auto keep = _self();
    const std::optional<AppStat> row = co_await m_db->getAppStats();
    co_return row ? row->cloudSyncJson : std::nullopt;
}

Task<QString> TaskRepository::updateCloudSyncState(std::function<QString(const std::optional<QString>&)> change)
{
    const auto keep = _self();
    // The old state is read, changed and written in one transaction, so no other write can fall
    // between. change receives nothing when there is no row or no state, and the caller gets back
    // exactly the text that was stored.
    co_return co_await m_db->transaction([change = std::move(change)](sql::Executor& e) {
        QString written;
        _writeSettingsIn(e, [&](const std::optional<AppStat>& row) {
            written = change(row ? row->cloudSyncJson : std::nullopt);
            AppStatsCompanion c;
            c.cloudSyncJson = written;
            return c;
        });
        return written;
    });
}

Task<void> TaskRepository::setThemePack(std::optional<QString> id)
{
    const auto keep = _self();
    co_await _writeSettings([id](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.themePackId = id;
        return c;
    });
}

Task<void> TaskRepository::setMcpEnabled(bool on, std::optional<QString> token)
{
    const auto keep = _self();
    co_await _writeSettings([on, token](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.mcpEnabled = on;
        // Without a token the column is left out of the write, so switching on or off does not
        // touch the stored token.
        if (token)
            c.mcpToken = std::optional<QString>(*token);
        return c;
    });
}

Task<void> TaskRepository::setMcpToken(QString token)
{
    const auto keep = _self();
    co_await _writeSettings([token](const std::optional<AppStat>&) {
        AppStatsCompanion c;
        c.mcpToken = std::optional<QString>(token);
        return c;
    });
}

} // namespace tavrin::state
