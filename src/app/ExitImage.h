#pragma once
// The text image left on the screen when the program ends: 18 rows of 80
// cells, character and attribute, in the layout of the video buffer.
#include <cstdint>

constexpr int ExitImageRows = 18;
constexpr int ExitImageBytes = ExitImageRows * 80 * 2;
extern const std::uint8_t ExitImage[ExitImageBytes];
