// Modules of the project's own: shared objects installed beside a program,
// which it opens only on the path that needs them, so that their libraries
// are loaded then and not at every start.
#pragma once

#include <string>

namespace pc {

// The address of entry in the module file (a name in the folder of this
// program). The module is opened once, on first use, and stays open.
// nullptr, with why set to the reason, when it cannot be opened or has no
// such entry.
void* moduleEntry(const std::string& file, const char* entry, std::string& why);

}  // namespace pc
