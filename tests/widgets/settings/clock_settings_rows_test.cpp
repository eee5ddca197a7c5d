// The clock rows of the Appearance card over a real repository: what they
// show with nothing stored, the custom delay field, the switches and the
// opener.
#include "widgets/app_scope_fixture.h"

#include "state/settings/atmosphere_providers.h"
#include "state/settings/companion_settings_provider.h"
#include "state/workspace/idle_clock.h"
#include "state/workspace/shell_state.h"
#include "widgets/settings/clock_settings_rows.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets::settings {
namespace {

// Checks the 12/24 hour toggle and the idle clock's rows by tapping their keys and reading the
// change back from the providers and the database. The toggle works on the companion settings and
// the rows on the ambient tuning, so the toggle's "24h" and the rows' "hourMode" are separate
// settings. Stored changes come back later and are waited for, while opening and closing the clock
// is expected within the tap itself.
QString s(const char* text) { return QString::fromUtf8(text); }

class ClockSettingsRowsTest : public test::AppScopeTest {
protected:
    // Both widgets exist before host->show(), so they become visible with it. The isVisible()
    // checks on the delay field need this, since Qt reports a child as visible only when its
    // ancestors are too.
    void SetUp() override
    {
        AppScopeTest::SetUp();
        toggle = new ClockStyleToggle(host);
        toggle->setGeometry(0, 0, 520, 60);
        rows = new ClockWidgetSettings(host);
        rows->setGeometry(0, 80, 520, 420);
        host->show();
        test::drainEvents(20);
    }
    models::AmbientTuning tuning() { return c().read(state::ambientTuningProvider); }
    // Returns the JSON text as stored, so two readings can be compared exactly. No row and an
    // empty column both give nullopt.
    std::optional<QString> storedTuningJson()
    {
        const auto row = wait(db->getAppStats());
        return row ? row->ambientTuningJson : std::nullopt;
    }
    // Drains events once the condition holds, because a provider may have the new value before the
    // widgets have taken it up.
    void waitFor(const std::function<bool()>& condition)
    {
        ASSERT_TRUE(test::waitUntil(condition));
        test::drainEvents(10);
    }
    QLineEdit* field() { return rows->customField(); }
    // Calls the commit step directly, so neither Return nor a loss of focus is needed. It drains a
    // fixed amount instead of waiting on a condition, as some commits are meant to change nothing.
    void commit(const char* text)
    {
        field()->setText(s(text));
        rows->_commitCustomSeconds();
        test::drainEvents(30);
    }

