#pragma once
// Turns the bytes a terminal sends into BIOS key words, by table: the xterm,
// VT220 and SS3 forms, the Linux console's function keys, the modifier forms,
// xterm's modifyOtherKeys, the kitty keyboard protocol, ESC-prefix Alt, and
// UTF-8 text (as CP437 bytes). Pure: it reads no clock and no terminal; the
// caller passes the time and decides when to ask.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/console/Console.h"

// Bits of the BIOS shift-state byte.
namespace ShiftBit {
constexpr std::uint8_t RightShift = 0x01, LeftShift = 0x02, Ctrl = 0x04, Alt = 0x08, ScrollLock = 0x10,
                       NumLock = 0x20, CapsLock = 0x40;
}  // namespace ShiftBit

struct CsiFields;

// One thing the terminal said.
struct TerminalInput {
  enum Kind {
    Key,               // a key: KeyWord, and Shift the modifiers it came with
    CursorReport,      // answer to a cursor position request: Row, Column
    KeyboardFlags,     // answer to the kitty keyboard query: Flags
    DeviceAttributes,  // answer to the primary device attributes query
    Modifiers,         // the held modifiers changed (kitty press/release): Shift
  } What = Key;
  BiosKey KeyWord = 0;
  std::uint8_t Shift = 0;
  int Row = 0, Column = 0;
  int Flags = 0;
};

class KeyDecoder {
 public:
  static constexpr int DefaultEscTimeoutMs = 35;
  explicit KeyDecoder(int escTimeoutMs = DefaultEscTimeoutMs) : escTimeoutMs_(escTimeoutMs) {}

  // Bytes as read, at time nowMs (any monotonic milliseconds). A sequence may
  // arrive in pieces; an unfinished one waits for the rest until the ESC
  // timeout has passed since its first byte.
  void Feed(std::string_view bytes, std::int64_t nowMs);
  // Resolves what has waited for the ESC timeout: a lone ESC becomes Escape,
  // ESC with one byte becomes the Alt key, a broken sequence is dropped.
  void Tick(std::int64_t nowMs);
  // Milliseconds until Tick has something to resolve; -1 when nothing waits.
  int MsUntilDeadline(std::int64_t nowMs) const;
  bool Next(TerminalInput& input);
  bool HasInput() const { return !out_.empty(); }
  const TerminalInput* Peek() const { return out_.empty() ? nullptr : &out_.front(); }

  // The next `CSI row;col R` answers a request of ours; otherwise those
  // bytes are the key they also are (Ctrl-F3 is `CSI 1;5R`).
  void ExpectCursorReport() { ++reportsExpected_; }
  // Modifiers held as the kitty protocol reports them (BIOS bits, locks
  // included); meaningful only once that protocol is on.
  std::uint8_t HeldModifiers() const { return held_; }
  int EscTimeoutMs() const { return escTimeoutMs_; }

 private:
  std::size_t ParseOne(std::string_view s, bool force);
  std::size_t ParseEscape(std::string_view s, bool force, bool alt);
  std::size_t ParseUtf8(std::string_view s, bool force);
  void DecodeCsi(std::string_view params, char final, bool alt);
  void DecodeSs3(std::string_view params, char final, bool alt);
  void DecodeKitty(const CsiFields& fields, bool alt);
  void EmitKey(BiosKey key, std::uint8_t shift);
  void EmitChar(char32_t codePoint, unsigned mods);
  void EmitSpecial(int keyId, unsigned mods);
  void SetHeld(std::uint8_t held);

  std::string buffer_;
  std::int64_t pendingSince_ = 0;
  int escTimeoutMs_;
  int reportsExpected_ = 0;
  std::uint8_t held_ = 0;
  unsigned heldKeys_ = 0;  // kitty modifier keys down, one bit each
  std::deque<TerminalInput> out_;
};
