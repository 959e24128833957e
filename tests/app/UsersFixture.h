#pragma once
// The program started in the upload area of a small installation, for the
// commands that change an entry, its record and its uploader's account.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "core/SettingsRecord.h"
#include "fixtures/AppFixture.h"
#include "fixtures/BbsInstallation.h"
#include "platform/console/Keyboard.h"

class UsersFixture : public AppFixture {
 protected:
  UsersFixture() {
    bbs.Sysop("ANNA SYSOP");
    bbs.User({.Name = "Anna Sysop", .Credit = 100})
        .User({.Name = "Bob Uploader", .Credit = 50})
        .User({.Name = "carla crow", .Credit = -5});
    bbs.Conference("Main", 1)
        .Area("Uploads", "C:\\FILES\\UP\\", "UP.DAT")
        .Online({.Name = "demo.zip",
                 .Size = 2048,
                 .Uploader = "BOB UPLOADER",
                 .Points = 10,
                 .Desc = {"A demo", "second line"}})
        .Online({.Name = "tools.zip", .Size = 300, .Uploader = "CARLA CROW", .Points = 4})
        .Online({.Name = "last.zip", .Size = 100, .Uploader = "Nobody Known", .Points = 1})
        .DiskOnly({.Name = "fresh.zip", .Size = 10})
        .RecordOnly({.Name = "gone.zip", .Size = 99, .Uploader = "ANNA SYSOP", .Points = 3})
        .SubDir("SUB")
        .Describe("demo.zip", "A demo")
        .Describe("fresh.zip", "Just uploaded");
  }

  // Writes the installation and starts the program in the upload area.
  void StartInUploads() {
    bbs.Write();
    bbs.InstallAsProgram();
    ASSERT_EQ(chdir(bbs.HostPath("C:\\FILES\\UP\\").c_str()), 0);
    Start(false);
    ASSERT_NE(app->CurrentArea, nullptr);
  }
  ListEntry* Entry(const std::string& name) const {
    return app->Entries.FirstThat([&](const ListEntry& e) { return e.Name.Str() == name; });
  }
  // Makes the named entry current, as the per-entry loop does.
  ListEntry& Current(const std::string& name) {
    ListEntry* entry = Entry(name);
    EXPECT_NE(entry, nullptr) << name;
    app->SelectIndex(app->Entries.IndexOf(entry));
    return *entry;
  }
  std::string HostFile(const std::string& name) const { return bbs.HostPath("C:\\FILES\\UP\\") + name; }

  TempDir root;
  BbsInstallation bbs{root.Path()};
};
