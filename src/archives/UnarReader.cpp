#include "archives/UnarReader.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/console/Cp437.h"
#include "platform/dos/BoundedChild.h"
#include "platform/dos/Dos.h"

namespace {

// What is read of lsar's listing: about 700 bytes a member, so some
// thousands of members; a longer listing keeps the members before the cut.
constexpr std::size_t ListingCap = 4 << 20;
// JSON nested deeper than this is no listing of lsar's.
constexpr int MaxDepth = 16;
// The first bytes a signature is looked for in.
constexpr std::size_t HeadBytes = 32;

// ---- a small JSON reader: only what lsar writes, bounded in depth --------

struct JsonValue {
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object } Type = Kind::Null;
  double Number = 0;
  std::string Text;               // a string, in CP437 ('?' where the code page has no such character)
  std::vector<JsonValue> Items;   // an array's items, or an object's values
  std::vector<std::string> Keys;  // an object's names, one for each item

  const JsonValue* Field(std::string_view name) const {
    for (std::size_t i = 0; i < Keys.size() && i < Items.size(); ++i)
      if (Keys[i] == name) return &Items[i];
    return nullptr;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // False at the first fault; what was read whole before it is kept, so a
  // cut listing still gives its first members.
  bool Value(JsonValue& value, int depth) {
    if (depth > MaxDepth) return false;
    SkipBlanks();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') return Object(value, depth);
    if (c == '[') return Array(value, depth);
    if (c == '"') {
      value.Type = JsonValue::Kind::String;
      return String(value.Text);
    }
    if (Word("true") || Word("false")) {
      value.Type = JsonValue::Kind::Bool;
      value.Number = c == 't' ? 1 : 0;
      return true;
    }
    if (Word("null")) return true;
    return Number(value);
  }

 private:
  void SkipBlanks() {
    while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) ++at_;
  }
  bool Take(char c) {
    SkipBlanks();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Object(JsonValue& value, int depth) {
    value.Type = JsonValue::Kind::Object;
    ++at_;
    if (Take('}')) return true;
    do {
      SkipBlanks();
      std::string key;
      JsonValue field;
      if (!String(key) || !Take(':')) return false;
      const bool whole = Value(field, depth + 1);
      value.Keys.push_back(std::move(key));
      value.Items.push_back(std::move(field));
      if (!whole) return false;
    } while (Take(','));
    return Take('}');
  }

  bool Array(JsonValue& value, int depth) {
    value.Type = JsonValue::Kind::Array;
    ++at_;
    if (Take(']')) return true;
    do {
      JsonValue item;
      if (!Value(item, depth + 1)) return false;  // a member cut short is left out
      value.Items.push_back(std::move(item));
    } while (Take(','));
    return Take(']');
  }

  bool Hex4(char32_t& code) {
    if (at_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[at_++];
      code <<= 4;
      if (h >= '0' && h <= '9') code |= static_cast<char32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') code |= static_cast<char32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') code |= static_cast<char32_t>(h - 'A' + 10);
      else return false;
    }
    return true;
  }

