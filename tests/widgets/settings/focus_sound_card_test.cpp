// The Focus & Sound card over a real repository: the defaults, the sound
// level's text and steps, quick taps on the sound rows, the pomodoro chips,
// the focus sound's volume row and the track labels.
#include "widgets/settings/card_test_fixture.h"

#include "models/atmosphere/ambient_sound.h"
#include "state/settings/app_stats_provider.h"
#include "widgets/settings/focus_sound_card.h"

#include <gtest/gtest.h>

namespace tavrin::widgets::settings {
namespace {

// Exercises five settings parts placed down one window and compares them with two stores: the
// companion settings hold the sound level and the sound switches, while the app stats row holds
// the focus sound, its volume, the pomodoro and the streak option. Chips and rows are tapped by
// their label; sliders are dragged to an x position worked out from sliderRect(). Writes finish
// later, so tests wait for the stored or shown value before they check the rest. The track label
// test needs no window and formats plain data.
QString s(const char* text) { return QString::fromUtf8(text); }

// The labels double as hit keys, so these texts have to match the painted rows letter for letter.
const QString kTyping = QStringLiteral("Tap as you type");
const QString kReminders = QStringLiteral("Tap when a reminder arrives");
const QString kAsmr = QStringLiteral("Satisfying sounds (redare devs, rain drops, finishing a task)");

class FocusSoundCardTest : public test::CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        sounds = place<AmbientSoundPicker>(0, 520, 600);
        level = place<SoundLevelSlider>(620, 520, 30);
        toggles = place<SoundToggles>(660, 520, 120);
        pomodoro = place<PomodoroPicker>(790, 520, 40);
        streak = place<StreakGraceToggle>(830, 520, 30);
        host->show();
        test::drainEvents(20);
    }
    // Expects the stats row to exist, so tests call it after a tap or write has been seen to come
    // back.
    data::AppStat stats() { return *wait(db->getAppStats()); }

    AmbientSoundPicker* sounds = nullptr;
    SoundLevelSlider* level = nullptr;
    SoundToggles* toggles = nullptr;
    PomodoroPicker* pomodoro = nullptr;
    StreakGraceToggle* streak = nullptr;
};

TEST_F(FocusSoundCardTest, NothingStoredShowsTheDefaults)
{
    EXPECT_TRUE(sounds->selected(s("Off")));
    // With the sound off there is no volume slider, and sliderRect() then gives nullopt.
    EXPECT_FALSE(sounds->sliderRect(s("volume")));
    EXPECT_TRUE(pomodoro->selected(s("Off")));
    EXPECT_FALSE(pomodoro->selected(s("25 / 5")));
    EXPECT_FALSE(streak->selected(s("Let earned skips protect a streak")));
    EXPECT_DOUBLE_EQ(level->level(), 0.55);
    EXPECT_EQ(SoundLevelSlider::levelText(level->level()), s("55%"));
    for (const QString& row : {kTyping, kReminders, kAsmr})
        EXPECT_TRUE(toggles->selected(row)) << row.toStdString();
}

TEST_F(FocusSoundCardTest, TheLevelReadsAsPercentOrOffAndDragsSnapToTenths)
{
    // 0.04 is close to zero, yet it must read as a percentage and not as "off".
    EXPECT_EQ(SoundLevelSlider::levelText(0.04), s("4%"));
    EXPECT_EQ(SoundLevelSlider::levelText(0), s("off"));
    EXPECT_EQ(SoundLevelSlider::levelText(1), s("100%"));

    // The position is taken from the slider's own rectangle, so the test does not depend on how
    // much width the label leaves for it.
    const std::optional<QRectF> track = level->sliderRect(s("level"));
    ASSERT_TRUE(track);
    // 0.43 of the way along stores 0.4.
    ASSERT_TRUE(level->dragTo(s("level"), track->left() + 0.43 * track->width()));
    // 0.4 has no exact binary form and a snapped value may differ from the literal in its last
    // digits, hence the tolerance. The ends 0 and 1 are exact and are compared with ==.
    waitFor([&] { return std::abs(settings().soundLevel - 0.4) < 1e-9; });
    EXPECT_EQ(SoundLevelSlider::levelText(level->level()), s("40%"));
    // 30 px to the left of the track counts as its start and gives 0, not a negative level.
    level->dragTo(s("level"), track->left() - 30);
    waitFor([&] { return settings().soundLevel == 0; });
    EXPECT_EQ(SoundLevelSlider::levelText(level->level()), s("off"));
}

TEST_F(FocusSoundCardTest, TwoQuickTapsOnTwoSoundRowsBothStick)
{
    // Both taps start before either write is done.
    toggles->tap(kTyping);
    // The switches share one settings value. If this tap wrote back a copy read before the first
    // one, the typing row would be on again and the wait below would run out.
    toggles->tap(kAsmr);
    waitFor([&] { return !settings().typingSounds && !settings().asmrSounds; });
    EXPECT_TRUE(settings().reminderSounds);
    EXPECT_FALSE(toggles->selected(kTyping));
    EXPECT_TRUE(toggles->selected(kReminders));

    // A level change right after a tap keeps the tap.
    toggles->tap(kReminders);
    // Here two different widgets write the same settings value, so a guard inside one of them
    // would not be enough to keep the tap.
    level->dragTo(s("level"), level->sliderRect(s("level"))->right());
    waitFor([&] { return !settings().reminderSounds && settings().soundLevel == 1; });
    EXPECT_FALSE(settings().typingSounds);
}

