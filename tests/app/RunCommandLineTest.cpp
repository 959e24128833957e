// Child programs run through the interpreter, in both modes: the POSIX shell
// without COMSPEC, and a COMSPEC program that records what it receives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "external/ChildRunner.h"
#include "fixtures/AppFixture.h"

namespace {

class RunCommandLineTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // A COMSPEC set on the machine would otherwise decide which mode the tests run in. Tests that
    // want the other mode set it themselves.
    unsetenv("COMSPEC");
    StartChildRunner();
    // The value is static so that it outlives this function. A fixed time also keeps the clock
    // from causing differences between two screens that are compared.
    static const DosDateTime frozen{2024, 5, 17, 12, 30, 0, 0};
    SetDosClock(&frozen);
    ASSERT_TRUE(DosPathOf(dir.Path(), here));
    // With the backslash at its end, a file name can be added directly. It is appended only if the
    // path does not already end in one.
    if (here.back() != '\\') here += '\\';
  }
  // The environment belongs to the whole process, so what a test has set there is removed, and the
  // runner started afresh, before the next test begins.
  void TearDown() override {
    unsetenv("COMSPEC");
    unsetenv("ZIRK_CHILD_VALUE");
    StartChildRunner();
    AppFixture::TearDown();
  }
  void Run(const std::string& command) { RunCommandLine(*app, CountedString<255>(command)); }
  // A COMSPEC program that writes each argument on a line of ARGS.TXT, the
  // variable ZIRK_CHILD_VALUE to ENV.TXT, and "out" to its standard output.
  void InstallRecorder() {
    // The script finds its own directory through $0, so its files land there whatever the current
    // directory is. Writing one argument per line shows where the text was split into words.
    WriteHostFile(dir / "RECORDER.SH",
                  "#!/bin/sh\n"
                  "d=$(dirname \"$0\")\n"
                  "printf '%s\\n' \"$@\" > \"$d/ARGS.TXT\"\n"
                  "printf '%s' \"$ZIRK_CHILD_VALUE\" > \"$d/ENV.TXT\"\n"
                  "echo out\n");
    chmod((dir / "RECORDER.SH").c_str(), 0755);
    setenv("COMSPEC", (here + "RECORDER.SH").c_str(), 1);
  }
  // The text only has to begin the row, and every frame since the start of the test is searched.
  bool SomeFrameRow1Is(const std::string& text) const {
    for (const ScreenFrame& f : console.Frames())
      if (f.Row(1).substr(0, text.size()) == text) return true;
    return false;
  }
  // The screen as the list shows it (the panel repainted as the next poll would).
  std::string Screen() {
    app->RepaintNow();
    std::string rows = VideoRow(1).substr(0, 48) + "\n";  // the free memory field may change
    for (int y = 2; y <= 25; ++y) rows += VideoRow(y) + "\n";
    return rows;
  }

  std::string here;
};

TEST_F(RunCommandLineTest, TheShellRunsTheCommandWithRedirectionsAndTheEnvironment) {
  Start();
  const std::string before = Screen();
  setenv("ZIRK_CHILD_VALUE", "inherited", 1);
  Run("/C echo \"$ZIRK_CHILD_VALUE\" > out.txt");
  EXPECT_EQ(ReadHostFile(dir / "out.txt"), "inherited\n");
  EXPECT_EQ(console.Suspends(), 1) << "the terminal was handed over";
  EXPECT_TRUE(SomeFrameRow1Is("Commandline: /C echo \"$ZIRK_CHILD_VALUE\" > out.txt")) << "shown before the run";
  // This has to be asked before Screen is called, because Screen carries out the repaint.
  EXPECT_TRUE(app->RepaintPending());
  EXPECT_EQ(Screen(), before) << "the layout, key bar and list are back";
}

