// The 533-byte area database record: every field at its offset, and every
// byte, interpreted or not, carried through a read and a write.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/AreaFileRecord.h"

namespace {

using Bytes = std::array<std::uint8_t, AreaFileRecordSize>;

// Writes a length byte and then the characters, leaving the bytes behind the text as they were.
// "DEMO.ZIP" at offset 0 sets byte 0 to 8 and bytes 1-8 to the letters, while bytes 9-15 keep
// their filler. The copy stops at the capacity, so a long text cannot run into the next field.
void PutText(Bytes& b, int offset, int capacity, const std::string& text) {
  b[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size() && i < static_cast<std::size_t>(capacity); ++i)
    b[static_cast<std::size_t>(offset) + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

// Stores the lowest byte first, so 0xFFFE in two bytes becomes FE FF. Negative numbers are passed
// in as their two's complement pattern.
void PutLe(Bytes& b, int offset, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) b[static_cast<std::size_t>(offset + i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A record as the BBS might leave it: every byte set, including the bytes
// behind each text's length, which hold leftovers of longer texts.
Bytes HandWritten() {
  Bytes b;
  // The filler runs from A0 to CE and is never zero, so a byte lost on the way shows up against a
  // zeroed buffer. Its period of 47 differs from the 46 bytes of a description line, so
  // neighbouring lines get different leftovers.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0xA0 + i % 47);
  PutText(b, 0, 15, "DEMO.ZIP");
  PutText(b, 16, 15, "secret");
  PutText(b, 32, 35, "ALL");
  PutText(b, 68, 35, "C:\\FILES\\UP\\");
  PutText(b, 104, 35, "Bob Uploader");
  PutLe(b, 140, 0x58A16400u, 4);
  PutLe(b, 144, 0x58A26500u, 4);
  // Each line takes 46 bytes, a length and 45 characters. The eighth therefore ends at byte 515,
  // right before the mark at 516.
  for (int i = 0; i < 8; ++i) PutText(b, 148 + 46 * i, 45, "line " + std::to_string(i + 1));
  b[516] = 0x01;
  b[517] = 0x7E;
  PutLe(b, 518, 0xFFFFFF85u, 4);  // -123
  PutLe(b, 522, 0xFFFEu, 2);      // -2
  b[524] = 250;
  b[525] = 1;
  b[526] = 0;
  for (int i = 0; i < 6; ++i) b[static_cast<std::size_t>(527 + i)] = static_cast<std::uint8_t>(0x11 * (i + 1));
  return b;
}

// The texts must end at their length byte: a view that ran on into the filler would fail the
// comparison.
TEST(AreaFileRecord, EveryFieldIsReadFromItsOffset) {
  Bytes b = HandWritten();
  AreaFileRecord r;
  RecordFromBytes(r, b.data());
  EXPECT_EQ(r.FileName.View(), "DEMO.ZIP");
  EXPECT_EQ(r.Password.View(), "secret");
  EXPECT_EQ(r.SendTo.View(), "ALL");
  EXPECT_EQ(r.Path.View(), "C:\\FILES\\UP\\");
  EXPECT_EQ(r.Uploader.View(), "Bob Uploader");
  EXPECT_EQ(r.WhenUp.Get(), 0x58A16400);
  EXPECT_EQ(r.WhenAdded.Get(), 0x58A26500);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.DescLines[i].View(), "line " + std::to_string(i + 1)) << i;
  EXPECT_EQ(r.OfflineMark, 0x01);
  EXPECT_EQ(r.SpareFlag, 0x7E);
  EXPECT_EQ(r.FileSize.Get(), -123);
  EXPECT_EQ(r.Points.Get(), -2);
  EXPECT_EQ(r.Downloads, 250);
  EXPECT_EQ(r.Offline, 1);
  EXPECT_EQ(r.FreeFile, 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.SpareTail[i], 0x11 * (i + 1)) << i;
}

// Comparing whole records also covers the leftovers behind the texts and the spare bytes, which
// the field-by-field test does not look at.
TEST(AreaFileRecord, ReadAndWriteCarryEveryByte) {
  Bytes b = HandWritten();
  AreaFileRecord r;
  RecordFromBytes(r, b.data());
  Bytes out{};
  RecordToBytes(r, out.data());
  EXPECT_EQ(std::memcmp(out.data(), b.data(), b.size()), 0);
}

// Each case changes one field of an all-zero record and then checks all the bytes, so a write that
// spills into a neighbour fails as surely as one at the wrong offset.
TEST(AreaFileRecord, FieldsWriteToTheirOffsetsAndNowhereElse) {
  struct Case {
    const char* why;
    void (*change)(AreaFileRecord&);
    // For a text this is the offset of its length byte, with the characters from the next byte on.
    int offset;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {"FileName length and text", [](AreaFileRecord& r) { r.FileName = "a"; }, 0, {1, 'a'}},
      {"Password", [](AreaFileRecord& r) { r.Password = "pw"; }, 16, {2, 'p', 'w'}},
      {"SendTo", [](AreaFileRecord& r) { r.SendTo = "S"; }, 32, {1, 'S'}},
      {"Path", [](AreaFileRecord& r) { r.Path = "C:\\"; }, 68, {3, 'C', ':', '\\'}},
      {"Uploader", [](AreaFileRecord& r) { r.Uploader = "U"; }, 104, {1, 'U'}},
      {"WhenUp little-endian", [](AreaFileRecord& r) { r.WhenUp = 0x01020304; }, 140, {4, 3, 2, 1}},
      {"WhenAdded", [](AreaFileRecord& r) { r.WhenAdded = 0x0A0B0C0D; }, 144, {0x0D, 0x0C, 0x0B, 0x0A}},
      {"description line 8", [](AreaFileRecord& r) { r.DescLines[7] = "z"; }, 148 + 46 * 7, {1, 'z'}},
      {"OfflineMark", [](AreaFileRecord& r) { r.OfflineMark = 9; }, 516, {9}},
      {"SpareFlag", [](AreaFileRecord& r) { r.SpareFlag = 8; }, 517, {8}},
      {"FileSize signed", [](AreaFileRecord& r) { r.FileSize = -1; }, 518, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"Points signed", [](AreaFileRecord& r) { r.Points = -3; }, 522, {0xFD, 0xFF}},
      {"Downloads", [](AreaFileRecord& r) { r.Downloads = 7; }, 524, {7}},
      {"Offline", [](AreaFileRecord& r) { r.Offline = 1; }, 525, {1}},
      {"FreeFile", [](AreaFileRecord& r) { r.FreeFile = 1; }, 526, {1}},
      {"SpareTail last byte", [](AreaFileRecord& r) { r.SpareTail[5] = 0x55; }, 532, {0x55}},
  };
  for (const Case& c : cases) {
    AreaFileRecord r;
    Bytes before{};
    // Loading zeros gives each case the same known start, so every byte outside the changed field
    // has to come out as 0.
    RecordFromBytes(r, before.data());
    c.change(r);
    Bytes after{};
    RecordToBytes(r, after.data());
    for (int i = 0; i < AreaFileRecordSize; ++i) {
      auto at = static_cast<std::size_t>(i);
      // Position within the expected bytes: for the password at 16, byte 17 gives k = 1 and wants
      // 'p', while byte 19 gives k = 3, past the end, and wants 0.
      int k = i - c.offset;
      std::uint8_t want =
          k >= 0 && k < static_cast<int>(c.expected.size()) ? c.expected[static_cast<std::size_t>(k)] : 0;
      ASSERT_EQ(after[at], want) << c.why << " at byte " << i;
    }
  }
}

// The capacity limits what is read as text, but the stored length must survive: 200 gives a text
// of 15 characters and is still written back as 200. Correcting the byte on the way would change a
// record that was merely read and saved.
TEST(AreaFileRecord, LengthByteBeyondTheCapacityIsReadAsTheCapacityAndCarried) {
  Bytes b{};
  b[0] = 200;  // a damaged length byte
  for (int i = 1; i <= 15; ++i) b[static_cast<std::size_t>(i)] = 'x';
  AreaFileRecord r;
  RecordFromBytes(r, b.data());
  EXPECT_EQ(r.FileName.Size(), 15u);
  Bytes out{};
  RecordToBytes(r, out.data());
  EXPECT_EQ(out[0], 200);
}

}  // namespace
