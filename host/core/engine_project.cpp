/*
 * Joins the data folder to the fixed names the engine loads from, leaving the remaining fields at
 * their defaults.
 */
#include "core/engine_project.h"

namespace host {

EngineProject MakeEngineProject(std::wstring_view dataFolder)
{
    const std::wstring folder(dataFolder);
    EngineProject project;
    project.assetsPath = folder + L"\\" + std::wstring(kAssetsFolderName);
    project.icuDataPath = folder + L"\\icudtl.dat";
    project.appLibraryPath = folder + L"\\app.so";
    return project;
}

} // namespace host
