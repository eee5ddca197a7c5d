#include "state/companion/companion_sfx.h"

#include "platform/files/app_assets.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>


namespace tavrin::state {

namespace {

const char* const kBlipKey = "companion/sfx/blip.wav";
// Raised when the blip itself changes, so an old copy is not played.
constexpr int kBlipVersion = 3;

CompanionSfx* g_testInstance = nullptr;

} // namespace

CompanionSfx::CompanionSfx(media::ClipPlayerFactory makePlayer, QObject* parent)
    : QObject(parent), m_makePlayer(std::move(makePlayer))
{
    // Precise: a coarse timer may end the gap up to 5 % early.
    m_gap.setTimerType(Qt::PreciseTimer);
    m_gap.setSingleShot(true);
    connect(&m_gap, &QTimer::timeout, this, [this] { _playNow(kSecondAlertGain); });
}

CompanionSfx::~CompanionSfx() = default;

CompanionSfx& CompanionSfx::instance()
{
    if (g_testInstance)
        return *g_testInstance;
    // Never disposed; its player goes when the event loop ends, while the
    // media backend is still there to close it.
    static auto* sfx = [] {
        auto* made = new CompanionSfx();
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, [made] {
                made->m_player.reset();
                made->m_loaded.clear();
            });
        return made;
    }();
    return *sfx;
}

void CompanionSfx::setInstanceForTests(CompanionSfx* sfx)
{
    g_testInstance = sfx;
}

std::optional<QString> CompanionSfx::_fileFor()
{
    const QString key = QString::fromLatin1(kBlipKey);
    if (const auto it = m_files.constFind(key); it != m_files.constEnd())
        return *it;
    const std::optional<QString> path =
        files::copyAppAsset(key, QStringLiteral("sfx/v%1-").arg(kBlipVersion) + QFileInfo(key).fileName());
    if (!path)
        return std::nullopt;
    m_files.insert(key, *path);
    return path;
}

bool CompanionSfx::_playNow(double gain)
{
    if (!(m_level > 0))
        return false;
    try {
        const std::optional<QString> file = _fileFor();
        if (!file)
            return false;
        if (!m_player) {
            m_player = m_makePlayer ? m_makePlayer() : nullptr;
            if (!m_player)
                return false;
            // At its end the blip stops and keeps its file.
            m_player->setLooping(false);
        }
        m_player->setVolume(media::unitVolume(m_level * gain));
        if (m_loaded == *file) {
            // Back to the start, also over a blip still sounding.
            m_player->stop();
        } else {
            m_player->load(*file);
            m_loaded = *file;
        }
        m_player->play();
        return true;
    } catch (...) {
        // A blip that cannot play is silent.
        return false;
    }
}

Task<void> CompanionSfx::play(double gain)
{
    _playNow(gain);
    co_return;
}

Task<void> CompanionSfx::notify()
{
    // The second blip hangs on a timer of ours rather than on a suspended
    // call, so a run that ends within the gap leaves nothing waiting; a first
    // blip that stayed silent has no second one.
    if (m_notifyOn && _playNow(kAlertGain))
        m_gap.start(kAlertGapMs);
    co_return;
}

Task<void> CompanionSfx::typing()
{
    if (m_typingOn)
        co_await play(kTypingGain);
}

} // namespace tavrin::state
