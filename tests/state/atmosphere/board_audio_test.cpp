/*
 * Checks the audio of board cards through two providers: the state names the card that is playing,
 * or nothing, and its notifier toggles a card with a file path. A fake clip player made by the
 * overridden factory records the calls, so the tests can compare what the state says with what the
 * player does. The clips are one-byte files, since they need to exist but are never decoded. The
 * last test checks on its own which paths count as audio.
 */
#include "state/atmosphere/board_audio_provider.h"

#include "support/fake_clip_player.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::state;

namespace {

class BoardAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        a = clip(QStringLiteral("a.ogg"));
        b = clip(QStringLiteral("b.mp3"));
    }
    QString clip(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return path;
    }
    BoardAudioController& audio() { return container.read(boardAudioProvider.notifier()); }
    std::optional<QString> playing() { return container.read(boardAudioProvider); }

    QTemporaryDir dir;
    QString a, b;
    test::FakeClipPlayer* player = nullptr;
    // Declared last on purpose: its factory writes to player, which must be initialised before it,
    // and it is destroyed first, while the clip files still exist.
    ProviderContainer container{{clipPlayerFactoryProvider.overrideWithValue([this] {
        auto made = std::make_unique<test::FakeClipPlayer>();
        player = made.get();
        return std::unique_ptr<media::ClipPlayer>(std::move(made));
    })}};
};

TEST_F(BoardAudioTest, OneCardPlaysAtATimeAndASecondPressStopsIt)
{
    EXPECT_EQ(playing(), std::nullopt);
    audio().toggle(QStringLiteral("A"), a);
    EXPECT_EQ(playing(), QStringLiteral("A"));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->playing());

    audio().toggle(QStringLiteral("B"), b);
    EXPECT_EQ(playing(), QStringLiteral("B"));
    // Both cards go through the same player. Each start begins with a stop, even the first, so the
    // old clip is silent before the new one loads.
    EXPECT_EQ(player->calls, (QStringList{"stop", "load " + a, "play", "stop", "load " + b, "play"}));

    audio().toggle(QStringLiteral("B"), b);
    EXPECT_EQ(playing(), std::nullopt);
    EXPECT_FALSE(player->playing());
}

TEST_F(BoardAudioTest, AGoneFileClearsThePlayingCardAndStopsWhatPlayed)
{
    audio().toggle(QStringLiteral("A"), a);
    const QString gone = dir.filePath(QStringLiteral("gone.wav"));
    audio().toggle(QStringLiteral("B"), gone);
    EXPECT_EQ(playing(), std::nullopt);
    EXPECT_FALSE(player->playing()) << "A plays on with no card shown as playing";
    // The missing file is noticed before the player is asked to load it.
    EXPECT_FALSE(player->calls.contains("load " + gone));
}

TEST_F(BoardAudioTest, AFinishedClipClearsThePlayingCard)
{
    audio().toggle(QStringLiteral("A"), a);
    // The controller learns of the end from the player itself; no toggle is involved.
    player->finishClip();
    EXPECT_EQ(playing(), std::nullopt);
    // Pressed again after the end, it plays again.
    audio().toggle(QStringLiteral("A"), a);
    EXPECT_EQ(playing(), QStringLiteral("A"));
}

TEST(PlayableAudio, GoesByTheLowerCasedExtension)
{
    struct Case {
        const char* path;
        bool playable;
    };
    // The last extension decides, in any case: "/x/a.mp3.txt" is text, and "/x/mp3" has no
    // extension at all.
    const Case cases[] = {
        {"/x/a.mp3", true},  {"/x/a.wav", true},   {"/x/A.M4A", true},  {"/x/a.aac", true},
        {"/x/a.Ogg", true},  {"/x/a.flac", true},  {"/x/a.wma", true},  {"/x/a.mp4", false},
        {"/x/mp3", false},   {"/x/a.mp3.txt", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPlayableAudio(QString::fromUtf8(c.path)), c.playable) << c.path;
}

} // namespace
