/*
 * Wraps one top-level window and routes its messages to a C++ object. Open scales the bounds to
 * the monitor, creates the window hidden and calls OnCreate; WM_NCCREATE stores the object's
 * pointer in the window, and later messages reach HandleMessage through it. Closing can start from
 * the object or from Windows, and both ways meet in Close. The window class is shared, and the
 * last object to go unregisters it.
 */
#include "win32_window.h"

#include "core/window_metrics.h"
#include "engine.h"

#include <dwmapi.h>

namespace host {

namespace {

constexpr const wchar_t kWindowClass[] = L"TAVRIX_HOST_WINDOW";
constexpr int kAppIcon = 101;

// Counts the objects, not the open windows, so the class stays registered while an object might
// still open one.
int g_liveWindows = 0;
bool g_classRegistered = false;

} // namespace

ThemeSetting ReadThemeSetting()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    // The flag lets only a DWORD through; a value of another type gives an error, not converted
    // data.
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status == ERROR_SUCCESS)
        return {ThemeSetting::Kind::dword, value};
    // Every failure but a missing value counts as another type.
    return {status == ERROR_FILE_NOT_FOUND ? ThemeSetting::Kind::missing : ThemeSetting::Kind::otherType, 0};
}

void ApplyTitleBarTheme(HWND window)
{
    ApplyTitleBarRule(ReadThemeSetting(), [window](unsigned attribute, std::int32_t flag) {
        // The attribute is passed by address and size, so the flag needs a BOOL variable of its
        // own.
        BOOL value = flag;
        DwmSetWindowAttribute(window, attribute, &value, sizeof value);
    });
}

Win32Window::Win32Window() { ++g_liveWindows; }

Win32Window::~Win32Window()
{
    // Lowered before Close, which unregisters the class only at zero. OnClose runs as the base
    // version from here, so a derived class must release its own things in its own destructor.
    --g_liveWindows;
    Close();
}

bool Win32Window::Open(const std::wstring& title, const Point& origin, const Size& size)
{
    // Opening again replaces the earlier window.
    Close();
    if (!g_classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = Win32Window::WindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kAppIcon));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassW(&windowClass);
        g_classRegistered = true;
    }
    // The unscaled origin picks the monitor, and that monitor's DPI then scales both origin and
    // size.
    const HMONITOR monitor = MonitorFromPoint({origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    const WindowBounds bounds = ScaleToDpi({origin.x, origin.y, size.width, size.height}, EngineMonitorDpi(monitor));
    // The last argument carries this object to WM_NCCREATE. The style lacks WS_VISIBLE, so the
    // window waits for ShowNormal.
    const HWND window = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, bounds.x, bounds.y,
                                        bounds.width, bounds.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplyTitleBarTheme(window);
    // A false result doesn't destroy the window; it stays until Close.
    return OnCreate();
}

// DestroyWindow sends WM_DESTROY before it returns, and that handler calls Close again. The inner
// call finds m_window null and stops there, but OnClose runs twice, so overrides must bear a
// repeated call.
void Win32Window::Close()
{
    OnClose();
    if (m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (g_liveWindows == 0 && g_classRegistered) {
        UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
        g_classRegistered = false;
    }
}

void Win32Window::SetContent(HWND content)
{
    // Remembered so that WM_SIZE can keep it filling the client area and WM_ACTIVATE can hand it
    // the focus.
    m_content = content;
    SetParent(content, m_window);
    const RECT area = ClientArea();
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(content);
}

void Win32Window::ShowNormal() { ShowWindow(m_window, SW_SHOWNORMAL); }

RECT Win32Window::ClientArea() const
{
    RECT area{};
    GetClientRect(m_window, &area);
    return area;
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnClose() {}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // The non-client area scales with the DPI where Windows offers it.
        if (HMODULE user32 = LoadLibraryW(L"User32.dll")) {
            using EnableScaling = BOOL(WINAPI*)(HWND);
            if (auto enable = reinterpret_cast<EnableScaling>(
                    reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
                enable(window);
            FreeLibrary(user32);
        }
        // Set here because further messages arrive before CreateWindowExW returns the handle.
        self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages that come before WM_NCCREATE, such as the first WM_GETMINMAXINFO, find no object
    // and get the default handling.
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so that Close doesn't destroy a window already being destroyed.
        m_window = nullptr;
        Close();
        if (m_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        // Windows suggests a rectangle already scaled for the new DPI.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_content) {
            const RECT area = ClientArea();
            MoveWindow(m_content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (m_content)
            SetFocus(m_content);
        return 0;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        // Worked out afresh on each request, so the minimum follows the window to a monitor with
        // another DPI.
        const int minimum = MinimumTrackSize(EngineWindowDpi(window));
        info->ptMinTrackSize.x = minimum;
        info->ptMinTrackSize.y = minimum;
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(window);
        return 0;
    default:
        return DefWindowProcW(m_window, message, wparam, lparam);
    }
}

} // namespace host
