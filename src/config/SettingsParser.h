#pragma once
// The settings-file reader without its exits: lines go in one at a time, a
// bad line is answered with false, and the caller decides what a bad line
// means (ReadSettings ends the start-up with it; tests and fuzzing look at it).
#include <cstdint>
#include <string>
#include <string_view>

#include "config/Settings.h"
#include "platform/dos/DosTypes.h"

class DosTextReader;

enum class SettingsSection { None, System, Add, Credit, Internal, External, Color, Delete, Drives };

// The longest line the reader keeps; the rest of a longer line is dropped.
constexpr std::size_t SettingsLineLength = 255;

class SettingsParser {
 public:
  explicit SettingsParser(SettingsRecord& settings) : settings_(settings) {}

  // Classifies one line as read from the file (already cut to 255) and
  // applies it. False: the line is bad.
  bool ParseLine(std::string_view line);

  SettingsSection Section() const { return section_; }
  bool MessageMinus2Read() const { return messageMinus2Read_; }
  // A [DRIVES] line changed the drive table (FinishDriveTable is still due).
  bool DrivesMapped() const { return drivesMapped_; }

 private:
  bool KeyValue(const std::string& key, std::string_view value);
  // The keys of one section each; false for a key the section does not know.
  bool SystemKey(const std::string& key, std::string_view value);
  bool AddKey(const std::string& key, std::string_view value);
  bool CreditKey(const std::string& key, std::string_view value);
  bool ExternalKey(const std::string& key, std::string_view value);
  bool ColorKey(const std::string& key, std::string_view value);
  bool DeleteKey(const std::string& key, std::string_view value);
  bool Header(std::string_view line);
  bool Drive(const std::string& key, std::string_view value);

  SettingsRecord& settings_;
  SettingsSection section_ = SettingsSection::None;
  int viewerCount_ = 0;
  bool messageMinus2Read_ = false;
  bool drivesMapped_ = false;
};

// What reading a settings file came to.
struct SettingsFileResult {
  bool Opened = false;
  int ErrorLine = 0;      // 0: every line was good
  std::string ErrorText;  // the bad line as read
  bool MessageMinus2Read = false;
  bool DrivesMapped = false;
  // The DOS error of a settings file that exists but could not be opened,
  // and for a 5 its cause (a directory in its place, the permissions...).
  DosResult OpenError = DosOk;
  DosCause OpenCause = DosCause::None;
};

// Reads the settings file at dosPath (read only, compatibility, no retry)
// into settings through ReadSettingsLines.
SettingsFileResult ReadSettingsFile(SettingsRecord& settings, std::string_view dosPath);
// Reads the lines of an open reader into settings, each cut to
// SettingsLineLength; stops at the first bad line. AddEnabled is cleared
// first, as a MAINTAIN line must turn it on again. The one way settings text
// is split into lines: tests and the fuzzer give it a reader over bytes.
SettingsFileResult ReadSettingsLines(SettingsRecord& settings, DosTextReader& reader);
