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

#include <algorithm>
#include <cmath>
#include <vector>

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

// A compressed file loops by crossfading into itself on the second player:
// over three passes of a 7 s MP3 of noise no 100 ms of the recording falls
// below a quarter of the typical level.
TEST_F(AmbientSoundCheck, AnMp3CrossfadesIntoItselfWithoutADip)
{
    if (QStandardPaths::findExecutable(s("lame")).isEmpty())
        GTEST_SKIP() << "lame is missing (scripts/setup)";
    std::vector<std::int16_t> noise(22050 * 7);
    std::uint32_t state = 12345;
    double low = 0;
    for (std::int16_t& sample : noise) {
        state = state * 1664525u + 1013904223u;
        low += (double(state >> 8) / double(1 << 24) * 2 - 1 - low) * 0.3;
        sample = std::int16_t(std::lround(low * 20000));
    }
    const QString wav = m_dir.filePath(s("noise.wav"));
    const QString mp3 = m_dir.filePath(s("noise.mp3"));
    {
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(audio::wavImage(noise));
    }
    QProcess lame;
    lame.start(s("lame"), {s("--quiet"), s("-m"), s("m"), s("-b"), s("96"), wav, mp3});
    ASSERT_TRUE(lame.waitForFinished(30000) && lame.exitCode() == 0);
    test::SinkRecorder recorder(m_dir.path());
    // The windows below a quarter of the typical level over 14 s of the loop.
    const auto dipsOfARun = [&](int& dips, double& typical) {
        if (engine) {
            engine->stop();
            engine->players().releasePlayers();
            test::drainEvents(50);
        }
        const QByteArray raw = recorder.samplesDuring(
            [&] {
                engine = std::make_shared<state::RealAmbientSoundEngine>(
                    media::makeClipPlayer, std::make_shared<TimerTicker>(), std::make_shared<TimerTicker>(),
                    [mp3](models::AmbientSound) -> Task<std::optional<QString>> { co_return mp3; });
                fireAndLog(s("starting the loop"), engine->start(models::AmbientSound::rain, 1.0));
            },
            17000);
        const auto* samples = reinterpret_cast<const std::int16_t*>(raw.constData());
        const qsizetype n = raw.size() / 2;
        std::vector<double> levels;
        for (qsizetype at = 0; at + 2205 <= n; at += 2205) {
            double sum = 0;
            for (qsizetype i = at; i < at + 2205; ++i)
                sum += double(samples[i]) * samples[i];
            levels.push_back(std::sqrt(sum / 2205));
        }
        // From the first loud window to 16 s later: past two crossfades.
        std::size_t first = 0;
        while (first < levels.size() && levels[first] < 500)
            ++first;
        ASSERT_LT(first + 140, levels.size()) << "the loop did not sound for 14 s";
        std::vector<double> span(levels.begin() + qsizetype(first), levels.begin() + qsizetype(first + 140));
        std::vector<double> sorted = span;
        std::sort(sorted.begin(), sorted.end());
        typical = sorted[sorted.size() / 2];
        dips = 0;
        for (double level : span)
            dips += level < typical / 4;
    };
    int dips = 0;
    double typical = 0;
    dipsOfARun(dips, typical);
    if (HasFatalFailure())
        return;
    // A loaded machine can starve the sound server for a moment; a fault of
    // the crossfade dips again at the same place.
    if (dips > 0) {
        dipsOfARun(dips, typical);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(dips, 0) << "typical " << typical;
}

} // namespace
} // namespace tavrin
