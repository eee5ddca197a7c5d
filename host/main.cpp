#include <QApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include "data/lite_migration.h"
#include "exchange/auto_backup.h"
#include "platform/base/async.h"
#include "platform/base/debug_log.h"
#include "platform/desktop/desktop_toast.h"
#include "platform/desktop/global_hotkey.h"
#include "platform/desktop/platform_profile.h"
#include "platform/net/online_addresses.h"
#include "platform/reactive/provider_scope.h"
#include "platform/reactive/reactive.h"
#include "screens/app_root.h"
#include "state/companion/sodium_protector.h"
#include "state/atmosphere/asmr_sfx.h"
#include "state/atmosphere/media_picker.h"
#include "state/online/account_providers.h"
#include "state/online/account_sync_driver.h"
#include "state/online/cloud_services.h"
#include "state/online/shared_account_gateway.h"
#include "state/online/web_services.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/desktop_notifications.h"
#include "state/workspace/focus_timer.h"
#include "state/workspace/notification_service.h"
#include "theme/app_theme.h"
#include "theme/theme_pack.h"
#include "widgets/atmosphere/ambient_background_dialog.h"
#include "widgets/board/moodboard_pane.h"
#include "widgets/common/input_tap.h"
#include "widgets/games/game_canvas.h"
#include "widgets/hero/hero_panel.h"
#include "widgets/inspector/inspector_panel.h"
#include "widgets/palette/palette_sheets.h"
#include "widgets/settings/account_card.h"
#include "widgets/settings/appearance_card.h"
#include "widgets/settings/focus_sound_card.h"
#include "widgets/settings/integrations_card.h"
#include "widgets/settings/notifications_card.h"
#include "widgets/settings/clock_settings_rows.h"
#include "widgets/settings/settings_panel.h"
#include "widgets/timeline/timeline_canvas.h"
#include "widgets/toolbar/timeline_toolbar.h"
#include "widgets/views/task_view_base.h"

#include <exception>
#include <functional>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using namespace tavrin;
namespace state = tavrin::state;

QString s(const char* text) { return QString::fromUtf8(text); }

// Everything the run keeps: made by start-up, torn down after the event loop.
struct Run {
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<state::AccountSyncDriver> accountSync;
    std::shared_ptr<desktop::DesktopToast> toast;
    QPointer<screens::AppRoot> root;
};

// A step without failure handling of its own: a failure is printed and
// start-up goes on.
void step(const char* what, const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        debugLine(s(what), std::current_exception());
    }
}

