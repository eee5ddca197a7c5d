// The Qt media backend's video player on real files: a clip made by ffmpeg
// plays to its end and says so, loops when asked instead, and keeps its
// volume in range; a text file under a video's name fails to open with an
// error, and nothing goes wrong afterwards. A part of the frame sampled
// from the decoded planes is that part of the whole picture.
#include "platform/media/video_player.h"

#include "platform/base/errors.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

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
    QString clip(double seconds, const QString& source = q("testsrc=size=160x120:rate=25"))
    {
        const QString path = QDir(home.path()).filePath(q("clip.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(q("ffmpeg"), {q("-loglevel"), q("error"), q("-y"), q("-f"), q("lavfi"), q("-i"), source, q("-t"),
                                   QString::number(seconds), q("-pix_fmt"), q("yuv420p"), path});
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

// Silent, a clip with sound plays on (its sound then not decoded at all),
// and goes on playing once heard or silenced again mid-play.
TEST_F(VideoPlayerTest, AClipWithSoundPlaysOnWhetherSilentOrHeardAndAcrossTheChange)
{
    const QString path = QDir(home.path()).filePath(q("sound.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(q("ffmpeg"), {q("-loglevel"), q("error"), q("-y"), q("-f"), q("lavfi"), q("-i"),
                               q("testsrc=size=160x120:rate=25"), q("-f"), q("lavfi"), q("-i"), q("sine=frequency=330"),
                               q("-t"), q("3"), q("-pix_fmt"), q("yuv420p"), q("-c:a"), q("aac"), path});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    std::unique_ptr<VideoPlayer> player = makeVideoPlayer();
    player->setLooping(true);
    int frames = 0;
    QObject::connect(player.get(), &VideoPlayer::frameChanged, [&] { ++frames; });
    const std::function<void()> steps[] = {
        [&] { player->setVolume(0); },
        [&] { player->setVolume(100); },
        [&] { player->setMuted(true); },
        [&] { player->setMuted(false); },
    };
    player->setVolume(0);
    test::await(player->open(path));
    player->play();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i]();
        const int seen = frames;
        const qint64 at = player->position();
        EXPECT_TRUE(test::waitUntil([&] { return frames >= seen + 5 && player->position() > at; }, 5000))
            << "the pictures go on";
        EXPECT_TRUE(player->playing());
    }
    EXPECT_EQ(player->volume(), 100);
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

TEST_F(VideoPlayerTest, AFrameSampledFromItsPlanesIsTheWholePictureSampled)
{
    const QString path = clip(1.0);
    std::unique_ptr<VideoPlayer> player = makeVideoPlayer();
    player->setMuted(true);
    int frames = 0;
    QObject::connect(player.get(), &VideoPlayer::frameChanged, [&] { ++frames; });
    test::await(player->open(path));
    player->play();
    ASSERT_TRUE(test::waitUntil([&] { return frames >= 3; }, 10000)) << "no frames";
    player->pause();
    // Until no frame comes for a while; frame() is not asked meanwhile, so
    // the samples below come from the planes.
    for (int seen = -1; seen != frames;) {
        seen = frames;
        test::drainEvents(300);
    }
    const QSize size = player->frameSize();
    ASSERT_EQ(size, QSize(160, 120));

    struct Case {
        QSize out;
        QRectF source;
        int keep = 255;
    };
    const Case cases[] = {
        {{160, 120}, {0, 0, 160, 120}},      // as it is
        {{333, 250}, {0, 0, 160, 120}},      // enlarged
        {{97, 41}, {13.5, 20.25, 120, 61}},  // a part, shrunk, from odd places
        {{200, 50}, {0, 35, 160, 40}},       // a band, as a cover takes it
        {{37, 23}, {3.25, 1, 151, 117}},     // below half the width, as the wash takes it
        {{167, 60}, {0, 31, 160, 57.5}},     // enlarged by a little, as the dashboard's cover takes it
        {{167, 60}, {0, 31, 160, 57.5}, 178}, // the same under the dashboard's wash
        {{37, 23}, {3.25, 1, 151, 117}, 178}, // shrunk, darkened
    };
    std::vector<QImage> planes;
    for (const Case& c : cases) {
        QImage out(c.out, QImage::Format_ARGB32_Premultiplied);
        ASSERT_TRUE(player->sampleFrame(out, c.source, c.keep));
        planes.push_back(out);
    }
    ASSERT_FALSE(player->frame().isNull());
    for (size_t k = 0; k < std::size(cases); ++k) {
        QImage whole(cases[k].out, QImage::Format_ARGB32_Premultiplied);
        ASSERT_TRUE(player->sampleFrame(whole, cases[k].source, cases[k].keep)); // from frame() now
        if (cases[k].keep < 255) {
            // Darkened as black over the undarkened picture blends.
            QImage washed(cases[k].out, QImage::Format_ARGB32_Premultiplied);
            ASSERT_TRUE(player->sampleFrame(washed, cases[k].source));
            QPainter(&washed).fillRect(washed.rect(), QColor(0, 0, 0, 255 - cases[k].keep));
            EXPECT_EQ(whole, washed) << "case " << k;
        }
        int worst = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = planes[k].pixel(x, y), b = whole.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 1) << "case " << k;
    }
    player->dispose();
}

