/*
 * Carries media files from the open dialog to the playing queue. The picked paths are first kept
 * in the attachment store, then opened through the media controller, and after that the video tile
 * is unhidden if needed and selected. The flow suspends several times, so the asking view is
 * checked again before the container is used; a vanished view ends the flow quietly through
 * BadState.
 */
#include "state/atmosphere/media_picker.h"

#include "platform/base/errors.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/files/attachment_store.h"
#include "state/atmosphere/media_player.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/hero_layout_provider.h"

#include <QWidget>

namespace tavrin::state {

namespace {

// The container while the asking view lives.
ProviderContainer& stillThere(ProviderContainer* container, const QPointer<QObject>& context, bool hadContext)
{
    // A null pointer alone is ambiguous: it may mean no view was given or that the view has died.
    // Only the second case throws.
    if (hadContext && !context)
        throw BadState(QStringLiteral("the view that added media is gone"));
    return *container;
}

} // namespace

Task<void> pickMedia(ProviderContainer* container, QPointer<QObject> context)
{
    // Must be read before the first suspension, since the QPointer turns null once the view is
    // destroyed.
    const bool hadContext = !context.isNull();
    const QStringList picked = co_await desktop::FileDialogs::current()->open(
        {QStringLiteral("Add media to play"), mediaPickerExtensions(), true});
    QStringList kept;
    for (const QString& path : picked) {
        if (path.isEmpty())
            continue;
        // One file at a time, so the queue follows the order of the picked list.
        kept.push_back(co_await AttachmentStore::keep(path));
    }
    if (kept.isEmpty())
        co_return;
    try {
        ProviderContainer& c = stillThere(container, context, hadContext);
        co_await c.read(mediaPlayerControllerProvider.notifier()).openFiles(kept);
        // Opening suspends as well, so the earlier check no longer holds here.
        ProviderContainer& after = stillThere(container, context, hadContext);
        const models::HeroLayout layout = after.read(heroLayoutProvider);
        // Only a hidden tile causes a layout write; in any other state the layout stays as it is
        // and the tile is just selected.
        if (layout.stateOf(models::HeroTile::ambientVideo) == models::HeroTileState::hidden) {
            models::HeroLayout shown = layout.setState(models::HeroTile::ambientVideo, models::HeroTileState::full)
                                           .autoPlace(after.read(heroTileSizesProvider), after.read(heroCanvasWidthProvider));
            fireAndLog(QStringLiteral("storing the dashboard layout"),
                       after.read(taskRepositoryProvider)->setHeroLayout(std::move(shown)));
        }
        after.read(heroSelectedTileProvider.notifier()).set(models::HeroTile::ambientVideo);
    } catch (const BadState&) {
        // The view, or the holders, went away meanwhile.
    }
}

void installMediaPicker()
{
    setMediaPicker([](ProviderContainer& container, QWidget* context) {
        fireAndLog(QStringLiteral("adding media"), pickMedia(&container, QPointer<QObject>(context)));
    });
}

} // namespace tavrin::state
