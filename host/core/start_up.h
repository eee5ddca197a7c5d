#pragma once

// The host's start-up and shut-down order, and the steps that bring the
// engine's view into the main window, over interfaces that the Windows code
// implements and tests fake.

#include "core/engine_project.h"
#include "core/native_plugins.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

using NativeWindow = std::uintptr_t; // a window handle; 0 is none

// The engine's view controller: owns the engine and its view (a child window).
class EngineView {
public:
    virtual ~EngineView() = default;
    virtual PluginEngine* Engine() = 0; // none when creation failed
    virtual NativeWindow View() = 0;    // 0 when creation failed
    // Runs once, when the engine has produced a frame.
    virtual void OnNextFrame(std::function<void()> callback) = 0;
    virtual void ForceRedraw() = 0;
    // The result when the engine handled the top-level message itself.
    virtual std::optional<std::intptr_t> HandleTopLevelMessage(NativeWindow window, unsigned message,
                                                               std::uintptr_t wparam, std::intptr_t lparam) = 0;
    virtual void ReloadSystemFonts() = 0;
};

// What the view needs of the window that holds it.
struct ViewHolder {
    std::function<void(NativeWindow child)> setContent;
    std::function<void()> showNormal;
};

// After the controller exists: false when it has no engine or view (nothing
// registered, nothing shown); otherwise registers the plug-ins, makes the
// view the content, shows the window at the first frame and asks for one.
bool StartEngineView(EngineView& view, const ViewHolder& holder);

class MainWindow {
public:
    virtual ~MainWindow() = default;
    // Origin and size in logical pixels; true when the window and the
    // engine's view exist.
    virtual bool Open(const std::wstring& title, int x, int y, int width, int height) = 0;
    virtual void QuitWhenClosed(bool quit) = 0;
};

class HostPlatform {
public:
    virtual ~HostPlatform() = default;
    virtual bool AttachParentConsole() = 0;
    virtual bool DebuggerPresent() = 0;
    virtual void OpenConsole() = 0;
    virtual void InitializeCom() = 0;
    virtual void UninitializeCom() = 0;
    virtual std::vector<std::string> CommandLineArguments() = 0;
    virtual std::unique_ptr<MainWindow> MakeWindow(const EngineProject& project) = 0;
    // Until the quit message.
    virtual void RunMessageLoop() = 0;
};

// The whole program: 0 after a normal end, 1 when the window or the engine
// could not be made (no message loop then, and COM stays initialised).
int RunHost(HostPlatform& platform);

} // namespace host
