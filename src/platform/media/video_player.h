#pragma once

// A player of one video file with its picture: opened paused, then played,
// paused, sought, muted, set louder or softer and looped; its position,
// duration and playing state come as signals, as does the end of the file,
// and its current frame as an image that a view paints itself (scaled to
// cover its box). The Qt media backend is one implementation; tests use
// their own. While it plays, the display is kept awake.

#include "platform/base/async.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>

#include <QRegion>

#include <functional>
#include <memory>
#include <vector>

namespace tavrin::media {

// What sampleFramesInto last wrote into a picture, kept by its caller with
// that picture: the next frame into the same picture works only where it
// differs. The player's own; a caller only keeps it.
struct SampledFrames {
    qint64 written = 0; // the picture's cacheKey after the last write; 0 for none
    QSize frameSize;
    int format = -1;
    QRectF source;
    QSize outSize;
    int keep = 255;
    int cell = 0;
    // The decoded rows the picture was taken from: luma from `firstRow` and
    // chroma from firstRow / 2, `span` pixels (and their chroma) a row.
    int firstRow = 0, span = 0, chromaBytes = 0;
    std::vector<uchar> luma, chroma;
    QImage spare; // a player without planes samples the whole frame here, to compare
};

class VideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the file paused at its start. Finishes once the media is
    // loaded; throws Error when it cannot be opened or decoded.
    virtual Task<void> open(QString path) = 0;
    virtual void seek(qint64 ms) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void setMuted(bool muted) = 0;
    // 0 (silent) to 100 (full); values beyond are clamped.
    virtual void setVolume(int volume) = 0;
    virtual int volume() const = 0;
    // Whether the open file starts again at its end; a looping player
    // never sends ended.
    virtual void setLooping(bool looping) = 0;

    virtual bool playing() const = 0;
    // Milliseconds; 0 while unknown.
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    // The picture shown now; null before the first frame.
    virtual QImage frame() const = 0;
    // The `source` rectangle of the picture shown now (in its pixels)
    // sampled into the whole of `out` (32-bit, opaque), each pixel the one
    // nearest its centre, the same as from frame(). A player may work it
    // from the decoded planes, without making the whole picture. Below 255,
    // `keep` darkens each channel to keep/255 of it, rounded as the raster
    // engine blends black over it: done on rows still in the cache, it costs
    // no second pass over `out`. False, `out` untouched, before the first
    // frame.
    virtual bool sampleFrame(QImage& out, const QRectF& source, int keep = 255) const;
    // The same into `out` that holds what the last call with `kept` wrote
    // there: only where the frame shown now differs is it written again,
    // and `changed` gets those parts (in out's pixels, whole cells of
    // `cell` pixels a side); all of out when there is nothing to go by
    // (another frame size, source, keep or cell, or out written since).
    // False, `out` untouched, before the first frame.
    virtual bool sampleFramesInto(QImage& out, const QRectF& source, int keep, int cell, SampledFrames& kept,
                                  QRegion& changed) const;
    // The size of the picture shown now; empty before the first frame.
    virtual QSize frameSize() const { return frame().size(); }
    // The subtitle line shown now, when the file has subtitles; plain text.
    virtual QString subtitle() const { return {}; }
    // Stops and lets go of the file and the decoder; afterwards the player
    // does nothing and sends nothing.
    virtual void dispose() = 0;
    virtual bool disposed() const = 0;

signals:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void playingChanged(bool playing);
    void frameChanged();
    void subtitleChanged();
    // The open file played to its end.
    void ended();
};

using VideoPlayerFactory = std::function<std::unique_ptr<VideoPlayer>()>;

// The player of the Qt media backend, with its own audio output.
std::unique_ptr<VideoPlayer> makeVideoPlayer();

} // namespace tavrin::media
