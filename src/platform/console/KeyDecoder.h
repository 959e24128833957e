#pragma once
// Turns the bytes a terminal sends into BIOS key words, by table: the xterm,
// VT220 and SS3 forms, the Linux console's function keys, the modifier forms,
// xterm's modifyOtherKeys, the kitty keyboard protocol, ESC-prefix Alt, and
// UTF-8 text (as CP437 bytes). Pure: it reads no clock and no terminal; the
// caller passes the time and decides when to ask.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/console/Charset.h"
#include "platform/console/Console.h"

// Bits of the BIOS shift-state byte.
namespace ShiftBit {
constexpr std::uint8_t RightShift = 0x01, LeftShift = 0x02, Ctrl = 0x04, Alt = 0x08, ScrollLock = 0x10, NumLock = 0x20,
                       CapsLock = 0x40;
}  // namespace ShiftBit

// An escape sequence introduced by ESC [ (CSI) or ESC O (SS3), cut into its
// parts; what the parts mean is left to the decoder.
struct ControlSequence {
  enum {
    Unfinished,  // the final byte has not come yet
    Complete,
    Broken,  // a byte no sequence may hold came before the final byte
  } Shape = Unfinished;
  char Introducer = 0;             // '[' or 'O'
  char Private = 0;                // '?', '>', '<' or '=' before the parameters
  std::string_view Parameters;     // bytes 30h-3Fh: digits, ';' and ':'
  std::string_view Intermediates;  // from the first byte 20h-2Fh up to the final byte
  char Final = 0;
  std::size_t Length = 0;  // bytes the sequence takes; when broken, those dropped
};
// Cuts the sequence at the start of s (ESC and the introducer, at least).
ControlSequence ScanControlSequence(std::string_view s);

// The numbered parameters of a control sequence: fields split at ';', each
// with sub-fields split at ':'. A missing number reads as -1.
struct CsiFields {
  static constexpr int MaxFields = 4, MaxSub = 8;
  int Count = 0;
  std::array<std::array<int, MaxSub>, MaxFields> Value{};
  std::array<int, MaxFields> SubCount{};

  int At(int field, int sub = 0, int missing = -1) const {
    if (field >= Count || sub >= SubCount[static_cast<std::size_t>(field)]) return missing;
    const int v = Value[static_cast<std::size_t>(field)][static_cast<std::size_t>(sub)];
    return v < 0 ? missing : v;
  }
};
// The fields of a complete CSI sequence; false when it has intermediate
// bytes or a private marker out of place, which no key of ours has.
bool ParseCsiFields(const ControlSequence& seq, CsiFields& fields);

// One thing the terminal said.
struct TerminalInput {
  enum Kind {
    Key,                  // a key: KeyWord, and Shift the modifiers it came with
    CursorReport,         // answer to a cursor position request: Row, Column
    KeyboardFlags,        // answer to the kitty keyboard query: Flags
    DeviceAttributes,     // answer to the primary device attributes query
    Modifiers,            // the held modifiers changed (kitty press/release): Shift
    SecondaryAttributes,  // answer to the secondary device attributes query: Flags the type, Column the version
    DeviceString,  // a device control string answer (">|" and the terminal's name and version, or a status report):
                   // Text
  } What = Key;
  BiosKey KeyWord = 0;
  std::uint8_t Shift = 0;
  int Row = 0, Column = 0;
  int Flags = 0;
  std::string Text;
};

// The terminal's answers to queries are recognised by their whole form
// whenever they come, also long after the query: a device control string
// that opens as an answer does (`ESC P >|`, `ESC P 1$r`...) and ends with ST,
// a control sequence with the answers' private marker (`CSI ? ... c`,
// `CSI > ... c`, `CSI ? ... u`), a cursor report. A complete answer never
// becomes keys. What merely starts like one (Alt-P typed as ESC P) is the
// key as soon as a byte that no answer has there arrives, or at the ESC
// timeout when nothing more comes.
class KeyDecoder {
 public:
  static constexpr int DefaultEscTimeoutMs = 35;
  // How long an answer that has begun may take to complete: its bytes come
  // in one write of the terminal, but a slow link may part them.
  static constexpr int AnswerTimeoutMs = 500;
  explicit KeyDecoder(int escTimeoutMs = DefaultEscTimeoutMs) : escTimeoutMs_(escTimeoutMs) {}

