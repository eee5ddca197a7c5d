#pragma once

// The process-level steps of start-up on Windows.

#include <string>
#include <vector>

namespace host {

// A console of the program's own, with the standard streams on it.
void AttachOrOpenConsole();

// The arguments after the program's name, as UTF-8.
std::vector<std::string> CommandLineArgumentsUtf8();

} // namespace host
