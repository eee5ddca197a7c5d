#pragma once

// The native plug-ins the app calls over named channels, registered with the
// engine once its view exists.

#include <array>
#include <string_view>

namespace host {

// The engine's registrar for one plug-in.
class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    // The plug-in hands itself to the engine.
    virtual void Accept() = 0;
};

class PluginEngine {
public:
    virtual ~PluginEngine() = default;
    // None while the engine is not running.
    virtual PluginRegistrar* RegistrarFor(std::string_view pluginName) = 0;
};

struct NativePlugin {
    std::string_view name;
    void (*registerWith)(PluginRegistrar* registrar);
};

// In the order they are registered.
extern const std::array<NativePlugin, 17> kNativePlugins;

// Asks the engine for each plug-in's registrar and calls the plug-in's entry
// with it, in table order; nothing is checked.
void RegisterNativePlugins(PluginEngine* engine);

} // namespace host
