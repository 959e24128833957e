#include "platform/console/TerminalInfo.h"

// ---- host terminal database: terminfo through the ncurses library --------
#include <curses.h>
#include <term.h>

namespace {

// The terminfo calls take names as char*; they do not write them.
char* Name(const char* name) { return const_cast<char*>(name); }

bool StringCapability(const char* name, std::string* value) {
  const char* s = tigetstr(Name(name));
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return false;
  if (value != nullptr) *value = s;
  return true;
}

}  // namespace

TerminalInfo ReadTerminalInfo(const std::string& term) {
  TerminalInfo info;
  if (term.empty()) return info;
  int error = 0;
  // Output to a descriptor that is no terminal: the entry is only read, and
  // the library asks nothing of the terminal itself.
  TERMINAL* previous = cur_term;
  if (setupterm(term.c_str(), -1, &error) != OK || error != 1) {
    // A failed read may still have made an entry: it is ours to free.
    TERMINAL* made = set_curterm(previous);
    if (made != nullptr && made != previous) del_curterm(made);
    return info;
  }
  info.Known = true;
  info.Hardcopy = tigetflag(Name("hc")) > 0;
  info.BackColorErase = tigetflag(Name("bce")) > 0;
  info.Addressable = StringCapability("cup", nullptr);
  const int colors = tigetnum(Name("colors"));
  info.Colors = colors > 0 ? colors : -1;
  StringCapability("acsc", &info.LineDrawing);
  StringCapability("smacs", &info.LineDrawingOn);
  StringCapability("rmacs", &info.LineDrawingOff);
  StringCapability("enacs", &info.LineDrawingEnable);
  TERMINAL* read = set_curterm(previous);
  del_curterm(read);
  return info;
}

std::string UnfitTerminalReason(std::string_view term, const TerminalInfo& info) {
  const std::string name = term.empty() ? std::string("(none)") : std::string(term);
  if (term.empty() || !info.Known)
    return "the terminal type " + name + " is unknown to terminfo; set TERM to the terminal's own type.";
  if (info.Hardcopy) return "the terminal type " + name + " is a printing terminal; zirk needs a screen.";
  if (!info.Addressable)
    return "the terminal type " + name + " cannot place the cursor; zirk needs a screen it can draw on.";
  if (info.Colors < 8) return "the terminal type " + name + " shows no colours; zirk needs at least eight.";
  return {};
}
