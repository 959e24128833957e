// Child programs through the command interpreter. On this host the program
// never competes with its child for memory, so the run is a plain
// load-and-execute: nothing is swapped, and the program's state is simply
// there when the child has ended.
#include "external/ChildRunner.h"

#include <string>
#include <vector>

#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/TextHelpers.h"
#include "filelist/WriteFailure.h"
#include "platform/console/Video.h"
#include "platform/dos/ChildProcess.h"
#include "platform/dos/Process.h"
#include "screen/Screen.h"

namespace {

struct InterpreterState {
  CountedString<255> Path;
  CountedString<255> Args;
  bool HostShell = false;
};

InterpreterState& Interpreter() {
  static InterpreterState state;
  return state;
}

RunOutcome& Outcome() {
  static RunOutcome outcome;
  return outcome;
}

void Failed(bool interpreter, std::string why) {
  Outcome().InterpreterFailed = interpreter;
  Outcome().Failure = std::move(why);
}

// The failure of a program name that SpawnSwapped could not resolve.
std::string BadNameText(std::int16_t kind) {
  switch (kind) {
    case 0: return "could not be started (not found)";
    case -2: return "could not be started (path not found)";
    case -4: return "could not be started (invalid drive)";
    default: return "could not be started (bad program name)";
  }
}

// What the run's end says. The POSIX shell reports a command it cannot run
// with status 126 (not executable) or 127 (not found).
std::string RunEndText(const ChildResult& run, bool viaShell) {
  if (run.Step == ChildStep::Load) return std::string("could not be started (") + DosErrorText(run.Error) + ")";
  if (run.Step == ChildStep::Redirection)
    return std::string("could not be started (redirection: ") + DosErrorText(run.Error) + ")";
  const int type = run.ExitWord >> 8, code = run.ExitWord & 0xFF;
  if (type == ChildEndedByBreak) return "was stopped by Ctrl-Break";
  if (type != ChildEndedNormally) return "was ended by signal " + std::to_string(code);
  if (viaShell && code == 126) return "could not be started (not executable)";
  if (viaShell && code == 127) return "could not be started (not found)";
  return code == 0 ? std::string() : "ended with status " + std::to_string(code);
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// A DOS command tail as a program's words, split at blanks.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// What the POSIX shell receives for the interpreter's argument text: "/C "
// and the rest become -c and the command; nothing is an interactive shell.
std::vector<std::string> ShellArguments(std::string_view text) {
  std::string_view trimmed = TrimLeft(text);
  if (trimmed.size() >= 2 && trimmed[0] == '/' && (trimmed[1] == 'C' || trimmed[1] == 'c') &&
      (trimmed.size() == 2 || IsBlank(trimmed[2]))) {
    std::string_view command = trimmed.substr(2);
    if (!command.empty()) command.remove_prefix(1);
    return {"-c", std::string(command)};
  }
  return Words(text);
}

void SetRedirection(ChildRedirection& target, const std::string& name) {
  if (name.empty()) return;
  target.Append = name[0] == '>';
  target.Path = target.Append ? name.substr(1) : name;
}

std::uint16_t ResultOf(const ChildResult& run) {
  switch (run.Step) {
    case ChildStep::Ran: return run.ExitWord;
    case ChildStep::Redirection: return static_cast<std::uint16_t>(0x0600 | (run.Error & 0xFF));
    case ChildStep::Load: break;
  }
  return static_cast<std::uint16_t>(0x0300 | (run.Error & 0xFF));
}

}  // namespace

const CountedString<255>& InterpreterPath() { return Interpreter().Path; }
const CountedString<255>& InterpreterArgs() { return Interpreter().Args; }
bool InterpreterIsHostShell() { return Interpreter().HostShell; }

bool CommandsUseHostShell() {
  if (!Interpreter().Path.Empty()) return Interpreter().HostShell;
  return DosGetEnv("COMSPEC").empty();
}

void StartChildRunner() { Interpreter() = InterpreterState(); }

void FindCommandInterpreter() {
  InterpreterState& state = Interpreter();
  if (!state.Path.Empty()) return;
  std::string comspec = DosGetEnv("COMSPEC");
  state.Args = "";
  if (comspec.empty()) {
    // The usual host: the POSIX shell stands where COMMAND.COM would.
    state.Path = HostShellDosPath();
    state.HostShell = !state.Path.Empty();
    return;
  }
  state.HostShell = false;
  std::string_view value = TrimLeft(comspec);
  std::size_t cut = value.find_first_of(SeparatorChars);
  if (cut != std::string_view::npos) {
    std::string args(TrimLeft(value.substr(cut).substr(0, 128)));
    if (!args.empty()) args += ' ';
    state.Args = args;
    value = value.substr(0, cut);
  }
  state.Path = value;
  std::int16_t kind = ResolveProgram(state.Path);
  if (kind == 0) {
    state.Path = "COMMAND.COM";
    state.Args = "";
    if (ResolveProgram(state.Path) == 0) state.Path = "";
  }
}

const RunOutcome& LastRunOutcome() { return Outcome(); }

std::string CommandProgramName(std::string_view command) {
  if (command.size() >= 3 && (command.substr(0, 3) == "/C " || command.substr(0, 3) == "/c ")) command.remove_prefix(3);
  while (!command.empty() && IsBlank(command.front())) command.remove_prefix(1);
  std::string word;
  // A host shell word may be quoted ('...', with '\'' for a quote inside).
  char quote = 0;
  for (char c : command) {
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (IsBlank(c)) {
      break;
    } else {
      word += c;
    }
  }
  const std::size_t slash = word.find_last_of("/\\");
  return slash == std::string::npos ? word : word.substr(slash + 1);
}

std::uint16_t SpawnSwapped(std::string_view program, CountedString<255> arguments) {
  Outcome() = RunOutcome();
  FindCommandInterpreter();
  const InterpreterState& state = Interpreter();
  CountedString<255> name(program);
  std::int16_t kind = ResolveProgram(name);
  if (kind <= 0) {
    Failed(true, BadNameText(kind));
    return static_cast<std::uint16_t>(0x0200 | (-kind & 0xFF));
  }

  ChildRequest request;
  const bool viaShell = state.HostShell && kind != DirectProgram;
  if (kind == BatchProgram || kind == InterpreterOnly) {
    if (state.Path.Empty()) {
      Failed(true, "could not be started (no command interpreter)");
      return 0x0207;
    }
    if (state.HostShell && kind == BatchProgram) {
      // The POSIX shell runs a batch file as its script.
      request.Program = name.Str();
      request.ViaHostShell = true;
    } else {
      CountedString<255> text = state.Args;
      if (kind == BatchProgram) text.Append("/c " + name.Str() + " ");
      text.Append(arguments.View());
      arguments = text;
      request.Program = state.Path.Str();
    }
  } else {
    request.Program = name.Str();
  }

  const RedirectionSyntax syntax = viaShell ? RedirectionSyntax::Host : RedirectionSyntax::Dos;
  RedirectionNames names;
  std::size_t start = FindRedirectionStart(arguments.View(), syntax);
  if (start != std::string_view::npos && !ParseRedirections(arguments, start, names, syntax)) {
    Failed(false, "could not be started (bad redirection)");
    return 0x0600;
  }
  SetRedirection(request.Input, names.Input);
  SetRedirection(request.Output, names.Output);
  SetRedirection(request.Error, names.Error);
  request.HostNames = syntax == RedirectionSyntax::Host;
  request.ErrorToOutput = names.ErrorToOutput;

  request.Arguments = viaShell && kind == InterpreterOnly ? ShellArguments(arguments.View()) : Words(arguments.View());
  const ChildResult run = RunChild(request);
  // What fails to load is the program started: the one given, or the
  // interpreter; what fails after it ran is the command it was given.
  Failed(run.Step == ChildStep::Load, RunEndText(run, viaShell));
  return ResultOf(run);
}

void RunCommandLine(ListerCore& app, const CountedString<255>& command) {
  ClearScreen();
  SetCursor(1, 1);
  if (!command.Empty()) {
    // One line of console output: it wraps at column 80, and the line break
    // leaves the cursor at the start of the row below the last character
    // (below the row it wrapped to when the line fills its last row).
    std::string line = "Commandline: " + command.Str();
    const std::uint8_t attr = Video().AttrAt(1, 1);
    int rows = 0;
    for (std::size_t at = 0; at < line.size(); at += 80) WriteAt(1, 1 + rows++, line.substr(at, 80), attr);
    SetCursor(1, 2 + static_cast<int>(line.size() / 80));
  }
  const std::string comspec = DosGetEnv("COMSPEC");
  SpawnSwapped(comspec, command);
  app.RequestRepaint();
  app.DrawLayout();
  app.DrawKeyBar(1);
  if (const std::string failure = RunFailureNotice(command.View()); !failure.empty()) ShowNotice(failure);
}

std::string RunFailureNotice(std::string_view command) {
  const RunOutcome& outcome = LastRunOutcome();
  if (outcome.Failure.empty()) return {};
  // The interactive shell reports only that it could not be started: its
  // status is whatever the sysop's last command left.
  if (command.empty() && !outcome.InterpreterFailed) return {};
  std::string name = outcome.InterpreterFailed ? CommandProgramName(DosGetEnv("COMSPEC")) : CommandProgramName(command);
  if (name.empty()) name = outcome.InterpreterFailed ? "The command shell" : "The command";
  return name + " " + outcome.Failure;
}
