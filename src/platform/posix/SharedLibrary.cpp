#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include <cstring>

SharedLibrary* LoadSharedLibrary(const std::string& name, std::string& why) {
  // Every function is bound at the load, so a library that lacks one the
  // program asks for is known then, never at a later call; its names stay
  // its own, so it cannot stand in for another library's functions.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) return static_cast<SharedLibrary*>(handle);
  const char* error = dlerror();
  if (error == nullptr || std::strstr(error, "No such file") != nullptr) why = name + " not found";
  else why = error;
  return nullptr;
}

void* SharedLibraryFunction(SharedLibrary* library, const char* name) {
  return library == nullptr ? nullptr : dlsym(library, name);
}