TEST_F(RunCommandLineTest, InputAppendAndStandardError) {
  Start();
  WriteHostFile(dir / "in.txt", "hello\n");
  WriteHostFile(dir / "log.txt", "first\n");
  Run("/C tr a-z A-Z < in.txt >> log.txt");
  EXPECT_EQ(ReadHostFile(dir / "log.txt"), "first\nHELLO\n");
  // Each redirection gets its own file. The output file is created although nothing is written to
  // it, so it reads as empty.
  Run("/C ls /no/such/dir 2> err.txt > out.txt");
  EXPECT_NE(ReadHostFile(dir / "err.txt"), "") << "standard error went to its file";
  EXPECT_EQ(ReadHostFile(dir / "out.txt"), "");
  Run("/C echo new > log.txt");
  EXPECT_EQ(ReadHostFile(dir / "log.txt"), "new\n") << "a single > truncates";
}

TEST_F(RunCommandLineTest, TheShellsTwoGreaterAmpersandOneJoinsStandardErrorToOutput) {
  Start();
  // The operators outside the quotes are applied from left to right: the output goes to both.txt
  // first, then standard error follows it there. The >&2 inside the quotes belongs to the inner
  // shell.
  Run("/C sh -c 'echo out; echo err >&2' > both.txt 2>&1");
  EXPECT_EQ(ReadHostFile(dir / "both.txt"), "out\nerr\n") << "standard error follows standard output";
  EXPECT_FALSE(HostFileExists(dir / "&1")) << "no file is named after the operator";
  Run("/C sh -c 'echo err >&2' 2>&1 > only.txt");
  EXPECT_EQ(ReadHostFile(dir / "only.txt"), "") << "joined before the output moved: error stays where it was";
  EXPECT_EQ(SpawnSwapped("", CountedString<255>("/C echo x 2> e.txt 2>&1")), 0x0600) << "standard error twice";
}

TEST_F(RunCommandLineTest, TheChildStartsOnTheRowAfterTheCommandLine) {
  Start();
  struct Case {
    std::size_t length;  // of the command
    int cursorRow;
    const char* why;
  };
  // "Commandline: " takes 13 columns of an 80-column row, so the child starts on row (13 + length)
  // / 80 + 2, rounded down. A length of 66 gives 79 and row 2, 67 gives 80 and row 3, and 147
  // gives 160 and row 4.
  const Case cases[] = {
      {10, 2, "one row"},
      {66, 2, "79 characters still end on row 1"},
      {67, 3, "exactly 80: the cursor has wrapped before the line break"},
      {146, 3, "two rows"},
      {147, 4, "exactly two full rows"},
  };
  for (const Case& c : cases) {
    // The colon is the shell's command that does nothing, so the blanks change the length without
    // changing what is run.
    const std::string command = "/C :" + std::string(c.length - 4, ' ');
    const std::size_t frames = console.Frames().size();
    Run(command);
    ASSERT_GT(console.Frames().size(), frames) << c.why;
    // The first frame added by this run is the screen as the child receives it.
    const ScreenFrame& handedOver = console.Frames()[frames];
    EXPECT_EQ(handedOver.Row(1).substr(0, 17), "Commandline: /C :") << c.why;
    EXPECT_EQ(handedOver.CursorY, c.cursorRow) << c.why;
    EXPECT_EQ(handedOver.CursorX, 1) << c.why;
  }
}

TEST_F(RunCommandLineTest, ARedirectionThatCannotBeOpenedPreventsTheStart) {
  Start();
  Run("/C echo ran > flag.txt; echo x > no/such/dir.txt");
  EXPECT_EQ(ReadHostFile(dir / "flag.txt"), "ran\n") << "what follows the last redirection is dropped";
  const int suspends = console.Suspends();
  // The file is opened before the terminal is handed over, so the failure leaves the count of
  // suspends as it was. The second refusal below, for two outputs, differs from this one in the
  // low byte.
  EXPECT_EQ(SpawnSwapped("", CountedString<255>("/C echo ran > no/such/file")), 0x0603);
  EXPECT_EQ(console.Suspends(), suspends) << "nothing was started";
  EXPECT_EQ(SpawnSwapped("", CountedString<255>("/C echo ran > a > b")), 0x0600);
}

