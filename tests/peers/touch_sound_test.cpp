// The touch sounds through the real media backend into a private PulseAudio
// daemon: its null sink is the default output, parec records the sink's
// monitor and sox measures the level. A tap on a sparkle layer sounds
// within a second, and not at all while the sounds are off; a task
// completed through the app's repository sounds "done". Each check has a
// sound player of its own, whose players close before the daemon ends.
#include "platform/files/app_assets.h"
#include "platform/reactive/reactive.h"
#include "state/atmosphere/asmr_sfx.h"
#include "state/repository/database_provider.h"
#include "state/repository/repository_fixture.h"
#include "state/repository/task_repository_provider.h"
#include "support/pulse_source.h"
#include "support/sink_recorder.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "theme/theme_pack.h"
#include "widgets/atmosphere/asmr_touch_layer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tavrin {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class TouchSoundCheck : public test::RepoTest {
protected:
    void SetUp() override
    {
        if (const QString why = test::sinkToolsMissing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(QFileInfo::exists(QDir(files::appAssetFolder()).filePath(s("sfx/chime_0.wav"))))
            << "the sounds are made by the build (app_assets)";
        const QString error = test::beginSinkChecks(m_pulse);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        test::RepoTest::SetUp();
    }

    test::TempHome m_home;
    test::PulseSource m_pulse;
    QTemporaryDir m_dir;
};

TEST_F(TouchSoundCheck, ATapOnASparkleLayerSoundsUnlessTheSoundsAreOff)
{
    QWidget window;
    window.resize(800, 400);
    auto* layer = new widgets::AsmrTouchLayer(theme::themePackById(s("nightowl")), true, &window);
    layer->setGeometry(0, 0, 800, 400);
    state::AsmrSfx sfx;
    layer->setSoundSink([&sfx](widgets::TouchSound sound) {
        ASSERT_EQ(sound, widgets::TouchSound::chime);
        fireAndLog(s("a chime"), sfx.chime());
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    test::SinkRecorder recorder(m_dir.path());

    sfx.setEnabled(false);
    const double off = recorder.levelDuring([&] { layer->tapAt({200, 200}); }, 1000);
    EXPECT_TRUE(std::isinf(off) || off < -60) << off;
    // The effect shows all the same.
    EXPECT_TRUE(std::any_of(layer->field().effects().begin(), layer->field().effects().end(),
                            [](const widgets::TouchEffect& e) { return e.pos == QPointF(200, 200); }));

    sfx.setEnabled(true);
    const double on = recorder.levelDuring([&] { layer->tapAt({300, 200}); }, 1000);
    EXPECT_GT(on, -60) << on;
}

TEST_F(TouchSoundCheck, ATaskCompletedThroughTheAppRepositorySoundsDone)
{
    auto sfx = std::make_shared<state::AsmrSfx>();
    ProviderContainer container({state::databaseProvider.overrideWithValue(db),
                                 state::completionSoundProvider.overrideWithValue(
                                     std::shared_ptr<state::CompletionSound>(sfx))});
    auto repository = container.read(state::taskRepositoryProvider);
    put(s("t"), at(9), at(10));
    test::SinkRecorder recorder(m_dir.path());
    const double level =
        recorder.levelDuring([&] { ASSERT_TRUE(wait(repository->complete(s("t")))); }, 1000);
    EXPECT_EQ(sfx->taskDone(), 1);
    EXPECT_GT(level, -60) << level;
    container.dispose();
    repository.reset();
}

} // namespace
} // namespace tavrin
