// cmake --install of this build into a fresh prefix, as a sysop installs
// zirk: the binary, the manual page and the documentation land under the
// prefix, and the installed binary, copied into a BBS, runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "TmuxSession.h"
#include "fixtures/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct InstalledFile {
  const char* path;  // under the prefix
  bool executable;
};

const InstalledFile InstalledFiles[] = {
    {"bin/zirk", true},
    {"share/man/man1/zirk.1", false},
    {"share/doc/zirk/README.md", false},
    {"share/doc/zirk/HACKING.md", false},
    {"share/doc/zirk/contrib/dosbox/dosbox.sh", true},
};

TEST(Install, PutsTheBinaryTheManualPageAndTheDocumentationUnderThePrefix) {
  TempDir prefix;
  int status = 0;
  const std::string log = RunCommand(std::string(ZIRK_CMAKE) + " --install " + ShellQuote(ZIRK_BUILD_DIR) +
                                         " --prefix " + ShellQuote(prefix.Path()) + " 2>&1",
                                     &status);
  ASSERT_EQ(status, 0) << log;
  for (const InstalledFile& file : InstalledFiles) {
    const std::string path = prefix.Path() + "/" + file.path;
    EXPECT_TRUE(fs::is_regular_file(path)) << file.path;
    if (file.executable) {
      EXPECT_EQ(::access(path.c_str(), X_OK), 0) << file.path << " is executable";
    }
  }
  EXPECT_EQ(ReadHostFile(prefix.Path() + "/share/man/man1/zirk.1"),
            ReadHostFile(std::string(ZIRK_SOURCE_DIR) + "/doc/zirk.1"));

  // The installed page renders as the one in the source does.
  RunCommand("MANWIDTH=80 man -l " + ShellQuote(prefix.Path() + "/share/man/man1/zirk.1") + " >/dev/null 2>&1",
             &status);
  EXPECT_EQ(status, 0) << "man renders the installed page";

  // The installed binary, copied into the demo BBS's program directory.
  TempDir demo;
  std::string start = RunCommand(
      std::string(ZIRK_DEMO) + " " + ShellQuote(demo.Path()) + " " + ShellQuote(prefix.Path() + "/bin/zirk"), &status);
  ASSERT_EQ(status, 0);
  while (!start.empty() && start.back() == '\n') start.pop_back();
  TmuxSession pane(demo.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  pane.Type("cd " + ShellQuote(start) + " && " + ShellQuote(demo.Path() + "/ZIRK/zirk") + "; echo EXIT:$?");
  pane.Keys({"Enter"});
  EXPECT_TRUE(pane.WaitForText("Main Board | New Uploads")) << "zirk read the zirk.ini beside its copy";
  pane.Keys({"F10"});
  EXPECT_TRUE(pane.WaitForText("EXIT:0"));
}

}  // namespace
