// Voice capture over a recorder that records nothing and a speech engine
// the test speaks for, on the app's repository: a clip too short, the
// numbered title without speech to text, a transcript that sets the time,
// a refused microphone, Discard, a close that keeps the clip, the pulse.
#include "widgets/app_scope_fixture.h"

#include "platform/media/voice_transcriber.h"
#include "state/atmosphere/voice_recorder_provider.h"
#include "state/workspace/shell_flags.h"
#include "state/workspace/workspace_state.h"
#include "support/fake_speech_engine.h"
#include "support/fake_voice_recorder.h"
#include "support/pixels.h"
#include "widgets/inspector/voice_note_section.h"
#include "widgets/palette/sheet_pieces.h"
#include "widgets/palette/voice_capture.h"

#include <QPointer>
#include <QFile>
#include <QPainter>
#include <QTest>

namespace tavrin::widgets::palette {
namespace {

// Takes the voice sheet from opening to closing with a fake recorder, a fixed clock and a ticker
// fired by hand, so that no sound and no real time is needed. open() shows the sheet and normally
// waits until it records; elapse() then gives the clip its length. The tests end the sheet by
// saving, discarding or dismissing it, and check the clip file and the stored tasks afterwards.
// Two shared logs let the test steer the fakes before a sheet exists and look at them after it has
// gone.
QString s(const char* text) { return QString::fromUtf8(text); }

class VoiceCaptureTest : public test::AppScopeTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        // The factory takes the shared log, so every recorder made from it follows the switches a
        // test sets there and reports back to the same place.
        return {state::voiceRecorderFactoryProvider.overrideWithValue(test::FakeVoiceRecorder::factory(recorder))};
    }
    void SetUp() override
    {
        test::AppScopeTest::SetUp();
        // The engine is installed for the whole process. This is the default one, with which the
        // sheet says speech-to-text isn't available; speak() replaces it, and TearDown removes
        // whichever is left.
        media::VoiceTranscriber::installEngine(media::makeSpeechEngine());
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    }
    void TearDown() override
    {
        media::VoiceTranscriber::installEngine(nullptr);
        test::AppScopeTest::TearDown();
    }
    // To be called before open(), so that the sheet finds the speaking engine when it starts.
    void speak() { media::VoiceTranscriber::installEngine(std::make_unique<test::FakeSpeechEngine>(speech)); }

    // Pass false when recording is expected to fail; otherwise the wait for it would run out and
    // fail the test.
    VoiceCapture* open(bool untilRecording = true)
    {
        auto* sheet = new VoiceCapture(host);
        fireAndLog(s("voice"), openPalette(host, sheet));
        if (untilRecording)
            EXPECT_TRUE(test::waitUntil([&] { return sheet->recording(); }));
        test::drainEvents(5);
        return sheet;
    }
    // Moves the clock on and lets the one-second ticker read it.
    void elapse(int seconds)
    {
        // The clock moves before the ticker fires, as the tick reads the time. One tick is enough
        // for any jump: elapse(7) fires once and the sheet shows 0:07.
        clock.fixed().advance(Duration::fromSeconds(seconds));
        ticker->fire();
    }
    QStringList titles()
    {
        QStringList out;
        for (const auto& r : rows())
            out.append(r.title);
        return out;
    }

    // Shared with the fakes, so the log can still be read when the sheet and its recorder have
    // been destroyed.
    std::shared_ptr<test::FakeRecorderLog> recorder = std::make_shared<test::FakeRecorderLog>();
    std::shared_ptr<test::SpeechLog> speech = std::make_shared<test::SpeechLog>();
};

