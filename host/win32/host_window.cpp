/*
 * Ties the engine's view to the main window: opening the window creates a view of its client size,
 * and start-up is given the calls that place and show it. While the view exists it sees each
 * message first.
 */
#include "host_window.h"

#include "engine.h"

namespace host {

HostWindow::HostWindow(const EngineProject& project) : m_project(project) {}

// The view goes first, while the window it sits in still exists.
HostWindow::~HostWindow() { m_view.reset(); }

bool HostWindow::OnCreate()
{
    if (!Win32Window::OnCreate())
        return false;
    const RECT area = ClientArea();
    m_view = CreateEngineView(area.right - area.left, area.bottom - area.top, m_project);
    return StartEngineView(*m_view, {[this](NativeWindow child) { SetContent(reinterpret_cast<HWND>(child)); },
                                     [this] { ShowNormal(); }});
}

void HostWindow::OnClose()
{
    if (m_view) {
        // Moved out first, so messages sent while the view is being destroyed find m_view empty.
        std::unique_ptr<EngineView> view = std::move(m_view);
        view.reset();
    }
    Win32Window::OnClose();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (m_view) {
        if (const auto result = m_view->HandleTopLevelMessage(reinterpret_cast<NativeWindow>(window), message,
                                                              static_cast<std::uintptr_t>(wparam),
                                                              static_cast<std::intptr_t>(lparam)))
            return static_cast<LRESULT>(*result);
    }
    if (message == WM_FONTCHANGE && m_view && m_view->Engine())
        m_view->ReloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

} // namespace host
