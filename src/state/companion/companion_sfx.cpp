#include "state/companion/companion_sfx.h"

#include "platform/files/app_assets.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <QCoroTimer>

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

Task<void> CompanionSfx::play(double gain)
{
    if (!(m_level > 0))
        co_return;
    try {
        const std::optional<QString> file = _fileFor();
        if (!file)
            co_return;
        if (!m_player) {
            m_player = m_makePlayer ? m_makePlayer() : nullptr;
            if (!m_player)
                co_return;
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
    } catch (...) {
        // A blip that cannot play is silent.
    }
}

Task<void> CompanionSfx::notify()
{
    if (!m_notifyOn)
        co_return;
    QPointer<CompanionSfx> self(this);
    co_await play(kAlertGain);
    if (!self)
        co_return;
    // Precise: a coarse timer may end the gap up to 5 % early.
    QTimer gap;
    gap.setTimerType(Qt::PreciseTimer);
    gap.setSingleShot(true);
    gap.start(kAlertGapMs);
    co_await qCoro(gap).waitForTimeout();
    if (!self)
        co_return;
    co_await self->play(kSecondAlertGain);
}

Task<void> CompanionSfx::typing()
{
    if (m_typingOn)
        co_await play(kTypingGain);
}

} // namespace tavrin::state
