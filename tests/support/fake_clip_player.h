#pragma once

// A clip player that plays nothing and records what it was told; a test
// ends a clip with finishClip() or moves its clock with advance().

#include "platform/media/clip_player.h"

#include <QStringList>

namespace tavrin::test {

class FakeClipPlayer : public media::ClipPlayer {
    Q_OBJECT

public:
    void load(const QString& path) override
    {
        calls.append(QStringLiteral("load ") + path);
        m_playing = false;
        m_position = 0;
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
    void stop() override
    {
        calls.append(QStringLiteral("stop"));
        m_position = 0;
        setPlaying(false);
    }
    void seek(qint64 ms) override
    {
        calls.append(QStringLiteral("seek ") + QString::number(ms));
        m_position = ms;
        emit positionChanged(ms);
    }
    void setVolume(double volume) override
    {
        calls.append(QStringLiteral("volume ") + QString::number(volume));
        this->volume = volume;
    }
    void setLooping(bool on) override
    {
        calls.append(on ? QStringLiteral("loop") : QStringLiteral("once"));
        looping = on;
    }
    bool playing() const override { return m_playing; }
    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }

    void setDuration(qint64 ms)
    {
        m_duration = ms;
        emit durationChanged(ms);
    }
    void report(qint64 ms)
    {
        m_position = ms;
        emit positionChanged(ms);
    }

    // The hand-driven clock: while playing, the position moves on; at the
    // end a looping clip wraps, any other one finishes.
    void advance(qint64 ms)
    {
        if (!m_playing)
            return;
        m_position += ms;
        if (m_duration > 0 && m_position >= m_duration) {
            if (looping) {
                m_position %= m_duration;
            } else {
                finishClip();
                return;
            }
        }
        emit positionChanged(m_position);
    }

    void finishClip()
    {
        m_position = m_duration;
        setPlaying(false);
        emit finished();
    }

    QStringList calls;
    double volume = 1.0;
    bool looping = false;

private:
    void setPlaying(bool on)
    {
        if (on == m_playing)
            return;
        m_playing = on;
        emit playingChanged(on);
    }

    bool m_playing = false;
    qint64 m_position = 0;
    qint64 m_duration = 4000;
};

} // namespace tavrin::test
