// The area database reader on arbitrary bytes: every record becomes an entry
// with a display line, a trailing fragment is ignored, nothing is read past
// a record or a text field, and the bytes the write back would put on disk
// are the record's bytes as read, but for the file name the listing
// normalises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filelist/ListLine.h"
#include "filelist/Listing.h"
#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"

namespace {

constexpr std::size_t NameCapacity = decltype(AreaFileRecord::FileName)::Capacity();

// The bytes a record read from `in` is written back as. The file name is
// read lower case and without trailing blanks, so its length byte becomes
// what is left of the name (a length byte past the capacity counts as the
// capacity) and its letters are lower case; the name bytes behind the old
// length and every other byte of the record are carried unchanged.
void WrittenBack(const std::uint8_t* in, std::uint8_t* out) {
  std::memcpy(out, in, AreaFileRecordSize);
  std::size_t length = std::min<std::size_t>(in[0], NameCapacity);
  for (std::size_t i = 1; i <= length; ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<std::uint8_t>(out[i] - 'A' + 'a');
  while (length > 0 && out[length] == ' ') --length;
  out[0] = static_cast<std::uint8_t>(length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir dir;
  static std::string dosPath = [] {
    std::string dos;
    if (!DosPathOf(dir / "AREA.DAT", dos)) std::abort();
    return dos;
  }();
  WriteHostFile(dir / "AREA.DAT", std::string(reinterpret_cast<const char*>(data), size));

  EntryList<ListEntry> entries(20, 20);
  std::int16_t total = 0;
  const std::size_t records = size / AreaFileRecordSize;
  bool complete = ReadAreaDatabase(dosPath, entries, total);
  if (complete != (records <= static_cast<std::size_t>(EntryListLimit))) std::abort();
  if (entries.Count() != static_cast<int>(records < static_cast<std::size_t>(EntryListLimit)
                                              ? records
                                              : static_cast<std::size_t>(EntryListLimit)))
    std::abort();
  std::size_t index = 0;
  entries.ForEach([&](ListEntry& entry) {
    BuildEntryLine(entry, "C:\\FILES\\", true);
    if (entry.Line.Size() != 80 || entry.Description.Size() > 40) std::abort();
    std::uint8_t expected[AreaFileRecordSize];
    WrittenBack(data + index * AreaFileRecordSize, expected);
    std::uint8_t bytes[AreaFileRecordSize];
    RecordToBytes(entry.Record, bytes);
    if (std::memcmp(bytes, expected, AreaFileRecordSize) != 0) std::abort();
    if (entry.Name.View() != entry.Record.FileName.View()) std::abort();
    ++index;
  });
  return 0;
}
