#pragma once
// One record of an area's file database: 533 bytes, little-endian, read and
// written whole. Bytes the program does not interpret are carried unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/AsciiCase.h"
#include "platform/CountedString.h"
#include "platform/LittleEndian.h"

constexpr int AreaFileRecordSize = 533;

struct AreaFileRecord {
  CountedString<15> FileName;      // 0
  CountedString<15> Password;      // 16
  CountedString<35> SendTo;        // 32
  CountedString<35> Path;          // 68
  CountedString<35> Uploader;      // 104
  LeInt32 WhenUp;                  // 140, packed DOS date and time
  LeInt32 WhenAdded;               // 144
  CountedString<45> DescLines[8];  // 148, 46 bytes each
  std::uint8_t OfflineMark = 0;    // 516
  std::uint8_t SpareFlag = 0;      // 517
  LeInt32 FileSize;                // 518
  LeInt16 Points;                  // 522
  std::uint8_t Downloads = 0;      // 524
  std::uint8_t Offline = 0;        // 525
  std::uint8_t FreeFile = 0;       // 526
  std::uint8_t SpareTail[6] = {};  // 527
};
static_assert(sizeof(AreaFileRecord) == AreaFileRecordSize, "the record is 533 bytes on disk");
static_assert(std::is_trivially_copyable_v<AreaFileRecord> && std::is_standard_layout_v<AreaFileRecord>,
              "the record is copied to and from its bytes as they stand");
static_assert(offsetof(AreaFileRecord, Password) == 16 && offsetof(AreaFileRecord, SendTo) == 32 &&
              offsetof(AreaFileRecord, Path) == 68 && offsetof(AreaFileRecord, Uploader) == 104 &&
              offsetof(AreaFileRecord, WhenUp) == 140 && offsetof(AreaFileRecord, WhenAdded) == 144 &&
              offsetof(AreaFileRecord, DescLines) == 148 && offsetof(AreaFileRecord, OfflineMark) == 516 &&
              offsetof(AreaFileRecord, SpareFlag) == 517 && offsetof(AreaFileRecord, FileSize) == 518 &&
              offsetof(AreaFileRecord, Points) == 522 && offsetof(AreaFileRecord, Downloads) == 524 &&
              offsetof(AreaFileRecord, Offline) == 525 && offsetof(AreaFileRecord, FreeFile) == 526 &&
              offsetof(AreaFileRecord, SpareTail) == 527);

// The record's bytes are its memory image: every byte, also those behind a
// text's length, goes to disk as it was read.
inline void RecordFromBytes(AreaFileRecord& record, const void* bytes) {
  std::memcpy(&record, bytes, AreaFileRecordSize);
}
inline void RecordToBytes(const AreaFileRecord& record, void* bytes) {
  std::memcpy(bytes, &record, AreaFileRecordSize);
}

// The BBS may store names in capitals and padded with blanks; the listing
// matches, shows and writes them back lower case and without the blanks.
inline void NormalizeFileName(AreaFileRecord& record) {
  std::string name = LowerCase(record.FileName.View());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  record.FileName = name;
}
