/*
 * Plays short one-shot sounds that may overlap. Each effect names a file stem and a gain, some
 * with a random variant number, and play does the rest: it finds the asset's copy on disk, takes
 * the next player of the pool and starts it at the combined level. Disabled sound, a missing file
 * or a missing player end in silence. Finishing a task also raises a counter and tells listeners,
 * whether or not a sound is heard.
 */
#include "state/atmosphere/asmr_sfx.h"

#include "platform/files/app_assets.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace tavrin::state {

namespace {

// A bare WAV header: a cached copy no larger than this was cut short.
constexpr qint64 kWavHeaderBytes = 44;

} // namespace

AsmrSfx::AsmrSfx(media::ClipPlayerFactory makePlayer, QObject* parent)
    : QObject(parent), m_makePlayer(std::move(makePlayer))
{
}

AsmrSfx::~AsmrSfx() = default;

AsmrSfx& AsmrSfx::instance()
{
    // Never disposed. Its players go when the event loop ends, while the
    // media backend is still there to close them.
    static auto* sfx = [] {
        auto* made = new AsmrSfx();
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, [made] { made->m_players.clear(); });
        return made;
    }();
    return *sfx;
}

std::shared_ptr<CompletionSound> AsmrSfx::completionSound()
{
    // The deleter does nothing, because the instance stays for the whole run and must not go with
    // the last holder of this pointer.
    return std::shared_ptr<CompletionSound>(&instance(), [](CompletionSound*) {});
}

Task<void> AsmrSfx::chime() { return playVariant(QStringLiteral("chime_"), 4, 0.4); }
Task<void> AsmrSfx::crunch() { return playVariant(QStringLiteral("crunch_"), 2, 0.5); }
Task<void> AsmrSfx::crackle() { return playVariant(QStringLiteral("crackle_"), 3, 0.5); }
Task<void> AsmrSfx::drip() { return playVariant(QStringLiteral("drip_"), 3, 0.5); }
Task<void> AsmrSfx::pop() { return playVariant(QStringLiteral("pop_"), 3, 0.55); }
Task<void> AsmrSfx::thunder() { return play(QStringLiteral("thunder"), 0.6); }

void AsmrSfx::done()
{
    ++m_taskDone;
    emit taskDoneChanged(m_taskDone);
    fireAndLog(QStringLiteral("playing the done sound"), play(QStringLiteral("done"), 0.5));
}

Task<void> AsmrSfx::playVariant(QString prefix, int variants, double gain)
{
    // bounded excludes its upper limit, so four chimes mean the stems chime_0 to chime_3.
    return play(prefix + QString::number(m_rng.bounded(variants)), gain);
}

Task<void> AsmrSfx::play(QString stem, double gain)
{
    // Written as a negation so that a NaN level is turned away as well.
    if (!m_enabled || !(m_volume > 0))
        co_return;
    try {
        const std::optional<QString> file = fileFor(QStringLiteral("sfx/") + stem + QStringLiteral(".wav"));
        if (!file)
            co_return;
        if (int(m_players.size()) < kPoolSize) {
            std::unique_ptr<media::ClipPlayer> player = m_makePlayer ? m_makePlayer() : nullptr;
            if (!player)
                co_return;
            m_players.push_back(std::move(player));
        }
        // The pool grows by one player per sound until it holds four, then goes round: the fifth
        // sound gets index 4 % 4 = 0 and takes over the first player, even if that one still
        // plays.
        media::ClipPlayer& player = *m_players[std::size_t(m_next % int(m_players.size()))];
        ++m_next;
        // At the default level of 0.55 a drip plays at 0.55 * 0.5 = 0.275.
        const double level = m_volume * gain;
        player.setVolume(std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0);
        player.load(*file);
        player.play();
    } catch (...) {
        // Silence is the answer to every failure here.
    }
}

std::optional<QString> AsmrSfx::fileFor(const QString& key)
{
    if (const auto it = m_files.constFind(key); it != m_files.constEnd())
        return *it;
    const std::optional<QString> path =
        files::copyAppAsset(key, QStringLiteral("sfx/asmr2-") + QFileInfo(key).fileName(), kWavHeaderBytes);
    if (!path)
        return std::nullopt;
    // Only a successful copy is remembered, so a failed one is tried again at the next call.
    m_files.insert(key, *path);
    return path;
}

} // namespace tavrin::state