Task<void> startUp(Run* run)
{
    // Swallows its own errors.
    co_await data::migrateFromLite();
    if (co_await state::applyPendingUpdate()) {
        // The installer runs on; it replaces this copy.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        co_return;
    }

    // Media playback needs no set-up: players load on first use. Without a
    // session bus or a notification server, toasts are skipped quietly.
    run->toast = std::make_shared<desktop::DesktopToast>(desktop::freedesktopToastChannel());
    state::NotificationService::install(std::make_shared<state::DesktopNotificationService>(run->toast, nullptr));

    QTimer::singleShot(20000, QCoreApplication::instance(),
                       [] { fireAndLog(s("running the daily backup"), exchange::AutoBackup::runIfDue()); });

    // A hotkey left behind by an earlier run would block the registration.
    step("releasing global hotkeys", [] { desktop::GlobalHotkeys::instance().unregisterAll(); });

    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (support.isEmpty())
        debugLine(s("no folder to keep the sign-in in"), s("the system gives no application data folder"));
    else
        desktop::LocalFiles::setFolder(support);

    // Its constructor loads the stored sign-in.
    auto gateway = std::make_shared<state::SharedAccountGateway>(
        nullptr, state::SharedAccountGateway::Settings::fromAddresses(net::OnlineAddresses::current()));
    std::vector<Override> overrides{
        state::authGatewayProvider.overrideWithValue(std::shared_ptr<state::AuthGateway>(gateway)),
        state::completionSoundProvider.overrideWithValue(state::AsmrSfx::completionSound()),
        state::themeSoundProvider.overrideWithValue(
            state::ThemeSoundLookup([](const std::optional<QString>& id) -> std::optional<models::AmbientSound> {
                return theme::themePackById(id).sound;
            }))};
    for (Override& o : state::webServiceOverrides(net::OnlineAddresses::current()))
        overrides.push_back(std::move(o));
    for (Override& o : state::cloudServiceOverrides(net::OnlineAddresses::current()))
        overrides.push_back(std::move(o));
    run->scope = std::make_unique<ProviderScope>(std::move(overrides));
    ProviderScope::setApp(run->scope.get());
    ProviderContainer& container = run->scope->container();
    run->accountSync = std::make_unique<state::AccountSyncDriver>(
        container, [&container](std::optional<models::Account> account) {
            return container.read(state::taskRepositoryProvider)->setAccount(std::move(account));
        });

    step("opening the main window", [run] {
        auto* root = new screens::AppRoot(nullptr);
        run->root = root;
        run->toast->setWindow(root);
        root->setAttribute(Qt::WA_DeleteOnClose);
        state::AccountSyncDriver* accountSync = run->accountSync.get();
        root->addFirstFrameStep(s("finishing a browser sign-in"), [accountSync] { accountSync->finishReturn(); });
        // No notice layer yet: an imported share shows in the tray without one.
        root->addFirstFrameStep(s("starting the inbox and share imports"), [root] {
            state::mountWebServices(ProviderScope::app().container(), root, {});
        });
        root->addFirstFrameStep(s("starting the cloud backup and the update checks"), [root] {
            state::mountCloudServices(ProviderScope::app().container(), root);
        });
        screens::AppRoot::applyWindowOptions(*root);
        root->show();
        root->activateWindow();
    });
}

} // namespace

// The tavrix program. The arguments go to the toolkit; the app reads none.
int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // A task's history and page texts reach hundreds of kilobytes, and every
    // edit copies them. glibc would raise its mapping threshold past the
    // first such block freed and serve the copies from its heaps, which then
    // keep the space when they are freed (hundreds of megabytes under a
    // stream of edits). A fixed threshold maps each large block on its own
    // and gives it back when it is freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // A heap per thread that allocates at once (glibc allows eight a core)
    // each keeps its own high-water mark of freed space: under twenty MCP
    // clients the search's readers and the pool left 250 MB free across
    // them, faulted back in within seconds of every trim. Eight heaps keep
    // the resident figure near what is in use.
    mallopt(M_ARENA_MAX, 8);
#endif
    // Every widget paints in software. Without this the windows ask for a
    // surface that may host GL children, and the media backend converts
    // each video frame through a GL context of its own: on a software GL
    // that is a pool of rasteriser threads and more CPU than the decoding.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    // Its notify lets the app-wide listeners hear the input first.
    widgets::TavrinApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin Pro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));

    state::installDefaultSecretProtector();
    state::installMediaPicker();
    theme::AppTheme::installFontSubstitutions();
    widgets::views::registerTaskViews();
    widgets::registerTimelineViews();
    widgets::registerToolbarViews();
    widgets::inspector::registerInspectorViews();
    widgets::board::registerBoardViews();
    widgets::games::registerGameViews();
    widgets::registerHeroViews();
    widgets::atmosphere::registerAmbientBackgroundDialog();
    widgets::palette::registerPaletteSheets();
    widgets::settings::registerSettingsViews();
    widgets::settings::registerAccountCard();
    widgets::settings::registerClockSettingsRows();
    widgets::settings::registerAppearanceCard();
    widgets::settings::registerFocusSoundCard();
    widgets::settings::registerNotificationsCard();
    widgets::settings::registerIntegrationsCard();

    Run run;
    fireAndLog(s("starting up"), startUp(&run));
    const int code = app.exec();
    delete run.root.data();
    run.accountSync.reset();
    if (run.scope) {
        ProviderScope::setApp(nullptr);
        run.scope->container().dispose();
    }
    return code;
}
