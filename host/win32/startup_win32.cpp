/*
 * Gives the process a console with its output streams on it, and turns its command line into UTF-8
 * arguments.
 */
#include "startup_win32.h"

#include "core/text.h"
#include "engine.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace host {

void AttachOrOpenConsole()
{
    // Fails when the process already has a console, and the streams then stay as they are.
    if (!AllocConsole())
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    EngineResyncOutput();
}

std::vector<std::string> CommandLineArgumentsUtf8()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::vector<std::string> out = ArgumentsUtf8(count, reinterpret_cast<const char16_t* const*>(arguments));
    // CommandLineToArgvW allocates one block that the caller must free.
    LocalFree(arguments);
    return out;
}

} // namespace host
