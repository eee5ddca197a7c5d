/*
 * Runs the install and removal of a theme pack for a view and shows the resulting notice over it.
 * Both coroutines take the provider container from the view before they wait, and look at the view
 * again afterwards.
 */
#include "widgets/theme/theme_pack_actions.h"

#include "platform/reactive/provider_scope.h"
#include "widgets/common/snack_bar.h"

#include <QFileDialog>

namespace tavrin::widgets {

namespace {
constexpr int kNoticeMs = 4000;

Task<std::optional<QString>> pickFolderOver(QPointer<QWidget> parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose a theme pack folder"));
    // The dialog returns an empty string when cancelled, passed on as no folder.
    co_return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
}
} // namespace

Task<void> installThemePackIn(QPointer<QWidget> view, theme::FolderPicker pickFolder)
{
    if (!view)
        co_return;
    ProviderContainer& container = ProviderScope::of(view).container();
    const std::optional<QString> notice = co_await theme::installThemePack(container, std::move(pickFolder));
    // The view may have been destroyed during the wait, which clears the QPointer; the notice is
    // then dropped.
    if (notice && view)
        showSnackBar(view, *notice, kNoticeMs);
}

Task<void> removeThemePackIn(QPointer<QWidget> view, theme::ThemePack pack, bool wasActive)
{
    if (!view)
        co_return;
    ProviderContainer& container = ProviderScope::of(view).container();
    const QString notice = co_await theme::removeThemePack(container, std::move(pack), wasActive);
    if (view)
        showSnackBar(view, notice, kNoticeMs);
}

theme::FolderPicker platformFolderPicker(QPointer<QWidget> parent)
{
    // Holds the parent weakly, so the picker can outlive it.
    return [parent] { return pickFolderOver(parent); };
}

} // namespace tavrin::widgets
