#pragma once

// What the engine starts from: the app's assets, the ICU data, the compiled
// app and its arguments. Built once and copied into the main window.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The folder under the data folder that holds the app's assets.
inline constexpr std::wstring_view kAssetsFolderName = L"app_assets";

struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring appLibraryPath;
    std::string entryPoint;                  // empty: the app's default entry
    std::vector<std::string> entryArguments; // UTF-8
    // Further engine options, left at the engine's defaults.
    std::int32_t options[4] = {0, 0, 0, 0};
    bool optionFlag = false;
};

// The project for a data folder; the paths stay relative, the engine
// resolves them.
EngineProject MakeEngineProject(std::wstring_view dataFolder);

} // namespace host
