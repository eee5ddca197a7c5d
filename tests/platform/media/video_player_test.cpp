// The Qt media backend's video player on real files: a clip made by ffmpeg
// plays to its end and says so, loops when asked instead, and keeps its
// volume in range; a text file under a video's name fails to open with an
// error, and nothing goes wrong afterwards.
#include "platform/media/video_player.h"

#include "platform/base/errors.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tavrin::media {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(q("ffmpeg")).isEmpty())
            GTEST_FAIL() << "ffmpeg is missing (scripts/setup)";
    }
    QString clip(double seconds)
    {
        const QString path = QDir(home.path()).filePath(q("clip.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(q("ffmpeg"), {q("-loglevel"), q("error"), q("-y"), q("-f"), q("lavfi"), q("-i"),
                                   q("testsrc=size=160x120:rate=25"), q("-t"), QString::number(seconds), q("-pix_fmt"),
                                   q("yuv420p"), path});
        EXPECT_TRUE(ffmpeg.waitForFinished(30000));
        EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        return path;
    }

    test::TempHome home;
};

TEST_F(VideoPlayerTest, AClipPlaysToItsEndOrLoopsAndTheVolumeStaysInRange)
{
    const QString path = clip(0.6);
    std::unique_ptr<VideoPlayer> player = makeVideoPlayer();
    player->setVolume(150);
    EXPECT_EQ(player->volume(), 100);
    player->setVolume(-3);
    EXPECT_EQ(player->volume(), 0);
    int ended = 0;
    QObject::connect(player.get(), &VideoPlayer::ended, [&] { ++ended; });
    test::await(player->open(path));
    player->play();
    ASSERT_TRUE(test::waitUntil([&] { return ended == 1; }, 10000)) << "no end";
    EXPECT_FALSE(player->frame().isNull());

    player->setLooping(true);
    player->seek(0);
    player->play();
    qint64 wrapped = 0, last = 0;
    test::waitUntil([&] {
        const qint64 at = player->position();
        if (at + 200 < last)
            ++wrapped;
        last = at;
        return wrapped > 0;
    }, 10000);
    EXPECT_GT(wrapped, 0) << "the clip did not start again";
    EXPECT_EQ(ended, 1) << "a looping clip never ends";
    player->dispose();
}

TEST_F(VideoPlayerTest, ATextFileNamedAsAVideoFailsToOpenAndNothingBreaksAfterwards)
{
    const QString path = QDir(home.path()).filePath(q("x.mp4"));
    {
        QFile text(path);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("this is not a video\n");
    }
    std::unique_ptr<VideoPlayer> player = makeVideoPlayer();
    EXPECT_THROW(test::await(player->open(path)), Error);
    test::drainEvents(500);
    EXPECT_TRUE(player->frame().isNull());
    EXPECT_FALSE(player->playing());
    player->dispose();
    test::drainEvents(50);
}

} // namespace
} // namespace tavrin::media