  // A character written as \uXXXX (a pair of them above the first plane).
  bool Escaped(std::string& out) {
    char32_t code = 0;
    if (!Hex4(code)) return false;
    if (code >= 0xD800 && code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
      at_ += 2;
      char32_t low = 0;
      if (!Hex4(low)) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    // Control characters stay themselves: a name is shown with '?' for
    // them, and compared as stored.
    const int byte = code < 0x20 || code == 0x7F ? static_cast<int>(code) : UnicodeToCp437(code);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    return true;
  }

  bool String(std::string& out) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u':
          if (!Escaped(out)) return false;
          break;
        default: out.push_back(e); break;
      }
    }
    return false;
  }

  bool Number(JsonValue& value) {
    const std::size_t start = at_;
    while (at_ < text_.size() && std::string_view("+-.0123456789eE").find(text_[at_]) != std::string_view::npos) ++at_;
    if (at_ == start) return false;
    const std::string digits(text_.substr(start, at_ - start));
    char* end = nullptr;
    value.Number = std::strtod(digits.c_str(), &end);
    value.Type = JsonValue::Kind::Number;
    return end == digits.c_str() + digits.size();
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

std::int64_t NumberOf(const JsonValue& object, std::string_view name, std::int64_t otherwise) {
  const JsonValue* value = object.Field(name);
  if (value == nullptr || (value->Type != JsonValue::Kind::Number && value->Type != JsonValue::Kind::Bool))
    return otherwise;
  return static_cast<std::int64_t>(value->Number);
}

// Seconds from 1 January 1970 to midnight UTC of a civil date (proleptic
// Gregorian): the count of days of each 400-year era, so no host's calendar
// functions are needed.
std::int64_t UtcDaySeconds(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return (era * 146097 + dayOfEra - 719468) * 86400;
}

// lsar's "2024-05-17 12:30:00 +0200" as a packed time; 0 when unreadable.
PackedTime TimeOf(const JsonValue* value) {
  if (value == nullptr || value->Type != JsonValue::Kind::String) return 0;
  std::tm at{};
  char sign = '+';
  int zone = 0;
  if (std::sscanf(value->Text.c_str(), "%d-%d-%d %d:%d:%d %c%d", &at.tm_year, &at.tm_mon, &at.tm_mday, &at.tm_hour,
                  &at.tm_min, &at.tm_sec, &sign, &zone) != 8)
    return 0;
  if (at.tm_mon < 1 || at.tm_mon > 12 || at.tm_mday < 1 || at.tm_mday > 31) return 0;
  const std::int64_t offset = (zone / 100 * 60 + zone % 100) * 60;
  const std::int64_t local =
      UtcDaySeconds(at.tm_year, at.tm_mon, at.tm_mday) + at.tm_hour * 3600 + at.tm_min * 60 + at.tm_sec;
  const std::int64_t utc = local - (sign == '-' ? -offset : offset);
  return PackHostTime(utc);
}

ArchiveMember MemberOf(const JsonValue& entry, int order) {
  ArchiveMember member;
  const JsonValue* name = entry.Field("XADFileName");
  member.Name = name != nullptr && name->Type == JsonValue::Kind::String ? name->Text : "?";
  if (member.Name.size() > MaxMemberNameBytes) member.Name.resize(MaxMemberNameBytes);
  member.Size = NumberOf(entry, "XADFileSize", -1);
  member.Time = TimeOf(entry.Field("XADLastModificationDate"));
  member.Directory = NumberOf(entry, "XADIsDirectory", 0) != 0;
  member.Encrypted = NumberOf(entry, "XADIsEncrypted", 0) != 0;
  member.Index = static_cast<int>(NumberOf(entry, "XADIndex", order));
  return member;
}

BoundedRequest UnarRequest(std::string program, int handle, const ArchiveLimits& limits) {
  BoundedRequest request;
  request.Program = std::move(program);
  request.InputHandle = handle;
  request.MaxMilliseconds = limits.MaxMilliseconds;
  request.KeepGoing = limits.KeepGoing;
  request.PollMilliseconds = limits.PollMilliseconds;
  return request;
}

// Why a run of lsar or unar gave nothing to use; Read when it ran to its end.
ArchiveFault RunFault(const BoundedResult& run, const ArchiveLimits& limits) {
  ArchiveFault fault;
  switch (run.End) {
    case BoundedEnd::Exited: break;
    case BoundedEnd::TimedOut: fault = {ArchiveStatus::Stopped, DosOk, TookTooLongText(limits)}; break;
    case BoundedEnd::Cancelled: fault = {ArchiveStatus::Stopped, DosOk, "cancelled"}; break;
    case BoundedEnd::OutputCut: fault = {ArchiveStatus::Stopped, DosOk, "listing longer than 4 MiB"}; break;
    case BoundedEnd::NotFound:
    case BoundedEnd::NotStarted:
    case BoundedEnd::Signalled: fault = {ArchiveStatus::Damaged, DosOk, "the unpacker failed"}; break;
  }
  return fault;
}

bool Rewound(int handle) {
  std::int64_t at = 0;
  return DosSeek(handle, 0, 0, at) == DosOk;
}

std::uint32_t Little32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

std::string UnarFormatOf(std::string_view head) {
  const auto byteAt = [&](std::size_t i) { return i < head.size() ? static_cast<std::uint8_t>(head[i]) : 0; };
  // ARJ: the header mark 60h EAh and a basic header of at most 2600 bytes.
  if (byteAt(0) == 0x60 && byteAt(1) == 0xEA && (byteAt(2) | byteAt(3) << 8) <= 2600 && head.size() >= 4) return "ARJ";
  // ZOO: its tag, a fixed number, after the 20-byte text of the header.
  if (head.size() >= 24 && Little32(head, 20) == 0xFDC4A7DCu) return "ZOO";
  // ARC (and PAK): Ctrl-Z, a method byte, and a member name of 1 to 12
  // printable characters closed by NUL in its 13-byte field.
  if (byteAt(0) == 0x1A && ((byteAt(1) >= 1 && byteAt(1) <= 11) || (byteAt(1) >= 20 && byteAt(1) <= 31)) &&
      head.size() >= 15) {
    const std::string_view name = head.substr(2, 13);
    const std::size_t end = name.find('\0');
    if (end != std::string_view::npos && end > 0 &&
        std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(end),
                    [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7F; }))
      return "ARC";
  }
  // LZH: "-lh?-" or "-lz?-" after the header's size and checksum.
  if (head.size() >= 7 && head[2] == '-' && head[3] == 'l' && (head[4] == 'h' || head[4] == 'z') && head[6] == '-')
    return "LZH";
  // RAR: the mark of RAR 1.5 and later, and of the versions before it.
  if (head.substr(0, 4) == "Rar!" || head.substr(0, 4) == "RE~^") return "RAR";
  // ZIP: libarchive reads it, but not PKZIP 1's shrink, reduce and implode,
  // nor Deflate64.
  if (head.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return "ZIP";
  // 7-Zip: libarchive reads it, but not every method (Deflate64).
  if (head.substr(0, 6) == std::string_view("7z\xBC\xAF\x27\x1C", 6)) return "7-ZIP";
  return {};
}

std::string UnarFormatOfHandle(int handle) {
  std::string head(HeadBytes, '\0');
  std::size_t got = 0;
  if (!Rewound(handle) || DosRead(handle, head.data(), head.size(), got) != DosOk) return {};
  head.resize(got);
  return UnarFormatOf(head);
}

void ParseLsarListing(std::string_view json, ArchiveListing& listing) {
  JsonValue top;
  JsonReader reader(json);
  const bool whole = reader.Value(top, 0);
  const JsonValue* format = top.Field("lsarFormatName");
  if (format != nullptr && format->Type == JsonValue::Kind::String) listing.Format = UpperCase(format->Text);
  if (const JsonValue* contents = top.Field("lsarContents"); contents && contents->Type == JsonValue::Kind::Array) {
    for (const JsonValue& entry : contents->Items) {
      if (entry.Type != JsonValue::Kind::Object) continue;
      listing.Members.push_back(MemberOf(entry, static_cast<int>(listing.Members.size())));
    }
  }
  const std::int64_t error = NumberOf(top, "lsarError", 0);
  const JsonValue* properties = top.Field("lsarProperties");
  const bool encrypted = properties != nullptr && NumberOf(*properties, "XADIsEncrypted", 0) != 0;
  // lsar names no format for bytes it does not know either.
  if (format == nullptr && listing.Members.empty()) listing.Fault = {ArchiveStatus::NotAnArchive, DosOk, ""};
  else if (!whole) listing.Fault = {ArchiveStatus::Damaged, DosOk, "the listing ended early"};
  else if (error != 0 && encrypted) listing.Fault = {ArchiveStatus::Encrypted, DosOk, "encrypted"};
  else if (error != 0) listing.Fault = {ArchiveStatus::Damaged, DosOk, "unar error " + std::to_string(error)};
}

bool ListWithUnar(int handle, ArchiveListing& listing, const ArchiveLimits& limits) {
  if (!Rewound(handle)) return false;
  BoundedRequest request = UnarRequest("lsar", handle, limits);
  // ASCII JSON: every other character as \u, read back into CP437. Names of
  // unknown encoding are taken as the code page DOS packers wrote them in.
  request.Arguments = {"-ja", "-nr", "-e", "IBM437", "/dev/stdin"};
  request.OutputCap = ListingCap;
  const BoundedResult run = RunBounded(request);
  if (run.End == BoundedEnd::NotFound) return false;
  ArchiveListing read;
  ParseLsarListing(run.Output, read);
  read.ThroughUnar = true;
  if (const ArchiveFault fault = RunFault(run, limits); fault.Status != ArchiveStatus::Read) read.Fault = fault;
  if (read.Members.size() > limits.MaxMembers) {
    read.Members.resize(limits.MaxMembers);
    read.Fault = {ArchiveStatus::Stopped, DosOk, TooManyMembersText(limits)};
  }
  listing = std::move(read);
  return true;
}

void ExtractWithUnar(int handle, int index, std::size_t cap, ExtractedMember& member, const ArchiveLimits& limits) {
  member = ExtractedMember();
  const PrivateDirectory directory;
  if (directory.Path().empty()) {
    member.Fault = {ArchiveStatus::Damaged, DosOk, "no private temporary directory"};
    return;
  }
  if (!Rewound(handle)) {
    member.Fault = {ArchiveStatus::CannotRead, DosSeekError, ""};
    return;
  }
  BoundedRequest request = UnarRequest("unar", handle, limits);
  // By index, never by name; into the private directory, without a
  // directory of the archive's name, overwriting nothing but its own.
  request.Arguments = {"-q", "-f", "-D", "-nr", "-o", directory.Path(), "-i", "/dev/stdin", std::to_string(index)};
  request.OutputCap = 64 * 1024;
  // One byte past the cap tells that the member holds more; a member
  // bigger than its header says (a bomb) fills no disk.
  request.MaxFileBytes = cap + 1;
  const BoundedResult run = RunBounded(request);
  if (run.End == BoundedEnd::NotFound) {
    member.Fault = {ArchiveStatus::NeedsUnar, DosOk, ""};
    return;
  }
  std::string bytes;
  const bool unpacked = directory.ReadOnlyFile(cap + 1, bytes);
  // Past the cap the unpacker was stopped by the file limit (or the clock):
  // the member is there, cut.
  const ArchiveFault fault = RunFault(run, limits);
  if (bytes.size() <= cap && fault.Status != ArchiveStatus::Read) {
    member.Fault = fault;
    return;
  }
  // unar makes the member's file before it unpacks it, and leaves it empty
  // or part written when it fails (a method it lacks, a bad CRC): only an
  // unpacker that says it succeeded gives a member.
  if (bytes.size() <= cap && run.ExitCode != 0) {
    member.Fault = {ArchiveStatus::Damaged, DosOk, "the unpacker failed (status " + std::to_string(run.ExitCode) + ")"};
    return;
  }
  if (!unpacked) {
    member.Fault = {ArchiveStatus::Damaged, DosOk, "the member was not unpacked"};
    return;
  }
  member.Which = 0;
  member.Cut = bytes.size() > cap;
  if (member.Cut) bytes.resize(cap);
  member.Bytes = std::move(bytes);
}
