/*
 * Takes the host from console and COM set-up through the message loop to shut-down, and joins a
 * finished engine view to its window.
 */
#include "core/start_up.h"

namespace host {

bool StartEngineView(EngineView& view, const ViewHolder& holder)
{
    if (!view.Engine() || !view.View())
        return false;
    RegisterNativePlugins(view.Engine());
    holder.setContent(view.View());
    // The callback is in place before the redraw is requested, so the frame that request brings
    // cannot come too early for it.
    view.OnNextFrame(holder.showNormal);
    view.ForceRedraw();
    return true;
}

int RunHost(HostPlatform& platform)
{
    if (!platform.AttachParentConsole() && platform.DebuggerPresent())
        platform.OpenConsole();
    platform.InitializeCom();
    EngineProject project = MakeEngineProject(L"data");
    project.entryArguments = platform.CommandLineArguments();
    std::unique_ptr<MainWindow> window = platform.MakeWindow(project);
    if (!window->Open(L"Tavrin", 10, 10, 1280, 720))
        return 1;
    window->QuitWhenClosed(true);
    platform.RunMessageLoop();
    platform.UninitializeCom();
    return 0;
}

} // namespace host
