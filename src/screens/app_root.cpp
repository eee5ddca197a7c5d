#include "screens/app_root.h"

#include "mcp/mcp_controller.h"
#include "models/time/formatting.h"
#include "platform/base/debug_log.h"
#include "platform/base/quit_steps.h"
#include "platform/reactive/provider_scope.h"
#include "screens/desktop_presence.h"
#include "screens/home_screen.h"
#include "state/online/auto_updater.h"
#include "state/repository/database_provider.h"
#include "state/settings/companion_settings_provider.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "widgets/common/input_mode_scope.h"
#include "widgets/common/sheets.h"
#include "widgets/companion/chiptune_driver.h"
#include "widgets/companion/companion_sfx_driver.h"
#include "widgets/companion/global_typing_blips.h"
#include "widgets/companion/update_notice_driver.h"
#include "widgets/onboarding/pro_tour.h"
#include "widgets/online/update_ready_pill.h"
#include "widgets/online/update_required_gate.h"
#include "widgets/theme/app_icon_driver.h"
#include "widgets/theme/theme_sound_driver.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace tavrin::screens {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

Task<void> done()
{
    co_return;
}

Task<void> applyPendingUpdate() { co_await state::AutoUpdater::_apply(); }

// The close comes again once the steps are done; the window may be gone by then.
Task<void> closeAfterQuitSteps(QPointer<QWidget> window)
{
    co_await finishBeforeQuit();
    if (window)
        window->close();
}
} // namespace

void AppRoot::closeEvent(QCloseEvent* event)
{
    if (!quitWorkPending())
        return ConsumerWidget::closeEvent(event);
    event->ignore();
    fireAndLog(s("finishing before the window closes"), closeAfterQuitSteps(QPointer<QWidget>(this)));
}

AppRoot::AppRoot(ProviderScope* scope) : AppRoot(scope, Options{}) {}

AppRoot::AppRoot(ProviderScope* scope, Options options) : m_options(options)
{
    if (scope)
        scope->setParent(this);
    setObjectName(s("TavrixApp"));
    if (m_options.lanesFirst) {
        // Before the home screen's holders ask for the list of all tasks.
        container().read(state::databaseProvider)->holdWholeReads();
        QTimer::singleShot(kWholeReadsAfterMs, this, [this] { state::releaseWholeReads(container()); });
    }
    // The update-ready pill wraps the screen; the update-required gate
    // covers everything.
    m_pill = new widgets::UpdateReadyPill(this);
    m_home = new HomeScreen(m_pill);
    m_pill->setChild(m_home);
    m_home->installEventFilter(this);
    // The product tour lies over the home screen, under the gate.
    m_tour = new widgets::ProTourOverlay(this);
    m_gate = new widgets::UpdateRequiredGate(this);
    m_gate->setFocusPolicy(Qt::StrongFocus);
    // The background drivers join over the home screen as first-frame steps.
    if (m_options.housekeeping) {
        m_housekeeping = std::make_unique<state::Housekeeping>(container());
        m_timer.setInterval(state::Housekeeping::kIntervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { m_housekeeping->pass(); });
        m_timer.start();
    }
    m_compact = theme::isCompact(this);
    // Keys that type into a field blip; none is consumed.
    new widgets::GlobalTypingBlips(this);
    addFirstFrameStep(s("mounting the sound and icon drivers"), [this] {
        new widgets::ThemeSoundDriver(this);
        new widgets::AppIconDriver(this);
        new widgets::ChiptuneDriver(this);
        new widgets::CompanionSfxDriver(this);
        new widgets::UpdateNoticeDriver(this);
    });
    // Touch brings larger hit areas to every view at once.
    new widgets::InputModeScope(this, [this] {
        requestRebuild();
        m_home->requestRebuild();
    });
}

AppRoot::~AppRoot()
{
    m_timer.stop();
    if (m_options.desktopPresence)
        fireAndLog(s("removing the tray and the hotkey"), DesktopPresence::instance().dispose());
}

