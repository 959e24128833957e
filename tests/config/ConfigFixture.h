#pragma once
// Settings tests run with the program "installed" in a fresh temporary
// directory, which is also the current directory, and with the
// zero-configuration drive table before and after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "config/Settings.h"
#include "config/SettingsParser.h"
#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Process.h"

class ConfigFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cwd_.Entered());
    ResetDriveTable();
    unsetenv("BBSDIR");
    std::string dos;
    ASSERT_TRUE(DosPathOf(dir / "zirk", dos));
    SetProgramPath(dos);
  }
  void TearDown() override {
    ResetDriveTable();
    unsetenv("BBSDIR");
  }

  // The DOS name of a host path under the zero-configuration table, as the
  // error reports spell it: C: and the path in upper case.
  static std::string ZeroConfigDos(const std::string& hostPath) {
    std::string dos = "C:";
    for (char c : hostPath) dos += c == '/' ? '\\' : (c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    return dos;
  }
  std::string IniDosPath() const { return ZeroConfigDos(dir / "zirk.ini"); }
  void WriteIni(const std::string& text) const { WriteHostFile(dir / "zirk.ini", text); }
  // Reads text as the settings file, without ending the program on a bad line.
  SettingsFileResult ReadIni(const std::string& text) {
    WriteIni(text);
    SetSettingsDefaults(s);
    return ReadSettingsFile(s, IniDosPath());
  }

  TempDir dir;
  SettingsRecord s;

 private:
  WorkingDirectory cwd_{dir.Path()};
};
