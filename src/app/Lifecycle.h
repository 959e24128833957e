#pragma once
// The two ends of the listing core's life, shared by the application and by
// the tests that drive a core without the start-up screen.
#include <optional>
#include <string>

#include "config/StartupFailure.h"

class ListerCore;

// Reads the settings file (and CONFIG.BBS) and builds the conference tree;
// a failure stops there, the conference tree not built.
[[nodiscard]] std::optional<StartupFailure> StartCore(ListerCore& core);
// Writes back what is pending; what could not be written, for the program's
// exit: empty when every pending change was written.
[[nodiscard]] std::string FinishCore(ListerCore& core);