void AppRoot::applyWindowOptions(QWidget& window)
{
    window.setWindowTitle(s("Tavrin"));
    window.setMinimumSize(920, 640);
    window.resize(1360, 860);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF020202));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.x() + (area.width() - window.width()) / 2, area.y() + (area.height() - window.height()) / 2);
    }
}

void AppRoot::addFirstFrameStep(QString name, std::function<void()> step)
{
    if (m_firstFrameDone) {
        // Too late for the first frame: at once.
        try {
            step();
        } catch (...) {
            debugLine(name, std::current_exception());
        }
        return;
    }
    m_steps.append({std::move(name), std::move(step)});
}

void AppRoot::rebuild()
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    models::CompanionSettings settings;
    try {
        settings = watch(state::companionSettingsProvider);
    } catch (...) {
        debugLine(s("reading the app preferences"), std::current_exception());
    }
    theme::AppTheme::applyFont(settings.appFont);
    models::setUse12HourClock(settings.clock12);
    const theme::AppThemeData theme = theme::AppTheme::dark(colors);
    setPalette(theme.palette);
    theme::AppTheme::applyAppWide(theme);
    // The app font at the body size, lifted in a compact window; views that
    // size their own text ask textScaleOf.
    setFont(theme.text.bodyLarge.font(textScale().px(theme.text.bodyLarge.size)));
    // No keys or taps reach the home screen while an update is required.
    m_home->setEnabled(!watch(state::updateRequiredProvider));
    update();
}

void AppRoot::resizeEvent(QResizeEvent*)
{
    m_pill->setGeometry(rect());
    m_tour->setGeometry(rect());
    m_gate->setGeometry(rect());
    const bool compact = theme::isCompact(this);
    if (compact != m_compact) {
        m_compact = compact;
        // Every view switches preset (and text lift) at once.
        requestRebuild();
        m_home->requestRebuild();
    }
}

bool AppRoot::eventFilter(QObject* watched, QEvent* event)
{
    // The home screen covers the root, so its first paint is the first frame.
    if (event->type() == QEvent::Paint && !m_firstFrameQueued) {
        m_firstFrameQueued = true;
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { runFirstFrame(); });
    }
    return ConsumerWidget::eventFilter(watched, event);
}

void AppRoot::openQuickCapture()
{
    if (!m_home)
        return;
    ProviderContainer& c = container();
    if (c.read(state::signInGateUpProvider) || c.read(state::updateRequiredProvider))
        return;
    widgets::showSheet(widgets::Sheet::quickCapture, m_home);
}

void AppRoot::runFirstFrame()
{
    auto run = [](const QString& name, const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
            debugLine(name, std::current_exception());
        }
    };
    if (m_options.housekeeping) {
        run(s("counting today's opening"), [this] { m_housekeeping->recordOpen(); });
        // Creating the controller restores the server when the stored switch is on.
        run(s("starting the MCP controller"), [this] { (void)container().read(mcp::mcpControllerProvider); });
    }
    if (m_options.desktopPresence) {
        DesktopPresence& presence = DesktopPresence::instance();
        presence.setWindow(this);
        presence.setBeforeQuit(applyPendingUpdate);
        presence.setQuickCaptureCallback([root = QPointer<AppRoot>(this)] {
            if (root)
                root->openQuickCapture();
        });
        presence.setShowCallback([root = QPointer<AppRoot>(this)] {
            if (root) {
                root->show();
                root->raise();
                root->activateWindow();
            }
            return done();
        });
        fireAndLog(s("starting the tray and the hotkey"), presence.start());
    }
    if (m_options.lanesFirst && container().read(state::workspaceViewProvider) != state::WorkspaceView::timeline)
        run(s("reading every task"), [this] { state::releaseWholeReads(container()); });  // no lanes to wait for
    if (m_options.housekeeping)
        run(s("the first housekeeping pass"), [this] { m_housekeeping->pass(); });
    m_firstFrameDone = true;
    for (const auto& [name, step] : std::exchange(m_steps, {}))
        run(name, step);
}

} // namespace tavrin::screens
