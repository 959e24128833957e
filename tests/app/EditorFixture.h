#pragma once
// An application listing one file area of a built installation, for driving
// the record and description editors directly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/SettingsRecord.h"
#include "fixtures/AppFixture.h"
#include "fixtures/BbsInstallation.h"
#include "platform/console/Keyboard.h"

// The eight lines of full.zip; line 5 is longer than a description holds.
inline const std::vector<std::string> FullLines = {
    "line one", "line two",   "line three", "line four", "line five " + std::string(35, 'v'),
    "line six", "line seven", "line eight"};

class EditorFixture : public AppFixture {
 protected:
  // C:\FILES\UP\ with, in database order: full.zip (eight lines), bare.zip
  // (no lines), third.zip (two lines); on disk only disk.zip; in the
  // database only gone.zip.
  void StartArea() {
    TestArea& up = bbs.Conference("Main", 1).Area("Uploads", "C:\\FILES\\UP\\", "UP.DAT");
    up.Online({.Name = "full.zip",
               .Size = 100,
               .Uploader = "BOB",
               .Points = 7,
               .Desc = FullLines,
               .Downloads = 3,
               .FreeFile = 1,
               .Password = "SECRET",
               .SendTo = "CARLA"})
        .Online({.Name = "bare.zip", .Size = 200, .Uploader = "ANNA"})
        .Online({.Name = "third.zip", .Size = 300, .Desc = {"third first", "third second"}})
        .DiskOnly({.Name = "disk.zip", .Size = 400})
        .RecordOnly({.Name = "gone.zip", .Size = 500, .Desc = {"gone"}});
    bbs.Ini("[SYSTEM]").Ini("CONFIGBBS=" + bbs.BbsHomeDos());
    bbs.Write();
    bbs.InstallAsProgram();
    ASSERT_EQ(chdir(bbs.HostPath("C:\\FILES\\UP\\").c_str()), 0);
    Start(false);
    ASSERT_NE(app->CurrentArea, nullptr);
    // What the load marked is not what the editors are tested for.
    app->DescriptionsDirty = 0;
    app->AreaDirty = 0;
  }
  void TearDown() override {
    AppFixture::TearDown();
    SetSettingsDefaults(Settings);
  }

  ListEntry& Entry(const std::string& name) {
    ListEntry* found = app->Entries.FirstThat([&](const ListEntry& e) { return e.Name == name; });
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }
  // Highlights the entry, as the per-entry loop does before a command.
  ListEntry& Select(const std::string& name) {
    ListEntry& e = Entry(name);
    app->SelectIndex(app->Entries.IndexOf(&e));
    app->RepaintNow();
    return e;
  }
  int RowOf(const ListEntry& e) const { return 11 + app->Entries.IndexOf(&e) - app->TopIndex(); }

  // The video buffer now (after the editor returned, nothing is presented).
  static std::string Now(int x, int y, std::size_t width) {
    return VideoRow(y).substr(static_cast<std::size_t>(x - 1), width);
  }
  static std::uint8_t AttrNow(int x, int y) { return Video().AttrAt(x, y); }

  TempDir root;
  BbsInstallation bbs{root.Path()};
};

inline BiosKey Ext(std::uint8_t scan) { return ExtendedKey(scan); }
inline std::vector<BiosKey> Typed(const std::string& text) {
  std::vector<BiosKey> keys;
  for (char c : text) keys.push_back(CharKey(static_cast<std::uint8_t>(c)));
  return keys;
}
inline std::vector<BiosKey> operator+(std::vector<BiosKey> a, const std::vector<BiosKey>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
