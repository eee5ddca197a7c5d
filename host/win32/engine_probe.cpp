// The engine of this build: a probe standing in for the UI engine, which is
// not built for Windows here. Its view is a child window; the first frame it
// draws is the engine's first frame. With TAVRIX_ENGINE_FAIL set it fails to
// start. With TAVRIX_PROBE_REPORT naming a file it writes what it saw there
// at the first frame and then closes the main window.

#include "engine.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace host {

namespace {

constexpr const wchar_t kViewClass[] = L"TAVRIX_ENGINE_VIEW";
// A private message to the view: ForceRedraw posts it and the window procedure answers it by
// drawing a frame.
constexpr UINT kDrawFrame = WM_APP + 1;

class ProbeView;

// Notes a plugin's name in the view's list once the plugin accepts. It holds a reference to that
// list, so it must not be used after the view is gone.
class ProbeRegistrar final : public PluginRegistrar {
public:
    ProbeRegistrar(std::vector<std::string>& accepted, std::string name) : m_accepted(accepted), m_name(std::move(name)) {}
    void Accept() override { m_accepted.push_back(m_name); }

private:
    std::vector<std::string>& m_accepted;
    std::string m_name;
};

// Both the view and its engine in one object. It owns two windows: the visible child that the host
// takes over, and the hidden parent where that child waits. Creation fails by leaving m_view null,
// which callers see through Engine() and View().
class ProbeView final : public EngineView, PluginEngine {
public:
    ProbeView(int width, int height, const EngineProject& project) : m_project(project)
    {
        // Leaves both handles null, so Engine() reports the failure.
        if (std::getenv("TAVRIX_ENGINE_FAIL"))
            return;
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW viewClass{};
        viewClass.lpfnWndProc = &ProbeView::procedure;
        viewClass.hInstance = instance;
        viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        viewClass.lpszClassName = kViewClass;
        // A second view finds the class already registered; the call then fails harmlessly and the
        // first registration serves both.
        RegisterClassW(&viewClass);
        // The view waits in a hidden window of its own until the host takes it.
        m_parking = CreateWindowExW(0, kViewClass, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, instance, nullptr);
        if (!m_parking)
            return;
        // A child window needs a parent from the start. It has the visible style, yet stays off
        // the screen while its parent is hidden.
        m_view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, m_parking, nullptr,
                                 instance, nullptr);
        // Messages sent during creation come before this pointer is set, and so get the default
        // handling.
        if (m_view)
            SetWindowLongPtrW(m_view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    ~ProbeView() override
    {
        // Once the host has taken the view it is no longer a child of the parking window, so each
        // has to be destroyed by itself.
        if (m_view)
            DestroyWindow(m_view);
        if (m_parking)
            DestroyWindow(m_parking);
    }

    PluginEngine* Engine() override { return m_view ? this : nullptr; }
    NativeWindow View() override { return reinterpret_cast<NativeWindow>(m_view); }
    // Holds one callback; a later one replaces it.
    void OnNextFrame(std::function<void()> callback) override { m_nextFrame = std::move(callback); }
    // Posted, not sent: the frame is drawn when the message loop gets to it, not inside this call.
    void ForceRedraw() override { PostMessageW(m_view, kDrawFrame, 0, 0); }
    std::optional<std::intptr_t> HandleTopLevelMessage(NativeWindow, unsigned, std::uintptr_t, std::intptr_t) override
    {
        return std::nullopt;
    }
    void ReloadSystemFonts() override {}

    PluginRegistrar* RegistrarFor(std::string_view name) override
    {
        // Each call makes a new registrar, even for a repeated name. The unique_ptr keeps earlier
        // returned pointers valid when the vector grows.
        m_registrars.push_back(std::make_unique<ProbeRegistrar>(m_accepted, std::string(name)));
        return m_registrars.back().get();
    }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        auto* self = reinterpret_cast<ProbeView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == kDrawFrame) {
            self->drawFrame();
            return 0;
        }
        if (message == WM_PAINT) {
            PAINTSTRUCT paint;
            // BeginPaint marks the area as painted; without it Windows would go on sending
            // WM_PAINT.
            const HDC dc = BeginPaint(window, &paint);
            FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
            EndPaint(window, &paint);
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    void drawFrame()
    {
        const HDC dc = GetDC(m_view);
        RECT area;
        GetClientRect(m_view, &area);
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        ReleaseDC(m_view, dc);
        // Later frames end here unless a new callback was set.
        if (!m_nextFrame)
            return;
        // The top-level window above the view, which is the host's window once it has taken the
        // view. Its visibility is read before the callback, which may show it.
        const HWND root = GetAncestor(m_view, GA_ROOT);
        const bool visibleBefore = IsWindowVisible(root);
        // Taken out and cleared before the call, so it runs once and can set a callback for a
        // later frame without that being lost.
        std::function<void()> callback = std::move(m_nextFrame);
        m_nextFrame = nullptr;
        callback();
        report(root, visibleBefore);
    }

    void report(HWND root, bool visibleBefore)
    {
        const char* path = std::getenv("TAVRIX_PROBE_REPORT");
        if (!path)
            return;
        if (FILE* out = std::fopen(path, "w")) {
            RECT bounds;
            GetWindowRect(root, &bounds);
            MINMAXINFO limits{};
            // Asks the window itself for its minimum size, through the same message Windows uses.
            SendMessageW(root, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
            std::fprintf(out, "bounds %ld %ld %ld %ld\n", bounds.left, bounds.top, bounds.right - bounds.left,
                         bounds.bottom - bounds.top);
            std::fprintf(out, "minimum %ld %ld\n", limits.ptMinTrackSize.x, limits.ptMinTrackSize.y);
            std::fprintf(out, "visible before first frame %d, after %d\n", visibleBefore ? 1 : 0,
                         IsWindowVisible(root) ? 1 : 0);
            // A dash stands for the names when no plugin accepted, as an empty list has no front
            // or back.
            std::fprintf(out, "plugins %zu first %s last %s\n", m_accepted.size(),
                         m_accepted.empty() ? "-" : m_accepted.front().c_str(),
                         m_accepted.empty() ? "-" : m_accepted.back().c_str());
            std::fprintf(out, "arguments %zu\n", m_project.entryArguments.size());
            for (const std::string& argument : m_project.entryArguments)
                std::fprintf(out, "[%s]\n", argument.c_str());
            std::fclose(out);
        }
        // Posted so that drawFrame has returned before closing destroys this view. It is sent even
        // when the report file couldn't be opened.
        PostMessageW(root, WM_CLOSE, 0, 0);
    }

    EngineProject m_project;
    HWND m_parking = nullptr;
    HWND m_view = nullptr;
    std::function<void()> m_nextFrame;
    std::vector<std::unique_ptr<ProbeRegistrar>> m_registrars;
    std::vector<std::string> m_accepted;
};

} // namespace

// The result is never null; a failed start shows as a null Engine() or View().
std::unique_ptr<EngineView> CreateEngineView(int width, int height, const EngineProject& project)
{
    return std::make_unique<ProbeView>(width, height, project);
}

// Falls back from the monitor's own DPI to that of the whole screen, and then to 96, so callers
// never get zero.
UINT EngineMonitorDpi(HMONITOR monitor)
{
    UINT x = 0;
    UINT y = 0;
    if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y) == S_OK && x > 0)
        return x;
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT EngineWindowDpi(HWND window)
{
    const UINT dpi = GetDpiForWindow(window);
    return dpi > 0 ? dpi : EngineMonitorDpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

void EngineResyncOutput() { std::fflush(stdout); }

} // namespace host
