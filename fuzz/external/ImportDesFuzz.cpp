// The IMPORT.DES reader on arbitrary bytes: at most 8 lines of at most 45.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "external/AddToBbs.h"
#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"

// Each input replaces one IMPORT.DES, whose DOS path is worked out once, and the lines
// ReadImportDes returns are checked against its two limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir dir;
  static std::string dosPath = [] {
    std::string dos;
    if (!DosPathOf(dir / "IMPORT.DES", dos)) std::abort();
    return dos;
  }();
  WriteHostFile(dir / "IMPORT.DES", std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> lines;
  // The file has just been written, so the read must succeed whatever it holds, even nothing.
  if (!ReadImportDes(dosPath, lines)) std::abort();
  if (lines.size() > ImportDesLines) std::abort();
  for (const std::string& line : lines)
    if (line.size() > ImportDesLineLength) std::abort();
  return 0;
}
