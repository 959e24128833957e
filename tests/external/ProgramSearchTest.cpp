// Program names resolved as DOS does, on files in a fresh directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "external/ChildRunner.h"
#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"

namespace {

// Checks how DOS program names become full paths, on a few small files in a temporary directory
// that is made current for each test. AnalysePath() completes a path and reports its parts as
// flags. ResolveProgram() looks for something to start, in the current directory and along PATH.
// FindCommandInterpreter() settles what an empty name stands for and keeps its answer until
// StartChildRunner() is called again, so the fixture calls that before each test.
class ProgramSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDriveTable();
    // Relative names are resolved against the current directory, so no test makes sense if it
    // could not be entered.
    ASSERT_TRUE(cwd_.Entered());
    // PROG exists as both .COM and .EXE, which shows the order of preference. The content does not
    // matter, as nothing is started.
    for (const char* name : {"PROG.COM", "PROG.EXE", "TOOL.EXE", "RUN.BAT", "LONGNAME.COM"})
      WriteHostFile(dir / name, "x");
    std::filesystem::create_directories(dir / "SUB/DEEP");
    WriteHostFile(dir / "SUB/X.BAT", "x");
    ASSERT_TRUE(DosPathOf(dir.Path(), here));
    // Ends in exactly one backslash, so tests can append a relative name directly. A root
    // directory may already have it.
    if (here.back() != '\\') here += '\\';
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // A COMSPEC from the environment of the test run would decide which interpreter is found.
    unsetenv("COMSPEC");
    StartChildRunner();
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  TempDir dir;
  std::string here;

 private:
  // Built from dir, so it must be declared after it. Members are destroyed in reverse order, so
  // this one goes before the directory does.
  WorkingDirectory cwd_{dir.Path()};
  std::string savedPath_;
};

TEST_F(ProgramSearchTest, AnalysePathTable) {
  struct Case {
    std::string path;
    PathMode mode;
    // Either all bits of the low byte, compared exactly, or an error code below zero.
    int flags;         // low byte, or the negative error
    std::string full;  // relative to here; "-" for empty
    const char* why;
  };
  // Longer than the 66 characters allowed for a directory part.
  const std::string longDir(70, 'A');
  const Case cases[] = {
      {"PROG.COM", PathMode::Program, PathName | PathExtension | PathExists, "PROG.COM", "an existing file"},
      {"  prog.com", PathMode::Program, PathName | PathExtension | PathExists, "PROG.COM",
       "blanks skipped, upper-cased"},
      {"NONE.COM", PathMode::Program, PathName | PathExtension, "NONE.COM", "a missing file is no error"},
      {"PROG", PathMode::Program, PathName, "PROG", "no extension"},
      {"", PathMode::Program, 0, "", "nothing: the current directory"},
      {"P?OG.*", PathMode::Program, PathWildcard | PathName | PathExtension, "P?OG.*", "wildcards are flagged"},
      {"LONGNAME12.COM", PathMode::Program, PathName | PathExtension | PathExists, "LONGNAME.COM",
       "the name is cut to 8"},
      {"PROG.COMX", PathMode::Program, PathName | PathExtension | PathExists, "PROG.COM", "the extension to 3"},
      {"SUB\\X.BAT", PathMode::Program, PathDirectory | PathName | PathExtension | PathExists, "SUB\\X.BAT",
       "a directory part"},
      {"SUB/X.BAT", PathMode::Program, PathDirectory | PathName | PathExtension | PathExists, "SUB\\X.BAT",
       "a slash separates as well"},
      {"SUB", PathMode::Program, PathName, "SUB", "a directory is no program"},
      {"SUB", PathMode::Directory, PathDirectory, "SUB\\", "in directory mode it is the directory"},
      {"SUB\\DEEP\\...", PathMode::Directory, PathDirectory, "", "three dots climb two levels"},
      {"SUB\\..", PathMode::Directory, PathDirectory, "", "two dots climb one"},
      {".profile", PathMode::Program, -3, "-", "dots followed by a name are malformed"},
      {"A.B.C", PathMode::Program, -3, "-", "a second dot is misplaced"},
      {"1:X.COM", PathMode::Program, -4, "-", "a drive that is no letter"},
      {"NOSUCH\\X.COM", PathMode::Program, -2, "-", "a missing directory"},
      {longDir + "\\X.COM", PathMode::Program, -5, "-", "a directory part over 66 characters"},
  };
  for (const Case& c : cases) {
    PathParts parts;
    std::int16_t flags = AnalysePath(c.path, c.mode, parts);
    // An error also has to leave the full path empty, so a caller cannot go on with half a path.
    if (c.flags < 0) {
      EXPECT_EQ(flags, c.flags) << c.why;
      EXPECT_TRUE(parts.FullPath.empty()) << c.why;
      continue;
    }
    // A negative result must not reach the mask below: -3 & 0xFF is 0xFD and would look like a set
    // of flags.
    ASSERT_GE(flags, 0) << c.why;
    EXPECT_EQ(flags & 0xFF, c.flags) << c.why;
    // Climbing back out of SUB gives "here" itself, with its closing backslash.
    EXPECT_EQ(parts.FullPath, here + c.full) << c.why;
  }
}

