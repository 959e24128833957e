// Keys typed ahead of the first screen, on a terminal far away: it answers
// the start's queries half a second late, after zirk stopped waiting for
// them, in the middle of the keys. Every key reaches the listing, in order,
// and no byte of the answers acts as a key.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "PtyZirk.h"
#include "fixtures/TempDir.h"

namespace {

// xterm's name and version, its type and its primary attributes.
constexpr const char* LateAnswers = "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?64;1;2;6;9;15;18;21;22c";
constexpr const char* F10 = "\x1b[21~";

constexpr const char* F1 = "\x1bOP";
constexpr const char* Down = "\x1b[B";
constexpr const char* Home = "\x1b[H";

// Keys that describe entries: F1 on each, its words, Enter, Down to the
// next. The descriptions written at the end say whether every key came, in
// order.
std::string Describe(int first, int count, std::string& descriptions) {
  std::string keys;
  for (int i = first; i < first + count; ++i) {
    const std::string words = "d" + std::to_string(1000 + i);
    keys += F1 + words + "\r" + Down;
    descriptions += "f" + std::to_string(10000 + i) + ".txt " + words + "\r\n";
  }
  return keys;
}

TEST(TypeAhead, KeysTypedBeforeTheFirstScreenAllReachTheListing) {
  TempDir dir, errors;
  for (int i = 0; i < 250; ++i) WriteHostFile(dir / ("f" + std::to_string(10000 + i) + ".txt"), "x");
  PtyZirk zirk(ZIRK_BINARY, dir.Path(), errors / "stderr.txt", false, nullptr);
  ASSERT_TRUE(zirk.Started());
  ASSERT_TRUE(zirk.WaitForRawMode());
  // With no BBS installation a notice comes first, which any key closes;
  // the listing starts on its last entry, the files follow . and .. .
  std::string descriptions;
  const std::string keys = std::string(" ") + Home + Down + Down + Describe(0, 250, descriptions);
  // The answers come while an editor is open, where typed text would land.
  const std::size_t cut = keys.find("d1125") + 3;
  ASSERT_TRUE(zirk.Send(keys.substr(0, cut)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(zirk.Send(LateAnswers + keys.substr(cut) + F10));
  ASSERT_TRUE(zirk.Ended(60)) << "F10 never came through";
  EXPECT_TRUE(WIFEXITED(zirk.Status()) && WEXITSTATUS(zirk.Status()) == 0);
  EXPECT_EQ(ReadHostFile(dir / "DESCRIPT.ION"), descriptions);
}

}  // namespace
