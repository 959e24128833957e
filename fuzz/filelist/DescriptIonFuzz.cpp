// The DESCRIPT.ION reader and the rewrite's carry-over on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "filelist/Descriptions.h"
#include "filelist/Listing.h"
#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir dir;
  static std::string dosDir = [] {
    WriteHostFile(dir / "a.zip", "x");
    WriteHostFile(dir / "README.TXT", "x");
    std::string dos;
    if (!DosPathOf(dir.Path(), dos)) std::abort();
    if (dos.back() != '\\') dos += '\\';
    return dos;
  }();
  WriteHostFile(dir / "DESCRIPT.ION", std::string(reinterpret_cast<const char*>(data), size));

  EntryList<ListEntry> entries(20, 20);
  std::int16_t total = 0;
  for (const char* name : {"a.zip", "readme.txt", "DOCS", "gone.zip"}) {
    auto entry = NewEntry(total++);
    entry->Name = name;
    entry->Flags = name[0] == 'g' ? InDatabase : OnDisk;
    entries.Append(std::move(entry));
  }
  ReadDescriptionFile(DescriptionFilePath(dosDir), entries);
  entries.ForEach([](const ListEntry& entry) {
    if (entry.Description.Size() > 40) std::abort();
    if (!(entry.Flags & OnDisk) && !entry.Description.Empty()) std::abort();
  });
  std::string bytes;
  if (DescriptionFileBytes(entries, dosDir, bytes) != DosOk) std::abort();  // the file is there and readable
  // Our lines, and old lines at most one byte longer each (a line feed becomes CR LF).
  if (bytes.size() > 2 * size + 4 * 200) std::abort();
  return 0;
}
