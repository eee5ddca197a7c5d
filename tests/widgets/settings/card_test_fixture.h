#pragma once

// The preference cards' tests: painted parts placed on the fixture's window
// over a real repository, waits for what comes back, and the companion
// settings as stored or written raw.

#include "widgets/app_scope_fixture.h"

#include "state/settings/companion_settings_provider.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavrin::test {

class CardTest : public AppScopeTest {
protected:
    template <typename Part>
    Part* place(int y, int width, int height)
    {
        auto* part = new Part(host);
        part->setGeometry(0, y, width, height);
        return part;
    }
    void waitFor(const std::function<bool()>& condition)
    {
        ASSERT_TRUE(waitUntil(condition));
        drainEvents(10);
    }
    models::CompanionSettings settings() { return c().read(state::companionSettingsProvider); }
    // The companion column as given, as an import or an older build left it.
    void storeRawSettings(const char* json)
    {
        data::AppStatsCompanion raw = data::appStatsInsert(QStringLiteral("singleton"));
        raw.companionJson = QString::fromUtf8(json);
        wait(db->upsertAppStats(raw));
    }
};

} // namespace tavrin::test
