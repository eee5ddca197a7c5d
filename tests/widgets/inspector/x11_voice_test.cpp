// A voice note recorded for two seconds from a PulseAudio null source by the
// app's own recorder, its button clicked by xdotool on a real X server, the
// file read back with ffprobe. Run by hand under Xvfb with a PulseAudio null
// source as the default source and TAVRIN_X11_VOICE=1; skipped otherwise.
#include "widgets/inspector/inspector_fixture.h"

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

class X11Voice : public test::InspectorTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("TAVRIN_X11_VOICE") != s("1"))
            GTEST_SKIP() << "runs under Xvfb over a PulseAudio null source";
        for (const char* tool : {"xdotool", "ffprobe"})
            ASSERT_FALSE(QStandardPaths::findExecutable(s(tool)).isEmpty()) << tool << " is missing (scripts/setup)";
        InspectorTest::SetUp();
        registerTaskSections();
        host->setGeometry(100, 100, 1000, 700);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        host->activateWindow();
        QApplication::setActiveWindow(host);
    }
    void TearDown() override
    {
        if (!host)
            return;
        for (InspectorSection section : {InspectorSection::checklist, InspectorSection::timeLog,
                                         InspectorSection::subtasks, InspectorSection::comments,
                                         InspectorSection::taskStack, InspectorSection::board,
                                         InspectorSection::recurrence, InspectorSection::collection,
                                         InspectorSection::voice, InspectorSection::attachments})
            setSectionMaker(section, nullptr);
        InspectorTest::TearDown();
    }
    static void clickAt(QPoint at)
    {
        QProcess run;
        run.start(s("xdotool"), {s("mousemove"), QString::number(at.x()), QString::number(at.y()), s("sleep"), s("0.2"),
                                 s("click"), s("1")});
        ASSERT_TRUE(run.waitForFinished(10000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    }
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
