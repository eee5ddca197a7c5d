#pragma once

// The main window: holds the engine's view as its only content and shows
// itself when the engine has drawn its first frame.

#include "core/engine_project.h"
#include "core/start_up.h"
#include "win32_window.h"

#include <memory>

namespace host {

class HostWindow : public Win32Window {
public:
    explicit HostWindow(const EngineProject& project);
    ~HostWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnCreate() override;
    void OnClose() override;

private:
    EngineProject m_project;
    std::unique_ptr<EngineView> m_view;
};

} // namespace host
