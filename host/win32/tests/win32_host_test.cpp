// Runs under wine in a prefix with LogPixels 144 and AppsUseLightTheme 0
// (host/win32/wine-checks sets both).

#include "core/window_metrics.h"
#include "host_window.h"
#include "win32_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

namespace {

using namespace host;

// The base window with nothing added, so these tests need no engine.
class PlainWindow final : public Win32Window {};

// Takes what is queued; true once the quit message came, with its code.
bool pumpUntilQuit(int& code)
{
    MSG message;
    // PeekMessageW doesn't wait, so an empty queue ends the loop and the result is false.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            code = static_cast<int>(message.wParam);
            return true;
        }
        DispatchMessageW(&message);
    }
    return false;
}

RECT boundsOf(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// Checks the whole life of a plain window at 144 DPI, where each length is 144 / 96 = 1.5 times
// its size at 96 DPI.
TEST(Win32Window, OpensScaledHiddenAndKeepsItsMinimum)
{
    const HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 144) << "the prefix is not set to 144 DPI";
    ReleaseDC(nullptr, screen);

    PlainWindow window;
    ASSERT_TRUE(window.Open(L"Tavrin", {10, 10}, {1280, 720}));
    const RECT r = boundsOf(window.Handle());
    // 10 * 1.5 = 15 for the origin; 1280 * 1.5 = 1920 and 720 * 1.5 = 1080 for the size.
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 15);
    EXPECT_EQ(r.right - r.left, 1920);
    EXPECT_EQ(r.bottom - r.top, 1080);
    EXPECT_FALSE(IsWindowVisible(window.Handle()));

    MINMAXINFO limits{};
    // Filled in beforehand to show that the handler leaves the other limits alone.
    limits.ptMaxTrackSize = {4000, 3000};
    SendMessageW(window.Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // 750 at this DPI is 500 at 96 DPI.
    EXPECT_EQ(limits.ptMinTrackSize.x, 750);
    EXPECT_EQ(limits.ptMinTrackSize.y, 750);
    EXPECT_EQ(limits.ptMaxTrackSize.x, 4000); // nothing else changes

    RECT suggested{100, 120, 900, 940}; // above the minimum, which SetWindowPos keeps
    // The window must take the suggested rectangle as it is: 900 - 100 = 800 wide and 940 - 120 =
    // 820 high, with no further scaling.
    SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    const RECT moved = boundsOf(window.Handle());
    EXPECT_EQ(moved.left, 100);
    EXPECT_EQ(moved.top, 120);
    EXPECT_EQ(moved.right - moved.left, 800);
    EXPECT_EQ(moved.bottom - moved.top, 820);

    window.QuitWhenClosed(true);
    // Destroyed from outside, not through Close(), so the handle is cleared by the WM_DESTROY
    // handler.
    DestroyWindow(window.Handle());
    EXPECT_EQ(window.Handle(), nullptr);
    int code = -1;
    EXPECT_TRUE(pumpUntilQuit(code));
    EXPECT_EQ(code, 0);
}

TEST(Win32Window, ReadsTheThemeSettingOnlyAsADword)
{
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    const wchar_t* name = L"AppsUseLightTheme";
    // Relies on the prefix holding a DWORD of 0 before the test starts.
    EXPECT_EQ(ReadThemeSetting().kind, ThemeSetting::Kind::dword);
    EXPECT_EQ(ReadThemeSetting().value, 0u);

    const wchar_t text[] = L"0";
    // The same name with a string value must count as another type, even though its text is a
    // number.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, text, sizeof text), ERROR_SUCCESS);
    EXPECT_EQ(ReadThemeSetting().kind, ThemeSetting::Kind::otherType);
    ASSERT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name), ERROR_SUCCESS);
    EXPECT_EQ(ReadThemeSetting().kind, ThemeSetting::Kind::missing);

    // Puts the DWORD of 0 back, as the test found it.
    const DWORD dark = 0;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &dark, sizeof dark), ERROR_SUCCESS);
    EXPECT_EQ(ReadThemeSetting().kind, ThemeSetting::Kind::dword);
}

TEST(HostWindow, StaysHiddenUntilTheEngineDrawsItsFirstFrame)
{
    HostWindow window(MakeEngineProject(L"data"));
    ASSERT_TRUE(window.Open(L"Tavrin", {10, 10}, {1280, 720}));
    // The engine's frame waits in the queue as a posted message, so the window is still hidden
    // after Open returns.
    EXPECT_FALSE(IsWindowVisible(window.Handle()));
    // Up to five seconds of pumping, so an engine that never draws fails the test instead of
    // hanging it.
    const DWORD until = GetTickCount() + 5000;
    MSG message;
    while (!IsWindowVisible(window.Handle()) && GetTickCount() < until) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        else
            Sleep(5);
    }
    EXPECT_TRUE(IsWindowVisible(window.Handle()));
    // The engine's view fills the window.
    const HWND view = GetWindow(window.Handle(), GW_CHILD);
    ASSERT_NE(view, nullptr);
    RECT client{};
    RECT inner{};
    GetClientRect(window.Handle(), &client);
    GetClientRect(view, &inner);
    EXPECT_EQ(inner.right, client.right);
    EXPECT_EQ(inner.bottom, client.bottom);

    window.QuitWhenClosed(true);
    // The default handling of WM_CLOSE destroys the window, and that posts the quit message.
    SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    int code = -1;
    EXPECT_TRUE(pumpUntilQuit(code));
    EXPECT_EQ(code, 0);
}

TEST(HostWindow, AFailingEngineLeavesTheWindowUnshown)
{
    // The probe reads this variable when its view is built, so it has to be set before Open.
    _putenv_s("TAVRIX_ENGINE_FAIL", "1");
    HostWindow window(MakeEngineProject(L"data"));
    EXPECT_FALSE(window.Open(L"Tavrin", {10, 10}, {1280, 720}));
    // An empty value removes the variable, so later views can start again.
    _putenv_s("TAVRIX_ENGINE_FAIL", "");
    // Open reports the failure but leaves the window itself in place, hidden and with no child.
    ASSERT_NE(window.Handle(), nullptr);
    EXPECT_FALSE(IsWindowVisible(window.Handle()));
    EXPECT_EQ(GetWindow(window.Handle(), GW_CHILD), nullptr);
}

} // namespace
