// The settings record's defaults and its colour pairs.
#include "core/SettingsRecord.h"

SettingsRecord Settings;

StatusColors SettingsRecord::StatusPair(int status) const {
  switch (status) {
    case 2: return {NotOnlineColor, NotOnlineBarColor};
    case 3: return {DirectoryColor, DirectoryBarColor};
    case 4: return {NotFoundColor, NotFoundBarColor};
    case 5: return {NotInDirColor, NotInDirBarColor};
    default: return {OnlineColor, OnlineBarColor};
  }
}

void SetSettingsDefaults(SettingsRecord& settings) {
  // A fresh record also resets HomeDir and the CONFIG.BBS values, so whatever was filled in before
  // this call is lost.
  settings = SettingsRecord{};
  settings.CreditMessages[1] = ">>>>>>>>>> %& CREDITS TERMINATED <<<<<<<<<<<<<<";
  settings.CreditMessages[3] = ">>>>>>>>>>>> %&x CREDITS GRANTED <<<<<<<<<<<<<<";
  // Copies slot 3, so it must come after that assignment.
  settings.CreditMessages[4] = settings.CreditMessages[3];
}
