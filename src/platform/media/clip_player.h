#pragma once

// A player of one sound clip at a time from a file on disk: the app's
// board audio, voice notes, ambient loops and music play through it. The Qt
// media backend is one implementation, a silent one stands in where the
// machine has no audio output; tests use their own.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tavrin::media {

class ClipPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the file, paused at its start; what played before stops.
    virtual void load(const QString& path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Back to the start, paused; the file stays open.
    virtual void stop() = 0;
    // To that many milliseconds into the clip; players that cannot seek stay
    // where they are.
    virtual void seek(qint64 ms) { Q_UNUSED(ms); }
    // Loudness from 0 (silent) to 1 (as recorded); out-of-range and
    // non-finite values are clamped (NaN is silent).
    virtual void setVolume(double volume) = 0;
    // At the end, start again from the beginning (on) or stop there (off,
    // the default); may change while the clip plays.
    virtual void setLooping(bool on) = 0;

    virtual bool playing() const = 0;
    // Milliseconds; 0 while unknown.
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;

signals:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void playingChanged(bool playing);
    // The clip played to its end (not sent for stop(), nor while looping).
    void finished();
    // The file could not be opened or decoded.
    void failed(const QString& message);
};

using ClipPlayerFactory = std::function<std::unique_ptr<ClipPlayer>()>;

// A loudness clamped to 0..1; NaN is silent, infinities the nearer end.
double unitVolume(double volume);

// The player of the Qt media backend, with its own audio output; a looping
// WAV file plays from memory through an audio sink that wraps at its end, so
// the loop has no gap. Without any audio output (a CI machine) a silent
// player, said once on the debug line.
std::unique_ptr<ClipPlayer> makeClipPlayer();

} // namespace tavrin::media