TEST_F(VoiceCaptureTest, UnderASecondMakesNoTaskAndDropsTheClip)
{
    VoiceCapture* sheet = open();
    EXPECT_EQ(sheet->statusText(), s("Listening"));
    // Copied now, because the sheet may be deleted by the time the file is checked. No elapse()
    // follows, so the clip has no length at all when it is saved.
    const QString clip = *sheet->clipPath();
    EXPECT_TRUE(QFile::exists(clip));
    sheet->stopAndSave();
    ASSERT_TRUE(test::waitUntil([p = QPointer(sheet)] { return !p || !p->isOpen(); }));
    EXPECT_FALSE(QFile::exists(clip));
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(VoiceCaptureTest, WithoutSpeechToTextTheTaskIsNumbered)
{
    // The highest number counts, whatever the case of the title: 2 and 7 give 8. Counting the
    // tasks, or matching only the capital V, would give 3.
    for (const auto& [id, title] : {std::pair{"a", "Voice task 2"}, std::pair{"b", "voice task 7"}}) {
        data::TaskBlock t = block(s(id), at(7), at(7, 30));
        t.title = s(title);
        put(t);
    }
    VoiceCapture* sheet = open();
    EXPECT_EQ(sheet->footerText(),
              s("Saved as a numbered voice task with the recording attached \u2014 speech-to-text isn't available on "
                "this platform"));
    const QString clip = *sheet->clipPath();
    // The name carries the clock's milliseconds at the start of recording. The clock is fixed at
    // 8:00 on 10 March 2025, so the full path can be worked out here.
    EXPECT_EQ(clip, inspector::voiceFolder() + s("/capture_") +
                        QString::number(DateTime::local(2025, 3, 10, 8, 0).millisecondsSinceEpoch()) + s(".m4a"));
    elapse(7);
    EXPECT_EQ(sheet->clockText(), s("0:07"));
    sheet->stopAndSave();
    // Checked before the event loop runs again, so the block must come from stopAndSave() itself
    // and not from the sheet closing later.
    EXPECT_FALSE(sheet->canStop()) << "a second save cannot start";
    ASSERT_TRUE(test::waitUntil([p = QPointer(sheet)] { return !p || !p->isOpen(); }));
    // Returns a copy in an optional, as the list from rows() does not outlive the lambda.
    const auto made = [&] {
        for (const auto& r : rows())
            if (r.title == s("Voice task 8"))
                return std::optional<data::TaskBlock>(r);
        return std::optional<data::TaskBlock>();
    }();
    ASSERT_TRUE(made) << titles().join(s(", ")).toStdString();
    EXPECT_EQ(made->voiceNotePath, std::optional<QString>(clip));
    EXPECT_TRUE(QFile::exists(clip));
    // The new task is left as the only selected one.
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{made->id});
}

TEST_F(VoiceCaptureTest, ATranscriptSetsTitleDayTimeAndLength)
{
    speak();
    VoiceCapture* sheet = open();
    // The report callback is empty until the engine has been asked to listen, so the test must not
    // call it earlier.
    ASSERT_TRUE(test::waitUntil([&] { return bool(speech->report); }));
    EXPECT_TRUE(sheet->footerText().startsWith(s("Say a date, time or duration")));
    speech->report(s("call the bank tomorrow at 3pm for 20 minutes"));
    EXPECT_EQ(sheet->detailText(), s("call the bank tomorrow at 3pm for 20 minutes"));
    const std::optional<QString> clip = sheet->clipPath();
    elapse(4);
    sheet->stopAndSave();
    ASSERT_TRUE(test::waitUntil([p = QPointer(sheet)] { return !p || !p->isOpen(); }));
    const QList<data::TaskBlock> all = rows();
    ASSERT_EQ(all.size(), 1);
    // The clock stands at 10 March, so "tomorrow" is the 11th, "3pm" 15:00 and "for 20 minutes" an
    // end at 15:20. Those words leave the title, and the rest gets a capital.
    EXPECT_EQ(all[0].title, s("Call the bank"));
    EXPECT_EQ(all[0].start, DateTime::local(2025, 3, 11, 15, 0));
    EXPECT_EQ(all[0].end, DateTime::local(2025, 3, 11, 15, 20));
    EXPECT_EQ(all[0].voiceNotePath, clip);
    // The timeline is moved to the new task as well. Its centre is 15:15, not the task's own
    // middle at 15:10.
    EXPECT_EQ(c().read(state::timelineViewportProvider).centerTime(), DateTime::local(2025, 3, 11, 15, 15));
}

