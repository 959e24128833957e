#pragma once
// A fresh temporary directory seen through the DOS services: its DOS path,
// and helpers that make files and directories in it.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"

class DosDir {
 public:
  DosDir() {
    ResetDriveTable();
    EXPECT_TRUE(DosPathOf(tmp.Path(), dos_));
    if (dos_.empty() || dos_.back() != '\\') dos_ += '\\';
  }
  // The directory as a DOS path ending in a backslash.
  const std::string& Dos() const { return dos_; }
  std::string Host(const std::string& name) const { return tmp / name; }
  void File(const std::string& name, const std::string& bytes = "x") const { WriteHostFile(tmp / name, bytes); }
  void SubDir(const std::string& name) const;

  TempDir tmp;

 private:
  std::string dos_;
};

inline void DosDir::SubDir(const std::string& name) const {
  std::string dos = dos_ + name;
  EXPECT_EQ(DosMakeDir(dos), DosOk) << dos;
}
