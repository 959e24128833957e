// The uindex and user.lst records against hand-written bytes: each field at
// its offset, little-endian, and every other byte carried unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bbs/UserIndexRecord.h"
#include "bbs/UserRecord.h"

namespace {

// Builds uindex and user.lst records as raw bytes, reads them with RecordFromBytes, checks the
// fields and writes them back with RecordToBytes to compare whole buffers. Filler supplies the
// bytes that belong to no tested field: i * 13 + 5 gives 5, 18, 31 and so on, and because 13 is
// odd no value returns within 256 bytes, so a moved byte shows. The last test runs once per table
// row and also changes two fields, to check that a write touches their four bytes alone.
std::vector<std::uint8_t> Filler(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
  return bytes;
}

TEST(UserIndexRecordTest, NameFromItsLengthByteAndEveryByteBack) {
  std::vector<std::uint8_t> bytes = Filler(UserIndexRecordBytes);
  const std::string name = "Bob Uploader";
  bytes[0] = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) bytes[1 + i] = static_cast<std::uint8_t>(name[i]);

  UserIndexRecord record;
  RecordFromBytes(record, bytes.data());
  EXPECT_EQ(record.IndexName.Str(), name);
  std::vector<std::uint8_t> back(UserIndexRecordBytes);
  RecordToBytes(record, back.data());
  EXPECT_EQ(back, bytes) << "the bytes behind the name go back as they were";
}

TEST(UserIndexRecordTest, LengthByteAboveTheFieldReadsNoFurtherThanIt) {
  std::vector<std::uint8_t> bytes(UserIndexRecordBytes, 'A');
  // 200 exceeds the 35 characters the field holds: Size stops at 35, yet the record has to keep
  // the raw 200 for the way back.
  bytes[0] = 200;
  UserIndexRecord record;
  RecordFromBytes(record, bytes.data());
  EXPECT_EQ(record.IndexName.Size(), 35u);
  std::vector<std::uint8_t> back(UserIndexRecordBytes);
  RecordToBytes(record, back.data());
  EXPECT_EQ(back[0], 200) << "the length byte itself is carried as read";
}

TEST(UserRecordTest, NameIsReadByItsLengthBytePastThirtyFiveCharacters) {
  std::vector<std::uint8_t> bytes = Filler(UserRecordBytes);
  const std::string name = "Bob Uploader of the Forty-Letter Sysops!";
  // The premise of the test: a name longer than the 35 characters of the uindex field, so a limit
  // borrowed from there would cut it.
  ASSERT_EQ(name.size(), 40u);
  bytes[0] = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) bytes[1 + i] = static_cast<std::uint8_t>(name[i]);
  UserRecord record;
  RecordFromBytes(record, bytes.data());
  EXPECT_EQ(record.UserName.Str(), name);
  std::vector<std::uint8_t> back(UserRecordBytes);
  RecordToBytes(record, back.data());
  EXPECT_EQ(back, bytes);
}

// killed is unsigned and credit signed, so bytes FF FF read as 65535 in the first and EC FF as -20
// in the second.
struct UserFieldCase {
  const char* why;
  std::uint8_t killedLow, killedHigh;
  std::uint8_t creditLow, creditHigh;
  std::uint16_t killed;
  std::int16_t credit;
};

class UserRecordFields : public ::testing::TestWithParam<UserFieldCase> {};

TEST_P(UserRecordFields, ReadAtTheirOffsetsLittleEndianAndWrittenBackWhole) {
  const UserFieldCase& c = GetParam();
  std::vector<std::uint8_t> bytes = Filler(UserRecordBytes);
  bytes[0] = 4;
  bytes[1] = 'A', bytes[2] = 'N', bytes[3] = 'N', bytes[4] = 'A';
  bytes[271] = c.killedLow, bytes[272] = c.killedHigh;
  bytes[291] = c.creditLow, bytes[292] = c.creditHigh;

  UserRecord record;
  RecordFromBytes(record, bytes.data());
  EXPECT_EQ(record.UserName.Str(), "ANNA") << c.why;
  EXPECT_EQ(record.UserKilled.Get(), c.killed) << c.why;
  EXPECT_EQ(record.UserCredit.Get(), c.credit) << c.why;

  std::vector<std::uint8_t> back(UserRecordBytes);
  RecordToBytes(record, back.data());
  EXPECT_EQ(back, bytes) << c.why;

  record.UserKilled = UserKilledMark;
  record.UserCredit = static_cast<std::int16_t>(c.credit - 20);
  RecordToBytes(record, back.data());
  // The shift needs an unsigned value: -20 - 20 = -40 becomes 0xFFD8, giving bytes D8 and FF,
  // whereas -40 >> 8 would yield -1.
  const auto credit = static_cast<std::uint16_t>(c.credit - 20);
  EXPECT_EQ(back[271], 0xFF);
  EXPECT_EQ(back[272], 0xFF);
  EXPECT_EQ(back[291], credit & 0xFF) << c.why;
  EXPECT_EQ(back[292], credit >> 8) << c.why;
  // Everything but the two changed words must still equal the input, the name and the filler
  // included.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 271 || i == 272 || i == 291 || i == 292) continue;
    ASSERT_EQ(back[i], bytes[i]) << "byte " << i << " is not ours to change (" << c.why << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserRecordFields,
    ::testing::Values(UserFieldCase{"zeros", 0, 0, 0, 0, 0, 0},
                      UserFieldCase{"low byte first", 0x34, 0x12, 0x78, 0x56, 0x1234, 0x5678},
                      UserFieldCase{"killed mark and a negative credit", 0xFF, 0xFF, 0xEC, 0xFF, 0xFFFF, -20},
                      UserFieldCase{"credit at the top of its range", 0x01, 0x00, 0xFF, 0x7F, 1, 32767}));

}  // namespace
