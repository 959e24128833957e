/*
 * Runs the settings read before the conference load, whose file paths come from Settings.
 */
#include "config/Settings.h"
#include "core/Conferences.h"
#include "core/ListerCore.h"

std::optional<StartupFailure> StartCore(ListerCore& core) {
  if (std::optional<StartupFailure> failure = ReadSettings()) return failure;
  LoadConferences(core);
  return std::nullopt;
}
