// The companion's invisible drivers: the music follows the music settings
// without needless restarts, the sound switches and level reach both sound
// players, typed keys blip (once per press, never consumed) only in a
// writable field, and the update notice is said once per run or per build.
#include "widgets/companion/chiptune_driver.h"
#include "widgets/companion/companion_sfx_driver.h"
#include "widgets/companion/global_typing_blips.h"
#include "widgets/companion/update_notice_driver.h"

#include "widgets/app_scope_fixture.h"
#include "models/companion/companion_settings.h"
#include "state/atmosphere/asmr_sfx.h"
#include "state/companion/companion_controller.h"
#include "state/companion/companion_sfx.h"
#include "state/online/app_config.h"
#include "state/online/auto_updater.h"
#include "state/settings/companion_settings_provider.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tavrin;
using widgets::ChiptuneDriver;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class CompanionDriversTest : public test::AppScopeTest {
protected:
    // Stands in for the music player by logging each call as text, so a test can compare both the
    // calls and their order. Play and mood are coroutines that finish at once. The callbacks write
    // into this fixture, so the driver using them must be gone before it is.
    ChiptuneDriver::Music recordingMusic()
    {
        return ChiptuneDriver::Music{
            [this](double v) { music.append(s("volume ") + QString::number(v)); },
            [this](models::ChipTrack t, double v) -> Task<void> {
                music.append(s("play ") + t.id + s(" ") + QString::number(v));
                co_return;
            },
            [this]() -> Task<void> {
                music.append(s("mood"));
                co_return;
            },
            [this] { music.append(s("stop")); },
        };
    }
    // Hands over the log and leaves it empty, so each check sees only the calls made since the one
    // before.
    QStringList takeMusic() { return std::exchange(music, {}); }

    // Waits for the write itself, then runs the event loop for a moment so that listeners of the
    // settings can react.
    void store(const std::function<void(models::CompanionSettings&)>& change)
    {
        test::await(repo->updateCompanionSettings(change));
        test::drainEvents(30);
    }

    QStringList music;
};

TEST_F(CompanionDriversTest, TheMusicRestartsOnlyWhenItMustAndStopsWithTheDriver)
{
    auto* driver = new ChiptuneDriver(host, recordingMusic());
    test::drainEvents(30);
    // The settings start with the music off: the first off stops.
    EXPECT_EQ(takeMusic(), QStringList{s("stop")});
    struct Step {
        bool on;
        std::optional<QString> id;
        double volume;
        QStringList calls;
    };
    const std::optional<QString> east = s("east_town");
    // The rows build on each other, because the driver remembers the last volume, the track and
    // whether it plays. Volume 0.4 is passed on in the second row, so turning the music on again
    // later needs only the play call. An unknown id falls back to the mood music, and repeating it
    // does nothing, yet going from the unknown id to none starts the mood music afresh.
    const Step steps[] = {
        {true, east, 0.3, {s("volume 0.3"), s("play east_town 0.3")}},
        {true, east, 0.4, {s("volume 0.4")}}, // no restart
        {false, east, 0.4, {s("stop")}},
        {false, east, 0.4, {}}, // already stopped
        {true, east, 0.4, {s("play east_town 0.4")}}, // the volume was recorded
        {true, s("nope"), 0.4, {s("mood")}},
        {true, s("nope"), 0.4, {}},
        {true, std::nullopt, 0.4, {s("mood")}},
    };
    int index = 0;
    for (const Step& step : steps) {
        // Called directly and checked without running the event loop, so the calls must be made
        // before _sync returns.
        driver->_sync(step.on, step.id, step.volume);
        EXPECT_EQ(takeMusic(), step.calls) << "step " << index;
        ++index;
    }
    // Through the stored settings.
    store([](models::CompanionSettings& c) {
        c.music = true;
        c.track = s("east_town");
        c.musicVolume = 0.3;
    });
    ASSERT_TRUE(test::waitUntil([&] { return !music.isEmpty(); }));
    // The direct steps left the driver at volume 0.4 with no track, so the stored 0.3 and
    // east_town must bring both calls, the volume first.
    EXPECT_EQ(takeMusic(), (QStringList{s("volume 0.3"), s("play east_town 0.3")}));
    delete driver;
    // The music was playing, so destroying the driver has to stop it; otherwise it would go on
    // with nothing left to control it.
    EXPECT_EQ(takeMusic(), QStringList{s("stop")});
}

