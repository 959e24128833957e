#pragma once
// One account of user.lst: 2,389 bytes, read and written whole. The program
// uses the name, the killed mark and the credit; every other byte is the
// BBS's and goes back to disk as it was read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/CountedString.h"
#include "platform/LittleEndian.h"

constexpr int UserRecordBytes = 2389;
constexpr std::uint16_t UserKilledMark = 0xFFFF;

struct UserRecord {
  // Read as far as its length byte says; the bytes behind a shorter name are
  // the BBS's and stay as read.
  CountedString<255> UserName;       // 0
  std::uint8_t Carried1[15] = {};    // 256
  LeUInt16 UserKilled;               // 271
  std::uint8_t Carried2[18] = {};    // 273
  LeInt16 UserCredit;                // 291
  std::uint8_t Carried3[2096] = {};  // 293
};
static_assert(sizeof(UserRecord) == UserRecordBytes, "a user.lst record is 2,389 bytes on disk");
static_assert(std::is_trivially_copyable_v<UserRecord> && std::is_standard_layout_v<UserRecord>,
              "the record is copied to and from its bytes as they stand");
static_assert(offsetof(UserRecord, UserKilled) == 271 && offsetof(UserRecord, UserCredit) == 291);

inline void RecordFromBytes(UserRecord& record, const void* bytes) { std::memcpy(&record, bytes, UserRecordBytes); }
inline void RecordToBytes(const UserRecord& record, void* bytes) { std::memcpy(bytes, &record, UserRecordBytes); }
