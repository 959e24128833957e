#pragma once
// A start-up that cannot go on, handed up to the program's entry: nothing
// below it ends the process.
#include <string>

// The report the program prints on the normal screen, once the terminal is
// given back, before it ends with exit code 2.
struct StartupFailure {
  std::string Report;
};