TEST_F(CompanionDriversTest, TheSoundSwitchesAndLevelReachBothPlayers)
{
    // Both players get a factory that returns null, so this test looks at their switches and
    // levels and needs no sound output.
    state::CompanionSfx blip([] { return nullptr; });
    state::AsmrSfx touch([] { return nullptr; });
    // Stored before the driver exists: the first half checks that the driver applies the settings
    // it finds, the second that it follows a later change.
    store([](models::CompanionSettings& c) {
        c.typingSounds = false;
        c.asmrSounds = false;
        c.soundLevel = 0.3;
    });
    new widgets::CompanionSfxDriver(host, &blip, &touch);
    test::drainEvents(30);
    EXPECT_FALSE(blip.typingOn());
    // The reminder switch was not among the stored changes, so it still has its default, which is
    // on.
    EXPECT_TRUE(blip.notifyOn());
    EXPECT_DOUBLE_EQ(blip.level(), 0.3);
    EXPECT_FALSE(touch.enabled());
    EXPECT_DOUBLE_EQ(touch.volume(), 0.3);

    store([](models::CompanionSettings& c) {
        c.typingSounds = true;
        c.reminderSounds = false;
        c.asmrSounds = true;
        c.soundLevel = 0.7;
    });
    // The four changes go out in one store, so the level's arrival serves as the sign for the
    // rest. The exact comparison works because 0.7 is handed through without arithmetic.
    ASSERT_TRUE(test::waitUntil([&] { return blip.level() == 0.7; }));
    EXPECT_TRUE(blip.typingOn());
    EXPECT_FALSE(blip.notifyOn());
    EXPECT_TRUE(touch.enabled());
    EXPECT_DOUBLE_EQ(touch.volume(), 0.7);
}

TEST_F(CompanionDriversTest, OnlyKeysThatTypeIntoAWritableFieldBlip)
{
    int blips = 0;
    widgets::GlobalTypingBlips blipper(nullptr, [&blips] { ++blips; });
    auto* field = new QLineEdit(host);
    auto* locked = new QLineEdit(host);
    locked->setReadOnly(true);
    auto* button = new QPushButton(s("Go"), host);
    auto* plain = new QWidget(host); // a painted view such as the timeline
    plain->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(host);
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(locked), static_cast<QWidget*>(button),
                       plain})
        layout->addWidget(w);
    host->show();
    // Qt reports a focus widget only for the active window, so the host must be made active before
    // the focus can be waited for.
    QApplication::setActiveWindow(host);
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field; }));

    // Sends a press and its release straight to the widget. sendEvent delivers before it returns,
    // so the count can be read right away, and a release that blipped as well would show as two.
    const auto press = [](QWidget* to, int key, const char* text, bool repeat = false,
                          Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, mods, s(text), repeat);
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, s(text), repeat);
        QApplication::sendEvent(to, &up);
    };
    struct Case {
        const char* name;
        int key;
        const char* text;
        bool repeat;
        int blips;
    };
    // Backspace and Delete blip although their text is a control character. The Ctrl+C row carries
    // no modifier flag, so it is its key and text alone, "\x03", that must keep it silent. A held
    // key arrives as a repeat and adds nothing.
    const Case cases[] = {
        {"a", Qt::Key_A, "a", false, 1},       {"a held", Qt::Key_A, "a", true, 0},
        {"Backspace", Qt::Key_Backspace, "\b", false, 1}, {"Delete", Qt::Key_Delete, "\x7f", false, 1},
        {"Left", Qt::Key_Left, "", false, 0},  {"Shift", Qt::Key_Shift, "", false, 0},
        {"Ctrl+C", Qt::Key_C, "\x03", false, 0},
    };
    for (const Case& c : cases) {
        blips = 0;
        press(field, c.key, c.text, c.repeat);
        EXPECT_EQ(blips, c.blips) << c.name;
    }
    // The letters still reached the field (the held one too).
    field->clear();
    press(field, Qt::Key_H, "h");
    press(field, Qt::Key_I, "i");
    // The driver only listens: had it consumed the key events, the field would be empty.
    EXPECT_EQ(field->text(), s("hi"));

    // Each widget really takes the focus first, so the silence comes from what it is and not from
    // a missing focus.
    for (QWidget* elsewhere : {static_cast<QWidget*>(locked), static_cast<QWidget*>(button), plain}) {
        elsewhere->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == elsewhere; }));
        blips = 0;
        press(elsewhere, Qt::Key_A, "a");
        EXPECT_EQ(blips, 0) << elsewhere->metaObject()->className();
    }

    // A window never activated (no window manager) still types into its field.
    QWidget other;
    auto* otherField = new QLineEdit(&other);
    other.show();
    // Activating the host again keeps the second window inactive, so its field cannot become the
    // application's focus widget.
    QApplication::setActiveWindow(host);
    otherField->setFocus();
    // Guards the case itself: if the field did have the application's focus, the blip below would
    // prove nothing about inactive windows.
    ASSERT_NE(QApplication::focusWidget(), otherField);
    blips = 0;
    press(otherField, Qt::Key_A, "a");
    EXPECT_EQ(blips, 1);
    EXPECT_EQ(otherField->text(), s("a"));
}

