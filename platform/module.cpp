/*
 * Opens shared objects by their path in the program's own folder and looks up symbols in them. One
 * map under a lock keeps the handles for later calls.
 */
#include "platform/module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/platform.h"

namespace pc {

Result<void*> moduleEntry(const std::string& file, const char* entry) {
  static std::mutex lock;
  static std::map<std::string, void*> opened;
  const std::lock_guard<std::mutex> hold(lock);
  // A failed open leaves null here, so the next call for that file tries again.
  void*& handle = opened[file];
  const std::string self = programFile();
  const std::string path = self.substr(0, self.rfind('/') + 1) + file;
  if (!handle) {
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* error = ::dlerror();
      return Error{"cannot open " + path + ": " + (error ? error : "unknown error")};
    }
  }
  ::dlerror();
  void* address = ::dlsym(handle, entry);
  if (!address) return Error{path + " has no " + entry};
  return address;
}

}  // namespace pc
