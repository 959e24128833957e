#pragma once
// The text image left on the screen when the program ends: 18 rows of 80
// cells, character and attribute, in the layout of the video buffer.
#include <cstdint>

constexpr int ExitImageRows = 18;
constexpr int ExitImageBytes = ExitImageRows * 80 * 2;
extern const std::uint8_t ExitImage[ExitImageBytes];

// Where the image says "Your file areas are written back.": row, first
// column and length, 1-based.
constexpr int WrittenBackRow = 13;
constexpr int WrittenBackColumn = 5;
constexpr int WrittenBackLength = 33;

// Puts the image into rows 1-18 of the video buffer. After a write back that
// failed (writtenBack false) the sentence that claims it is blanked; nothing
// else changes, the frame least of all.
void ShowExitImage(bool writtenBack);
