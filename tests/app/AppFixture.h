#pragma once
// Starts the application in a fresh temporary directory with the scripted
// console, as the program would start there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ListerApp.h"
#include "fixtures/TempDir.h"
#include "platform/Console.h"
#include "platform/Dos.h"
#include "platform/Process.h"
#include "platform/ScriptedConsole.h"
#include "platform/Video.h"

// Row y of the video buffer as text.
inline std::string VideoRow(int y) {
  std::string row;
  for (int x = 1; x <= 80; ++x) row.push_back(static_cast<char>(Video().CharAt(x, y)));
  return row;
}

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cwd_.Entered());
    ResetDriveTable();
    SetConsole(&console);
    std::string dos;
    ASSERT_TRUE(DosPathOf(dir / "zirk", dos));
    SetProgramPath(dos);
    unsetenv("BBSDIR");
  }
  void TearDown() override {
    app.reset();
    SetConsole(nullptr);
    SetDosClock(nullptr);
    ResetDriveTable();
  }
  // Files of the given names (and sizes) in the temporary directory.
  void MakeFiles(const std::vector<std::string>& names) {
    for (const auto& n : names) WriteHostFile(dir / n, "x");
  }
  // Constructs the application. Without an installation the picker opens to
  // say there is nothing to choose; a key closes it.
  void Start(bool closePicker = true) {
    if (closePicker) console.PushChar(27);
    app = std::make_unique<ListerApp>();
  }
  void Keys(const std::vector<BiosKey>& keys) {
    for (BiosKey k : keys) console.PushKey(k);
  }
  // True when some presented frame from the index first on shows text at
  // (x, y), every cell of it in attr when attr is given.
  bool Shown(int x, int y, const std::string& text, int attr = -1, std::size_t first = 0) const {
    const auto& frames = console.Frames();
    for (std::size_t i = first; i < frames.size(); ++i) {
      const ScreenFrame& f = frames[i];
      if (f.Row(y).compare(static_cast<std::size_t>(x - 1), text.size(), text) != 0) continue;
      bool colours = true;
      for (std::size_t c = 0; attr >= 0 && c < text.size(); ++c)
        colours = colours && f.AttrAt(x + static_cast<int>(c), y) == attr;
      if (colours) return true;
    }
    return false;
  }
  // Names of the entries in list order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    app->Entries.ForEach([&](const ListEntry& e) { names.push_back(e.Name.Str()); });
    return names;
  }

  TempDir dir;
  ScriptedConsole console;
  std::unique_ptr<ListerApp> app;

 private:
  WorkingDirectory cwd_{dir.Path()};
};