TEST_F(ProgramSearchTest, TheHighByteCarriesTheAttributes) {
  PathParts parts;
  // The DOS attribute for a directory is 0x10, moved up here to the high byte.
  EXPECT_EQ(AnalysePath("SUB", PathMode::Directory, parts) & 0xFF00, 0x1000) << "a directory";
  // Without write permission the file counts as read-only, DOS attribute 0x01, which is 0x0100 in
  // the result. Only that bit is tested, since others may be set too.
  chmod((dir / "TOOL.EXE").c_str(), 0444);
  EXPECT_EQ(AnalysePath("TOOL.EXE", PathMode::Program, parts) & 0x0100, 0x0100) << "a read-only file";
  PathParts drive;
  // The first two characters of "here" are the drive letter and its colon. The flag reports that
  // the path named a drive.
  EXPECT_EQ(AnalysePath(here.substr(0, 2) + "PROG.COM", PathMode::Program, drive) & PathDrive, PathDrive);
}

TEST_F(ProgramSearchTest, ResolveProgramTable) {
  // The leading semicolon makes an empty first element. X.BAT is in SUB, so the search has to step
  // over the empty one to find it.
  setenv("PATH", (";" + here + "SUB;" + here + "SUB\\DEEP").c_str(), 1);
  struct Case {
    std::string name;
    // Above zero is the kind of program found, 0 means not found, and below zero the name itself
    // is refused.
    int kind;
    std::string full;  // relative to here
    const char* why;
  };
  const Case cases[] = {
      {"PROG", DirectProgram, "PROG.COM", ".COM before .EXE"},
      {"TOOL", DirectProgram, "TOOL.EXE", ".EXE when there is no .COM"},
      {"RUN", BatchProgram, "RUN.BAT", ".BAT last"},
      {"run.bat", BatchProgram, "RUN.BAT", "a .BAT extension is a batch file"},
      {"PROG.EXE", DirectProgram, "PROG.EXE", "any other extension is started directly"},
      {"X", BatchProgram, "SUB\\X.BAT", "found along PATH, empty elements skipped"},
      {".\\X", 0, "", "a directory part is never looked for along PATH"},
      {"MISSING", 0, "", "nowhere"},
      {"P*", -3, "", "a wildcard"},
      {"SUB\\", -3, "", "no name part"},
  };
  for (const Case& c : cases) {
    // ResolveProgram replaces the name with the full path it found, so each case needs a string of
    // its own.
    CountedString<255> name(c.name);
    EXPECT_EQ(ResolveProgram(name), c.kind) << c.why;
    // For a failed search only the result is checked, not what is left in the name.
    if (c.kind > 0) {
      EXPECT_EQ(name.Str(), here + c.full) << c.why;
    }
  }
}

TEST_F(ProgramSearchTest, AnEmptyNameIsTheInterpreterOnceOneIsKnown) {
  CountedString<255> name;
  // StartChildRunner() in SetUp forgot any interpreter an earlier test had found.
  EXPECT_EQ(ResolveProgram(name), -7) << "no interpreter yet";
  FindCommandInterpreter();
  // The directory has no COMMAND.COM, and with COMSPEC unset the host's shell is taken.
  ASSERT_FALSE(InterpreterPath().Empty()) << "the POSIX shell without COMSPEC";
  EXPECT_TRUE(InterpreterIsHostShell());
  EXPECT_EQ(ResolveProgram(name), InterpreterOnly);
}

TEST_F(ProgramSearchTest, ComspecGivesThePathAndTheArgumentsBehindIt) {
  WriteHostFile(dir / "SHELL.SH", "x");
  // The blanks in front are skipped, the path ends at the first blank after it, and the lower-case
  // name is found as SHELL.SH.
  setenv("COMSPEC", ("  " + here + "shell.sh /E:1024 /P").c_str(), 1);
  FindCommandInterpreter();
  EXPECT_EQ(InterpreterPath().Str(), here + "SHELL.SH");
  // The arguments end in a blank that COMSPEC does not have.
  EXPECT_EQ(InterpreterArgs().Str(), "/E:1024 /P ");
  EXPECT_FALSE(InterpreterIsHostShell());

  // Names a missing file, so a fresh search could not give the old answer.
  setenv("COMSPEC", (here + "GONE.COM").c_str(), 1);
  FindCommandInterpreter();
  EXPECT_EQ(InterpreterPath().Str(), here + "SHELL.SH") << "computed once, kept";

  // Drops the kept answer. COMSPEC still names the missing file, and in that case the host's shell
  // does not step in as it does when the variable is unset.
  StartChildRunner();
  FindCommandInterpreter();
  EXPECT_TRUE(InterpreterPath().Empty()) << "neither COMSPEC nor COMMAND.COM exists";
  WriteHostFile(dir / "COMMAND.COM", "x");
  // Needs no restart: a search that found nothing is not kept, so the next call looks again.
  FindCommandInterpreter();
  EXPECT_EQ(InterpreterPath().Str(), here + "COMMAND.COM") << "COMMAND.COM in the current directory";
  EXPECT_TRUE(InterpreterArgs().Empty());
  unsetenv("COMSPEC");
}

}  // namespace
