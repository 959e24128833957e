#pragma once
// Small text and number routines shared by the whole program.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/DosTypes.h"

// ASCII letters only; every other byte unchanged.
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
// A forgiving signed 16-bit reader: decimal, optionally signed, or "$" and
// hexadecimal; a character that spoils the reading is deleted and the reading
// retried. A text that holds no digit gives 0.
std::int16_t ParseNumber(std::string_view s);
std::string IntToText(std::int32_t n);
// Exactly width characters: the last width decimal digits, zero-padded.
std::string ZeroPad(std::uint32_t value, int width);
PackedTime CurrentPackedTime();
