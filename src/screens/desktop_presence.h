#pragma once

// The app's presence outside its window: a tray icon with a small menu and
// the system-wide hotkey Ctrl+Alt+N; both bring the main window forward and
// open quick capture.

#include "platform/base/async.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace tavrin::screens {

class DesktopPresence : public QObject {
    Q_OBJECT

public:
    static DesktopPresence& instance();

    void setQuickCaptureCallback(std::function<void()> callback) { m_quickCapture = std::move(callback); }
    void setShowCallback(std::function<Task<void>()> callback) { m_show = std::move(callback); }
    void setWindow(QWidget* window) { m_window = window; }
    // Runs before the window goes at "Quit", after the quit steps (the
    // pending update's installer); its result and failure are ignored.
    void setBeforeQuit(std::function<Task<void>()> step) { m_beforeQuit = std::move(step); }

    // Once: the tray (a failure prints "tray unavailable"), then the hotkey
    // (a failure prints "global hotkey unavailable").
    Task<void> start();
    // Removes the tray icon and releases the hotkeys; nothing unless started.
    Task<void> dispose();
    bool started() const { return m_started; }

    // "capture", "show", "quit"; anything else does nothing.
    void onTrayMenuItemClick(const QString& id);
    // The tray's menu, made at first use.
    QMenu* menu();
    QSystemTrayIcon* tray() const { return m_tray.get(); }

    Task<void> show();
    Task<void> summonAndCapture();
    static QImage drawTrayIcon();
    // The chosen app icon's file, for the tray now or once it is set up.
    void setTrayIconFile(const QString& path);

private:
    DesktopPresence();
    ~DesktopPresence() override;
    void setUpTray();
    Task<void> quit();

    std::function<void()> m_quickCapture;
    std::function<Task<void>()> m_show;
    std::function<Task<void>()> m_beforeQuit;
    QPointer<QWidget> m_window;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    bool m_started = false;
    QString m_iconFile;
};

} // namespace tavrin::screens
