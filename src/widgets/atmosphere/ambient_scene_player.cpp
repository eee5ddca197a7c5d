#include "widgets/atmosphere/ambient_scene_player.h"

#include "platform/base/errors.h"
#include "state/settings/atmosphere_providers.h"
#include "theme/theme_pack_providers.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <exception>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavrin::widgets {

namespace {

#if defined(__GLIBC__)
// The process maps every block past 128 KB on its own and trims its heaps
// past 128 KB free (see main). A decoded picture (1.4 MB at 720p) is such a
// block, made and dropped thirty times a second: each was mapped, faulted
// in page by page as the decoder wrote it, and unmapped. While a video
// plays, blocks up to a 4K picture come from the heaps and stay there for
// the next picture; the heaps are trimmed once it is let go of.
constexpr int kProcessMmapThreshold = 128 * 1024;
constexpr int kProcessTrimThreshold = 128 * 1024;
constexpr int kVideoMmapThreshold = 32 * 1024 * 1024;
constexpr int kVideoTrimThreshold = 64 * 1024 * 1024;

void keepPicturesInHeaps(bool keep)
{
    mallopt(M_MMAP_THRESHOLD, keep ? kVideoMmapThreshold : kProcessMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, keep ? kVideoTrimThreshold : kProcessTrimThreshold);
}
#else
void keepPicturesInHeaps(bool) {}
#endif

// Opens the file on the player; once it has loaded it plays, unless the
// player was let go of or another file was opened meanwhile. A file that
// does not open is told to unplayable (when it is still the one) and the
// failure goes on to the log.
template <typename Life>
Task<void> openAndPlay(std::shared_ptr<media::VideoPlayer> player, QString path, std::shared_ptr<Life> life,
                       quint64 generation, std::function<void(const QString&)> unplayable)
{
    std::exception_ptr failure;
    try {
        co_await player->open(path);
    } catch (const Error&) {
        failure = std::current_exception();
    }
    if (failure) {
        if (life->generation == generation && unplayable)
            unplayable(path);
        std::rethrow_exception(failure);
    }
    if (life->generation == generation && !player->disposed() && life->users > 0)
        player->play();
}

} // namespace

AmbientScenePlayer::AmbientScenePlayer(media::VideoPlayerFactory make) : m_make(std::move(make)) {}

AmbientScenePlayer::~AmbientScenePlayer() { release(); }

std::shared_ptr<media::VideoPlayer> AmbientScenePlayer::show(const QString& path, bool muted)
{
    ++m_life->users;
    open(path, muted);
    if (m_player)
        m_player->play();
    return m_player;
}

std::shared_ptr<media::VideoPlayer> AmbientScenePlayer::open(const QString& path, bool muted)
{
    if (!m_player) {
        if (!m_make)
            return nullptr;
        m_player = std::shared_ptr<media::VideoPlayer>(m_make());
        if (!m_player)
            return nullptr;
        keepPicturesInHeaps(true);
        m_player->setLooping(true);
    }
    if (path != m_openPath) {
        m_openPath = path;
        const quint64 generation = ++m_life->generation;
        fireAndLog(QStringLiteral("opening the ambient video"), openAndPlay(m_player, path, m_life, generation, m_unplayable));
    }
    m_player->setVolume(muted ? 0 : 100);
    return m_player;
}

void AmbientScenePlayer::hide()
{
    if (m_life->users > 0)
        --m_life->users;
    if (m_life->users == 0 && m_player)
        m_player->pause();
}

void AmbientScenePlayer::release()
{
    ++m_life->generation;
    if (m_player) {
        m_player->dispose();
        keepPicturesInHeaps(false);
#if defined(__GLIBC__)
        // The decoder's threads leave their heaps full of freed frames, which
        // the allocator keeps (about 50 MB of a 720p video) unless asked to
        // hand them back; once they are gone, off the UI thread, as a trim
        // walks every free block.
        if (QCoreApplication::instance())
            QTimer::singleShot(3000, [] { QThreadPool::globalInstance()->start([] { malloc_trim(0); }); });
#endif
    }
    m_player.reset();
    m_openPath.reset();
    m_life->users = 0;
}

const Provider<media::VideoPlayerFactory> ambientVideoPlayerFactoryProvider(
    [](Ref&) -> media::VideoPlayerFactory { return media::makeVideoPlayer; },
    QStringLiteral("ambientVideoPlayerFactory"));

const Provider<std::shared_ptr<AmbientScenePlayer>> ambientScenePlayerProvider(
    [](Ref& ref) {
        auto scene = std::make_shared<AmbientScenePlayer>(ref.read(ambientVideoPlayerFactoryProvider));
        std::weak_ptr<AmbientScenePlayer> weak = scene;
        // A video that will not open is not shown: the theme's backdrop takes
        // its place, and the player with the last file's frame goes.
        // Told after the current frame: an open can fail inside a build.
        scene->setUnplayable([ref](const QString& path) {
            QTimer::singleShot(0, [ref, path] {
                try {
                    state::markAmbientSceneUnplayable(ref, path);
                } catch (const BadState&) {
                    // the holder is already going
                }
            });
        });
        ref.onDispose([weak] {
            if (auto s = weak.lock())
                s->release();
        });
        // The player stays only while a video scene is the active one.
        auto releaseUnlessVideo = [weak, ref] {
            auto s = weak.lock();
            if (!s)
                return;
            const std::optional<state::AmbientBackground> background = ref.read(state::ambientBackgroundProvider);
            if (!background || background->kind != models::AmbientSceneKind::video)
                s->release();
        };
        ref.listen(state::ambientBackgroundProvider, [releaseUnlessVideo](const auto&) { releaseUnlessVideo(); });
        ref.listen(theme::activeThemePackProvider, [releaseUnlessVideo](const auto&) { releaseUnlessVideo(); });
        return scene;
    },
    QStringLiteral("ambientScenePlayer"));

} // namespace tavrin::widgets
