// The invisible drivers of the app root: the theme's sound follows the
// tuning, the pack and the focus timer, passing on only real volume
// changes; the app icon follows the companion settings once they are read.
#include "widgets/theme/app_icon_driver.h"
#include "widgets/theme/theme_sound_driver.h"

#include "widgets/app_scope_fixture.h"
#include "models/atmosphere/ambient_records.h"
#include "models/companion/companion_settings.h"
#include "state/workspace/focus_timer.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace tavrin;
using models::AmbientSound;
using widgets::ThemeSoundDriver;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Stands in for the sound engine and plays nothing. Each call becomes one line of text, such as
// "start rain 0.5" or "stop", so a test can compare the calls and their order with a plain list of
// strings.
class RecordingEngine : public state::AmbientSoundEngine {
public:
    Task<void> start(std::optional<AmbientSound> sound, double volume) override
    {
        // No sound is written as "none", which keeps a start without a sound distinct from a stop.
        calls.append(s("start ") + (sound ? models::toName(*sound) : s("none")) + s(" ") + QString::number(volume));
        co_return;
    }
    void stop() override { calls.append(s("stop")); }
    void setVolume(double volume) override { calls.append(s("volume ") + QString::number(volume)); }
    // Hands over the calls and empties the list in one go, so the next check sees only what came
    // after this one.
    QStringList take() { return std::exchange(calls, {}); }
    QStringList calls;
};

class SoundDriverTest : public test::AppScopeTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        // The provider and the fixture share one engine, so the test can read the calls that the
        // driver makes through the provider. The pointer is given as the base type, which is what
        // the driver works with.
        return {state::ambientSoundEngineProvider.overrideWithValue(std::shared_ptr<state::AmbientSoundEngine>(engine))};
    }
    std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
};

// One driver runs through all the steps, so each row depends on the state left by the rows before
// it. Moving or removing a row changes what the later ones should expect.
TEST_F(SoundDriverTest, SyncPassesOnlyRealChangesAndYieldsToARunningTimer)
{
    auto* driver = new ThemeSoundDriver(host);
    struct Step {
        std::optional<AmbientSound> sound;
        bool use;
        bool timer;
        double volume;
        QStringList calls;
    };
    const std::optional<AmbientSound> rain = AmbientSound::rain;
    // A volume is compared with the last one passed on, not the last one offered. After 0.5, the
    // value 0.505 is only 0.005 away and is dropped; 0.51 is then 0.01 away from 0.5 and goes
    // through, though it is just 0.005 away from 0.505.
    const Step steps[] = {
        {rain, true, false, 0.5, {s("start rain 0.5")}},
        {rain, true, false, 0.505, {}},                // within the step: nothing
        {rain, true, false, 0.51, {s("volume 0.51")}}, // beyond it
        {rain, true, false, 0.505, {}},
        {rain, true, true, 0.51, {}}, // the timer owns the engine
        {rain, true, false, 0.51, {s("start rain 0.51")}}, // idle again: afresh
        {AmbientSound::ocean, true, false, 0.51, {s("start ocean 0.51")}},
        {std::nullopt, true, false, 0.51, {s("start none 0.51")}}, // no sound stops it
        {std::nullopt, true, false, 0.7, {s("volume 0.7")}},
        {rain, false, false, 0.7, {}}, // off with nothing current
        {rain, true, false, 0.7, {s("start rain 0.7")}},
        {rain, false, false, 0.7, {s("stop")}},
    };
    int index = 0;
    for (const Step& step : steps) {
        // Called directly with the values, so no providers or events stand between a step and its
        // calls.
        driver->_sync(step.sound, step.use, step.timer, step.volume);
        EXPECT_EQ(engine->take(), step.calls) << "step " << index;
        ++index;
    }
}

TEST_F(SoundDriverTest, TheDriverFollowsTheStoredTuningAndStopsWithItself)
{
    auto* driver = new ThemeSoundDriver(host);
    // Gives the driver time to read the stored tuning, so the empty list below means that it chose
    // silence, not that it had yet to run.
    test::drainEvents(50);
    EXPECT_EQ(engine->take(), QStringList());
    models::AmbientTuning tuning = models::AmbientTuning::defaults();
    tuning.useThemeSound = true;
    tuning.soundOverride = s("koiPond");
    test::await(repo->setAmbientTuning(tuning));
    // The stored change reaches the driver through the event loop, so the test waits for the first
    // call before it compares.
    ASSERT_TRUE(test::waitUntil([&] { return !engine->calls.isEmpty(); }));
    EXPECT_EQ(engine->take(), QStringList{s("start koiPond 0.5")});
    tuning.useThemeSound = false;
    test::await(repo->setAmbientTuning(tuning));
    ASSERT_TRUE(test::waitUntil([&] { return !engine->calls.isEmpty(); }));
    EXPECT_EQ(engine->take(), QStringList{s("stop")});
    tuning.useThemeSound = true;
    test::await(repo->setAmbientTuning(tuning));
    ASSERT_TRUE(test::waitUntil([&] { return !engine->calls.isEmpty(); }));
    // Drops the restart, so that the list after the delete can hold only what the destructor did.
    engine->take();
    // The sound is still on here. Nothing waits for events afterwards, so the stop must come from
    // within the destructor.
    delete driver;
    EXPECT_EQ(engine->take(), QStringList{s("stop")});
}

TEST_F(SoundDriverTest, TheIconDriverAppliesTheStoredIconAfterEachSettingsChange)
{
    QStringList applied;
    new widgets::AppIconDriver(host, [&applied](QString icon) -> Task<void> {
        applied.append(icon);
        co_return;
    });
    // An icon is applied even though the test has stored no setting yet.
    ASSERT_TRUE(test::waitUntil([&] { return !applied.isEmpty(); }));
    EXPECT_EQ(applied, QStringList{s("default")});
    models::CompanionSettings settings;
    settings.appIcon = s("sunset");
    test::await(repo->setCompanionSettings(settings));
    // Waits for a count rather than a value, and then looks at the last entry, so a repeated
    // application in between does no harm.
    ASSERT_TRUE(test::waitUntil([&] { return applied.size() >= 2; }));
    EXPECT_EQ(applied.last(), s("sunset"));
}

} // namespace
