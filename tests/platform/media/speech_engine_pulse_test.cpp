// The shipped speech engine over a private PulseAudio daemon: espeak-ng's
// voice played into the microphone comes back as words. Skipped where
// pulseaudio, espeak-ng, sox or the English model is missing.
#include "platform/media/speech_engine.h"

#include "support/pulse_source.h"
#include "support/wait.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin::media {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// True only if the program ran to a normal end with exit code 0 within 30 seconds. One that cannot
// be started also gives false, because waitForFinished() then fails.
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class SpeechEnginePulse : public test::PulseTest<SpeechEnginePulse> {
public:
    // Returns the reason for the first missing tool or model, or an empty string when all are
    // there. The tests below run these tools themselves.
    static QString alsoMissing()
    {
        for (const char* tool : {"espeak-ng", "sox", "paplay"})
            if (QStandardPaths::findExecutable(s(tool)).isEmpty())
                return s(tool) + s(" is missing (scripts/setup)");
        if (!QFileInfo::exists(s("/usr/share/pocketsphinx/model/en-us/en-us.lm.bin")))
            return s("pocketsphinx-en-us is missing (scripts/setup)");
        return {};
    }
};

TEST_F(SpeechEnginePulse, SpokenWordsComeBackAsText)
{
    const QString raw = dir.filePath(s("voice.wav")), wav = dir.filePath(s("voice16k.wav"));
    ASSERT_TRUE(run(s("espeak-ng"), {s("-s"), s("140"), s("-w"), raw, s("buy milk and call mom tomorrow morning")}));
    // Converts the voice to one channel at 16000 samples a second before it is played.
    ASSERT_TRUE(run(s("sox"), {raw, s("-r"), s("16000"), s("-c"), s("1"), wav}));

    auto engine = makeSpeechEngine();
    ASSERT_TRUE(test::await(engine->initialize()));
    QStringList reports;
    test::await(engine->listen(SpeechListenOptions{}, [&](QString text) { reports.append(text); }));
    ASSERT_TRUE(engine->listening());
    // Lets the capture get going, so the first words are not lost.
    test::drainEvents(300);
    QProcess play;
    play.start(s("paplay"), {s("--device=tavrin_out"), wav});
    ASSERT_TRUE(play.waitForStarted(5000));
    // Waiting this way keeps events running, so reports can arrive during playback; a blocking
    // wait on the process would hold them up. The further 1500 ms leave time for the last words
    // before the stop.
    test::waitUntil([&] { return play.state() == QProcess::NotRunning; }, 20000);
    test::drainEvents(1500);
    test::await(engine->stop());
    EXPECT_FALSE(engine->listening());
    // The words themselves are not compared, as recognition may mishear them; some text is enough.
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_FALSE(reports.last().trimmed().isEmpty());
    // Each report is the whole text so far: the last is the longest.
    for (const QString& each : reports)
        EXPECT_LE(each.size(), reports.last().size() + 40);

    // A second session on the same engine works as well.
    reports.clear();
    test::await(engine->listen(SpeechListenOptions{}, [&](QString text) { reports.append(text); }));
    EXPECT_TRUE(engine->listening());
    test::await(engine->stop());
    EXPECT_FALSE(engine->listening());
}

TEST_F(SpeechEnginePulse, SilencePastThePauseEndsTheSession)
{
    auto engine = makeSpeechEngine();
    ASSERT_TRUE(test::await(engine->initialize()));
    SpeechListenOptions options;
    options.pauseForMs = 600;
    test::await(engine->listen(options, [](QString) {}));
    ASSERT_TRUE(engine->listening());
    // Nothing is played and stop() is never called, so only the 600 ms pause can end the session.
    EXPECT_TRUE(test::waitUntil([&] { return !engine->listening(); }, 5000));
}

TEST_F(SpeechEnginePulse, WithoutAnInputItIsUnavailableAndAStopGivesNothing)
{
    ASSERT_TRUE(pulse->removeMicrophone());
    // Qt's list of inputs follows the server a moment later.
    test::drainEvents(1000);
    auto engine = makeSpeechEngine();
    bool available = true;
    // Asks again until the engine reports no input, since the list of devices may still be out of
    // date on the first try.
    test::waitUntil([&] { return !(available = test::await(engine->initialize())); }, 5000);
    EXPECT_FALSE(available);
    QStringList reports;
    // Listening without an input must neither start a session nor report text, and the stop after
    // it must be harmless.
    test::await(engine->listen(SpeechListenOptions{}, [&](QString text) { reports.append(text); }));
    EXPECT_FALSE(engine->listening());
    test::await(engine->stop());
    EXPECT_TRUE(reports.isEmpty());
    // Puts the microphone back for whatever uses this daemon next.
    ASSERT_TRUE(pulse->addMicrophone());
}

} // namespace
} // namespace tavrin::media
