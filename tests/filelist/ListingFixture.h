#pragma once
// A built BBS installation and the listing core on it, without the start-up
// screen: tests drive SetPath, FindCurrentArea, LoadListing and the write
// back themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "filelist/Listing.h"
#include "fixtures/BbsInstallation.h"
#include "fixtures/StartedCore.h"
#include "fixtures/TempDir.h"
#include "platform/console/Console.h"
#include "platform/console/ScriptedConsole.h"
#include "platform/console/Video.h"
#include "platform/dos/Dos.h"

class ListingFixture : public ::testing::Test {
 protected:
  void SetUp() override { SetConsole(&console); }
  void TearDown() override {
    core.reset();
    SetConsole(nullptr);
    ResetDriveTable();
  }
  // Writes the installation and constructs the core (settings, conferences).
  void Start() {
    bbs.Write();
    bbs.InstallAsProgram();
    core = std::make_unique<StartedCore>();
  }
  // SetPath, FindCurrentArea and LoadListing, as changing directory does.
  bool List(const std::string& path) {
    if (!SetPath(*core, path)) return false;
    FindCurrentArea(*core);
    return LoadListing(*core);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    core->Entries.ForEach([&](const ListEntry& e) { names.push_back(e.Name.Str()); });
    return names;
  }
  ListEntry* Entry(const std::string& name) const {
    return core->Entries.FirstThat([&](const ListEntry& e) { return e.Name == name; });
  }
  // Row 1 of the video buffer, columns 1 to 80.
  static std::string Row1() {
    std::string row;
    for (int x = 1; x <= 80; ++x) row += static_cast<char>(Video().CharAt(x, 1));
    return row;
  }
  std::string Host(const std::string& dosPath) const { return bbs.HostPath(dosPath); }

  TempDir root;
  BbsInstallation bbs{root.Path()};
  ScriptedConsole console;
  std::unique_ptr<ListerCore> core;
};
