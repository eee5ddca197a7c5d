#pragma once

// The short sounds of the touch effects (chime, crunch, crackle, drip, pop,
// thunder) and of a finished task (done), played from the "sfx" assets
// through a pool of four players so that quick sounds overlap. Each sound
// has its own gain under the user's sound level. Failures are silent.
//
//   fireAndLog(QStringLiteral("a touch sound"), AsmrSfx::instance().chime());

#include "platform/base/async.h"
#include "platform/media/clip_player.h"
#include "state/repository/completion_sound.h"

#include <QHash>
#include <QObject>
#include <QRandomGenerator>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin::state {

class AsmrSfx : public QObject, public CompletionSound {
    Q_OBJECT

public:
    static constexpr int kPoolSize = 4;

    explicit AsmrSfx(media::ClipPlayerFactory makePlayer = media::makeClipPlayer, QObject* parent = nullptr);
    ~AsmrSfx() override;

    // The one player of the run, made at first use and never disposed.
    static AsmrSfx& instance();
    // The same, as the repository holds its completion sound.
    static std::shared_ptr<CompletionSound> completionSound();

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    // The user's sound level, 0..1.
    double volume() const { return m_volume; }
    void setVolume(double volume) { m_volume = volume; }

    // Each starts one of the sound's variants (or nothing) and completes
    // once playback has started; none fails.
    Task<void> chime();
    Task<void> crunch();
    Task<void> crackle();
    Task<void> drip();
    Task<void> pop();
    Task<void> thunder();
    // Raises taskDone at once, then plays "done" without being awaited.
    void done() override;

    // How many tasks were finished in this run (through done()).
    int taskDone() const { return m_taskDone; }
    // The players made so far (tests).
    int playerCount() const { return int(m_players.size()); }

    // The copy on disk of an asset such as "sfx/drip_1.wav", made on first
    // use; nothing when there is no folder to copy into or no such asset.
    std::optional<QString> fileFor(const QString& key);

signals:
    void taskDoneChanged(int count);

private:
    Task<void> play(QString stem, double gain);
    Task<void> playVariant(QString prefix, int variants, double gain);

    media::ClipPlayerFactory m_makePlayer;
    bool m_enabled = true;
    double m_volume = 0.55;
    QRandomGenerator m_rng{QRandomGenerator::securelySeeded()};
    std::vector<std::unique_ptr<media::ClipPlayer>> m_players;
    int m_next = 0;
    QHash<QString, QString> m_files;
    int m_taskDone = 0;
};

} // namespace tavrin::state
