// The ambient sound through the real media backend into a private
// PulseAudio daemon (its null sink the default output, parec of the sink's
// monitor, sox for the level): the koi pack's sound starts when theme sound
// is on at start, stops when it is turned off, and the focus timer's sound
// is heard while it runs and not while paused. The players close before the
// daemon ends.
#include "audio/wav_image.h"
#include "models/atmosphere/ambient_records.h"
#include "platform/files/app_assets.h"
#include "platform/reactive/provider_scope.h"
#include "state/atmosphere/ambient_sound_engine.h"
#include "state/repository/database_provider.h"
#include "state/repository/repository_fixture.h"
#include "state/workspace/focus_timer.h"
#include "support/pulse_source.h"
#include "support/sink_recorder.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "widgets/theme/theme_sound_driver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

bool silent(double level) { return std::isinf(level) || level < -60; }

class AmbientSoundCheck : public test::RepoTest {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(s("sqlite3")).isEmpty())
            GTEST_SKIP() << "sqlite3 is missing (scripts/setup)";
        if (const QString why = test::sinkToolsMissing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(QFileInfo::exists(QDir(files::appAssetFolder()).filePath(s("audio/koi_pond.mp3"))))
            << "the sounds are made by the build (app_assets)";
        const QString error = test::beginSinkChecks(m_pulse);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        test::RepoTest::SetUp();
        engine = std::make_shared<state::RealAmbientSoundEngine>(media::makeClipPlayer, std::make_shared<TimerTicker>(),
                                                                 std::make_shared<TimerTicker>());
    }
    void TearDown() override
    {
        delete host;
        if (engine) {
            engine->stop();
            engine->players().releasePlayers();
        }
        test::drainEvents(50);
        test::RepoTest::TearDown();
    }

    void sqlite(const QString& command)
    {
        QProcess p;
        p.start(s("sqlite3"), {s("-batch"), m_home.appSupport() + s("/tavrix.sqlite"), command});
        ASSERT_TRUE(p.waitForFinished(20000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // The app's holders over the test's database, with this engine.
    void mount()
    {
        host = new QWidget;
        new ProviderScope({state::databaseProvider.overrideWithValue(db),
                           state::ambientSoundEngineProvider.overrideWithValue(
                               std::shared_ptr<state::AmbientSoundEngine>(engine))},
                          host);
        driver = new widgets::ThemeSoundDriver(host);
    }
    ProviderContainer& c() { return ProviderScope::of(driver).container(); }

    test::TempHome m_home;
    test::PulseSource m_pulse;
    QTemporaryDir m_dir;
    std::shared_ptr<state::RealAmbientSoundEngine> engine;
    QWidget* host = nullptr;
    widgets::ThemeSoundDriver* driver = nullptr;
};

TEST_F(AmbientSoundCheck, TheKoiPacksSoundFollowsTheStoredSwitch)
{
    test::await(repo->setThemePack(s("koi")));
    // Written behind the app's back, before the holders start.
    sqlite(s("UPDATE app_stats SET ambient_tuning_json = '{\"useThemeSound\":true}';"));
    test::SinkRecorder recorder(m_dir.path());
    const double on = recorder.levelDuring([&] { mount(); }, 3000);
    EXPECT_FALSE(silent(on)) << on;
    EXPECT_EQ(driver->currentSound(), models::AmbientSound::koiPond);

    models::AmbientTuning tuning = models::AmbientTuning::defaults();
    tuning.useThemeSound = false;
    test::await(repo->setAmbientTuning(tuning));
    test::drainEvents(1000);
    const double off = recorder.levelDuring([] {}, 1000);
    EXPECT_TRUE(silent(off)) << off;
}

TEST_F(AmbientSoundCheck, TheFocusTimersSoundIsHeardWhileItRunsOnly)
{
    test::await(repo->setAmbientSound(models::AmbientSound::rain));
    mount();
    test::SinkRecorder recorder(m_dir.path());
    const double running = recorder.levelDuring(
        [&] { fireAndLog(s("starting the timer"), c().read(state::timerProvider.notifier()).start()); }, 3000);
    EXPECT_FALSE(silent(running)) << running;
    c().read(state::timerProvider.notifier()).pause();
    test::drainEvents(1000);
    const double paused = recorder.levelDuring([] {}, 1000);
    EXPECT_TRUE(silent(paused)) << paused;
    c().read(state::timerProvider.notifier()).stop();
}

// A WAV played looped wraps seamlessly: no 10 ms of the recording between
// its first and last loud sample is quiet. A tone of 450 Hz fits the 0.4 s
// file in whole cycles, so the wrap itself makes no click either.
TEST_F(AmbientSoundCheck, ALoopedWavPlaysOnWithoutAGapAtItsWrap)
{
    std::vector<std::int16_t> tone(8820);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(std::lround(16000 * std::sin(2 * M_PI * 450 * double(i) / 22050)));
    const QString path = m_dir.filePath(s("tone.wav"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(audio::wavImage(tone));
    }
    std::unique_ptr<media::ClipPlayer> player = media::makeClipPlayer();
    player->setLooping(true);
    player->setVolume(1);
    test::SinkRecorder recorder(m_dir.path());
    const QByteArray raw = recorder.samplesDuring(
        [&] {
            player->load(path);
            player->play();
        },
        2500);
    player->stop();
    const auto* samples = reinterpret_cast<const std::int16_t*>(raw.constData());
    const qsizetype n = raw.size() / 2;
    qsizetype first = 0, last = n - 1;
    while (first < n && std::abs(samples[first]) < 3000)
        ++first;
    while (last > first && std::abs(samples[last]) < 3000)
        --last;
    // At least four wraps were heard.
    ASSERT_GT(last - first, 22050 * 16 / 10) << "heard " << (last - first) << " samples";
    int quiet = 0;
    for (qsizetype at = first; at + 220 <= last; at += 110) {
        int peak = 0;
        for (qsizetype i = at; i < at + 220; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        quiet += peak < 3000;
    }
    EXPECT_EQ(quiet, 0);
}

} // namespace
} // namespace tavrin
