#pragma once

// The companion's blip: two soft blips for each reminder alert shown and a
// quieter one for each typed key. One object for the run, playing through
// one player; the blip asset is copied once into the application-support
// folder ("sfx/v3-blip.wav") and played from there. Failures are silent.
//
//   fireAndLog(QStringLiteral("a typing blip"), CompanionSfx::instance().typing());

#include "platform/base/async.h"
#include "platform/media/clip_player.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace tavrin::state {

class CompanionSfx : public QObject {
    Q_OBJECT

public:
    static constexpr double kAlertGain = 0.28;
    static constexpr double kSecondAlertGain = 0.224;
    static constexpr double kTypingGain = 0.12;
    static constexpr int kAlertGapMs = 110;

    explicit CompanionSfx(media::ClipPlayerFactory makePlayer = media::makeClipPlayer, QObject* parent = nullptr);
    ~CompanionSfx() override;

    // The one of the run, made at first use and never disposed; a test may
    // put its own in place (null: the run's own again).
    static CompanionSfx& instance();
    static void setInstanceForTests(CompanionSfx* sfx);

    bool typingOn() const { return m_typingOn; }
    void setTypingOn(bool on) { m_typingOn = on; }
    bool notifyOn() const { return m_notifyOn; }
    void setNotifyOn(bool on) { m_notifyOn = on; }
    // The user's sound level, 0..1.
    double level() const { return m_level; }
    void setLevel(double level) { m_level = level; }

    // One blip at level × gain; nothing at a level of 0 or less.
    Task<void> play(double gain);
    // The alert's two blips, when reminder sounds are on: the first at once,
    // the second 110 ms after this returns.
    Task<void> notify();
    // A typed key's blip, when typing sounds are on.
    Task<void> typing();

    // The blip's copy on disk, made at the first call; nothing (and tried
    // again next time) when there is no folder, no asset or the write fails.
    std::optional<QString> _fileFor();

    media::ClipPlayer* player() const { return m_player.get(); }

private:
    // Plays at once; false when it stayed silent (level, file or player).
    bool _playNow(double gain);

    media::ClipPlayerFactory m_makePlayer;
    bool m_typingOn = true;
    bool m_notifyOn = true;
    double m_level = 0.55;
    std::unique_ptr<media::ClipPlayer> m_player;
    QString m_loaded;
    QHash<QString, QString> m_files;
    QTimer m_gap;
};

} // namespace tavrin::state
