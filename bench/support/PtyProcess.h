#pragma once
// A program run as a whole process for the benchmarks, either on a pseudo-
// terminal of its own (80x25, as a sysop's terminal) or plainly, with the
// figures the kernel accounts for it when it ends.
#include <sys/types.h>

#include <string>
#include <vector>

struct ProcessFigures {
  double WallSeconds = 0, UserSeconds = 0, SysSeconds = 0;
  long PeakKilobytes = 0;  // the largest resident size
  int Status = -1;         // as waitpid gives it
  std::size_t OutputBytes = 0;
};

class PtyProcess {
 public:
  PtyProcess() = default;
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Starts binary in directory with TERM=xterm-256color; typed reaches its
  // terminal before the program reads anything. False when it cannot start.
  bool Start(const std::string& binary, const std::string& directory, const std::string& typed);
  // The same with arguments: argv[0] is the program's path.
  bool Start(const std::vector<std::string>& argv, const std::string& directory, const std::string& typed);
  pid_t Pid() const { return pid_; }
  void Type(const std::string& bytes) const;
  // Reads what the program writes until it has been quiet for quietMs (or
  // the bound passes); the bytes read are counted and thrown away. Answers
  // when the last of them came (MonotonicSeconds), or when it began.
  double DrainUntilQuiet(int quietMs, int boundMs);
  std::size_t OutputBytes() const { return output_; }
  // Keeps what the program writes from now on (else it is only counted), so
  // that a benchmark can tell whether a screen was drawn at all.
  void KeepOutput() { keep_ = true; }
  const std::string& KeptOutput() const { return kept_; }
  // Reads until the program ends, then reaps it.
  ProcessFigures Finish();

 private:
  bool ReadSome(int waitMs);
  bool Ended() const;
  pid_t pid_ = -1;
  int master_ = -1;
  double started_ = 0;
  std::size_t output_ = 0;
  bool keep_ = false;
  std::string kept_;
};

// The terminal's answer to the device attributes query, and F10: zirk then
// starts without waiting for an answer, draws its listing and quits.
inline constexpr const char* AnswerAndQuit = "\x1b[?62;22c\x1b[21~";

// Runs argv to its end with standard output and error on /dev/null.
ProcessFigures RunPlain(const std::vector<std::string>& argv);

double MonotonicSeconds();
double Median(std::vector<double> values);
