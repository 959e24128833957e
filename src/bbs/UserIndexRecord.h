#pragma once
// One record of uindex: the name of the account at the same position in
// user.lst. 36 bytes on disk.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/CountedString.h"

constexpr int UserIndexRecordBytes = 36;

struct UserIndexRecord {
  CountedString<35> IndexName;  // 0
};
static_assert(sizeof(UserIndexRecord) == UserIndexRecordBytes, "a uindex record is 36 bytes on disk");
static_assert(std::is_trivially_copyable_v<UserIndexRecord> && std::is_standard_layout_v<UserIndexRecord>,
              "the record is copied to and from its bytes as they stand");

inline void RecordFromBytes(UserIndexRecord& record, const void* bytes) {
  std::memcpy(&record, bytes, UserIndexRecordBytes);
}
inline void RecordToBytes(const UserIndexRecord& record, void* bytes) {
  std::memcpy(bytes, &record, UserIndexRecordBytes);
}
