// The real recorder over a private PulseAudio daemon with one source: what
// it writes is read back by ffprobe. Skipped where pulseaudio or ffprobe is
// missing.
#include "platform/media/voice_recorder.h"

#include "support/pulse_source.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tavrin::media {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

struct Probe {
    QString codec, profile;
    int rate = 0, channels = 0;
    double seconds = 0;
    qint64 bitRate = 0;
    QString error;
};

// Runs ffprobe on the file and fills the result from its JSON answer. When ffprobe is late or
// finds no single stream, the fields keep their defaults, so a comparison such as codec against
// "aac" fails, and error holds what ffprobe said for the failure message.
Probe probe(const QString& path)
{
    QProcess run;
    run.start(s("ffprobe"), {s("-v"), s("error"), s("-show_entries"),
                             s("stream=codec_name,profile,sample_rate,channels,duration,bit_rate"), s("-of"), s("json"),
                             path});
    Probe out;
    if (!run.waitForFinished(20000)) {
        out.error = s("ffprobe did not finish");
        return out;
    }
    out.error = QString::fromUtf8(run.readAllStandardError());
    const QJsonArray streams = QJsonDocument::fromJson(run.readAllStandardOutput()).object()[s("streams")].toArray();
    if (streams.size() != 1)
        return out;
    const QJsonObject a = streams[0].toObject();
    out.codec = a[s("codec_name")].toString();
    out.profile = a[s("profile")].toString();
    // ffprobe prints the sample rate, duration and bit rate as JSON strings and the channel count
    // as a number. toInt() straight on a string value would give 0, hence the detour over
    // toString().
    out.rate = a[s("sample_rate")].toString().toInt();
    out.channels = a[s("channels")].toInt();
    out.seconds = a[s("duration")].toString().toDouble();
    out.bitRate = a[s("bit_rate")].toString().toLongLong();
    return out;
}

class VoiceRecorderPulse : public test::PulseTest<VoiceRecorderPulse> {
protected:
    void SetUp() override
    {
        PulseTest::SetUp();
        // A skip or a fatal failure inside the base SetUp returns from that function alone.
        // Without this check the lines below would go on and use a daemon that may not have
        // started.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A test that unplugged the microphone plugs it in again.
        if (!test::await(makeVoiceRecorder()->hasPermission())) {
            ASSERT_TRUE(pulse->addMicrophone());
            // The new source does not show up at once, so a fresh recorder is asked again and
            // again for up to five seconds.
            ASSERT_TRUE(test::waitUntil([] { return test::await(makeVoiceRecorder()->hasPermission()); }, 5000));
        }
    }

    QString file(const char* name) const { return dir.filePath(s(name)); }
};

