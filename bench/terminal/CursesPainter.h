#pragma once
// A curses library painting the same 80x25 CP437 frames, for the bytes it
// sends: the yardstick for the ANSI writer.
#include <cstdint>
#include <string>
#include <vector>

// The bytes each refresh sent on a terminal of type `term`, frame after
// frame (cells as in video memory), the library's line operations allowed.
// The first refresh's count leaves out entering the alternate screen.
std::vector<std::size_t> CursesBytes(const std::string& term, const std::vector<const std::uint8_t*>& frames);
