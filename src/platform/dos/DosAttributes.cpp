// DOS file attributes on the host, and packed DOS dates and times.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/HexDigit.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DosHost.h"

namespace {

// Reads at most eight digits, so the value fits 32 bits, and stops at the first character that is
// no hex digit; what follows is ignored. "0x22" gives 34, while "0x" or "0xg" fails for want of a
// digit.
bool ParseHex(std::string_view text, std::uint32_t& value) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  value = 0;
  std::size_t digits = 0;
  for (std::size_t i = 2; i < text.size() && digits < 8; ++i, ++digits) {
    int d = HexDigit(text[i]);
    if (d < 0) break;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return digits > 0;
}

// The caller must have checked that at + width lies within bytes. Each byte goes through unsigned
// char first, or one of 0x80 and above could sign-extend and set all the higher bits.
std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return v;
}

// Wider than StoredAttrMask by read-only: a value written elsewhere may carry that bit, and it is
// honoured on reading though FormatDosAttrib leaves it out.
constexpr std::uint8_t KeptBits = AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;

}  // namespace

// Forms read: the hex text ("0x22", with or without a trailing NUL), and the
// versioned binary form of file servers: the hex text (possibly empty) with
// its NUL, aligned to 2, version and union tag as 16-bit words, aligned to 4,
// then for versions 3 and 4 the valid-flags word and the attribute word.
bool ParseDosAttrib(std::string_view value, std::uint8_t& attr) {
  std::size_t nul = value.find('\0');
  std::uint32_t bits = 0;
  if (nul != std::string_view::npos) {
    // Steps past the NUL and rounds up to an even offset: a NUL at 4 gives 6, one at 3 gives 4.
    std::size_t at = (nul + 1 + 1) & ~std::size_t{1};
    if (at + 4 <= value.size()) {
      std::uint32_t version = Little(value, at, 2);
      std::uint32_t tag = Little(value, at + 2, 2);
      // Rounds the end of the two words up to a multiple of 4: at = 6 gives 12, at = 2 gives 8.
      std::size_t info = (at + 4 + 3) & ~std::size_t{3};
      if ((version == 3 || version == 4) && tag == version && info + 8 <= value.size() &&
          (Little(value, info, 4) & 1) != 0) {
        attr = static_cast<std::uint8_t>(Little(value, info + 4, 4)) & KeptBits;
        return true;
      }
    }
    // No usable binary part, so the text before the NUL decides; if that is empty, ParseHex
    // refuses it.
    value = value.substr(0, nul);
  }
  if (!ParseHex(value, bits)) return false;
  attr = static_cast<std::uint8_t>(bits) & KeptBits;
  return true;
}

std::string FormatDosAttrib(std::uint8_t attr) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attr & StoredAttrMask));
  return text;
}

std::uint8_t AttributesOf(const struct stat& st, std::string_view name, std::string_view stored) {
  std::uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= AttrDirectory;
  if (!(st.st_mode & S_IWUSR)) attr |= AttrReadOnly;
  std::uint8_t bits = 0;
  // Stored bits are only added, so a stored value cannot make an unwritable file look writable.
  // One that does not parse changes nothing.
  if (!stored.empty() && ParseDosAttrib(stored, bits)) attr |= bits;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= AttrHidden;
  return attr;
}

// A failed read, including a value too long for the buffer, gives an empty view, and then mode and
// name alone decide. The length travels with the view because getxattr adds no NUL.
std::uint8_t HostAttributes(const std::string& hostPath, const struct stat& st, std::string_view name) {
  char value[DosAttribMaxBytes];
  const ssize_t n = ::getxattr(hostPath.c_str(), DosAttribName, value, sizeof value);
  return AttributesOf(st, name, std::string_view(value, n > 0 ? static_cast<std::size_t>(n) : 0));
}

DosResult DosGetAttributes(std::string_view path, std::uint8_t& attr) {
  DosPathParts parts;
  std::string host;
  if (DosResult r = ResolveDosPath(path, parts, host)) return r;
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return DosCodeForOpen(errno, host);
  attr = HostAttributes(host, st, parts.Components.empty() ? "" : parts.Components.back());
  return DosOk;
}

