#pragma once
// One record of an area's file database: 533 bytes, little-endian, read and
// written whole. Bytes the program does not interpret are carried unchanged.
#include <cstdint>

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