TEST_F(RunCommandLineTest, ExitCodesAndQuotedOperators) {
  Start();
  EXPECT_EQ(SpawnSwapped("", CountedString<255>("/C exit 7")), 0x0007);
  // The shell sends the signal to itself. An ordinary exit leaves its status in the low byte with
  // a high byte of 0; a signal gives a high byte of 2 and its number below, so SIGTERM, 15, gives
  // 0x020F.
  EXPECT_EQ(SpawnSwapped("", CountedString<255>("/C kill -TERM $$")), 0x0200 | SIGTERM);
  EXPECT_EQ(SpawnSwapped("", CountedString<255>("/C printf '%s' 'a>b' > q.txt")), 0);
  EXPECT_EQ(ReadHostFile(dir / "q.txt"), "a>b") << "an operator in quotes is the shell's";
}

TEST_F(RunCommandLineTest, AnEmptyCommandIsAnInteractiveShellWithoutACommandLine) {
  Start();
  WriteHostFile(dir / "typed.txt", "echo typed > typed.out\n");
  // Standard input is kept under another number while the file takes its place, and is put back
  // right after the run so that later tests find their own input.
  int saved = dup(STDIN_FILENO);
  int typed = open((dir / "typed.txt").c_str(), O_RDONLY);
  ASSERT_GE(typed, 0);
  dup2(typed, STDIN_FILENO);
  close(typed);
  Run("");
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(ReadHostFile(dir / "typed.out"), "typed\n") << "the shell read its commands from standard input";
  EXPECT_FALSE(SomeFrameRow1Is("Commandline: "));
}

TEST_F(RunCommandLineTest, OnlyTheStandardHandlesReachTheChild) {
  Start();
  int opened = open((dir / "in.txt").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(opened, 0);
  // The duplicate gets a number of at least 20, well away from the low descriptors the shell may
  // open itself, and it would be inherited if the runner did not keep it from the child.
  int leaked = fcntl(opened, F_DUPFD, 20);  // without close-on-exec
  close(opened);
  ASSERT_GE(leaked, 20);
  Run("/C for f in /proc/$$/fd/*; do echo ${f##*/}; done > fds.txt");
  close(leaked);
  // The shell's own directory search may show one more low descriptor.
  std::string fds = ReadHostFile(dir / "fds.txt");
  EXPECT_EQ(fds.substr(0, 6), "0\n1\n2\n");
  EXPECT_EQ(fds.find(std::to_string(leaked)), std::string::npos) << fds;
}

TEST_F(RunCommandLineTest, InterruptsAreIgnoredWhileTheChildRuns) {
  Start();
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  // $PPID is this test process. If it did not ignore both signals while it waits, they would end
  // the test.
  Run("/C kill -INT $PPID; kill -QUIT $PPID; echo alive > alive.txt");
  EXPECT_EQ(ReadHostFile(dir / "alive.txt"), "alive\n");
  struct sigaction after {};
  // Ignoring the signals must last only for the run, so the handler is compared with the one found
  // before.
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler) << "our own handling is back";
}

TEST_F(RunCommandLineTest, WithComspecTheInterpreterGetsTheDosText) {
  InstallRecorder();
  Start();
  setenv("ZIRK_CHILD_VALUE", "dos", 1);
  Run("/C TYPE C:\\X.TXT > OUT.TXT");
  EXPECT_EQ(ReadHostFile(dir / "ARGS.TXT"), "/C\nTYPE\nC:\\X.TXT\n") << "the text before the redirection";
  EXPECT_EQ(ReadHostFile(dir / "OUT.TXT"), "out\n") << "a DOS name relative to the current directory";
  EXPECT_EQ(ReadHostFile(dir / "ENV.TXT"), "dos");
  EXPECT_TRUE(SomeFrameRow1Is("Commandline: /C TYPE C:\\X.TXT > OUT.TXT"));
  // The recorder writes "out" to its standard output, yet the file stays empty: >& moves standard
  // error only.
  Run("/C VER >& ERR.TXT");
  EXPECT_EQ(ReadHostFile(dir / "ERR.TXT"), "");
  EXPECT_EQ(ReadHostFile(dir / "ARGS.TXT"), "/C\nVER\n");
}

