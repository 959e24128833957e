// A terminal that goes away (its window closed: the pseudo-terminal's master
// side closed while zirk has it as its controlling terminal) or a burst of
// ending signals, while an editor or dialog is open: zirk ends, writes the
// change made before, and does not spin on the dead terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "PtyZirk.h"
#include "TmuxSession.h"
#include "fixtures/HeldFile.h"
#include "fixtures/TempDir.h"

namespace {

// xterm's bytes for the keys the tests press.
constexpr const char* F1 = "\x1bOP";
constexpr const char* F3 = "\x1bOR";
constexpr const char* F4 = "\x1bOS";
constexpr const char* F7 = "\x1b[18~";
constexpr const char* AltF1 = "\x1b[1;3P";
constexpr const char* AltJ = "\x1bj";
constexpr const char* Home = "\x1b[H";
constexpr const char* Down = "\x1b[B";

const char* const Description = "Kept when the terminal went";

// The demo with zirk started on a pseudo-terminal, and on its second entry
// (qedit.zip) an F1 edit made and left pending.
class Ending : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = MakeDemoInstallation(dir_.Path());
    ASSERT_FALSE(start_.empty());
  }
  std::unique_ptr<PtyZirk> StartWithEdit(bool hangUpBlocked = false) {
    auto zirk = std::make_unique<PtyZirk>(dir_.Path() + "/ZIRK/zirk", start_, ErrorFile(), hangUpBlocked);
    if (!zirk->Started() || !zirk->WaitForOutput("New Uploads")) return nullptr;
    zirk->Type(Home);
    zirk->Type(Down);
    zirk->Type(F1);
    zirk->Type("\x1b[F" + std::string(40, '\x7f') + Description + "\r");
    return zirk;
  }
  std::string Descriptions() const { return RunCommand("cat " + ShellQuote(start_) + "/[Dd][Ee][Ss][Cc]*"); }
  std::string ErrorFile() const { return dir_.Path() + "/stderr.txt"; }
  std::string Errors() const { return ReadHostFile(ErrorFile()); }

  TempDir dir_;
  std::string start_;
};

struct OpenDialog {
  const char* name;
  const char* keys;
  const char* shows;  // drawn once it is open
};

struct ClosedWindow {
  OpenDialog dialog;
  bool hangUpBlocked;
};

void PrintTo(const ClosedWindow& c, std::ostream* out) {
  *out << c.dialog.name << (c.hangUpBlocked ? ", SIGHUP blocked" : ", SIGHUP sent");
}

class TerminalClosed : public Ending, public ::testing::WithParamInterface<ClosedWindow> {};

TEST_P(TerminalClosed, EndsWritesTheEarlierEditAndDoesNotSpin) {
  const ClosedWindow& c = GetParam();
  auto zirk = StartWithEdit(c.hangUpBlocked);
  ASSERT_TRUE(zirk);
  zirk->Forget();
  zirk->Type(c.dialog.keys);
  ASSERT_TRUE(zirk->WaitForOutput(c.dialog.shows, 3000)) << c.dialog.name << " did not open";
  zirk->CloseTerminal();
  ASSERT_TRUE(zirk->Ended(20)) << "zirk stayed in " << c.dialog.name << " on the dead terminal";
  EXPECT_TRUE(WIFSIGNALED(zirk->Status()) && WTERMSIG(zirk->Status()) == SIGHUP) << "ends as hung up";
  // A loop on the dead terminal would burn the CPU until the hang guard.
  EXPECT_LT(zirk->CpuSeconds(), 3.0);
  EXPECT_TRUE(Contains(Descriptions(), Description)) << Descriptions() << Errors();
  EXPECT_FALSE(Contains(Descriptions(), "halftyped")) << "an open edit is left, as Escape leaves it";
}

constexpr OpenDialog Dialogs[] = {
    // Typed into the open editor, so that it shows; Escape leaves it unsaved.
    {"the description editor (F1)", "\x1bOP\x1b[F-halftyped", "-halftyped"},
    {"the record editor (F4)", F4, "Save"},
    {"the credit dialog (F7)", F7, "Offline"},
    {"the directory prompt (Alt-F1)", AltF1, "Enter new drive"},
    {"the view menu (F3 on an archive)", F3, "VIEW:"},
    {"the viewer (F3 on file_id.diz)", "\x1b[B\x1bOR", "ZIRK DEMO ART PACK"},
};