TEST_F(VoiceRecorderPulse, TwoSecondsAreStereoAacLcAt44100)
{
    // Sound to encode: silence would take a few kbit/s only.
    ASSERT_TRUE(pulse->playNoise());
    auto recorder = makeVoiceRecorder();
    EXPECT_TRUE(test::await(recorder->hasPermission()));
    const QString path = file("t-42_1767225600000.m4a");
    ASSERT_TRUE(test::await(recorder->start(path)));
    EXPECT_TRUE(recorder->recording());
    // Started once is enough: a second start while it runs is refused.
    EXPECT_FALSE(test::await(recorder->start(file("again.m4a"))));
    EXPECT_FALSE(QFileInfo::exists(file("again.m4a")));
    // The clip lasts about as long as this wait. Starting and stopping shift it a little, which is
    // why the length is checked loosely below, between 1.5 and 3 seconds.
    test::drainEvents(2000);
    const std::optional<QString> done = test::await(recorder->stop());
    ASSERT_TRUE(done.has_value());
    // stop() hands back the very path given to start(), and the refused second start has not
    // replaced it.
    EXPECT_EQ(*done, path);
    EXPECT_FALSE(recorder->recording());
    EXPECT_TRUE(mp4Complete(path));
    const Probe p = probe(path);
    EXPECT_EQ(p.codec, s("aac")) << p.error.toStdString();
    EXPECT_EQ(p.profile, s("LC"));
    EXPECT_EQ(p.rate, 44100);
    EXPECT_EQ(p.channels, 2);
    EXPECT_GT(p.seconds, 1.5);
    EXPECT_LT(p.seconds, 3.0);
    EXPECT_GT(p.bitRate, 100'000);
    EXPECT_LE(p.bitRate, 140'000);
    // Nothing more to stop; the recorder takes another clip.
    EXPECT_FALSE(test::await(recorder->stop()).has_value());
    const QString second = file("second.m4a");
    ASSERT_TRUE(test::await(recorder->start(second)));
    test::drainEvents(500);
    EXPECT_EQ(test::await(recorder->stop()), std::optional<QString>(second));
    EXPECT_EQ(probe(second).codec, s("aac"));
}

TEST_F(VoiceRecorderPulse, APathItCannotWriteStartsNothingAndLosesNothing)
{
    QDir(dir.path()).mkdir(s("folder.m4a"));
    QFile kept(file("kept.m4a"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("an earlier note");
    kept.close();
    QDir(dir.path()).mkdir(s("locked"));
    // Read and execute without write: the folder can be entered and listed, but no file can be
    // made in it.
    QFile::setPermissions(file("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    struct Case {
        const char* what;
        QString path;
    };
    const Case cases[] = {
        {"a folder", file("folder.m4a")},
        {"a file already there", file("kept.m4a")},
        {"a missing folder", file("gone/x.m4a")},
        {"a folder nobody may write into", s("/proc/tavrin-voice.m4a")},
        {"a locked folder", file("locked/x.m4a")},
    };
    auto recorder = makeVoiceRecorder();
    for (const Case& c : cases) {
        if (QString::fromUtf8(c.what) == s("a locked folder") && geteuid() == 0)
            continue; // root writes anywhere
        EXPECT_FALSE(test::await(recorder->start(c.path))) << c.what;
        EXPECT_FALSE(recorder->recording()) << c.what;
        // A refused start must leave no session behind, so a stop right after it has no file to
        // give. One recorder goes through all the cases, so a leftover from one would show in the
        // next.
        EXPECT_FALSE(test::await(recorder->stop()).has_value()) << c.what;
    }
    EXPECT_TRUE(QFileInfo(file("folder.m4a")).isDir());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The earlier content is compared byte for byte: a start that opened the file for writing
    // before refusing would have emptied it.
    EXPECT_EQ(kept.readAll(), QByteArray("an earlier note"));
    EXPECT_FALSE(QFileInfo::exists(file("locked/x.m4a")));
    // The recorder still works after them.
    ASSERT_TRUE(test::await(recorder->start(file("fine.m4a"))));
    test::drainEvents(300);
    EXPECT_TRUE(test::await(recorder->stop()).has_value());
    QFile::setPermissions(file("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(VoiceRecorderPulse, AMicrophoneThatGoesKeepsWhatCameBefore)
{
    auto recorder = makeVoiceRecorder();
    // The spy has to be connected before the microphone goes, or the signal could pass unseen.
    QSignalSpy cut(recorder.get(), &VoiceRecorder::interrupted);
    const QString path = file("cut.m4a");
    ASSERT_TRUE(test::await(recorder->start(path)));
    test::drainEvents(1500);
    ASSERT_TRUE(pulse->removeMicrophone());
    ASSERT_TRUE(test::waitUntil([&] { return cut.count() > 0; }, 8000)) << "the recorder did not notice";
    // The interruption has already ended the recording by itself, yet the clip is not lost: the
    // stop below still returns its path.
    EXPECT_FALSE(recorder->recording());
    const std::optional<QString> done = test::await(recorder->stop());
    ASSERT_TRUE(done.has_value());
    const Probe p = probe(*done);
    EXPECT_EQ(p.codec, s("aac")) << p.error.toStdString();
    EXPECT_EQ(p.channels, 2);
    // About 1.5 seconds were recorded. The bound leaves room for sound that had not reached the
    // file when the source went.
    EXPECT_GT(p.seconds, 0.8);
    // No microphone now: refused, and a start writes nothing.
    EXPECT_TRUE(test::waitUntil([&] { return !test::await(recorder->hasPermission()); }, 5000));
    EXPECT_FALSE(test::await(recorder->start(file("none.m4a"))));
    EXPECT_FALSE(QFileInfo::exists(file("none.m4a")));
}

TEST_F(VoiceRecorderPulse, TwoStopsAtOnceGetTheSameFile)
{
    auto recorder = makeVoiceRecorder();
    const QString path = file("twice.m4a");
    ASSERT_TRUE(test::await(recorder->start(path)));
    test::drainEvents(500);
    // The panel's stop and the closing panel's finish.
    std::optional<std::optional<QString>> first, second;
    // The outer optional tells whether the coroutine has finished, the inner one is the answer of
    // stop(). The captures live in this lambda object and not in the coroutine frame, so run must
    // outlive both tasks; the target pointer is a parameter and is copied into the frame.
    auto run = [&](std::optional<std::optional<QString>>* into) -> Task<void> {
        *into = co_await recorder->stop();
    };
    auto a = run(&first);
    // The second stop is asked for before the event loop has been pumped for the first. Both must
    // end with the path; an empty answer for the later caller would look as if nothing had been
    // recorded.
    auto b = run(&second);
    ASSERT_TRUE(test::waitUntil([&] { return first && second; }, 10000));
    EXPECT_EQ(*first, std::optional<QString>(path));
    EXPECT_EQ(*second, std::optional<QString>(path));
}

TEST_F(VoiceRecorderPulse, DestroyedWhileRecordingEndsCleanly)
{
    const QString path = file("dropped.m4a");
    {
        // The recorder leaves this block while it is still recording, with no stop() before its
        // destructor.
        auto recorder = makeVoiceRecorder();
        ASSERT_TRUE(test::await(recorder->start(path)));
        test::drainEvents(300);
    }
    // Lets events that were queued for the destroyed recorder run now, so that a late callback
    // into it would show up here.
    test::drainEvents(200);
    // The next recorder is not held up by it.
    auto recorder = makeVoiceRecorder();
    ASSERT_TRUE(test::await(recorder->start(file("next.m4a"))));
    test::drainEvents(300);
    EXPECT_TRUE(test::await(recorder->stop()).has_value());
}

} // namespace
} // namespace tavrin::media
