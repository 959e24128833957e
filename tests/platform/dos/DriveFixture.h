#pragma once
// A fresh temporary directory mapped as drive D: (C: stays the host root),
// the working directory inside it, and everything put back afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"

class DriveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char* real = ::realpath(tmp_.Path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    root_ = real;
    std::free(real);
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    savedCwd_ = cwd;
    ResetDriveTable();
    ASSERT_TRUE(MapDrive('D', root_));
    FinishDriveTable();
  }
  void TearDown() override {
    ResetDriveTable();
    if (!savedCwd_.empty()) {
      EXPECT_EQ(::chdir(savedCwd_.c_str()), 0);
    }
  }
  // Host path below the drive root.
  std::string Host(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }
  void EnterHost(const std::string& rel) {
    std::string dir = Host(rel);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
  }

  TempDir tmp_;
  std::string root_;
  std::string savedCwd_;
};
