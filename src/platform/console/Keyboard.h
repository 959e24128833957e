#pragma once
// The BIOS keyboard services, as the program calls them. Asking whether a key
// waits, or reading one, first presents the video buffer, so screen output is
// batched at the moments the program turns to the keyboard.
#include <cstdint>

// Is a key waiting? The idle program sleeps here: with no key, and nothing new
// shown since the last check, it waits until a key, a resize or the clock's
// next minute, then answers. After drawing something new it answers at once.
bool KeyPressed();
// Is a key waiting? Never waits: for a loop that works between its checks
// (drawing a file, retrying an open) and may show nothing new for a while.
bool KeyPressedNow();
// The next key byte, waiting for one: the character code, or 0 for an
// extended key, in which case the next call returns its scan code.
std::uint8_t ReadKey();
// The shift-state byte.
std::uint8_t ShiftFlags();

// Character codes of the plain keys the program names.
namespace Char {
constexpr std::uint8_t Backspace = 0x08, Tab = 0x09, Enter = 0x0D, Escape = 0x1B;
}  // namespace Char

// Scan codes of the extended keys the program uses.
namespace Scan {
constexpr std::uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41, F8 = 0x42,
                       F9 = 0x43, F10 = 0x44;
constexpr std::uint8_t CtrlF3 = 0x60, CtrlF4 = 0x61, CtrlF5 = 0x62, CtrlF6 = 0x63, CtrlF7 = 0x64, CtrlF8 = 0x65,
                       CtrlF9 = 0x66;
constexpr std::uint8_t AltF1 = 0x68, AltF9 = 0x70, AltX = 0x2D, AltC = 0x2E, AltJ = 0x24, AltR = 0x13;
constexpr std::uint8_t Up = 0x48, Down = 0x50, Left = 0x4B, Right = 0x4D, Home = 0x47, End = 0x4F, PgUp = 0x49,
                       PgDn = 0x51, Ins = 0x52, Del = 0x53;
}  // namespace Scan
