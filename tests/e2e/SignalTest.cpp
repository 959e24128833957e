// A dropped session or a shutdown sends SIGHUP or SIGTERM: the pending edit
// is in the files afterwards, the terminal is back, and the shell sees the
// signal's own status.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "TmuxSession.h"
#include "fixtures/TempDir.h"

namespace {

class Signal : public ::testing::TestWithParam<const char*> {};

TEST_P(Signal, WritesThePendingEditBackAndEndsWithTheSignal) {
  const std::string signal = GetParam();
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));
  // F1 on the highlighted entry (the last one): a new description, pending.
  pane.Keys({"F1", "End"});
  for (int i = 0; i < 40; ++i) pane.Keys({"BSpace"});
  pane.Type("Kept through " + signal);
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Kept through " + signal));
  RunCommand("pkill -" + signal + " -f " + ShellQuote(dir.Path() + "/ZIRK/zirk"));
  const int status = signal == "HUP" ? 129 : 143;
  EXPECT_TRUE(pane.WaitForText("EXIT:" + std::to_string(status))) << "the shell sees the signal's status";
  EXPECT_FALSE(pane.WaitForText("Main Board | New Uploads", 200)) << "the normal screen is back";
  const std::string descriptions = RunCommand("cat " + ShellQuote(start) + "/[Dd][Ee][Ss][Cc]*");
  EXPECT_TRUE(Contains(descriptions, "Kept through " + signal)) << descriptions;
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, Signal, ::testing::Values("HUP", "TERM"));

}  // namespace

namespace {

// A file size limit (ulimit -f) makes the database's rewrite fail with EFBIG
// instead of killing zirk with SIGXFSZ: the terminal comes back, the edit is
// named as not written on standard error, and the database is untouched.
// The "Quit anyway?" question that follows ends with the sysop's Yes, or
// with a signal while it is open: the program is ending, so the run ends.
struct QuitAnswer {
  const char* name;
  const char* signal;  // sent while the question is open; empty: Yes typed
  int status;
};

void PrintTo(const QuitAnswer& answer, std::ostream* out) { *out << answer.name; }

class FileSizeLimit : public ::testing::TestWithParam<QuitAnswer> {};

TEST_P(FileSizeLimit, TheEditIsReportedAsNotWrittenAndTheTerminalIsBack) {
  const QuitAnswer& answer = GetParam();
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  const std::string database = dir.Path() + "/BBS/AREAS/NEW.DAT";
  const std::string before = ReadHostFile(database);
  ASSERT_GT(before.size(), 2048u) << "the limit below must be smaller than the database";
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  pane.Type("ulimit -f 2");
  pane.Keys({"Enter"});
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));
  // F4 on a record: one character more in its first description line.
  pane.Keys({"Home"});
  for (int i = 0; i < 3; ++i) pane.Keys({"Down"});
  pane.Keys({"F4"});
  ASSERT_TRUE(pane.WaitForText("Save"));
  pane.Type("X");
  pane.Keys({"Enter"});
  pane.Keys({"F10"});
  // The write failed: the question whether to quit without it, No first.
  ASSERT_TRUE(pane.WaitForText("Quit anyway"));
  if (*answer.signal == 0) pane.Keys({"Left", "Enter"});
  else RunCommand("pkill -" + std::string(answer.signal) + " -f " + ShellQuote(dir.Path() + "/ZIRK/zirk"));
  EXPECT_TRUE(pane.WaitForText("not written")) << "named on standard error after the terminal is restored";
  EXPECT_TRUE(pane.WaitForText("EXIT:" + std::to_string(answer.status)));
  EXPECT_EQ(ReadHostFile(database), before) << "the database keeps its bytes";
  EXPECT_EQ(RunCommand("ls -a " + ShellQuote(dir.Path() + "/BBS/AREAS") + " | grep -c zirk- || true"), "0\n")
      << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(QuitQuestion, FileSizeLimit,
                         ::testing::Values(QuitAnswer{"Yes", "", 1}, QuitAnswer{"Term", "TERM", 143},
                                           QuitAnswer{"HangUp", "HUP", 129}),
                         [](const ::testing::TestParamInfo<QuitAnswer>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
