// The transcriber over a speech engine: one availability check per engine,
// a session's transcript, and the titles made from a transcript or
// numbered after the existing voice tasks.
#include "platform/media/voice_transcriber.h"

#include "support/fake_speech_engine.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace tavrin::media {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class VoiceTranscriberTest : public ::testing::Test {
protected:
    void install() { VoiceTranscriber::installEngine(std::make_unique<test::FakeSpeechEngine>(log)); }
    void TearDown() override { VoiceTranscriber::installEngine(nullptr); }
    std::shared_ptr<test::SpeechLog> log = std::make_shared<test::SpeechLog>();
};

TEST_F(VoiceTranscriberTest, ChecksOnceAndListensWithTheFixedOptions)
{
    install();
    test::await(VoiceTranscriber::ensureChecked());
    test::await(VoiceTranscriber::ensureChecked());
    EXPECT_EQ(log->initialized, 1);
    ASSERT_TRUE(VoiceTranscriber::available());

    QStringList heard;
    test::await(VoiceTranscriber::startListening([&heard](QString text) { heard.append(text); }));
    ASSERT_EQ(log->sessions.size(), 1);
    const SpeechListenOptions& o = log->sessions[0];
    EXPECT_TRUE(o.partialResults);
    EXPECT_FALSE(o.onDeviceOnly);
    EXPECT_EQ(o.pauseForMs, 30'000);
    EXPECT_EQ(o.listenForMs, 600'000);
    log->report(s("call the"));
    log->report(s("  call the bank  "));
    EXPECT_EQ(heard, (QStringList{s("call the"), s("  call the bank  ")}));
    EXPECT_EQ(test::await(VoiceTranscriber::stopListening()), std::optional<QString>(s("call the bank")));
    EXPECT_FALSE(log->listening);
    // Cleared: a second stop has nothing.
    EXPECT_EQ(test::await(VoiceTranscriber::stopListening()), std::nullopt);
}

TEST_F(VoiceTranscriberTest, AnEngineThatFailsOrIsAbsentLeavesItUnavailable)
{
    log->throws = true;
    install();
    test::await(VoiceTranscriber::ensureChecked());
    EXPECT_FALSE(VoiceTranscriber::available());
    test::await(VoiceTranscriber::startListening([](QString) {}));
    EXPECT_TRUE(log->sessions.isEmpty());

    // The engine of this machine, with or without a microphone here: a
    // session in which nothing is said stops with no transcript.
    VoiceTranscriber::installEngine(makeSpeechEngine());
    test::await(VoiceTranscriber::ensureChecked());
    test::await(VoiceTranscriber::startListening([](QString) {}));
    EXPECT_EQ(test::await(VoiceTranscriber::stopListening()), std::nullopt);
}

TEST(VoiceTranscriberTitles, NumbersAfterTheHighestVoiceTask)
{
    struct Case {
        QStringList titles;
        const char* title;
    } cases[] = {
        {{}, "Voice task 1"},
        {{s("Voice task 2"), s("voice task 7 "), s("Voice task 3b")}, "Voice task 8"},
        {{s("Voice task 4"), s("VOICE TASK 12"), s("Voice task  5"), s("Voice task 9x")}, "Voice task 13"},
        {{s("My voice task 40"), s("voice task"), s("voice task -3")}, "Voice task 1"},
        // A number too long to count from is not one.
        {{s("voice task 99999999999999999999999"), s("voice task 3")}, "Voice task 4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoiceTranscriber::titleFor(c.titles, s("  ")), s(c.title)) << c.titles.join(s("|")).toStdString();
    // A transcript wins over the numbering.
    EXPECT_EQ(VoiceTranscriber::titleFor({s("Voice task 2")}, s("buy milk.")), s("Buy milk"));
}

TEST(VoiceTranscriberTitles, MakesTheFirstLineATitle)
{
    const QString sixty = QString(30, QLatin1Char('a')) + s(" ") + QString(29, QLatin1Char('b'));
    struct Case {
        QString text;
        QString title;
    } cases[] = {
        {s("buy milk."), s("Buy milk")},
        {s("call mom\nand dad"), s("Call mom")},
        {s(" . . .  "), s("")},
        {s("élan vital"), s("Élan vital")},
        {sixty, s("A") + sixty.mid(1)},
        // 80 characters, the last blank within 60 at 45: cut there.
        {QString(45, QLatin1Char('a')) + s(" ") + QString(34, QLatin1Char('b')),
         s("A") + QString(44, QLatin1Char('a')) + s("\u2026")},
        // No blank after 30: cut at 60.
        {QString(20, QLatin1Char('a')) + s(" ") + QString(59, QLatin1Char('b')),
         s("A") + QString(19, QLatin1Char('a')) + s(" ") + QString(39, QLatin1Char('b')) + s("\u2026")},
        // 60 units would split the pair: the emoji goes whole.
        {QString(59, QLatin1Char('a')) + s("\U0001F600") + s("more"), s("A") + QString(58, QLatin1Char('a')) + s("\u2026")},
        {s("\U0001D51E is a letter"), s("\U0001D51E is a letter")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoiceTranscriber::_asTitle(c.text), c.title) << c.text.toStdString();
}

} // namespace
} // namespace tavrin::media