TEST_F(VoiceCaptureTest, ARefusedMicrophoneNoMicrophoneOrAFailedStartOnlyDiscards)
{
    // The second case has neither microphone nor permission and expects the message about the
    // missing microphone, so that check must win over the refused one.
    struct Case {
        bool microphone;
        bool permitted;
        const char* detail;
    } cases[] = {
        {true, false, "Tavrin needs microphone access to record."},
        {false, false, "There is no microphone to record from."},
        {true, true, "Could not start recording \u2014 the recorder did not start"},
    };
    // Set for all three cases but decisive only in the last, where microphone and permission are
    // both there and the start itself fails.
    recorder->startWorks = false;
    for (const Case& c : cases) {
        recorder->microphone = c.microphone;
        recorder->permitted = c.permitted;
        VoiceCapture* sheet = open(false);
        ASSERT_TRUE(test::waitUntil([&] { return bool(sheet->error()); }));
        test::drainEvents(5);
        EXPECT_EQ(sheet->statusText(), s("Can't record"));
        EXPECT_EQ(sheet->detailText(), s(c.detail)) << c.microphone << c.permitted;
        EXPECT_EQ(sheet->clockText(), QString()) << "no running time";
        EXPECT_FALSE(sheet->stopButton()->isEnabled());
        EXPECT_TRUE(sheet->discardButton()->isEnabled());
        QTest::mouseClick(sheet->discardButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([p = QPointer(sheet)] { return !p || !p->isOpen(); }));
    }
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(VoiceCaptureTest, DiscardDropsTheClipWhileAnEscapeKeepsIt)
{
    VoiceCapture* sheet = open();
    const QString dropped = *sheet->clipPath();
    elapse(3);
    QTest::mouseClick(sheet->discardButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([p = QPointer(sheet)] { return !p || !p->isOpen(); }));
    EXPECT_FALSE(QFile::exists(dropped));
    EXPECT_TRUE(recorder->calls.contains(s("stop")));

    // Clip names come from the clock. The first clip starts at 8:00:00 and the second, after 3 and
    // 5 seconds, at 8:00:08, so the two cannot share a file.
    clock.fixed().advance(Duration::fromSeconds(5));
    sheet = open();
    const QString kept = *sheet->clipPath();
    ASSERT_NE(kept, dropped);
    elapse(3);
    paletteOverlayOf(host)->dismiss();
    test::drainEvents(20);
    // Deferred deletes are delivered explicitly, so the sheet and its recorder are really gone
    // when the count of living recorders is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(recorder->alive, 0) << "the recorder goes with the sheet";
}

TEST_F(VoiceCaptureTest, ThePulseMovesUnlessMotionIsReduced)
{
    VoiceCapture* sheet = open();
    EXPECT_TRUE(sheet->pulse()->animating());
    sheet->close();
    test::drainEvents(10);
    // Set between two openings, so the second sheet starts with reduced motion and rests at its
    // plain size.
    c().read(state::reducedMotionProvider.notifier()).set(true);
    sheet = open();
    EXPECT_FALSE(sheet->pulse()->animating());
    EXPECT_DOUBLE_EQ(sheet->pulse()->scale(), 1.0);

    QImage still(46, 46, QImage::Format_ARGB32);
    still.fill(0xFF151515);
    {
        QPainter p(&still);
        paintVoicePulse(p, QRectF(0, 0, 46, 46), 0xFFEF4A6E, 1.0);
    }
    // The danger colour at 18 % over the panel, inside the ring.
    const QRgb fill = still.pixel(10, 23);
    // Each channel is the ground plus 18 % of the way to the colour. For red that is 21 + 0.18 ×
    // (239 − 21) ≈ 60, or 0x3C; the tolerance of 2 allows for rounding.
    EXPECT_NEAR(qRed(fill), 0x3C, 2);
    EXPECT_NEAR(qGreen(fill), 0x1F, 2);
    EXPECT_NEAR(qBlue(fill), 0x25, 2);
}

} // namespace
} // namespace tavrin::widgets::palette
