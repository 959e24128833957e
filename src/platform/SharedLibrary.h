#pragma once
// A library of the host loaded when a feature first needs it, not at the
// program's start: a start that never needs it does not pay for loading it
// and everything it brings along. A library once loaded stays loaded to the
// end of the process, so the functions found in it stay valid.
#include <string>

// The host's loaded library; only this interface looks inside.
struct SharedLibrary;

// The library of that file name as the host's loader finds it, loaded (or
// found loaded already); nullptr when it cannot be, with why saying so for
// the sysop: "libexample.so.1 not found".
SharedLibrary* LoadSharedLibrary(const std::string& name, std::string& why);

// The address of the function of that name in library; nullptr when the
// library has none.
void* SharedLibraryFunction(SharedLibrary* library, const char* name);