DosResult DosSetAttributes(std::string_view path, std::uint8_t attr) {
  DosPathParts parts;
  std::string host;
  if (DosResult r = ResolveDosPath(path, parts, host)) return r;
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return DosCodeForOpen(errno, host);
  // A directory may be given back its own directory bit; on anything else that bit is refused
  // below, as the volume bit is.
  if (S_ISDIR(st.st_mode)) attr &= static_cast<std::uint8_t>(~AttrDirectory);
  if (attr & (AttrVolume | AttrDirectory)) return Refuse(DosAccessDenied, DosCause::None);

  // Setting read-only takes write permission from everyone, clearing it gives it back to the owner
  // alone: 0664 becomes 0444, then 0644.
  mode_t finalMode = (attr & AttrReadOnly) ? (st.st_mode & ~mode_t{0222}) : (st.st_mode | S_IWUSR);
  finalMode &= 07777;
  // Writing a user attribute needs write permission: lift read-only first.
  if (!(st.st_mode & S_IWUSR) && ::chmod(host.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
    return Refuse(DosAccessDenied, CauseOfHostError(errno));
  // Read-only is carried by the mode bits, so a request for it alone leaves nothing to store and
  // removes the value.
  std::uint8_t stored = attr & StoredAttrMask;
  int rc;
  if (stored) {
    std::string text = FormatDosAttrib(stored);
    rc = ::setxattr(host.c_str(), DosAttribName, text.data(), text.size(), 0);
  } else {
    rc = ::removexattr(host.c_str(), DosAttribName);
    // No value, or no support for one, already is the state asked for.
    if (rc != 0 && (errno == ENODATA || errno == ENOTSUP)) rc = 0;
  }
  // Kept now because chmod may overwrite errno. The chmod runs even after a failure here, since
  // write permission may have been lifted above and must be put back.
  int xattrError = rc == 0 ? 0 : errno;
  if (::chmod(host.c_str(), finalMode) != 0) return Refuse(DosAccessDenied, CauseOfHostError(errno));
  if (xattrError) {
    // Hidden and system cannot be kept where the file system has no
    // extended attributes (a dot-file is hidden without them); archive is
    // no loss.
    bool hiddenByName =
        !parts.Components.empty() && !parts.Components.back().empty() && parts.Components.back()[0] == '.';
    std::uint8_t needed = stored & (AttrSystem | (hiddenByName ? 0 : AttrHidden));
    if (needed) return Refuse(DosAccessDenied, CauseOfHostError(xattrError));
  }
  return DosOk;
}

// ---- packed date and time -----------------------------------------------------

namespace {
// Fields are not masked, so one out of range would spill into its neighbour. Seconds are kept in
// steps of two: 59 is stored as 29.
constexpr std::uint32_t PackFields(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<std::uint32_t>(year - 1980) << 25) | (static_cast<std::uint32_t>(month) << 21) |
         (static_cast<std::uint32_t>(day) << 16) | (static_cast<std::uint32_t>(hour) << 11) |
         (static_cast<std::uint32_t>(minute) << 5) | static_cast<std::uint32_t>(second / 2);
}
constexpr std::uint32_t EarliestPacked = PackFields(1980, 1, 1, 0, 0, 0);
// The seven year bits reach 127 years past 1980.
constexpr std::uint32_t LatestPacked = PackFields(2107, 12, 31, 23, 59, 58);
}  // namespace

PackedTime PackHostTime(std::int64_t unixSeconds) {
  // Far outside the range localtime may not even answer; the clamp holds anyway.
  if (unixSeconds < 0) return static_cast<PackedTime>(EarliestPacked);
  if (unixSeconds > std::int64_t{4354992000}) return static_cast<PackedTime>(LatestPacked);  // 2108-01-03 UTC
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (!::localtime_r(&t, &local)) return static_cast<PackedTime>(EarliestPacked);
  int year = local.tm_year + 1900;
  // Catches 1970 to 1979, which pass the test for negative seconds; year - 1980 would wrap
  // otherwise.
  if (year < 1980) return static_cast<PackedTime>(EarliestPacked);
  if (year > 2107) return static_cast<PackedTime>(LatestPacked);
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second stays in its minute
  return static_cast<PackedTime>(
      PackFields(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second));
}

// Fields are not checked, as mktime normalises them: a packed 0 has month 0 and day 0 and comes
// out as 30 November 1979. An odd second lost in packing stays lost.
std::int64_t UnpackToHostTime(PackedTime packed) {
  auto u = static_cast<std::uint32_t>(packed);
  std::tm local{};
  local.tm_year = static_cast<int>(u >> 25) + 80;
  local.tm_mon = static_cast<int>((u >> 21) & 15) - 1;
  local.tm_mday = static_cast<int>((u >> 16) & 31);
  local.tm_hour = static_cast<int>((u >> 11) & 31);
  local.tm_min = static_cast<int>((u >> 5) & 63);
  local.tm_sec = static_cast<int>(u & 31) * 2;
  // Lets mktime find out whether summer time applies; a fixed 0 would shift summer times by the
  // zone's summer offset.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}
