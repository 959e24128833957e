#pragma once
// DOS load-and-execute on the host: a child program started with its
// standard handles (optionally redirected), the console handed over for the
// time of the run, and its exit status.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/DosTypes.h"

// One redirected standard handle. Path empty: the handle is inherited.
struct ChildRedirection {
  std::string Path;     // a DOS path, or a host path when HostNames is set
  bool Append = false;  // output only: open and seek to the end, create when missing
};

struct ChildRequest {
  std::string Program;                 // DOS path of the program file
  std::vector<std::string> Arguments;  // what the child receives after its own name
  ChildRedirection Input, Output, Error;
  // The redirection paths are host paths (relative to the working directory)
  // rather than DOS paths.
  bool HostNames = false;
  // Standard error is a duplicate of the redirected standard output.
  bool ErrorToOutput = false;
  // Program is a script of the POSIX shell: /bin/sh runs it with the arguments.
  bool ViaHostShell = false;
};

enum class ChildStep : std::uint8_t { Ran, Redirection, Load };

struct ChildResult {
  ChildStep Step = ChildStep::Load;
  DosResult Error = DosOk;     // the DOS error of the step that failed
  std::uint16_t ExitWord = 0;  // after a run: termination type << 8 | exit code
};

// Termination types of ExitWord's high byte.
constexpr std::uint8_t ChildEndedNormally = 0;
constexpr std::uint8_t ChildEndedByBreak = 1;     // killed by SIGINT
constexpr std::uint8_t ChildEndedAbnormally = 2;  // killed by another signal (low byte: its number)

// Runs the child and waits for it. Only the three standard handles reach it.
// The console is suspended around the run (what the video buffer shows above
// the cursor row is carried onto the handed-over terminal), and SIGINT and
// SIGQUIT are ignored by this program until the child has ended. When a
// redirection file cannot be opened or created, nothing is started.
ChildResult RunChild(const ChildRequest& request);

// The DOS name of the host's POSIX shell /bin/sh; empty when it has none
// (or is missing).
std::string HostShellDosPath();
// The host path of a DOS path, quoted for the POSIX shell: one word whatever
// bytes it holds. False when the drive is not mapped.
bool HostShellWord(const std::string& dosPath, std::string& word);
// Quotes text for the POSIX shell as one word.
std::string ShellQuote(const std::string& text);
