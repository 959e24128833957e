// DOS attribute values: the forms of the stored value, and the attributes
// an entry has by its kind, its host bits and its name.
#include <cstdio>

#include "platform/HexDigit.h"
#include "platform/dos/DosHost.h"

namespace {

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

std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return v;
}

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
    std::size_t at = (nul + 1 + 1) & ~std::size_t{1};
    if (at + 4 <= value.size()) {
      std::uint32_t version = Little(value, at, 2);
      std::uint32_t tag = Little(value, at + 2, 2);
      std::size_t info = (at + 4 + 3) & ~std::size_t{3};
      if ((version == 3 || version == 4) && tag == version && info + 8 <= value.size() &&
          (Little(value, info, 4) & 1) != 0) {
        attr = static_cast<std::uint8_t>(Little(value, info + 4, 4)) & KeptBits;
        return true;
      }
    }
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

std::uint8_t AttributesOf(bool directory, bool ownerWritable, std::string_view name, std::string_view stored) {
  std::uint8_t attr = 0;
  if (directory) attr |= AttrDirectory;
  if (!ownerWritable) attr |= AttrReadOnly;
  std::uint8_t bits = 0;
  if (!stored.empty() && ParseDosAttrib(stored, bits)) attr |= bits;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= AttrHidden;
  return attr;
}
