// A voice note recorded for two seconds from a PulseAudio null source by the
// app's own recorder, its button clicked by xdotool on a real X server, the
// file read back with ffprobe. Run by hand under Xvfb with a PulseAudio null
// source as the default source and TAVRIN_X11_VOICE=1; skipped otherwise.
#include "widgets/inspector/x11_inspector_fixture.h"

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
    QString check() const override { return s("a hand-run check over a PulseAudio null source"); }
    QStringList tools() const override { return {s("xdotool"), s("ffprobe")}; }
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