std::vector<ClosedWindow> ClosedWindows() {
  std::vector<ClosedWindow> cases;
  for (const OpenDialog& d : Dialogs)
    for (bool blocked : {false, true}) cases.push_back({d, blocked});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EachDialog, TerminalClosed, ::testing::ValuesIn(ClosedWindows()),
                         [](const ::testing::TestParamInfo<ClosedWindow>& param) {
                           return std::to_string(param.index / 2) +
                                  (param.param.hangUpBlocked ? "_HangUpBlocked" : "_HangUpSent");
                         });

// Ending signals after an F1 edit. A closed window and the shell forwarding
// its hang-up send signals a few milliseconds apart: the later ones are part
// of the same ending. With another program holding DESCRIPT.ION (a lock over
// the whole file) through the ending, the write-back waits for it within its
// bound and then names it as not written; a SIGTERM well after the hang-up
// is the sysop's way out and ends the run at once.
struct SignalsSent {
  const char* name;
  int first, gapMs, second;  // second 0: only the first
  bool held;                 // DESCRIPT.ION held by another program
  int endsWith;
};

void PrintTo(const SignalsSent& c, std::ostream* out) { *out << c.name; }

class SignalsAfterAnEdit : public Ending, public ::testing::WithParamInterface<SignalsSent> {};

TEST_P(SignalsAfterAnEdit, WriteBackOrSayWhatWasNotWritten) {
  const SignalsSent& c = GetParam();
  auto zirk = StartWithEdit();
  ASSERT_TRUE(zirk);
  std::optional<LockedFile> holder;
  if (c.held) {
    ASSERT_TRUE(holder.emplace(start_ + "/DESCRIPT.ION", 0, 0).Held());
  }
  kill(zirk->Pid(), c.first);
  if (c.second != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(c.gapMs));
    kill(zirk->Pid(), c.second);
  }
  ASSERT_TRUE(zirk->Ended(20)) << "the write-back waited for ever";
  EXPECT_TRUE(WIFSIGNALED(zirk->Status()) && WTERMSIG(zirk->Status()) == c.endsWith);
  EXPECT_EQ(Contains(Descriptions(), Description), !c.held) << Descriptions() << Errors();
  if (c.held && c.second == 0) {
    std::string errors = Errors();
    for (char& ch : errors) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(Contains(errors, "descript.ion not written")) << Errors();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalsAfterAnEdit,
    ::testing::Values(SignalsSent{"TwoHangUps", SIGHUP, 2, SIGHUP, false, SIGHUP},
                      SignalsSent{"HangUpThenTerm", SIGHUP, 2, SIGTERM, false, SIGHUP},
                      SignalsSent{"TermThenHangUp", SIGTERM, 2, SIGHUP, false, SIGTERM},
                      SignalsSent{"TwoTerms", SIGTERM, 2, SIGTERM, false, SIGTERM},
                      SignalsSent{"HeldNamedAsNotWritten", SIGHUP, 0, 0, true, SIGHUP},
                      SignalsSent{"HeldLaterTermEndsAtOnce", SIGHUP, 2500, SIGTERM, true, SIGTERM}),
    [](const ::testing::TestParamInfo<SignalsSent>& param) { return std::string(param.param.name); });

bool Alive(pid_t pid) {
  const std::string state = ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
  // A zombie has ended; only its parent has not looked yet.
  const std::size_t close = state.rfind(')');
  return close != std::string::npos && close + 2 < state.size() && state[close + 2] != 'Z';
}

// The first child of pid, or -1.
pid_t ChildOf(pid_t pid) {
  const std::string children =
      ReadHostFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
}

// The sysop's shell (Alt-J) is open when the machine shuts down: the signal
// reaches the shell too, zirk ends within a bounded time and writes back.
class ShellOpen : public Ending, public ::testing::WithParamInterface<int> {};

TEST_P(ShellOpen, TheSignalEndsTheShellAndZirk) {
  const int sig = GetParam();
  auto zirk = StartWithEdit();
  ASSERT_TRUE(zirk);
  zirk->Type(AltJ);
  pid_t shell = -1;
  for (int i = 0; i < 100 && shell < 0; ++i) {
    shell = ChildOf(zirk->Pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(shell, 0) << "no shell started";
  zirk->Type("echo ready\r");
  ASSERT_TRUE(zirk->WaitForOutput("ready"));
  kill(zirk->Pid(), sig);
  ASSERT_TRUE(zirk->Ended(20)) << "zirk waited for the shell";
  EXPECT_TRUE(WIFSIGNALED(zirk->Status()) && WTERMSIG(zirk->Status()) == sig);
  EXPECT_FALSE(Alive(shell)) << "the shell was left running";
  EXPECT_TRUE(Contains(Descriptions(), Description)) << Descriptions() << Errors();
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, ShellOpen, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::string(sigabbrev_np(param.param));
                         });

}  // namespace
