// The number reader takes whatever the sysop types and whatever the settings
// file holds. Besides ending without a fault on any text, it must agree with
// a one-pass reading that skips every spoiling character: deleting the
// character that spoiled a reading and starting again leaves the text before
// it, and so the state reached there, unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/TextHelpers.h"

namespace {

std::int16_t SkipSpoilers(std::string_view s) {
  enum { Blanks, AfterSign, AfterDollar, Digits } state = Blanks;
  bool negative = false;
  int base = 10;
  std::int64_t magnitude = 0;
  for (char c : s) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (state == Blanks && c == ' ') continue;
    if (state == Blanks && (c == '+' || c == '-')) {
      negative = c == '-';
      state = AfterSign;
      continue;
    }
    if ((state == Blanks || state == AfterSign) && c == '$') {
      base = 16;
      state = AfterDollar;
      continue;
    }
    if (state == Blanks && base == 10 && digit < 0) continue;
    if (digit < 0) continue;
    std::int64_t next = magnitude * base + digit;
    if (next > (negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1)) continue;
    magnitude = next;
    state = Digits;
  }
  if (state != Digits) return 0;
  const auto value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Typed input and settings values are at most a line of 255 characters;
  // longer inputs only slow the search down.
  if (size > 1024) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (ParseNumber(text) != SkipSpoilers(text)) std::abort();
  return 0;
}
