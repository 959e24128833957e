#pragma once
// A key as the BIOS gives it: the character code, or 0 and the scan code of an
// extended key. Char 1 means no key was waiting.
#include <cstdint>

struct KeyCode {
  std::uint8_t Char = 0;
  std::uint8_t Scan = 0;
};
