// A root folder for every file name the programs use: when one is set, each
// name, relative or absolute, is resolved inside it (an absolute name from
// the root, a relative one as if the root were the current folder, and ".."
// never above the root), so that no name typed into a program reaches a file
// outside. Tests and the fuzzing harnesses set it; the programs do not.
// Symbolic links inside the root are followed as the system follows them.
#pragma once

#include <string>

namespace pc {

// The folder (an existing one, named absolutely) names are resolved in;
// an empty folder ends it.
void setFileRoot(const std::string& folder);
const std::string& fileRoot();

// The name the system is given for name: name itself when no root is set,
// else the root followed by name's parts without ".", ".." and empty ones.
std::string rootedPath(const std::string& name);

}  // namespace pc
