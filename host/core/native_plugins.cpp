/*
 * Keeps the table of plug-in names and walks it front to back, passing the registrar the engine
 * gives for each name to that row's entry. The rows share one entry, which accepts the registrar
 * if there is one.
 */
#include "core/native_plugins.h"

namespace host {

namespace {
void handOver(PluginRegistrar* registrar)
{
    if (registrar)
        registrar->Accept();
}
} // namespace

const std::array<NativePlugin, 17> kNativePlugins = {{
    {"AudioPlayerPlugin", handOver},
    {"FirebaseCorePlugin", handOver},
    {"CloudFirestorePlugin", handOver},
    {"FirebaseAuthPlugin", handOver},
    {"WebRtcPlugin", handOver},
    {"GlobalHotKeyPlugin", handOver},
    {"DesktopNotificationsPlugin", handOver},
    {"MediaVideoLibsPlugin", handOver},
    {"AudioRecorderPlugin", handOver},
    {"ScreenRetrieverPlugin", handOver},
    {"SpeechToTextPlugin", handOver},
    {"SqliteLibsPlugin", handOver},
    {"TrayPlugin", handOver},
    {"UrlLauncherPlugin", handOver},
    {"MediaVideoPlugin", handOver},
    {"WebViewPlugin", handOver},
    {"WindowManagerPlugin", handOver},
}};

void RegisterNativePlugins(PluginEngine* engine)
{
    // The engine pointer is used unchecked, so callers must rule out null first, as
    // StartEngineView does.
    for (const NativePlugin& plugin : kNativePlugins)
        plugin.registerWith(engine->RegistrarFor(plugin.name));
}

} // namespace host