// Frame after frame into the one picture, only the cells whose pixels come
// from changed bytes are written again and told: the picture is always the
// frame sampled whole, and nothing that differs is left out of the cells.
TEST_F(VideoPlayerTest, FramesSampledIntoOnePictureRewriteAndTellOnlyTheCellsThatChange)
{
    // A still ground with a small box crossing it.
    const QString path = clip(2.0, q("color=c=0x336699:size=160x120:rate=25[ground];color=c=white:size=12x12:rate=25[box];"
                                     "[ground][box]overlay=x='mod(n*4,140)':y=40:shortest=1"));
    std::unique_ptr<VideoPlayer> player = makeVideoPlayer();
    player->setMuted(true);
    player->setLooping(true);
    int frames = 0;
    QObject::connect(player.get(), &VideoPlayer::frameChanged, [&] { ++frames; });
    test::await(player->open(path));
    player->play();
    ASSERT_TRUE(test::waitUntil([&] { return frames >= 2; }, 10000)) << "no frames";

    struct Case {
        QSize out;
        QRectF source;
        int keep = 255;
    };
    const Case cases[] = {
        {{160, 120}, {0, 0, 160, 120}},           // as it is
        {{333, 250}, {0, 0, 160, 120}},           // enlarged
        {{167, 60}, {0, 31, 160, 57.5}, 178},     // as the dashboard's cover takes it, under its wash
        {{97, 41}, {13.5, 20.25, 120, 61}, 178}, // a part, shrunk, from odd places
    };
    constexpr int kCell = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out.width());
        QImage out(c.out, QImage::Format_ARGB32_Premultiplied);
        SampledFrames kept;
        QRegion changed;
        ASSERT_TRUE(player->sampleFramesInto(out, c.source, c.keep, kCell, kept, changed));
        EXPECT_EQ(changed, QRegion(out.rect())) << "nothing to go by: all of it";
        const QImage before = out.copy();
        ASSERT_TRUE(player->sampleFramesInto(out, c.source, c.keep, kCell, kept, changed));
        EXPECT_TRUE(changed.isEmpty()) << "the same frame again";
        EXPECT_EQ(out, before);

        const int seen = frames;
        ASSERT_TRUE(test::waitUntil([&] { return frames > seen; }, 5000)) << "no next frame";
        ASSERT_TRUE(player->sampleFramesInto(out, c.source, c.keep, kCell, kept, changed));
        QImage whole(c.out, QImage::Format_ARGB32_Premultiplied);
        ASSERT_TRUE(player->sampleFrame(whole, c.source, c.keep));
        EXPECT_EQ(out, whole) << "the new frame, wholly";
        int differing = 0, outside = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                if (before.pixel(x, y) != whole.pixel(x, y)) {
                    ++differing;
                    outside += changed.contains(QPoint(x, y)) ? 0 : 1;
                }
        EXPECT_GT(differing, 0) << "the clip moves";
        EXPECT_EQ(outside, 0);
        EXPECT_FALSE((QRegion(out.rect()) - changed).isEmpty()) << "its still parts are left alone";
        EXPECT_FALSE(kept.luma.empty()) << "worked from the planes";
        for (const QRect& r : changed)
            EXPECT_TRUE(r.x() % kCell == 0 && r.y() % kCell == 0) << "whole cells";

        // Written since: nothing to go by.
        out.fill(Qt::black);
        ASSERT_TRUE(player->sampleFramesInto(out, c.source, c.keep, kCell, kept, changed));
        EXPECT_EQ(changed, QRegion(out.rect()));
        EXPECT_EQ(out, whole);
    }
    player->dispose();
}

} // namespace
} // namespace tavrin::media
