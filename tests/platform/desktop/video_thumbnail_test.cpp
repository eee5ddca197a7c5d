/*
 * Tests taking a picture from a video, first with real clips made by ffmpeg and then with a fake
 * player whose timing is set by the test. The fixture freezes the clock and redirects the
 * temporary folder, so file names can be predicted and leftovers found. The real clips cover a
 * video, a sound file and plain text. The fake player covers a size that arrives in time, one that
 * arrives too late, and a missing frame.
 */
#include "platform/desktop/video_thumbnail.h"
#include "platform/files/attachment_store.h"
#include "platform/time/clock.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace tavrin::desktop {
namespace {

using namespace std::chrono_literals;

// Restores both process-wide settings, the clock and TMPDIR, in TearDown, since later tests in the
// same process share them.
class VideoThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(home.appSupport()));
        // Temporary pictures go to a folder of this test only.
        oldTmp = qgetenv("TMPDIR");
        ASSERT_TRUE(QDir().mkpath(tmp()));
        qputenv("TMPDIR", tmp().toLocal8Bit());
        // Picture names contain the current milliseconds, so the clock must stand still before ms
        // is read.
        previous = Clock::install(std::make_shared<FixedClock>(DateTime::local(2026, 5, 6, 7, 8, 9)));
        ms = DateTime::now().millisecondsSinceEpoch();
    }
    void TearDown() override
    {
        Clock::install(previous);
        qputenv("TMPDIR", oldTmp);
    }
    QString tmp() const { return QDir(home.path()).filePath(QStringLiteral("tmp")); }
    // The name the picture has before it enters the store; the stored one carries the milliseconds
    // twice.
    QString temporaryPicture() const { return QDir(tmp()).filePath(QStringLiteral("ambient-thumb-%1.png").arg(ms)); }

    // A clip made by ffmpeg from its test sources.
    QString clip(const QString& name, const QStringList& arguments)
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty()) {
            ADD_FAILURE() << "ffmpeg is missing; run scripts/setup";
            return {};
        }
        const QString path = QDir(home.path()).filePath(name);
        QProcess p;
        // The caller's arguments go between the common flags and the output path, as ffmpeg
        // applies options to the file that follows them. The -y flag lets it overwrite without
        // asking.
        p.start(ffmpeg, QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments +
                            QStringList{path});
        // These checks do not stop the test: a fatal assertion needs a function returning void.
        // The path is therefore returned even when ffmpeg fails, and is empty only when ffmpeg is
        // not found.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return path;
    }

    test::TempHome home;
    QByteArray oldTmp;
    std::shared_ptr<Clock> previous;
    qint64 ms = 0;
};

TEST_F(VideoThumbnailTest, AVideoGivesItsFirstFrameInTheStore)
{
    const QString video = clip(QStringLiteral("clip.avi"),
                               {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc=size=320x240:rate=10"), QStringLiteral("-t"), QStringLiteral("1"),
                                QStringLiteral("-c:v"), QStringLiteral("mjpeg")});
    ASSERT_FALSE(video.isEmpty());
    const std::optional<QString> picture = test::await(captureVideoThumbnail(video));
    ASSERT_TRUE(picture.has_value());
    // One arg() call fills both %1 markers with the same number.
    EXPECT_EQ(QFileInfo(*picture).fileName(), QStringLiteral("ambient-thumb-%1-%1.png").arg(ms));
    EXPECT_TRUE(AttachmentStore::isManaged(*picture));
    EXPECT_EQ(QFileInfo(*picture).absolutePath(), QFileInfo(AttachmentStore::folder()).absoluteFilePath());
    const QImage image(*picture, "PNG");
    EXPECT_EQ(image.size(), QSize(320, 240));
    // Once the picture is in the store, the temporary one must be gone.
    EXPECT_FALSE(QFile::exists(temporaryPicture()));
}

TEST_F(VideoThumbnailTest, SoundAndTextGiveNothing)
{
    const QString sound = clip(QStringLiteral("sound.ogg"),
                               {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-c:a"),
                                QStringLiteral("libvorbis")});
    const QString text = QDir(home.path()).filePath(QStringLiteral("notes.webm"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a video at all\n");
    f.close();
    // The first is valid media without a video stream; the second has a video file's extension but
    // holds plain text.
    for (const QString& path : {sound, text})
        EXPECT_FALSE(test::await(captureVideoThumbnail(path)).has_value()) << path.toStdString();
    // Failed captures must leave no temporary picture behind either.
    EXPECT_TRUE(QDir(tmp()).entryList({QStringLiteral("ambient-thumb-*")}, QDir::Files).isEmpty());
}

// A player whose size is known after a set time, with or without a frame.
class FakePlayer final : public VideoPlayer {
    Q_OBJECT

public:
    // The counter belongs to the caller because the player is gone by the time the test reads it.
    FakePlayer(std::chrono::milliseconds sizeAfter, bool hasFrame, int* disposed)
        : m_after(sizeAfter), m_hasFrame(hasFrame), m_disposed(disposed)
    {
    }
    void openAndPlay(const QString&) override
    {
        // Passing this as the context cancels the timer if the player is destroyed first, as can
        // happen when the size comes after the wait has ended.
        QTimer::singleShot(m_after, this, [this] { reportWidth(64); });
    }
    std::optional<QByteArray> snapshotPng() override
    {
        // Stands for a player that reports a size but has no frame to give.
        if (!m_hasFrame)
            return std::nullopt;
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::green);
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return data;
    }
    // Counts calls instead of setting a flag, so a second release would show as well.
    void dispose() override { ++*m_disposed; }

private:
    std::chrono::milliseconds m_after;
    bool m_hasFrame;
    int* m_disposed;
};

TEST_F(VideoThumbnailTest, TheWaitIsCappedAndThePlayerAlwaysReleased)
{
    // Times scaled down from the 5 s wait: 2 s is in time, 6 s is not.
    const auto wait = 500ms;
    // At a tenth of the real times, 200 ms falls inside the 500 ms wait and gives a picture, while
    // 600 ms falls outside and gives none. The last case is early enough at 10 ms but has no
    // frame.
    const struct {
        std::chrono::milliseconds sizeAfter;
        bool hasFrame;
        bool picture;
    } cases[] = {{200ms, true, true}, {600ms, true, false}, {10ms, false, false}};
    for (const auto& c : cases) {
        int disposed = 0;
        // The lambda captures locals by reference, which holds because await returns only after
        // the capture has finished.
        const auto picture = test::await(captureVideoThumbnail(
            QStringLiteral("/any/clip.mp4"),
            [&] { return std::make_unique<FakePlayer>(c.sizeAfter, c.hasFrame, &disposed); }, wait));
        EXPECT_EQ(picture.has_value(), c.picture) << c.sizeAfter.count();
        // Exactly one release is expected on success, on timeout and without a frame.
        EXPECT_EQ(disposed, 1);
        if (picture) {
            EXPECT_EQ(QImage(*picture).size(), QSize(64, 48));
            QFile::remove(*picture);
        }
    }
}

} // namespace
} // namespace tavrin::desktop

#include "video_thumbnail_test.moc"
