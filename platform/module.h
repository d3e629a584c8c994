// Modules of the project's own: shared objects installed beside a program,
// which it opens only on the path that needs them, so that their libraries
// are loaded then and not at every start.
#pragma once

#include <string>

#include "platform/result.h"

namespace pc {

// The address of entry in the module file (a name in the folder of this
// program). The module is opened once, on first use, and stays open.
// The error says why when it cannot be opened or has no such entry.
Result<void*> moduleEntry(const std::string& file, const char* entry);

}  // namespace pc
