/*
 * Keeps a tray icon and a system-wide hotkey behind one shared object and turns both into actions
 * on the main window. start() sets up the tray and then the hotkey, each in its own try block so
 * that either can work without the other, and dispose() undoes both. Menu clicks travel by id
 * through onTrayMenuItemClick(), while the hotkey calls summonAndCapture() directly; both launch
 * their coroutine through fireAndLog(). The window and the callbacks are optional, and a step
 * whose target is unset is skipped.
 */
#include "screens/desktop_presence.h"

#include "platform/base/debug_log.h"
#include "platform/base/errors.h"
#include "platform/base/quit_steps.h"
#include "platform/desktop/app_icon.h"
#include "platform/desktop/global_hotkey.h"
#include "platform/desktop/tray_icon_file.h"
#include "theme/tavrix_colors.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>
#include <QWidget>

namespace tavrin::screens {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
} // namespace

// The application object must exist before the first call: with a null parent nothing would delete
// the presence.
DesktopPresence& DesktopPresence::instance()
{
    // Parented to the application, so it goes before the toolkit does.
    static DesktopPresence* presence = [] {
        auto* p = new DesktopPresence;
        p->setParent(QCoreApplication::instance());
        return p;
    }();
    return *presence;
}

DesktopPresence::DesktopPresence()
{
    AppIcon::setTraySetter([](const QString& path) { DesktopPresence::instance().setTrayIconFile(path); });
}
// Defaulted here because the header only forward-declares QMenu and QSystemTrayIcon, which
// unique_ptr needs complete to delete. m_tray is declared after m_menu and so dies first, before
// the menu it points to without owning.
DesktopPresence::~DesktopPresence() = default;

QMenu* DesktopPresence::menu()
{
    if (!m_menu) {
        m_menu = std::make_unique<QMenu>();
        auto add = [this](const char* id, const char* label) {
            QAction* action = m_menu->addAction(s(label));
            action->setObjectName(s(id));
            connect(action, &QAction::triggered, this, [this, id = s(id)] { onTrayMenuItemClick(id); });
        };
        add("capture", "Add a task  (Ctrl+Alt+N)");
        m_menu->addSeparator()->setEnabled(false);
        add("show", "Open Tavrin");
        add("quit", "Quit");
    }
    return m_menu.get();
}

QImage DesktopPresence::drawTrayIcon()
{
    const theme::TavrixColors& c = theme::TavrixColors::dark();
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::color(c.border), 1));
    p.setBrush(theme::color(c.background));
    // The one-pixel pen straddles the edge: from 1.5 it covers 1 to 2, and at 1.5 + 29 = 30.5 it
    // covers 30 to 31, leaving a clear pixel on each side.
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 8, 8);
    // A "T" of two bars in the accent.
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(c.accent));
    p.drawRoundedRect(QRectF(8, 8, 16, 4), 2, 2);
    p.drawRoundedRect(QRectF(14, 8, 4, 16), 2, 2);
    // Ended by hand, since the painter would otherwise still be active on the image when it is
    // returned.
    p.end();
    return image;
}

void DesktopPresence::setTrayIconFile(const QString& path)
{
    // Kept even without a tray, so a choice made before start() reaches setUpTray().
    m_iconFile = path;
    if (m_tray)
        m_tray->setIcon(QIcon(path));
}

void DesktopPresence::setUpTray()
{
    QMenu* trayMenu = menu();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        throw BadState(s("no system tray on this desktop"));
    const QString path = m_iconFile.isEmpty() ? desktop::trayIconPath(&DesktopPresence::drawTrayIcon) : m_iconFile;
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setIcon(QIcon(path));
    m_tray->setToolTip(s("Tavrin"));
    m_tray->setContextMenu(trayMenu);
    m_tray->show();
}

Task<void> DesktopPresence::start()
{
    if (m_started)
        co_return;
    // Stays set even if both halves fail, so another attempt needs dispose() first.
    m_started = true;
    try {
        setUpTray();
    } catch (...) {
        // setUpTray() can throw after creating the icon; the reset makes tray() null after any
        // failure.
        m_tray.reset();
        debugLine(s("tray unavailable"), std::current_exception());
    }
    try {
        desktop::GlobalHotkeys::instance().registerHotkey(desktop::Hotkey{'n', true, true, false}, [] {
            fireAndLog(s("bringing the window forward"), DesktopPresence::instance().summonAndCapture());
        });
    } catch (...) {
        debugLine(s("global hotkey unavailable"), std::current_exception());
    }
}

Task<void> DesktopPresence::dispose()
{
    if (!m_started)
        co_return;
    m_started = false;
    // Each half runs even when the other failed; nothing is said of either.
    try {
        if (m_tray)
            m_tray->hide();
        // The menu is kept, and a later start() attaches it again.
        m_tray.reset();
    } catch (...) {
    }
    try {
        desktop::GlobalHotkeys::instance().unregisterAll();
    } catch (...) {
    }
}

void DesktopPresence::onTrayMenuItemClick(const QString& id)
{
    if (id == s("capture"))
        fireAndLog(s("bringing the window forward"), summonAndCapture());
    else if (id == s("show"))
        fireAndLog(s("showing the window"), show());
    else if (id == s("quit"))
        fireAndLog(s("quitting"), quit());
}

Task<void> DesktopPresence::show()
{
    // Done before the callback, which replaces only the showing and raising below.
    if (m_window && m_window->isMinimized())
        m_window->showNormal();
    if (m_show) {
        co_await m_show();
        co_return;
    }
    if (m_window) {
        if (!m_window->isVisible())
            m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
}

Task<void> DesktopPresence::summonAndCapture()
{
    // Awaited first, so capture opens once the window is forward; if show() throws, capture is
    // skipped.
    co_await show();
    if (m_quickCapture)
        m_quickCapture();
}

Task<void> DesktopPresence::quit()
{
    co_await finishBeforeQuit();
    if (m_beforeQuit) {
        try {
            co_await m_beforeQuit();
        } catch (...) {
        }
    }
    // Checked after the awaits, as the QPointer turns null if the window was deleted meanwhile.
    if (m_window)
        m_window->close();
    QCoreApplication::quit();
}

} // namespace tavrin::screens
