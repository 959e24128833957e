#pragma once
// The conference tree of the BBS: Conf.f records, each with the file areas of
// its AreaDir.<n>. Records are kept whole; the program uses a few fields.
#include <cstdint>

#include "core/EntryList.h"
#include "platform/CountedString.h"

constexpr int ConferenceRecordSize = 89;
constexpr int FileAreaRecordSize = 599;

struct ConferenceRecord {
  CountedString<87> ConfName;   // 0
  std::uint8_t ConfNumber = 0;  // 88
};
static_assert(sizeof(ConferenceRecord) == ConferenceRecordSize);

struct FileAreaRecord {
  CountedString<251> AreaName;   // 0
  CountedString<15> AreaDbName;  // 252
  CountedString<80> AreaPath;    // 268
  std::uint8_t Rest[250] = {};   // 349, carried unread
};
static_assert(sizeof(FileAreaRecord) == FileAreaRecordSize);

// One file area, its AreaPath upper case and ending in a backslash.
struct FileArea {
  FileAreaRecord Record;
};

struct Conference {
  ConferenceRecord Record;
  EntryList<FileArea> Areas{10, 5};
  std::int16_t LastAreaIndex = 0;
};
