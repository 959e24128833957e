// Throughput of the built-in viewer: the real program on a terminal of its
// own shows a text file of 1 MB (F3 on it); the time runs from the key to the
// last byte the drawing sends. Escape stopping the drawing at a block
// boundary is proven by the viewer's tests.
// Usage: bench_viewer [zirk]   (default: this build)
#include <cstdio>
#include <string>

#include "fixtures/TempDir.h"
#include "support/PtyProcess.h"

namespace {

// Lines of different lengths and words, as a text file has them.
std::string TextOfSize(std::size_t size) {
  static const char* const Words[] = {"the",   "sysop", "uploaded", "a",    "new",   "door", "game", "for",
                                      "every", "node",  "of",       "this", "board", "and",  "its",  "users"};
  std::string text;
  for (int n = 0; text.size() < size; ++n) {
    for (int w = 0; w < 4 + n % 9; ++w) text += std::string(Words[(n * 5 + w * 3) % 16]) + " ";
    text += "line " + std::to_string(n) + "\r\n";
  }
  text.resize(size);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : ZIRK_BINARY;
  constexpr std::size_t Size = 1 << 20;
  TempDir dir;
  WriteHostFile(dir / "big.asc", TextOfSize(Size));
  PtyProcess zirk;
  if (!zirk.Start(binary, dir.Path(), "\x1b[?62;22c")) {
    std::fprintf(stderr, "cannot start %s\n", binary.c_str());
    return 1;
  }
  // Without a BBS installation the picker says so; Escape closes it. The
  // file is the last entry, where the listing starts.
  zirk.DrainUntilQuiet(500, 10000);
  zirk.Type("\x1b");
  zirk.DrainUntilQuiet(500, 10000);
  const std::size_t before = zirk.OutputBytes();
  const double start = MonotonicSeconds();
  zirk.Type("\x1bOR");  // F3
  const double last = zirk.DrainUntilQuiet(1500, 300000);
  const double seconds = last - start;
  const std::size_t sent = zirk.OutputBytes() - before;
  zirk.Type("q");
  zirk.DrainUntilQuiet(300, 5000);
  zirk.Type("\x1b[21~");
  zirk.Finish();
  std::printf("built-in viewer (%s), text file of %zu bytes: drawn in %.3f s = %.0f KB/s, %zu bytes sent\n",
              binary.c_str(), Size, seconds, static_cast<double>(Size) / 1024.0 / seconds, sent);
  return 0;
}
