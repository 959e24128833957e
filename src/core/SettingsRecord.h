#pragma once
// The one settings record: the settings file's values and colour slots with
// their defaults, HomeDir, and what CONFIG.BBS gives. Filled once at start-up;
// only the credit dialog changes a few values afterwards.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CountedString.h"

struct ExternalViewer {
  CountedString<40> Exts;
  CountedString<80> Command;
};

// A colour pair of the list: the other rows, and the row under the cursor.
struct StatusColors {
  std::uint8_t Normal;
  std::uint8_t Bar;
};

struct SettingsRecord {
  CountedString<80> HomeDir;

  // [SYSTEM]
  std::uint8_t UseDosDesc = 1;
  CountedString<80> BbsHome;
  CountedString<80> WorkDir;
  std::uint8_t AutoSnap = 1;
  // [ADD]
  std::uint8_t ImportDes = 1;
  CountedString<80> MaintainCommand;
  std::uint8_t AddEnabled = 1;
  // DUPECHECK: F5 and F6 first look the name up in every other area.
  std::uint8_t DupeCheck = 1;
  // [CREDIT]
  std::uint8_t CreditDeleteUser = 0;
  std::uint8_t CreditDeleteFile = 0;
  std::uint8_t CreditOffline = 1;
  std::int16_t CreditFactor = 3;
  // [0] is UploaderMessage; [1],[2] MSG-1, MSG-2; [3],[4] MSG+1, MSG+2.
  CountedString<50> CreditMessages[5];
  CountedString<50>& UploaderMessage() { return CreditMessages[0]; }
  // [INTERNAL], [EXTERNAL]
  CountedString<40> InternalViewExts;
  ExternalViewer ExternalViewers[5];
  // [DELETE]
  std::uint8_t DeleteFileOnDisk = 0;
  std::uint8_t DeleteRecord = 0;

  // [COLOR]: the five status pairs, in status order.
  std::uint8_t OnlineColor = 0x07, OnlineBarColor = 0x1F;
  std::uint8_t NotOnlineColor = 0x04, NotOnlineBarColor = 0x4F;
  std::uint8_t DirectoryColor = 0x08, DirectoryBarColor = 0x17;
  std::uint8_t NotFoundColor = 0x03, NotFoundBarColor = 0x70;
  std::uint8_t NotInDirColor = 0x03, NotInDirBarColor = 0x70;
  std::uint8_t SelectColor = 0x07, SelectBarColor = 0x70;
  std::uint8_t KeyLabelColor = 0x30, KeyNumberColor = 0x0F;
  std::uint8_t EditColor = 0x03, EditActiveColor = 0x1F;
  std::uint8_t InfoColor = 0x70, ProgressColor = 0x20;
  std::uint8_t TextColor = 0x07;
  std::uint8_t FrameColor = 0x08;

  // From CONFIG.BBS.
  CountedString<80> AreaDataDir;
  CountedString<80> MainDataDir;
  CountedString<35> SysopName;
  std::uint16_t KilobytesPerPoint = 0;
  std::uint8_t ConfigBbsMissing = 0;

  // The pair of status s (1 to 5); any other status gets the ONLINE pair.
  StatusColors StatusPair(int status) const;
};

// The program's one settings record, filled at start-up.
extern SettingsRecord Settings;

// The defaults of every value before the settings file is read.
void SetSettingsDefaults(SettingsRecord& settings);
