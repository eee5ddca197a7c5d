// A voice note recorded for two seconds by the app's own recorder from a
// private PulseAudio daemon, its button clicked by xdotool on a real X
// server, the file read back with ffprobe. Runs under Xvfb with
// TAVRIN_X11_VOICE=1 (inspector_x11_voice); skipped otherwise, and where
// pulseaudio or ffprobe is missing.
#include "widgets/inspector/x11_inspector_fixture.h"

#include "support/pulse_source.h"

#include "widgets/inspector/task_sections.h"
#include "widgets/inspector/voice_note_section.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace tavrin::widgets::inspector {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11Voice : public test::X11InspectorTest {
protected:
    QString flag() const override { return s("TAVRIN_X11_VOICE"); }
    QString check() const override { return s("inspector_x11_voice"); }

    void SetUp() override
    {
        if (qEnvironmentVariable("TAVRIN_X11_VOICE") == s("1")) {
            if (const QString why = test::PulseSource::missing(); !why.isEmpty())
                GTEST_SKIP() << why.toStdString();
            // Before anything opens the sound server.
            const QString error = m_pulse.begin();
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
        X11InspectorTest::SetUp();
    }

    test::PulseSource m_pulse;
};

TEST_F(X11Voice, TwoSecondsRecordedAreStereoAacAt44100)
{
    put(s("t"), at(9), at(10));
    InspectorPanel* panel = open(s("t"));
    VoiceNoteSection* voice = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return (voice = panel->findChild<VoiceNoteSection*>());
    }));
    voice->refreshNow();
    const auto record = [&] { return voice->mapToGlobal(voice->hit(s("record"))->rect.center().toPoint()); };
    clickAt(record());
    ASSERT_TRUE(test::waitUntil([&] { return voice->recording(); }, 8000)) << "the recording did not start";
    test::drainEvents(2000);
    clickAt(record());
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) { return r.voiceNotePath.has_value(); }))
        << "no voice note was stored";
    const QString path = *row(s("t"))->voiceNotePath;
    EXPECT_TRUE(path.endsWith(s(".m4a")));
    QProcess probe;
    probe.start(s("ffprobe"), {s("-v"), s("error"), s("-show_entries"), s("stream=codec_name,sample_rate,channels"),
                               s("-of"), s("json"), path});
    ASSERT_TRUE(probe.waitForFinished(20000));
    const QJsonArray streams = QJsonDocument::fromJson(probe.readAllStandardOutput()).object()[s("streams")].toArray();
    ASSERT_EQ(streams.size(), 1) << probe.readAllStandardError().toStdString();
    const QJsonObject audio = streams[0].toObject();
    EXPECT_EQ(audio[s("codec_name")].toString(), s("aac"));
    EXPECT_EQ(audio[s("sample_rate")].toString(), s("44100"));
    EXPECT_EQ(audio[s("channels")].toInt(), 2);
}

} // namespace
} // namespace tavrin::widgets::inspector
