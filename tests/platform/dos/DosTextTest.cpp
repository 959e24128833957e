// DOS text files: line ends, Ctrl-Z, long lines.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dos/DosText.h"
#include "platform/dos/DriveFixture.h"

namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// Feeds byte strings to DosTextReader and compares the lines that come out. The two tables run
// each case twice, once through a host file opened by its DOS path on D: and once from memory, so
// both sources must split lines alike. A reader is opened, given a byte limit where the case has
// one, drained until ReadLine returns false, and only then asked for its error. The remaining
// tests cover who owns the bytes, a failed open, and joining lines into CR LF text.
enum class Source { File, Bytes };

class DosTextTest : public DriveFixture {
 protected:
  // The checks inside are EXPECT because gtest's ASSERT macros work only in functions returning
  // void. The host file is written as t.txt but opened as T.TXT, so the lookup has to match names
  // regardless of case.
  Lines ReadAll(const std::string& bytes, std::size_t maxLength, Source source) {
    DosTextReader reader;
    if (source == Source::File) {
      WriteHostFile(Host("t.txt"), bytes);
      EXPECT_EQ(reader.Open("D:\\T.TXT"), DosOk);
    } else {
      reader.OpenBytes(bytes);
    }
    EXPECT_TRUE(reader.IsOpen());
    Lines lines;
    std::string line;
    while (reader.ReadLine(line, maxLength)) lines.push_back(line);
    EXPECT_FALSE(reader.ReadLine(line, maxLength)) << "the end stays the end";
    return lines;
  }
};

TEST_F(DosTextTest, LinesAsDosReadsThem) {
  std::string longLine(300, 'a');
  // The CR is byte 4096 and the LF byte 4097. A reader that forgot the CR between two 4096-byte
  // reads would report an extra empty line before "next".
  std::string chunkCrossing = std::string(4095, 'b') + "\r\nnext\r\n";  // CR LF split over two reads
  // Literals are split after \x1a because a hex escape swallows the hex digits behind it: \x1ac
  // would be one escape. The s suffix on the NUL case keeps the bytes after the NUL, which a plain
  // literal would lose.
  struct Case {
    std::string Bytes;
    std::size_t Max;
    Lines Expected;
    const char* Why;
  } cases[] = {
      {"", 255, {}, "empty file"},
      {"one\r\ntwo\r\n", 255, {"one", "two"}, "CR LF"},
      {"one\ntwo\n", 255, {"one", "two"}, "LF alone"},
      {"one\r\ntwo", 255, {"one", "two"}, "last line without newline"},
      {"one\rtwo\r", 255, {"one", "two"}, "CR alone ends a line"},
      {"a\r\n\r\nb\r\n", 255, {"a", "", "b"}, "empty line kept"},
      {"\r\n", 255, {""}, "one empty line"},
      {"a\r\nb\x1a"
       "c\r\n",
       255,
       {"a", "b"},
       "Ctrl-Z ends the file mid-line"},
      {"\x1a"
       "rest"s,
       255,
       {},
       "Ctrl-Z first"},
      {"a\r\n\x1a", 255, {"a"}, "Ctrl-Z after the last line"},
      {longLine + "\r\nshort\r\n", 255, {std::string(255, 'a'), "short"}, "long lines cut, rest skipped"},
      {"abcdef\r\nxy\r\n", 3, {"abc", "xy"}, "a small maximum"},
      {"a\0b\r\n"s, 255, {"a\0b"s}, "NUL bytes are characters"},
      {chunkCrossing, 5000, {std::string(4095, 'b'), "next"}, "CR LF across a buffer refill"},
      {std::string(4096, 'c') + "\rx", 5000, {std::string(4096, 'c'), "x"}, "CR at a buffer end then no LF"},
      {std::string(5000, 'd') + "\x1a"
                                "e\r\n",
       6000,
       {std::string(5000, 'd')},
       "Ctrl-Z after a buffer refill"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAll(c.Bytes, c.Max, Source::File), c.Expected) << c.Why;
    EXPECT_EQ(ReadAll(c.Bytes, c.Max, Source::Bytes), c.Expected) << c.Why << ", from bytes in memory";
  }
}

