#pragma once
// The one way the program starts another program: the command interpreter
// (COMSPEC, or the POSIX shell where COMSPEC is unset) with the command text,
// redirections taken off the text and applied to the standard handles.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CountedString.h"

class ListerCore;

// ProgramKind: what ResolveProgram found (0 not found, negative: the path
// analysis error).
constexpr std::int16_t DirectProgram = 1;
constexpr std::int16_t BatchProgram = 2;
constexpr std::int16_t InterpreterOnly = 3;

// PathFlags bits of AnalysePath (the high byte holds the DOS attributes of
// what was found).
constexpr std::uint16_t PathWildcard = 0x01;
constexpr std::uint16_t PathExtension = 0x02;
constexpr std::uint16_t PathName = 0x04;
constexpr std::uint16_t PathDirectory = 0x08;
constexpr std::uint16_t PathDrive = 0x10;
constexpr std::uint16_t PathExists = 0x20;

// The characters that end a program path taken from COMSPEC and a
// redirection file name.
constexpr std::string_view SeparatorChars = ";,=+/\"[]|<> \t";

enum class PathMode { Program, Directory };

struct PathParts {
  char Drive = 0;
  std::string Directory;  // full, ending in a backslash
  std::string Name;       // at most 8 characters
  std::string Extension;  // the dot and at most 3 characters
  std::string FullPath;   // empty after an error
};

// The redirection file names of one run; a leading '>' means "append".
struct RedirectionNames {
  std::string Input, Output, Error;
  // The shell's 2>&1 after an output redirection: standard error shares
  // standard output's file.
  bool ErrorToOutput = false;
};

// Where the redirection file names belong: DOS names for a DOS interpreter,
// host names (a slash does not end them, and quoted text holds no operator)
// for the POSIX shell.
enum class RedirectionSyntax { Dos, Host };

// The interpreter found at the first run, kept for the program's life: its
// path, and the switches that followed it in COMSPEC (which every run passes
// before the command; the program reads them only through its runs).
const CountedString<255>& InterpreterPath();
const CountedString<255>& InterpreterArgs();
// True when the interpreter is the host's POSIX shell (COMSPEC empty at the
// first run): a leading "/C " becomes -c, and commands carry host paths.
bool InterpreterIsHostShell();
// True when the next run will go to the POSIX shell (as InterpreterIsHostShell
// once the interpreter is known; before, from COMSPEC).
bool CommandsUseHostShell();

void StartChildRunner();
// Runs the command through the interpreter with the console handed over,
// then repaints the main screen. A command that could not be started or
// ended with a status other than 0 is named on row 1 with the reason, after
// the repaint, so the sysop sees it (the child's own output went with the
// repaint).
void RunCommandLine(ListerCore& app, const CountedString<255>& command);
// What RunCommandLine says on row 1 of the last run of command (empty for
// the interactive shell): the program and why it failed; empty when it ran.
std::string RunFailureNotice(std::string_view command);

// How the last SpawnSwapped went, for the sysop.
struct RunOutcome {
  // The program given to SpawnSwapped (the interpreter) could not be started.
  bool InterpreterFailed = false;
  // Empty when the child ran and ended with status 0; else, in words, what
  // went wrong: "could not be started (not found)", "ended with status 1".
  std::string Failure;
};
const RunOutcome& LastRunOutcome();
// The program a command text names, as the sysop knows it: the first word
// after "/C ", without quotes and directories.
std::string CommandProgramName(std::string_view command);
std::uint16_t SpawnSwapped(std::string_view program, CountedString<255> arguments);

void FindCommandInterpreter();
std::int16_t ResolveProgram(CountedString<255>& name);
std::int16_t AnalysePath(std::string_view path, PathMode mode, PathParts& parts);
bool ParseRedirections(CountedString<255>& arguments, std::size_t start, RedirectionNames& names,
                       RedirectionSyntax syntax = RedirectionSyntax::Dos);
// The position of the first redirection operator, or npos. The host syntax
// skips operators inside quotes and after a backslash.
std::size_t FindRedirectionStart(std::string_view arguments, RedirectionSyntax syntax);