  // Bytes as read, at time nowMs (any monotonic milliseconds). A sequence may
  // arrive in pieces; an unfinished one waits for the rest until the ESC
  // timeout (for an answer that has begun, the answer timeout) has passed
  // since its first byte.
  void Feed(std::string_view bytes, std::int64_t nowMs);
  // Resolves what has waited for its timeout: a lone ESC becomes Escape,
  // ESC with one byte becomes the Alt key, a broken sequence and an answer
  // cut off are dropped.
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
  // Keys released while another program had the terminal were never
  // reported to us: nothing is held any more.
  void ForgetHeld();
  // The set typed text comes in; UTF-8 unless told otherwise.
  void SetCharset(const TerminalCharset& charset) { charset_ = charset; }

 private:
  // Parse steps: the bytes taken from the start of s, 0 to wait for more.
  std::size_t ParseOne(std::string_view s, bool force);
  std::size_t ParseEscape(std::string_view s, bool force, bool alt);
  std::size_t ParseLinuxFunctionKey(std::string_view s, bool force, bool alt);
  std::size_t ParseControlSequence(std::string_view s, bool force, bool alt);
  std::size_t ParseDoubleEscape(std::string_view s, bool force, bool alt);
  std::size_t ParseAltKey(std::string_view s, bool force);
  std::size_t ParseUtf8(std::string_view s, bool force);
  std::size_t ParseTyped(std::string_view s, bool force);
  std::size_t ParseDeviceString(std::string_view s, bool force);
  // Whether the unfinished bytes at the start of s can only be an answer,
  // which may then wait for the answer timeout.
  bool AnswerUnderway(std::string_view s) const;
  int PendingTimeoutMs() const;
  // Dispatch steps, one per family of sequences.
  void DecodeCsi(const ControlSequence& seq, bool alt);
  void DecodeAnswer(const CsiFields& fields, char final);
  bool DecodeCursorReport(const CsiFields& fields);
  void DecodeNumberedKey(const CsiFields& fields, char final, unsigned mods);
  void DecodeSs3(const ControlSequence& seq, bool alt);
  void DecodeKitty(const CsiFields& fields, bool alt);
  std::uint8_t HeldAfterModifierKey(int code, bool release, std::uint8_t held);
  void EmitKittyKey(const CsiFields& fields, int code, unsigned mods);
  void EmitKittyCharacter(const CsiFields& fields, char32_t c, unsigned mods);
  void EmitKey(BiosKey key, std::uint8_t shift);
  void EmitChar(char32_t codePoint, unsigned mods);
  void EmitControlByte(char32_t c, unsigned mods);
  void EmitAscii(char32_t c, unsigned mods);
  void EmitSpecial(int keyId, unsigned mods);
  void SetHeld(std::uint8_t held);

  std::string buffer_;
  std::int64_t pendingSince_ = 0;
  int escTimeoutMs_;
  int reportsExpected_ = 0;
  std::uint8_t held_ = 0;
  unsigned heldKeys_ = 0;  // kitty modifier keys down, one bit each
  TerminalCharset charset_;
  std::deque<TerminalInput> out_;
};

// Spots the primary device attributes answer (`CSI ? ... c`) in bytes read
// in any pieces, without allocating: the end's last read of the terminal,
// which a signal handler may reach, stops once that answer, the last a
// terminal gives, has come.
class PrimaryAttributesWatch {
 public:
  // True once the answer has been seen in these bytes or earlier ones.
  bool Seen(const char* bytes, std::size_t size);

 private:
  enum { None, Escape, Introducer, Parameters } state_ = None;
  bool seen_ = false;
};
