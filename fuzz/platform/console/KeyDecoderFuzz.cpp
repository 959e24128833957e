// Bytes from the terminal: any input, split anywhere and timed anyhow, must
// decode without a crash, and nothing may stay pending past the timeout.
// Split into two reads within the ESC timeout, it must decode exactly as in
// one read: a sequence that arrives in pieces is the same sequence. (A read
// that comes after the timeout may rightly differ: a lone ESC at the end of
// the first has become Escape by then.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/console/KeyDecoder.h"

namespace {

// Well past any deadline a read within the timeout can set, an answer's
// longer one included.
constexpr std::int64_t FlushAt = 10 * KeyDecoder::AnswerTimeoutMs;

struct Decoded {
  std::vector<TerminalInput> Inputs;
  std::uint8_t Held = 0;
};

bool Same(const TerminalInput& a, const TerminalInput& b) {
  return a.What == b.What && a.KeyWord == b.KeyWord && a.Shift == b.Shift && a.Row == b.Row && a.Column == b.Column &&
         a.Flags == b.Flags && a.Text == b.Text;
}

bool Same(const Decoded& a, const Decoded& b) {
  if (a.Held != b.Held || a.Inputs.size() != b.Inputs.size()) return false;
  for (std::size_t i = 0; i < a.Inputs.size(); ++i)
    if (!Same(a.Inputs[i], b.Inputs[i])) return false;
  return true;
}

// The bytes up to split in one read, the rest in a second one just before
// the ESC timeout of the first; everything is flushed at the end.
Decoded DecodeSplit(std::string_view bytes, std::size_t split, bool reportExpected) {
  KeyDecoder decoder;
  if (reportExpected) decoder.ExpectCursorReport();
  decoder.Feed(bytes.substr(0, split), 0);
  if (split < bytes.size()) decoder.Feed(bytes.substr(split), KeyDecoder::DefaultEscTimeoutMs - 1);
  decoder.Tick(FlushAt);
  Decoded decoded;
  TerminalInput input;
  while (decoder.Next(input)) decoded.Inputs.push_back(input);
  decoded.Held = decoder.HeldModifiers();
  return decoded;
}

// Every split of a short input; for a long one, a spread of them.
void CheckSplits(std::string_view bytes, bool reportExpected) {
  const Decoded whole = DecodeSplit(bytes, bytes.size(), reportExpected);
  const std::size_t step = bytes.size() <= 64 ? 1 : bytes.size() / 64;
  for (std::size_t split = 0; split < bytes.size(); split += step) {
    if (Same(DecodeSplit(bytes, split, reportExpected), whole)) continue;
    std::fprintf(stderr, "split after %zu of %zu bytes decodes differently from one read\n", split, bytes.size());
    std::abort();
  }
}

// Any reads at any pace: after the ESC timeout has long passed nothing may
// still wait.
void CheckTimedReads(std::string_view rest, unsigned cut, unsigned gap) {
  KeyDecoder decoder;
  std::int64_t now = 0;
  TerminalInput input;
  while (!rest.empty()) {
    std::size_t n = rest.size() < cut ? rest.size() : cut;
    decoder.Feed(rest.substr(0, n), now);
    rest.remove_prefix(n);
    now += gap;
    decoder.Tick(now);
    while (decoder.Next(input)) {}
  }
  now += 1000;
  decoder.Tick(now);
  while (decoder.Next(input)) {}
  if (decoder.MsUntilDeadline(now) != -1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the rest is cut into reads and how much time
  // passes between them, and whether a cursor report was asked for.
  const unsigned cut = data[0] % 7 + 1;
  const unsigned gap = (data[0] >> 3) % 60;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckTimedReads(rest, cut, gap);
  CheckSplits(rest, (data[0] & 0x80) != 0);
  return 0;
}