TEST_F(DosTextTest, BytesAreCopiedAndCloseEndsThem) {
  DosTextReader reader;
  std::string line;
  std::string bytes = "one\r\ntwo\r\n";
  reader.OpenBytes(bytes);
  // Ten bytes replace ten, so the string can reuse its storage. A reader that only pointed into it
  // would now return X characters.
  bytes.assign("XXXXXXXXXX");
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "one") << "the reader keeps its own copy";
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_FALSE(reader.ReadLine(line)) << "nothing is left after Close";
  reader.OpenBytes("");
  // An empty source still counts as open; only the first ReadLine shows that it holds nothing.
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_FALSE(reader.ReadLine(line)) << "no bytes: no line";
}

TEST_F(DosTextTest, OpenFailsAndBytesJoin) {
  DosTextReader reader;
  EXPECT_EQ(reader.Open("D:\\NONE.TXT"), DosFileNotFound);
  EXPECT_FALSE(reader.IsOpen());
  std::string line;
  EXPECT_FALSE(reader.ReadLine(line));
  // Each line gets its own CR LF, the empty and the last one included, so no lines give no bytes.
  EXPECT_EQ(DosTextBytes({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(DosTextBytes({}), "");
}

// A reader stops where its format ends: a file that goes on past the limit
// (an endless one among them) says so instead of reading for ever; one that
// ends at the limit, or whose Ctrl-Z comes first, reads whole.
TEST_F(DosTextTest, TheLimitEndsTheReadingAndSaysSo) {
  struct Case {
    std::string bytes;
    std::uint64_t limit;
    Lines lines;
    DosResult error;
    const char* why;
  };
  // With "ab\ncd\nef" and limit 6, both lines fit in six bytes, but a seventh byte exists, hence
  // the fault. In the Ctrl-Z case the mark is byte 4 and still within the limit. The 10000 x's
  // give one line of 255, and skipping its rest runs into the limit.
  const std::vector<Case> cases = {
      {"ab\ncd\n", 6, {"ab", "cd"}, DosOk, "the file ends at the limit"},
      {"ab\ncd\nef", 6, {"ab", "cd"}, DosReadFault, "one byte more than the limit"},
      {"ab\n\x1a" + std::string(100, 'z'), 4, {"ab"}, DosOk, "the Ctrl-Z within the limit ends the file"},
      {std::string(10000, 'x'), 5000, {std::string(255, 'x')}, DosReadFault, "a line without end is cut"},
      {"", 0, {}, DosOk, "nothing at all"},
  };
  for (Source source : {Source::File, Source::Bytes}) {
    for (const Case& c : cases) {
      DosTextReader reader;
      if (source == Source::File) {
        WriteHostFile(Host("t.txt"), c.bytes);
        ASSERT_EQ(reader.Open("D:\\T.TXT"), DosOk);
      } else {
        reader.OpenBytes(c.bytes);
      }
      reader.LimitBytes(c.limit);
      Lines lines;
      std::string line;
      while (reader.ReadLine(line)) lines.push_back(line);
      EXPECT_EQ(lines, c.lines) << c.why;
      // The error has to be read before Close, which sets it back to DosOk.
      EXPECT_EQ(reader.Error(), c.error) << c.why;
      reader.Close();
      EXPECT_EQ(reader.Error(), DosOk) << c.why << ": Close ends the error";
    }
  }
  DosTextReader reader;
  reader.OpenBytes(std::string(3, 'x'));
  std::string line;
  EXPECT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(reader.Error(), DosOk) << "without a limit of its own a reader takes what a DOS file holds";
}

}  // namespace
