// The Windows host program: the console, COM, the main window with the
// engine's view, and the message loop.

#include "core/start_up.h"
#include "host_window.h"
#include "startup_win32.h"

#include <windows.h>

#include <objbase.h>

namespace {

// Passes the start-up code's plain numbers on to the real window, which it owns; destroying this
// object closes that window.
class MainWindowOnWin32 final : public host::MainWindow {
public:
    explicit MainWindowOnWin32(const host::EngineProject& project) : m_window(project) {}
    bool Open(const std::wstring& title, int x, int y, int width, int height) override
    {
        return m_window.Open(title, {x, y}, {width, height});
    }
    void QuitWhenClosed(bool quit) override { m_window.QuitWhenClosed(quit); }

private:
    host::HostWindow m_window;
};

// The Windows calls behind the steps of start-up; RunHost decides which of them run and in what
// order.
class Win32Platform final : public host::HostPlatform {
public:
    // False when the parent process has no console to share.
    bool AttachParentConsole() override { return AttachConsole(ATTACH_PARENT_PROCESS); }
    bool DebuggerPresent() override { return IsDebuggerPresent(); }
    void OpenConsole() override { host::AttachOrOpenConsole(); }
    void InitializeCom() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void UninitializeCom() override { CoUninitialize(); }
    std::vector<std::string> CommandLineArguments() override { return host::CommandLineArgumentsUtf8(); }
    std::unique_ptr<host::MainWindow> MakeWindow(const host::EngineProject& project) override
    {
        return std::make_unique<MainWindowOnWin32>(project);
    }
    void RunMessageLoop() override
    {
        MSG message;
        // GetMessageW gives 0 for WM_QUIT, which ends the loop. The window posts that message on
        // its destruction if it was told to quit when closed.
        while (GetMessageW(&message, nullptr, 0, 0)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
};

} // namespace

// The parameters go unused, since the arguments are read from the process's command line.
int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int)
{
    Win32Platform platform;
    return host::RunHost(platform);
}
