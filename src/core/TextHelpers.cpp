/*
 * Turns values into screen text and typed or stored text into values: padded strings, error
 * wording, paths, numbers and the packed DOS time. The functions keep no state between calls.
 * ParseNumber is the one with a loop around a helper: ReadInteger reports where the reading broke,
 * and ParseNumber removes that character and tries again.
 */
#include "core/TextHelpers.h"

#include <algorithm>
#include <cstdint>

#include "platform/HexDigit.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Process.h"

std::string Fit(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

namespace {

// What stands behind an answer 5, where the platform knows it.
const char* CauseText(DosCause cause) {
  switch (cause) {
    case DosCause::SharingConflict: return "in use by another program";
    case DosCause::LockConflict: return "locked by another program";
    case DosCause::ReadOnlyAttribute: return "read-only file";
    case DosCause::PermissionDenied: return "permission denied";
    case DosCause::ReadOnlyFileSystem: return "read-only file system";
    case DosCause::Directory: return "is a directory";
    case DosCause::Device: return "is a device";
    case DosCause::Fifo: return "is a FIFO";
    case DosCause::Socket: return "is a socket";
    case DosCause::DirectoryUnreadable: return "its directory could not be read";
    case DosCause::NoDosForm: return "the name has no DOS form";
    case DosCause::SymbolicLink: return "is a symbolic link";
    case DosCause::FileExists: return "the name exists";
    // Leads to the null below, on which DosErrorText falls back to its general wording.
    case DosCause::None: break;
  }
  return nullptr;
}

}  // namespace

const char* DosErrorText(DosResult code, DosCause cause) {
  if (code == DosAccessDenied)
    if (const char* text = CauseText(cause)) return text;
  switch (code) {
    case DosFileNotFound: return "file not found";
    case DosPathNotFound: return "path not found";
    case DosTooManyOpenFiles: return "too many open files";
    case DosAccessDenied: return "access denied";
    case DosInvalidDrive: return "invalid drive";
    case DosInsufficientMemory: return "too large";
    case DosWriteFault: return "write fault";
    case DosReadFault: return "read fault";
    case DosDiskFull: return "disk full";
    default: return "DOS error";
  }
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The search for ".." refuses it anywhere, so "a..b" is not plain either.
  return name.find_first_of(":\\/") == std::string_view::npos && name.find("..") == std::string_view::npos;
}

std::string FullUpperPath(std::string_view path) {
  std::string full;
  // When the path cannot be resolved, the caller still gets it in upper case, though not made
  // full.
  if (DosFullPath(path, full) != DosOk) full = UpperCase(path);
  return full;
}

namespace {

// Reads s as a signed 32-bit integer: blanks, an optional sign, then decimal
// digits or "$" and hexadecimal digits, to the end of the text. Returns 0 on
// success, else the 1-based position of the character that spoiled the
// reading (one past the end when the digits are missing altogether).
std::size_t ReadInteger(const std::string& s, std::int32_t& value) {
  std::size_t pos = 0;
  while (pos < s.size() && s[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  int base = 10;
  if (pos < s.size() && s[pos] == '$') {
    base = 16;
    ++pos;
  }
  // Catches blanks, a sign or "$" with no digit behind them; the result past the end tells
  // ParseNumber that no character is to blame.
  if (pos >= s.size()) return s.size() + 1;
  // The magnitude may reach 2^31 only for a negative number.
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  for (; pos < s.size(); ++pos) {
    int digit = base == 16 ? HexDigit(s[pos]) : (s[pos] >= '0' && s[pos] <= '9' ? s[pos] - '0' : -1);
    if (digit < 0) return pos + 1;
    // Computed in 64 bits: magnitude is at most 2^31 here, so even times 16 the product cannot
    // overflow before the limit check.
    std::int64_t next = magnitude * base + digit;
    if (next > limit) return pos + 1;
    magnitude = next;
  }
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return 0;
}

}  // namespace

// Never fails: characters that spoil the reading are dropped one at a time, so "12a4" breaks at
// position 3, becomes "124" and reads as 124. A digit that passes the 32-bit limit is dropped the
// same way. The result keeps the low 16 bits only, so "70000" gives 4464 and "40000" gives -25536.
std::int16_t ParseNumber(std::string_view s) {
  std::string copy(s);
  for (;;) {
    std::int32_t value = 0;
    std::size_t spoiled = ReadInteger(copy, value);
    if (spoiled == 0) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
    // Past the end there is nothing to delete: the text holds no digit
    // behind its blanks and sign, and reads as 0.
    if (spoiled > copy.size()) return 0;
    copy.erase(spoiled - 1, 1);
    if (copy.empty()) return 0;
  }
}

std::string IntToText(std::int32_t n) { return std::to_string(n); }

// Fills the digits from the right and drops those that do not fit: 7 in width 3 gives "007", 1234
// gives "234". A width of zero or less gives an empty string.
std::string ZeroPad(std::uint32_t value, int width) {
  std::string result(static_cast<std::size_t>(std::max(width, 0)), '0');
  for (std::size_t i = result.size(); i-- > 0;) {
    result[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return result;
}

PackedTime CurrentPackedTime() {
  DosDateTime now = DosNow();
  // The year has seven bits counted from 1980, so 2107 is the last one that fits.
  const int year = std::clamp(now.Year, 1980, 2107);
  std::uint32_t date = static_cast<std::uint32_t>((year - 1980) << 9 | now.Month << 5 | now.Day);
  // Seconds are stored halved to fit five bits, so an odd second is rounded down.
  std::uint32_t time = static_cast<std::uint32_t>(now.Hour << 11 | now.Minute << 5 | now.Second / 2);
  return static_cast<PackedTime>(date << 16 | time);
}

std::string GroupedNumber(std::int64_t n) {
  const std::string digits = std::to_string(n);
  const std::size_t first = digits[0] == '-' ? 1 : 0;
  std::string grouped = digits.substr(0, first);
  for (std::size_t at = first; at < digits.size(); ++at) {
    // A comma goes in where a multiple of three digits is left, but not before the first: 1234567
    // gets its first with six left, giving "1,234,567". Starting behind the sign keeps -123 from
    // becoming "-,123".
    if (at > first && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}
