/*
 * Decides on the hotkey service at first use and keeps it in one process-wide slot: X11 key grabs
 * if they can be had, else the absent service, which throws the reason found at that moment.
 */
#include "platform/desktop/global_hotkey.h"

#include "platform/base/errors.h"
#include "platform/desktop/x11_hotkeys.h"

namespace tavrin::desktop {

namespace {
std::unique_ptr<GlobalHotkeys>& slot()
{
    static std::unique_ptr<GlobalHotkeys> service;
    return service;
}
} // namespace

GlobalHotkeys::~GlobalHotkeys() = default;

GlobalHotkeys& GlobalHotkeys::instance()
{
    auto& service = slot();
    if (!service) {
        QString whyNot;
        if (auto x11 = X11Hotkeys::forApplication(&whyNot))
            service = std::move(x11);
        else
            service = std::make_unique<AbsentHotkeys>(whyNot);
    }
    return *service;
}

void GlobalHotkeys::install(std::unique_ptr<GlobalHotkeys> service)
{
    // Destroys the service held before, so a reference from an earlier instance() call ends here.
    slot() = std::move(service);
}

void AbsentHotkeys::registerHotkey(const Hotkey&, std::function<void()>)
{
    throw BadState(m_reason);
}

} // namespace tavrin::desktop