TEST_F(FocusSoundCardTest, PomodoroChipsStoreTheirPresetAndOffKeepsTheMinutes)
{
    pomodoro->tap(s("50 / 10"));
    waitFor([&] { return pomodoro->selected(s("50 / 10")); });
    EXPECT_TRUE(stats().pomodoroEnabled);
    EXPECT_EQ(stats().pomodoroWorkMinutes, 50);
    EXPECT_EQ(stats().pomodoroBreakMinutes, 10);

    // 30 / 5 matches no preset while the pomodoro is on, so no chip may be selected, "Off"
    // included.
    wait(repo->setPomodoro(true, 30, 5));
    waitFor([&] { return !pomodoro->selected(s("50 / 10")); });
    for (const char* chip : {"Off", "25 / 5", "50 / 10"})
        EXPECT_FALSE(pomodoro->selected(s(chip))) << chip;
    // Clears the enabled flag alone; the 30 and 5 minutes stay in the row.
    pomodoro->tap(s("Off"));
    waitFor([&] { return pomodoro->selected(s("Off")); });
    EXPECT_FALSE(stats().pomodoroEnabled);
    EXPECT_EQ(stats().pomodoroWorkMinutes, 30);
    EXPECT_EQ(stats().pomodoroBreakMinutes, 5);

    streak->tap(s("Let earned skips protect a streak"));
    waitFor([&] { return streak->selected(s("Let earned skips protect a streak")); });
    EXPECT_TRUE(stats().streakGraceEnabled);
}

TEST_F(FocusSoundCardTest, AChosenSoundShowsItsVolumeRowAndAnUnknownNameReadsAsOff)
{
    // The row's key is the label from the model, while the database stores the id "rain".
    const QString rain = models::AmbientSoundX::label(models::AmbientSound::rain);
    ASSERT_TRUE(sounds->tap(rain));
    waitFor([&] { return sounds->selected(rain); });
    EXPECT_EQ(stats().ambientSoundId, s("rain"));
    const std::optional<QRectF> track = sounds->sliderRect(s("volume"));
    ASSERT_TRUE(track);
    sounds->dragTo(s("volume"), track->left() + 0.25 * track->width());
    // Unlike the sound level, the volume does not snap to tenths, which would turn 0.25 into 0.2
    // or 0.3. The tolerance covers small differences in the drag position.
    waitFor([&] { return std::abs(stats().ambientVolume - 0.25) < 0.01; });

    // Goes straight to the database, because the picker has no row to tap for a name it doesn't
    // know.
    data::AppStatsCompanion raw = data::appStatsInsert(s("singleton"));
    raw.ambientSoundId = s("gong");
    wait(db->upsertAppStats(raw));
    waitFor([&] { return sounds->selected(s("Off")); });
    EXPECT_FALSE(sounds->sliderRect(s("volume")));
}

TEST_F(FocusSoundCardTest, BadStoredLevelsDecodeToTheirDefaultOrRange)
{
    // A value of the wrong type falls back to the default, 0.55, while a number outside the range
    // is brought to the nearer end, so 7 becomes 1.
    storeRawSettings(R"({"soundLevel":"x"})");
    // The expected level is the same as with nothing stored, so a wait on the level would end at
    // once. The loaded flag is waited for instead.
    waitFor([&] { return c().read(state::companionSettingsLoadedProvider); });
    test::drainEvents(10);
    EXPECT_DOUBLE_EQ(level->level(), 0.55);
    storeRawSettings(R"({"soundLevel":7})");
    waitFor([&] { return level->level() == 1; });
}

TEST(MusicTrackLabel, RoundsToWholeSecondsAndNamesTheKey)
{
    models::GeneratedTrack track;
    struct Case {
        double seconds;
        bool major;
        const char* text;
    };
    // The seconds are rounded before they are split: 3599.6 becomes 3600 and reads "60:00", not
    // "59:60", and minutes do not carry over into hours. 59.4 rounds down to 59, and seconds are
    // padded to two digits.
    const Case cases[] = {{3599.6, false, "Calm \u00b7 60:00"}, {119.7, true, "Bright \u00b7 2:00"},
                          {59.4, false, "Calm \u00b7 0:59"},    {95.4, true, "Bright \u00b7 1:35"},
                          {0, false, "Calm \u00b7 0:00"}};
    for (const Case& c : cases) {
        track.seconds = c.seconds;
        track.major = c.major;
        EXPECT_EQ(MusicLibrarySection::trackLabel(track), QString::fromUtf8(c.text)) << c.seconds;
    }
}

} // namespace
} // namespace tavrin::widgets::settings