    ClockStyleToggle* toggle = nullptr;
    ClockWidgetSettings* rows = nullptr;
};

TEST_F(ClockSettingsRowsTest, NothingStoredReadsAsTheDefaults)
{
    EXPECT_TRUE(toggle->selected(s("24h")));
    EXPECT_FALSE(toggle->selected(s("12h")));
    EXPECT_EQ(toggle->subtitle(), s("Clocks read 13:30, 09:00."));
    EXPECT_TRUE(rows->selected(s("enabled")));
    EXPECT_TRUE(rows->selected(s("auto")));
    EXPECT_TRUE(rows->selected(s("1m")));
    EXPECT_TRUE(rows->selected(s("Glass flip")));
    EXPECT_FALSE(rows->selected(s("hourMode")));
    EXPECT_FALSE(rows->selected(s("Seconds")));
    // The default of 60 seconds is the "1m" preset, so the field shows 60 without being
    // highlighted.
    EXPECT_FALSE(rows->customHighlighted());
    EXPECT_EQ(field()->text(), s("60"));
    EXPECT_TRUE(field()->isVisible());

    toggle->tap(s("12h"));
    waitFor([&] { return c().read(state::companionSettingsProvider).clock12; });
    EXPECT_EQ(toggle->subtitle(), s("Clocks read 1:30, 9:00."));
    EXPECT_TRUE(toggle->selected(s("12h")));
    toggle->tap(s("24h"));
    waitFor([&] { return !c().read(state::companionSettingsProvider).clock12; });
}

TEST_F(ClockSettingsRowsTest, TheCustomDelayIsClampedWrittenBackAndStoredOnlyWhenNew)
{
    // The range is 10 to 3600 seconds. 0 is raised to 10, which is also the "10s" preset; 3601 is
    // cut to 3600, which no preset has, so the custom field is highlighted instead.
    commit("0");
    waitFor([&] { return tuning().idleClockTimeoutSeconds == 10; });
    EXPECT_EQ(field()->text(), s("10"));
    EXPECT_TRUE(rows->selected(s("10s")));
    commit("3601");
    waitFor([&] { return tuning().idleClockTimeoutSeconds == 3600; });
    EXPECT_EQ(field()->text(), s("3600"));
    EXPECT_TRUE(rows->customHighlighted());
    for (const char* preset : {"10s", "30s", "1m", "3m", "5m"})
        EXPECT_FALSE(rows->selected(s(preset))) << preset;

    // The text is read as a number and the field rewritten from it, so the leading zero goes. 180
    // is 3 x 60, which moves the highlight from the field to the "3m" preset.
    commit("0180");
    waitFor([&] { return tuning().idleClockTimeoutSeconds == 180; });
    EXPECT_EQ(field()->text(), s("180"));
    EXPECT_TRUE(rows->selected(s("3m")));
    EXPECT_FALSE(rows->customHighlighted());

    // The same value again stores nothing; an emptied field shows the stored value.
    const auto before = storedTuningJson();
    commit("180");
    commit("");
    EXPECT_EQ(field()->text(), s("180"));
    EXPECT_EQ(storedTuningJson(), before);

    // A preset writes its value into the field.
    rows->tap(s("5m"));
    waitFor([&] { return tuning().idleClockTimeoutSeconds == 300; });
    EXPECT_EQ(field()->text(), s("300"));
    // Only digits, four at most.
    QTest::keyClicks(field(), s("x12345"));
    // The field held "300" before the keys were sent, so the exact result depends on cursor and
    // selection. The checks therefore bound the text and don't name it.
    EXPECT_LE(field()->text().size(), 4);
    for (QChar ch : field()->text())
        EXPECT_TRUE(ch.isDigit());
}

TEST_F(ClockSettingsRowsTest, SwitchesHideTheirRowsKeepTheDelayAndCloseAnOpenClock)
{
    // Moves the delay off its default first, so a switch that reset it would be noticed.
    rows->tap(s("3m"));
    waitFor([&] { return tuning().idleClockTimeoutSeconds == 180; });
    rows->tap(s("auto"));
    waitFor([&] { return !tuning().idleClockAutoFullscreen; });
    EXPECT_FALSE(rows->hit(s("3m")));
    EXPECT_FALSE(field()->isVisible());
    rows->tap(s("auto"));
    waitFor([&] { return tuning().idleClockAutoFullscreen; });
    EXPECT_TRUE(rows->selected(s("3m")));

    rows->tap(s("Studio"));
    // The label and the stored id differ: "Studio" is stored as "bold".
    waitFor([&] { return tuning().clockStyle == s("bold"); });
    rows->tap(s("hourMode"));
    waitFor([&] { return tuning().clock24h; });
    EXPECT_TRUE(rows->selected(s("hourMode")));
    rows->tap(s("Seconds"));
    waitFor([&] { return tuning().clockShowSeconds; });

    // Opened first so that the opener's closing of the settings can be seen.
    c().read(state::settingsOpenProvider.notifier()).set(true);
    rows->tap(s("Show clock in top panel"));
    EXPECT_FALSE(c().read(state::settingsOpenProvider));
    EXPECT_TRUE(c().read(state::idleClockActiveProvider));
    EXPECT_TRUE(c().read(state::idleClockPinnedProvider));

    // The clock opened above must close during this tap, before the stored switch has come back.
    // Switching the widget off hides the delay rows but leaves the 180 seconds stored.
    rows->tap(s("enabled"));
    EXPECT_FALSE(c().read(state::idleClockActiveProvider)) << "closed at once";
    EXPECT_FALSE(c().read(state::idleClockPinnedProvider));
    waitFor([&] { return !tuning().clockWidgetEnabled; });
    EXPECT_EQ(rows->hitKeys(), QStringList{s("enabled")});
    EXPECT_FALSE(field()->isVisible());
    EXPECT_EQ(tuning().idleClockTimeoutSeconds, 180);
}

} // namespace
} // namespace tavrin::widgets::settings
