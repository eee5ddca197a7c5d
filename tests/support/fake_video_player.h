#pragma once

// A video player that plays nothing and records what it was told. Its
// open finishes at once, or, while `holdOpen` is set, when the test calls
// finishOpen(); a path holding "missing" fails to open.

#include "platform/base/errors.h"
#include "platform/media/video_player.h"

#include <QCoroTimer>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace tavrin::test {

class FakeVideoPlayer : public media::VideoPlayer {
    Q_OBJECT

public:
    FakeVideoPlayer() { m_gate.setSingleShot(true); }

    Task<void> open(QString path) override
    {
        calls.append(QStringLiteral("open ") + path);
        if (holdOpen) {
            // Awaited as a timer: QCoro's wait for a signal binds the
            // timeout's private-signal tag, which Qt passes as null.
            if (!m_gate.isActive())
                m_gate.start(std::chrono::hours(24)); // until finishOpen
            co_await m_gate;
        }
        if (path.contains(QStringLiteral("missing")))
            throw Error(QStringLiteral("no such file: ") + path);
    }
    void seek(qint64 ms) override
    {
        calls.append(QStringLiteral("seek ") + QString::number(ms));
        report(ms);
    }
    void play() override
    {
        calls.append(QStringLiteral("play"));
        setPlaying(true);
    }
    void pause() override
    {
        calls.append(QStringLiteral("pause"));
        setPlaying(false);
    }
    void setMuted(bool muted) override { calls.append(muted ? QStringLiteral("mute") : QStringLiteral("unmute")); }
    void setVolume(int volume) override
    {
        calls.append(QStringLiteral("volume ") + QString::number(volume));
        m_volume = std::clamp(volume, 0, 100);
    }
    int volume() const override { return m_volume; }
    void setLooping(bool looping) override
    {
        calls.append(looping ? QStringLiteral("loop") : QStringLiteral("once"));
        m_looping = looping;
    }
    bool looping() const { return m_looping; }
    bool playing() const override { return m_playing; }
    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }
    QImage frame() const override { return m_frame; }
    void dispose() override
    {
        calls.append(QStringLiteral("dispose"));
        m_disposed = true;
        m_playing = false;
    }
    bool disposed() const override { return m_disposed; }

    void finishOpen() { m_gate.start(0); }
    // The file played to its end: a looping player starts it again.
    void reachEnd()
    {
        if (m_looping) {
            report(0);
            return;
        }
        setPlaying(false);
        emit ended();
    }
    void report(qint64 ms)
    {
        m_position = ms;
        emit positionChanged(ms);
    }
    void setDuration(qint64 ms)
    {
        m_duration = ms;
        emit durationChanged(ms);
    }
    void showSubtitle(QString text)
    {
        m_subtitle = std::move(text);
        emit subtitleChanged();
    }
    QString subtitle() const override { return m_subtitle; }
    void showFrame(QImage image)
    {
        m_frame = std::move(image);
        emit frameChanged();
    }

    bool holdOpen = false;
    QStringList calls;

private:
    void setPlaying(bool on)
    {
        if (on == m_playing)
            return;
        m_playing = on;
        emit playingChanged(on);
    }

    bool m_playing = false;
    bool m_disposed = false;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    int m_volume = 100;
    bool m_looping = false;
    QImage m_frame;
    QString m_subtitle;
    QTimer m_gate;
};

} // namespace tavrin::test
