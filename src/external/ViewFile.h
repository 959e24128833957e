#pragma once
// The view command: the built-in ANSI viewer or an external viewer chosen by
// the file's extension, or a menu of them when the extension is known to none.
#include <string>
#include <string_view>

#include "core/Outcome.h"
#include "screen/KeyCode.h"

class ListerCore;

// Views the app's CurrentEntry.
Outcome ViewFile(ListerCore& app);
// Shows Directory + fileName and waits for a key: an archive as the list of
// its members, any other file through the ANSI renderer.
void ShowFileInternally(ListerCore& app, std::string_view fileName);

// The argument text of an external viewer: "/C ", the template up to its
// first "%", then the file argument directly (no blank is inserted).
std::string ViewerCommand(std::string_view commandTemplate, std::string_view fileArgument);
// How the file at a DOS full path is written into a viewer command for the
// interpreter in use; false when it cannot be written safely (then no viewer
// is started).
bool ViewerFileArgument(std::string_view dosPath, std::string& argument);

// Reads one key whole, the scan code of an extended key included.
KeyCode TakeKey();
