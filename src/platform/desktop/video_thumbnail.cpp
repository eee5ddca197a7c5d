/*
 * Plays a video without showing it until a frame arrives, then stores that frame as a PNG. The
 * player reports a width or a failure by setting a field and emitting reported(); widthKnown()
 * waits on that signal and reads the fields. captureVideoThumbnail() drives the sequence: play,
 * wait, snapshot, dispose, write a temporary file and hand it to the attachment store. Failures to
 * play, to get a frame or to write the temporary file end in an empty result.
 */
#include "platform/desktop/video_thumbnail.h"

#include "platform/files/attachment_store.h"
#include "platform/time/date_time.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <QCoroSignal>

namespace tavrin::desktop {

void VideoPlayer::reportWidth(int width)
{
    // Set before the signal, so that a waiter woken by it reads the new width.
    m_width = width;
    emit reported();
}

void VideoPlayer::reportFailure()
{
    m_failed = true;
    emit reported();
}

namespace {

class MediaPlayer final : public VideoPlayer {
    Q_OBJECT

public:
    MediaPlayer()
    {
        m_player.setVideoSink(&m_sink);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            if (!frame.isValid())
                return;
            // Kept before the width is reported, so snapshotPng() has a picture as soon as a
            // waiter resumes. Later frames replace it, and the snapshot shows the latest one.
            m_frame = frame;
            reportWidth(frame.width());
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this] { reportFailure(); });
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            // Sound alone never brings a frame.
            if (status == QMediaPlayer::InvalidMedia ||
                ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && !m_player.hasVideo()))
                reportFailure();
        });
    }

    void openAndPlay(const QString& path) override
    {
        m_player.setSource(QUrl::fromLocalFile(path));
        m_player.play();
    }

    // Encodes the kept frame in memory; a frame that cannot be converted to an image or encoded
    // counts as no frame.
    std::optional<QByteArray> snapshotPng() override
    {
        if (!m_frame.isValid())
            return std::nullopt;
        const QImage image = m_frame.toImage();
        if (image.isNull())
            return std::nullopt;
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return std::nullopt;
        return data;
    }

    void dispose() override
    {
        m_player.stop();
        m_player.setVideoSink(nullptr);
        m_player.setSource(QUrl());
        // A frame may hold on to decoder buffers, so it is dropped along with the source.
        m_frame = QVideoFrame();
    }

private:
    QVideoSink m_sink; // outlives the player that draws into it
    QMediaPlayer m_player;
    QVideoFrame m_frame;
};

// Waits until the player knows the video's width or fails, up to the deadline.
Task<bool> widthKnown(VideoPlayer* player, std::chrono::milliseconds wait)
{
    // One deadline covers the whole wait: if a report without a width comes after 1200 ms of 5000,
    // the next round waits 3800 ms at most.
    const QDeadlineTimer deadline(wait);
    // The fields are tested before waiting, so a report made while openAndPlay() was still running
    // is not missed.
    while (player->width() < 1 && !player->hasFailed()) {
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        if (left.count() <= 0)
            co_return false;
        if (!co_await qCoro(player, &VideoPlayer::reported, left))
            co_return false;
    }
    // A failure outweighs a width that was reported as well.
    co_return !player->hasFailed();
}

// Writes the picture to a new file of its own in the temporary folder; an
// existing file or link of that name is never written through.
std::optional<QString> writeTemporary(const QByteArray& png)
{
    const QString path = QDir(QDir::tempPath())
                             .filePath(QStringLiteral("ambient-thumb-") +
                                       QString::number(DateTime::now().millisecondsSinceEpoch()) + QStringLiteral(".png"));
    QFile file(path);
    // NewOnly makes the open fail if the name is taken, so a second capture within the same
    // millisecond gives none.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return std::nullopt;
    // The flush brings out errors of buffered data while the file can still be removed as
    // incomplete.
    const bool written = file.write(png) == png.size() && file.flush();
    file.close();
    if (!written) {
        file.remove();
        return std::nullopt;
    }
    return path;
}

} // namespace

std::unique_ptr<VideoPlayer> makeMediaPlayer() { return std::make_unique<MediaPlayer>(); }

Task<std::optional<QString>> captureVideoThumbnail(QString path, VideoPlayerFactory makePlayer,
                                                   std::chrono::milliseconds wait)
{
    std::unique_ptr<VideoPlayer> player = makePlayer();
    std::optional<QByteArray> png;
    try {
        player->openAndPlay(path);
        if (co_await widthKnown(player.get(), wait))
            png = player->snapshotPng();
    } catch (...) {
        // Swallowed so that control still reaches dispose() below; the empty picture then gives
        // the empty result.
        png.reset();
    }
    player->dispose();
    player.reset();
    if (!png || png->isEmpty())
        co_return std::nullopt;

    const std::optional<QString> temporary = writeTemporary(*png);
    if (!temporary)
        co_return std::nullopt;
    const QString stored = co_await AttachmentStore::keep(*temporary);
    // The store may answer with the very path it was given; the temporary file is then the stored
    // picture and has to stay.
    if (stored != *temporary)
        QFile::remove(*temporary);
    co_return stored;
}

} // namespace tavrin::desktop

#include "video_thumbnail.moc"