// Feeds the notice driver with a made-up app config and a made-up running build, and collects what
// the companion says in return. The config goes through the real provider chain, so each setConfig
// rebuilds whatever watches it.
class UpdateNoticeTest : public CompanionDriversTest {
protected:
    void SetUp() override
    {
        CompanionDriversTest::SetUp();
        // Build 15 is older than the latest builds 17 and 18 used below, so a notice is due unless
        // a test sets another number.
        state::InstallFacts::setRunningBuildForTests(std::optional<qint64>(15));
    }
    void TearDown() override
    {
        // The made-up build is static and would leak into later tests. An empty outer optional
        // removes it, which differs from a set one holding an empty number: that stands for a
        // version without a build.
        state::InstallFacts::setRunningBuildForTests(std::nullopt);
        CompanionDriversTest::TearDown();
    }
    // Replaces the app config by one that watches the config provider below, so a test can change
    // it while the driver is running.
    std::vector<Override> moreOverrides() override
    {
        return {state::appConfigProvider.overrideWith([](Ref& ref) { return ref.watch(config); })};
    }
    void setConfig(state::AppConfig value)
    {
        c().read(config.notifier()).set(value);
        test::drainEvents(30);
    }
    // Every line the companion said since the last call; waits for the
    // first when some are expected (a loaded machine answers late).
    QStringList said(bool expectSome = false)
    {
        // Without the wait an empty result would be ambiguous on a slow machine. Where silence is
        // expected there is nothing to wait for, and the drain in setConfig has to do.
        if (expectSome)
            test::waitUntil([&] { return !speeches.isEmpty(); });
        QStringList out;
        for (const state::CompanionSpeech& speech : speeches) {
            EXPECT_EQ(speech.reply.feeling, std::optional<QString>(s("content")));
            out.append(speech.reply.text);
        }
        // Emptied so that the next call reports only newer lines, which is what makes a repeated
        // notice visible.
        speeches.clear();
        return out;
    }
    // Must run before the driver is created, or its first line could be missed. The provider may
    // also hold no speech, and that is skipped.
    void follow()
    {
        listening = c().listen(state::companionProvider, [this](const std::optional<state::CompanionSpeech>& speech) {
            if (speech)
                speeches.append(*speech);
        });
    }
    std::optional<qint64> storedBuild()
    {
        return c().read(state::companionSettingsProvider).updateNoticeBuild;
    }

    // Static so that the override's lambda, which captures nothing, can reach it.
    static inline const StateProvider<state::AppConfig> config{state::AppConfig{}, QStringLiteral("noticeConfig")};
    QList<state::CompanionSpeech> speeches;
    Subscription listening;
};

TEST_F(UpdateNoticeTest, EachLineIsSaidOnceAndTheNewBuildIsRemembered)
{
    using widgets::UpdateNoticeDriver;
    follow();
    // No latest build: nothing.
    setConfig(state::AppConfig{std::nullopt, 16, false});
    auto* driver = new UpdateNoticeDriver(host);
    test::drainEvents(50);
    EXPECT_EQ(said(), QStringList());

    setConfig(state::AppConfig{17, 16, false});
    // With build 15 running and 17 the latest, the first rebuild brings this line, and nothing is
    // stored for it.
    EXPECT_EQ(said(true), QStringList{UpdateNoticeDriver::outdatedLine()});
    EXPECT_EQ(storedBuild(), std::nullopt);
    // A later rebuild brings the other line once, remembered.
    setConfig(state::AppConfig{17, 16, true});
    EXPECT_EQ(said(true), QStringList{UpdateNoticeDriver::newBuildLine()});
    ASSERT_TRUE(test::waitUntil([&] { return storedBuild() == std::optional<qint64>(17); }));
    // Both lines have been said by this driver and 17 is stored, so a third rebuild stays silent.
    setConfig(state::AppConfig{17, 16, false});
    EXPECT_EQ(said(), QStringList());
    delete driver;

    // The next run: only the first line, also after rebuilds.
    setConfig(state::AppConfig{});
    // A new driver stands for a new run: what it has already said is forgotten, but the stored 17
    // is still there. So the outdated line comes again and the new-build line does not.
    driver = new UpdateNoticeDriver(host);
    setConfig(state::AppConfig{17, 16, false});
    setConfig(state::AppConfig{17, 16, true});
    // Two configs were set before this check, yet the line may be there only once.
    EXPECT_EQ(said(true), QStringList{UpdateNoticeDriver::outdatedLine()});
    // A newer latest build is new again.
    setConfig(state::AppConfig{18, 16, false});
    EXPECT_EQ(said(true), QStringList{UpdateNoticeDriver::newBuildLine()});
    ASSERT_TRUE(test::waitUntil([&] { return storedBuild() == std::optional<qint64>(18); }));
}

TEST_F(UpdateNoticeTest, AnUpToDateBuildHearsNothing)
{
    follow();
    // Replaces the 15 from SetUp before the driver exists; the running build now equals the latest
    // one.
    state::InstallFacts::setRunningBuildForTests(std::optional<qint64>(17));
    setConfig(state::AppConfig{17, 16, false});
    new widgets::UpdateNoticeDriver(host);
    test::drainEvents(50);
    setConfig(state::AppConfig{17, 16, true});
    EXPECT_EQ(said(), QStringList());
    // No build number in the version text: nothing either.
    state::InstallFacts::setRunningBuildForTests(std::optional<std::optional<qint64>>(std::optional<qint64>()));
    // 18 is above the earlier 17, but without a running build there is nothing to compare it with.
    setConfig(state::AppConfig{18, 16, false});
    EXPECT_EQ(said(), QStringList());
}

} // namespace
