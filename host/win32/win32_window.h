#pragma once

// A top-level window of the host: DPI-scaled creation, the title-bar theme,
// the smallest size, and one child window as its content.

#include "core/window_metrics.h"

#include <windows.h>

#include <string>

namespace host {

// "AppsUseLightTheme" of the current user, read as a DWORD only.
ThemeSetting ReadThemeSetting();

// Dark title bar when apps use the dark theme; nothing when the setting is
// missing or no DWORD.
void ApplyTitleBarTheme(HWND window);

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Origin and size are logical pixels, scaled by the DPI of the monitor
    // nearest the origin. Created hidden; true when the window exists and
    // OnCreate succeeded.
    bool Open(const std::wstring& title, const Point& origin, const Size& size);
    void Close();
    void SetContent(HWND content);
    void QuitWhenClosed(bool quit) { m_quitOnClose = quit; }
    void ShowNormal();
    RECT ClientArea() const;
    HWND Handle() const { return m_window; }

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnCreate();
    virtual void OnClose();

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    bool m_quitOnClose = false;
    HWND m_window = nullptr;
    HWND m_content = nullptr;
};

} // namespace host
