#pragma once

// The UI engine's side of the Windows embedding, as the host uses it.

#include "core/engine_project.h"
#include "core/start_up.h"

#include <windows.h>

#include <memory>

namespace host {

// A view controller of the given size; its engine or view may be missing
// when creation failed.
std::unique_ptr<EngineView> CreateEngineView(int width, int height, const EngineProject& project);

UINT EngineMonitorDpi(HMONITOR monitor);
UINT EngineWindowDpi(HWND window);

// Points the engine's own output streams at a new console.
void EngineResyncOutput();

} // namespace host
