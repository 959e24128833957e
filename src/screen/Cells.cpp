/*
 * Fills and copies runs of two-byte screen cells for the drawing code.
 */
#include "screen/Cells.h"

#include <cstring>

void FillWords(void* destination, int count, std::uint16_t value) {
  auto* bytes = static_cast<std::uint8_t*>(destination);
  // Split by hand so the character comes first on any host: 0x0F20 is stored as 0x20, 0x0F.
  const auto ch = static_cast<std::uint8_t>(value & 0xFF);
  const auto attr = static_cast<std::uint8_t>(value >> 8);
  for (int i = 0; i < count; ++i) {
    bytes[2 * i] = ch;
    bytes[2 * i + 1] = attr;
  }
}

void CopyWords(const void* source, void* destination, int count) {
  if (count <= 0) return;
  std::memmove(destination, source, static_cast<std::size_t>(count) * 2);
}
