#pragma once
// Cell-array primitives: a cell is two bytes in memory order, the character
// and then the attribute, as in the text video buffer. A 16-bit cell value is
// attribute * 256 + character.
#include <cstdint>

// Writes value into count consecutive cells at destination.
void FillWords(void* destination, int count, std::uint16_t value);
// Copies count cells; source and destination may overlap.
void CopyWords(const void* source, void* destination, int count);