TEST_F(RunCommandLineTest, WithComspecABatchFileGoesThroughTheInterpreter) {
  InstallRecorder();
  WriteHostFile(dir / "JOB.BAT", "x");
  Start();
  // The name is given without its extension and found as JOB.BAT. The interpreter receives the
  // full DOS path after /c, and the two blanks between the words do not produce an empty argument.
  EXPECT_EQ(SpawnSwapped("JOB", CountedString<255>("ONE  TWO")), 0);
  EXPECT_EQ(ReadHostFile(dir / "ARGS.TXT"), "/c\n" + here + "JOB.BAT\nONE\nTWO\n");
  EXPECT_EQ(SpawnSwapped("NOSUCH", CountedString<255>("")), 0x0200);
  EXPECT_EQ(SpawnSwapped("Q:\\X.COM", CountedString<255>("")), 0x0201) << "an unmapped drive";
}

TEST_F(RunCommandLineTest, AComspecThatNamesNothingStartsNothing) {
  setenv("COMSPEC", (here + "GONE.COM").c_str(), 1);
  Start();
  Run("/C ECHO X > OUT.TXT");
  EXPECT_FALSE(HostFileExists(dir / "OUT.TXT"));
  // The interpreter is found missing before the terminal is handed over.
  EXPECT_EQ(console.Suspends(), 0);
  EXPECT_TRUE(app->RepaintPending()) << "the screen is redrawn all the same";
}

// A child that cannot be started or fails says so on row 1 once the screen
// is back; one that succeeds, and the shell's own status, say nothing.
TEST_F(RunCommandLineTest, AFailureIsNamedOnRow1AfterTheRepaint) {
  struct Case {
    const char* why;
    std::string comspec;  // empty: the POSIX shell
    std::string command;
    std::string row1;  // from column 2; empty: no notice
  };
  // Here the directory is missing, which gives "path not found". In the last case the directory
  // exists and only the file does not, which gives "not found".
  const std::string missing = here + "NOSUCH\\DOSBOX";
  const Case cases[] = {
      {"a status other than 0", "", "/C exit 3", "exit ended with status 3"},
      {"a command the shell does not find", "", "/C no-such-command-here",
       "no-such-command-here could not be started (not found)"},
      {"success", "", "/C true", ""},
      {"the interactive shell's own status", "", "", ""},
      {"a COMSPEC that names nothing", missing, "/C MAINTAIN.BAT", "DOSBOX could not be started (path not found)"},
      {"a COMSPEC without its extension", here + "RECORDER", "/C MAINTAIN.BAT",
       "RECORDER could not be started (not found)"},
  };
  InstallRecorder();
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case sets or clears COMSPEC for itself, which also replaces the value InstallRecorder
    // has left.
    if (c.comspec.empty()) unsetenv("COMSPEC");
    else setenv("COMSPEC", c.comspec.c_str(), 1);
    StartChildRunner();
    // The interactive shell reads "exit 5" from its standard input.
    WriteHostFile(dir / "typed.txt", "exit 5\n");
    int saved = dup(STDIN_FILENO);
    int typed = open((dir / "typed.txt").c_str(), O_RDONLY);
    ASSERT_GE(typed, 0);
    dup2(typed, STDIN_FILENO);
    close(typed);
    Run(c.command);
    dup2(saved, STDIN_FILENO);
    close(saved);
    const std::string notice = VideoRow(1).substr(1, 47);
    // Without a notice row 1 holds the normal header, so only the word " status " is ruled out. A
    // notice is compared over at most 47 characters; the one for no-such-command-here has 53 and
    // is cut.
    if (c.row1.empty()) EXPECT_EQ(notice.find(" status "), std::string::npos) << notice;
    else EXPECT_EQ(notice.substr(0, c.row1.size()), c.row1.substr(0, 47));
  }
}

}  // namespace
