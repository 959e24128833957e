#pragma once
// The window after a per-entry command ran over tagged entries: how many of
// them were done, and each one refused or failed with its reason, so that no
// refusal of a long run goes unseen behind the last entry's notice.
#include <string>
#include <string_view>
#include <vector>

#include "core/Outcome.h"

struct RunSummary {
  // The command's word for a done entry ("Moved").
  const char* Verb = "Done";
  // The tagged entries the run set out on, those done, and those it never
  // reached because it was stopped (they stay tagged).
  int Tagged = 0;
  int Done = 0;
  int LeftTagged = 0;
  // One line per entry refused or failed: "name: reason".
  std::vector<std::string> Lines;

  void Add(std::string_view name, const Outcome& outcome);
  // "Moved 12 of 14." and, after a stop, how many were left tagged.
  std::string Headline() const;
};

// Shows summary over the listing, the lines scrolling on the cursor keys,
// until any other key; what it covered is put back.
void ShowRunSummary(const RunSummary& summary);
