#pragma once
// The view command: the built-in ANSI viewer or an external viewer chosen by
// the file's extension, or a menu of them when the extension is known to none.
#include <string>
#include <string_view>

class ListerCore;

// Views the app's CurrentEntry.
void ViewFile(ListerCore& app);
// Shows Directory + fileName through the ANSI renderer and waits for a key.
void ShowFileInternally(ListerCore& app, std::string_view fileName);

// The argument text of an external viewer: "/C ", the template up to its
// first "%", then the file argument directly (no blank is inserted).
std::string ViewerCommand(std::string_view commandTemplate, std::string_view fileArgument);
// How the file at a DOS full path is written into a viewer command for the
// interpreter in use; false when it cannot be written safely (then no viewer
// is started).
bool ViewerFileArgument(std::string_view dosPath, std::string& argument);
