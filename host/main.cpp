#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "mcp/mcp_controller.h"
#include "platform/debug_log.h"
#include "platform/desktop/platform_profile.h"
#include "platform/net/online_addresses.h"
#include "platform/reactive/reactive.h"
#include "state/account_providers.h"
#include "state/account_sync_driver.h"
#include "state/shared_account_gateway.h"
#include "state/task_repository.h"
#include "state/task_repository_provider.h"
#include "utils/sodium_protector.h"

#include <QStandardPaths>

#include <functional>
#include <utility>

namespace {

// Runs `then` once, on the event-loop turn after the window first painted.
class FirstFrame : public QObject {
public:
    FirstFrame(QWidget* window, std::function<void()> then) : QObject(window), m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_then && event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [then = std::exchange(m_then, {})] { then(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_then;
};

} // namespace

// The tavrix program. For now it opens the bare main window and, after its
// first frame, brings back the local MCP server when it was left on; the
// app's real start-up plugs in here.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin Pro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));

    tavrin::utils::installDefaultSecretProtector();

    tavrin::desktop::LocalFiles::setFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));

    // Owns every long-lived object of the run (database, repository, MCP,
    // the account gateway).
    namespace state = tavrin::state;
    auto gateway = std::make_shared<state::SharedAccountGateway>(
        nullptr, state::SharedAccountGateway::Settings::fromAddresses(tavrin::net::OnlineAddresses::current()));
    tavrin::ProviderContainer container(
        {state::authGatewayProvider.overrideWithValue(std::shared_ptr<state::AuthGateway>(gateway))});
    state::AccountSyncDriver accountSync(container, [&container](std::optional<tavrin::models::Account> account) {
        return container.read(state::taskRepositoryProvider)->setAccount(std::move(account));
    });

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tavrin"));
    window.setMinimumSize(920, 640);
    window.resize(1360, 860);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF020202));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
    }
    new FirstFrame(&window, [&container, &accountSync] {
        accountSync.finishReturn();
        try {
            // Creating the controller restores the server when the stored switch is on.
            (void)container.read(tavrin::mcp::mcpControllerProvider);
        } catch (...) {
            tavrin::debugLine(QStringLiteral("starting the MCP controller"), std::current_exception());
        }
    });
    window.show();
    const int code = app.exec();
    container.dispose();
    return code;
}
