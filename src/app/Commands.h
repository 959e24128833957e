#pragma once
// The main screen's one command table: a row per key with its label on the
// key bar, the entries it applies to and what it does. The main loop finds
// the row of a key here, and the key bar is drawn from the rows' labels.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/Outcome.h"

class ListerApp;
class ListerCore;

// What a command does to the current entry, run once per tagged entry, and
// what it made of it. A command with a parameter (the F6 target) captures it.
using EntryAction = std::function<Outcome(ListerCore& app)>;
// A per-entry command in batch form, for a run over tagged entries whose
// writes are shared: Queue takes the current entry and answers its outcome
// when it is settled at once, nothing when it waits; Settle settles every
// waiting entry together (it may remove them from the list) and answers
// their outcomes in the order queued. Full: Settle runs before the next one.
struct EntryBatch {
  std::function<std::optional<Outcome>(ListerCore& app)> Queue;
  std::function<bool()> Full;
  std::function<std::vector<Outcome>(ListerCore& app)> Settle;
  // Queue opens nothing over the listing (no question, no editor): the list
  // is then drawn a few times a second during the run, not once an entry.
  bool Quiet = false;
};
// Whether a per-entry action applies to the current entry; one it refuses is
// still untagged and marked done.
using EntryTest = bool (*)(const ListerCore& app);

struct Command {
  std::uint8_t Char = 0;  // 0: an extended key, named by Scan
  std::uint8_t Scan = 0;
  // Six characters on the key bar at the key's place (F1-F10 on the plain
  // bar, Ctrl-F1-F10 on the Ctrl bar, Alt-F1-F10 on the Alt bar); null: none.
  const char* Label = nullptr;
  EntryTest Applies = nullptr;  // null: every entry
  // Why an entry Applies refuses was passed over, for a run's summary.
  const char* NotApplicable = nullptr;
  EntryAction PerEntry = {};
  // The summary's word for the entries done after a run over more than one
  // tagged entry ("Moved 12 of 14."); null: no summary (Ctrl-F9 only marks
  // them done).
  const char* DoneVerb = nullptr;
  // A command on the whole listing, given its own row; without one, PerEntry
  // runs on the tagged entries, and a row with neither does nothing.
  void (*Run)(ListerApp& app, const Command& row) = nullptr;
  bool Quits = false;
  // Run as the key is read, before a quick find sees the key: the cursor and
  // tag keys.
  bool OnRead = false;
};

std::span<const Command> Commands();
// The row of a key; null when the key has none.
const Command* FindCommand(std::uint8_t ch, std::uint8_t scan);
// The label of function key key (1-10) on bar set (1 plain, 2 Ctrl, 3 Alt);
// blank when no row labels it.
std::string_view CommandLabel(int set, int key);
