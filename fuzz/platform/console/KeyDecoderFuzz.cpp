// Bytes from the terminal: any input, split anywhere and timed anyhow, must
// decode without a crash, and nothing may stay pending past the timeout.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console/KeyDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the rest is cut into reads and how much time
  // passes between them.
  const unsigned cut = data[0] % 7 + 1;
  const unsigned gap = (data[0] >> 3) % 60;
  KeyDecoder decoder;
  std::int64_t now = 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  TerminalInput input;
  while (!rest.empty()) {
    std::size_t n = rest.size() < cut ? rest.size() : cut;
    decoder.Feed(rest.substr(0, n), now);
    rest.remove_prefix(n);
    now += gap;
    decoder.Tick(now);
    while (decoder.Next(input)) {
    }
  }
  now += 1000;
  decoder.Tick(now);
  while (decoder.Next(input)) {
  }
  // After the ESC timeout has long passed nothing may still wait.
  if (decoder.MsUntilDeadline(now) != -1) __builtin_trap();
  return 0;
}
