// The area database reader on arbitrary bytes: every record becomes an entry
// with a display line, a trailing fragment is ignored, nothing is read past
// a record or a text field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "filelist/ListLine.h"
#include "filelist/Listing.h"
#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"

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
  if (entries.Count() != static_cast<int>(records < static_cast<std::size_t>(EntryListLimit) ? records : static_cast<std::size_t>(EntryListLimit))) std::abort();
  entries.ForEach([](ListEntry& entry) {
    BuildEntryLine(entry, "C:\\FILES\\", true);
    if (entry.Line.Size() != 80 || entry.Description.Size() > 40) std::abort();
    char bytes[AreaFileRecordSize];
    RecordToBytes(entry.Record, bytes);
  });
  return 0;
}
