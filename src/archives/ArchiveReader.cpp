#include "archives/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "archives/UnarReader.h"
#include "platform/AsciiCase.h"
#include "platform/SharedLibrary.h"
#include "platform/console/Cp437.h"
#include "platform/dos/Dos.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t BlockBytes = 16384;
// The end record of a zip file, and the comment it may close with.
constexpr std::size_t ZipEndRecordBytes = 22;
constexpr std::size_t MaxZipCommentBytes = 65535;
constexpr char ZipEndSignature[] = "PK\x05\x06";
// The error number libarchive gives for bytes no format takes
// (ARCHIVE_ERRNO_FILE_FORMAT, which its public header leaves to the platform).
constexpr int UnrecognizedFormat = EILSEQ;

// libarchive is loaded when an archive is first opened, not at the start:
// it brings a dozen libraries along, which would cost every start the time
// of loading them. Its header gives the types and constants, and the types
// of the functions found in the library.
constexpr char DefaultArchiveLibrary[] = "libarchive.so.13";

#define ZIRK_ARCHIVE_FUNCTIONS(X)         \
  X(archive_entry_filetype)               \
  X(archive_entry_is_encrypted)           \
  X(archive_entry_mtime)                  \
  X(archive_entry_mtime_is_set)           \
  X(archive_entry_pathname)               \
  X(archive_entry_pathname_w)             \
  X(archive_entry_size)                   \
  X(archive_entry_size_is_set)            \
  X(archive_errno)                        \
  X(archive_error_string)                 \
  X(archive_filter_count)                 \
  X(archive_filter_name)                  \
  X(archive_format)                       \
  X(archive_read_data)                    \
  X(archive_read_free)                    \
  X(archive_read_has_encrypted_entries)   \
  X(archive_read_new)                     \
  X(archive_read_next_header)             \
  X(archive_read_open1)                   \
  X(archive_read_set_callback_data)       \
  X(archive_read_set_read_callback)       \
  X(archive_read_set_seek_callback)       \
  X(archive_read_set_skip_callback)       \
  X(archive_read_support_filter_bzip2)    \
  X(archive_read_support_filter_compress) \
  X(archive_read_support_filter_gzip)     \
  X(archive_read_support_filter_lzma)     \
  X(archive_read_support_filter_xz)       \
  X(archive_read_support_format_7zip)     \
  X(archive_read_support_format_cab)      \
  X(archive_read_support_format_lha)      \
  X(archive_read_support_format_rar)      \
  X(archive_read_support_format_rar5)     \
  X(archive_read_support_format_tar)      \
  X(archive_read_support_format_zip)      \
  X(archive_set_error)

// The functions of one loaded libarchive, each under its own name; Missing
// says why there are none (the library or one of its functions not found).
struct ArchiveCalls {
#define ZIRK_ARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
  ZIRK_ARCHIVE_FUNCTIONS(ZIRK_ARCHIVE_POINTER)
#undef ZIRK_ARCHIVE_POINTER
  std::string Missing;
};

ArchiveCalls LoadArchiveCalls(const std::string& file) {
  ArchiveCalls calls;
  std::string why;
  SharedLibrary* library = LoadSharedLibrary(file, why);
  if (library == nullptr) {
    calls.Missing = "Cannot read archives: " + why;
    return calls;
  }
  // A function pointer from the loader's address: POSIX has them the same.
#define ZIRK_ARCHIVE_FIND(name)                                                            \
  calls.name = reinterpret_cast<decltype(&::name)>(SharedLibraryFunction(library, #name)); \
  if (calls.name == nullptr && calls.Missing.empty())                                      \
    calls.Missing = "Cannot read archives: " + file + " has no " #name;
  ZIRK_ARCHIVE_FUNCTIONS(ZIRK_ARCHIVE_FIND)
#undef ZIRK_ARCHIVE_FIND
  return calls;
}

// The library the reader loads; a test names another.
struct ArchiveLibraryState {
  std::mutex Lock;
  std::string Name = DefaultArchiveLibrary;
  // Each name is loaded once, and its table kept to the end of the process:
  // a pass of another thread may still be calling through it.
  std::map<std::string, std::unique_ptr<const ArchiveCalls>> Loaded;
};

ArchiveLibraryState& LibraryState() {
  static ArchiveLibraryState state;
  return state;
}

// The functions of the library in use, loaded at the first call (the index
// and the load's threads may ask at once).
const ArchiveCalls& CurrentArchiveCalls() {
  ArchiveLibraryState& state = LibraryState();
  const std::lock_guard<std::mutex> hold(state.Lock);
  std::unique_ptr<const ArchiveCalls>& calls = state.Loaded[state.Name];
  if (!calls) calls = std::make_unique<const ArchiveCalls>(LoadArchiveCalls(state.Name));
  return *calls;
}

// One pass of libarchive over the archive on a handle: the handle is its
// input through the DOS file services, and the limits are checked between
// two blocks of input and between two members.
class ArchivePass {
 public:
  ArchivePass(int handle, const ArchiveLimits& limits)
      : api_(CurrentArchiveCalls()),
        archive_(api_.Missing.empty() ? api_.archive_read_new() : nullptr),
        handle_(handle),
        limits_(limits),
        block_(new std::uint8_t[BlockBytes]) {
    start_ = lastPoll_ = Clock::now();
    if (archive_ == nullptr) return;
    // The formats a BBS sees. Formats that take plain text for an archive
    // (mtree, raw) are left out, so a text file stays a text file. The
    // filters unpack in the libraries libarchive is built with (Debian's
    // has them all), never through an outside program.
    api_.archive_read_support_format_zip(archive_);
    api_.archive_read_support_format_7zip(archive_);
    api_.archive_read_support_format_rar(archive_);
    api_.archive_read_support_format_rar5(archive_);
    api_.archive_read_support_format_lha(archive_);
    api_.archive_read_support_format_cab(archive_);
    api_.archive_read_support_format_tar(archive_);
    api_.archive_read_support_filter_gzip(archive_);
    api_.archive_read_support_filter_bzip2(archive_);
    api_.archive_read_support_filter_compress(archive_);
    api_.archive_read_support_filter_xz(archive_);
    api_.archive_read_support_filter_lzma(archive_);
  }
  ~ArchivePass() {
    if (archive_ != nullptr) api_.archive_read_free(archive_);
  }
  ArchivePass(const ArchivePass&) = delete;
  ArchivePass& operator=(const ArchivePass&) = delete;

  // False when no format knows the bytes, the file failed to read, or the
  // first bytes did not unpack.
  bool Open() {
    if (!api_.Missing.empty()) return false;
    if (archive_ == nullptr) {
      code_ = DosInsufficientMemory;
      return false;
    }
    std::int64_t at = 0;
    if (DosResult sought = DosSeek(handle_, 0, 0, at)) {
      code_ = sought;
      return false;
    }
    api_.archive_read_set_callback_data(archive_, this);
    api_.archive_read_set_read_callback(archive_, ReadBlock);
    api_.archive_read_set_skip_callback(archive_, SkipBytes);
    // With a seek, a zip is read from its central directory, as DOS tools
    // read it, and members are passed without unpacking them.
    api_.archive_read_set_seek_callback(archive_, SeekTo);
    opened_ = api_.archive_read_open1(archive_) == ARCHIVE_OK;
    return opened_;
  }

  // ARCHIVE_OK with the next member, ARCHIVE_EOF after the last, else a fault.
  int Next(archive_entry*& entry) {
    if (!WithinLimits()) return ARCHIVE_FATAL;
    const int result = api_.archive_read_next_header(archive_, &entry);
    // A warning is a name that does not convert to the host's character
    // set, or a field out of range: the member is still there to show.
    return result == ARCHIVE_WARN ? ARCHIVE_OK : result;
  }

  // Up to cap bytes of the current member; false on a fault.
  bool ReadData(std::string& bytes, std::size_t cap, bool& cut) {
    bytes.clear();
    char chunk[1024];
    // One byte past the cap tells whether the member holds more.
    while (bytes.size() <= cap) {
      const std::size_t want = std::min(sizeof chunk, cap + 1 - bytes.size());
      const la_ssize_t got = api_.archive_read_data(archive_, chunk, want);
      if (got < 0) return false;
      if (got == 0) break;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    cut = bytes.size() > cap;
    if (cut) bytes.resize(cap);
    return true;
  }

  // Why the last call failed: the file, a limit, or the archive.
  ArchiveFault Fault() const {
    ArchiveFault fault;
    if (!api_.Missing.empty()) {
      fault.Status = ArchiveStatus::Damaged;
      fault.Text = api_.Missing;
    } else if (code_ != DosOk) {
      fault.Status = ArchiveStatus::CannotRead;
      fault.Code = code_;
    } else if (!stopped_.empty()) {
      fault.Status = ArchiveStatus::Stopped;
      fault.Text = stopped_;
    } else if (opened_ && api_.archive_read_has_encrypted_entries(archive_) > 0) {
      // libarchive tells a password it lacks from damage only this way.
      fault.Status = ArchiveStatus::Encrypted;
      fault.Text = "encrypted";
    } else if (!opened_ && api_.archive_errno(archive_) == UnrecognizedFormat) {
      // No format took the bytes. A compression that took them but failed
      // to unpack them (a truncated .tgz) is a damaged archive.
      fault.Status = ArchiveStatus::NotAnArchive;
    } else {
      fault.Status = ArchiveStatus::Damaged;
      const char* text = api_.archive_error_string(archive_);
      fault.Text = text && *text ? text : "unreadable";
    }
    return fault;
  }

  // The format as the sysop names it: "ZIP", "TAR+GZIP".
  std::string FormatName() const {
    std::string name;
    switch (api_.archive_format(archive_) & ARCHIVE_FORMAT_BASE_MASK) {
      case ARCHIVE_FORMAT_ZIP: name = "ZIP"; break;
      case ARCHIVE_FORMAT_7ZIP: name = "7-ZIP"; break;
      case ARCHIVE_FORMAT_RAR: name = "RAR"; break;
      case ARCHIVE_FORMAT_RAR_V5: name = "RAR5"; break;
      case ARCHIVE_FORMAT_LHA: name = "LHA"; break;
      case ARCHIVE_FORMAT_CAB: name = "CAB"; break;
      case ARCHIVE_FORMAT_TAR: name = "TAR"; break;
      default: name = "ARCHIVE"; break;
    }
    const char* filter = api_.archive_filter_count(archive_) > 1 ? api_.archive_filter_name(archive_, 0) : nullptr;
    if (filter != nullptr) name += "+" + UpperCase(filter);
    return name;
  }

  bool IsZip() const { return (api_.archive_format(archive_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP; }

  // The library's functions, for the members the pass reads.
  const ArchiveCalls& Api() const { return api_; }
  // Why no pass can be made at all: the library is not there.
  const std::string& LibraryMissing() const { return api_.Missing; }

  // The pass is over: the limit that ended it.
  void Stop(std::string why) { stopped_ = std::move(why); }

 private:
  // A limit reached, or the caller's no, ends the pass with its reason.
  bool WithinLimits() {
    const auto now = Clock::now();
    if (now - start_ > std::chrono::milliseconds(limits_.MaxMilliseconds)) {
      Stop(TookTooLongText(limits_));
      return false;
    }
    if (limits_.KeepGoing && now - lastPoll_ >= std::chrono::milliseconds(limits_.PollMilliseconds)) {
      lastPoll_ = now;
      if (!limits_.KeepGoing()) {
        Stop("cancelled");
        return false;
      }
    }
    return true;
  }

  static ArchivePass& Of(void* self) { return *static_cast<ArchivePass*>(self); }

  static la_ssize_t ReadBlock(archive* a, void* self, const void** buffer) {
    ArchivePass& pass = Of(self);
    if (!pass.WithinLimits()) {
      pass.api_.archive_set_error(a, ECANCELED, "%s", pass.stopped_.c_str());
      return -1;
    }
    std::size_t got = 0;
    if (DosResult read = DosRead(pass.handle_, pass.block_.get(), BlockBytes, got)) {
      pass.code_ = read;
      pass.api_.archive_set_error(a, EIO, "read fault");
      return -1;
    }
    *buffer = pass.block_.get();
    return static_cast<la_ssize_t>(got);
  }

  // Skips forward, never past the end: what could not be skipped is missing
  // from the file, and the format then says the archive is truncated.
  static la_int64_t SkipBytes(archive* /*a*/, void* self, la_int64_t request) {
    ArchivePass& pass = Of(self);
    std::int64_t here = 0, size = 0;
    if (request <= 0 || DosSeek(pass.handle_, 0, 1, here) != DosOk || DosFileSize(pass.handle_, size) != DosOk)
      return 0;
    const std::int64_t step = std::min<std::int64_t>(request, std::max<std::int64_t>(size - here, 0));
    std::int64_t at = 0;
    return DosSeek(pass.handle_, step, 1, at) == DosOk ? step : 0;
  }

  static la_int64_t SeekTo(archive* /*a*/, void* self, la_int64_t offset, int whence) {
    ArchivePass& pass = Of(self);
    int origin = 0;
    if (whence == SEEK_CUR) origin = 1;
    if (whence == SEEK_END) origin = 2;
    std::int64_t at = 0;
    return DosSeek(pass.handle_, offset, origin, at) == DosOk ? at : ARCHIVE_FATAL;
  }

  const ArchiveCalls& api_;
  archive* archive_;
  int handle_;
  const ArchiveLimits& limits_;
  std::unique_ptr<std::uint8_t[]> block_;
  Clock::time_point start_, lastPoll_;
  DosResult code_ = DosOk;
  std::string stopped_;
  bool opened_ = false;
};

// The name as stored. Formats that store names in Unicode (7-Zip) give
// them only as wide characters here, which become CP437 where the code page
// has them.
std::string NameOf(const ArchiveCalls& api, archive_entry* entry) {
  std::string name;
  if (const char* raw = api.archive_entry_pathname(entry)) {
    name = raw;
  } else if (const wchar_t* wide = api.archive_entry_pathname_w(entry)) {
    for (; *wide && name.size() <= MaxMemberNameBytes; ++wide) {
      const int ch = UnicodeToCp437(static_cast<char32_t>(*wide));
      name.push_back(ch < 0 ? '?' : static_cast<char>(ch));
    }
  } else {
    name = "?";
  }
  if (name.size() > MaxMemberNameBytes) name.resize(MaxMemberNameBytes);
  return name;
}

ArchiveMember MemberOf(const ArchiveCalls& api, archive_entry* entry) {
  ArchiveMember member;
  member.Name = NameOf(api, entry);
  if (api.archive_entry_size_is_set(entry)) member.Size = api.archive_entry_size(entry);
  if (api.archive_entry_mtime_is_set(entry)) member.Time = PackHostTime(api.archive_entry_mtime(entry));
  member.Directory = api.archive_entry_filetype(entry) == AE_IFDIR;
  member.Encrypted = api.archive_entry_is_encrypted(entry) != 0;
  return member;
}

// The comment at the end of a zip file: the last end record whose comment
// fits in the file.
void ReadZipComment(int handle, std::string& comment) {
  comment.clear();
  std::int64_t size = 0, at = 0;
  if (DosFileSize(handle, size) != DosOk || size < static_cast<std::int64_t>(ZipEndRecordBytes)) return;
  const std::int64_t tailBytes = std::min<std::int64_t>(size, ZipEndRecordBytes + MaxZipCommentBytes);
  std::string tail(static_cast<std::size_t>(tailBytes), '\0');
  std::size_t got = 0;
  if (DosSeek(handle, size - tailBytes, 0, at) != DosOk || DosRead(handle, tail.data(), tail.size(), got) != DosOk)
    return;
  tail.resize(got);
  for (std::size_t end = tail.size(); end >= ZipEndRecordBytes; --end) {
    const std::size_t record = end - ZipEndRecordBytes;
    if (tail.compare(record, 4, ZipEndSignature) != 0) continue;
    const auto byteAt = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<std::uint8_t>(tail[i])); };
    const std::size_t length = byteAt(record + 20) | byteAt(record + 21) << 8;
    if (record + ZipEndRecordBytes + length > tail.size()) continue;
    comment = tail.substr(record + ZipEndRecordBytes, length);
    return;
  }
}

// The place in names of a member at the archive's root, or -1.
int RankOfName(std::string_view stored, const std::vector<std::string>& names) {
  std::string_view rest = stored;
  while (rest.substr(0, 2) == "./") rest.remove_prefix(2);
  if (rest.find_first_of("/\\") != std::string_view::npos) return -1;
  const std::string upper = UpperCase(rest);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (upper == UpperCase(names[i])) return static_cast<int>(i);
  return -1;
}

// As RankOfName for a description at the root; a member asked for by its
// whole stored name matches only that name.
int MatchOf(std::string_view stored, const std::vector<std::string>& names, bool atRoot) {
  if (atRoot) return RankOfName(stored, names);
  return !names.empty() && stored == names[0] ? 0 : -1;
}

int RankOf(const ArchiveCalls& api, archive_entry* entry, const std::vector<std::string>& names) {
  if (api.archive_entry_filetype(entry) != AE_IFREG) return -1;
  return RankOfName(NameOf(api, entry), names);
}

// The formats of libarchive's that unar reads as well.
bool AlsoReadByUnar(std::string_view format) {
  return format == "LZH" || format == "RAR" || format == "ZIP" || format == "7-ZIP";
}

// A fault of a variant the reader lacks, not of damage: libarchive says so
// with "Unsupported LHa header level", "Unsupported lzh compression
// method", "Unsupported ZIP compression method (1: shrinking)", "Compression
// method not supported", and for a 7-Zip method it lacks "Unknown codec ID:
// 40109".
bool UnsupportedVariant(const ArchiveFault& fault) {
  const std::string text = UpperCase(fault.Text);
  return text.find("UNSUPPORTED") != std::string::npos || text.find("NOT SUPPORTED") != std::string::npos ||
         text.find("UNKNOWN CODEC") != std::string::npos;
}

// Formats libarchive knows but not in every variant: when it fails on one
// for want of a method, unar may read it; any other fault is damage, which
// unar would not mend.
bool UnarMayRead(const std::string& format, const ArchiveFault& fault) {
  return AlsoReadByUnar(format) && fault.Status == ArchiveStatus::Damaged && UnsupportedVariant(fault);
}

// A fault left after every reader was tried: a variant none of them
// unpacks is not damage, and is not called so.
void NameUnsupported(ArchiveFault& fault) {
  if (fault.Status == ArchiveStatus::Damaged && UnsupportedVariant(fault)) fault.Status = ArchiveStatus::Unsupported;
}

// The formats unar reads in libarchive's place: known by their signature
// when libarchive takes no format for them, or a variant it failed on.
// Nothing runs for a file that is no archive at all.
bool ListedByUnar(int handle, const ArchiveListing& tried, ArchiveListing& listing, const ArchiveLimits& limits) {
  const ArchiveStatus status = tried.Fault.Status;
  if (status != ArchiveStatus::NotAnArchive && status != ArchiveStatus::Damaged) return false;
  const std::string format = UnarFormatOfHandle(handle);
  if (format.empty() || (status == ArchiveStatus::Damaged && !UnarMayRead(format, tried.Fault))) return false;
  ArchiveListing read;
  if (!ListWithUnar(handle, read, limits)) {
    // A format only unar reads is still an archive, and says what it
    // needs; a variant libarchive gave up on keeps what it listed.
    listing = status == ArchiveStatus::NotAnArchive ? ArchiveListing() : tried;
    if (listing.Format.empty()) listing.Format = format;
    listing.Fault = {ArchiveStatus::NeedsUnar, DosOk, format};
    return true;
  }
  // Bytes with a signature that lsar does not know are no archive after
  // all, and a variant libarchive failed on that unar fails on too keeps
  // libarchive's reason.
  if (read.Fault.Status == ArchiveStatus::NotAnArchive) return false;
  if (status == ArchiveStatus::Damaged && read.Members.empty()) return false;
  if (read.Format.empty()) read.Format = format;
  listing = std::move(read);
  return true;
}

void ExtractThroughUnar(int handle, const ArchiveListing& listing, const ArchiveMember& wanted, std::size_t cap,
                        ExtractedMember& member, const ArchiveLimits& limits) {
  member = ExtractedMember();
  if (listing.Fault.Status == ArchiveStatus::NeedsUnar) {
    member.Fault = listing.Fault;
  } else if (wanted.Encrypted) {
    member.Fault = {ArchiveStatus::Encrypted, DosOk, "encrypted"};
  } else {
    ExtractWithUnar(handle, wanted.Index, cap, member, limits);
    if (member.Fault.Status == ArchiveStatus::NeedsUnar) member.Fault.Text = listing.Format;
  }
}

// After libarchive's fault in member.Fault: the member of names as unar
// finds it, where the format is one unar reads in libarchive's place.
// With an index, names holds the one whole stored name of a member, and
// the member at that index is preferred among those of that name.
void ExtractNamedThroughUnar(int handle, const std::vector<std::string>& names, std::size_t cap,
                             ExtractedMember& member, const ArchiveLimits& limits, int index = -1) {
  ArchiveListing tried, listing;
  tried.Fault = member.Fault;
  const ArchiveFault libarchives = member.Fault;
  if (!ListedByUnar(handle, tried, listing, limits)) return;
  member.Fault = listing.Fault;
  const ArchiveMember* best = nullptr;
  int bestRank = -1;
  for (const ArchiveMember& candidate : listing.Members) {
    const int rank = candidate.Directory ? -1 : MatchOf(candidate.Name, names, index < 0);
    const bool atIndex = best != nullptr && rank == bestRank && candidate.Index == index;
    if (rank >= 0 && (bestRank < 0 || rank < bestRank || atIndex)) {
      best = &candidate;
      bestRank = rank;
    }
  }
  if (best == nullptr) return;
  ExtractThroughUnar(handle, listing, *best, cap, member, limits);
  if (member.Which == 0) member.Which = bestRank;
  // A variant libarchive lacks that unar fails on too keeps libarchive's
  // reason, which says what is missing.
  if (member.Fault.Status == ArchiveStatus::Damaged && libarchives.Status == ArchiveStatus::Damaged &&
      UnsupportedVariant(libarchives))
    member.Fault = libarchives;
}

// The format of an archive libarchive would read, by its first bytes: the
// ones unar knows, and those only libarchive reads. Empty for other bytes.
std::string LibarchiveFormatOf(int handle) {
  if (std::string format = UnarFormatOfHandle(handle); AlsoReadByUnar(format)) return format;
  std::int64_t at = 0;
  std::string head(512, '\0');
  std::size_t got = 0;
  if (DosSeek(handle, 0, 0, at) != DosOk || DosRead(handle, head.data(), head.size(), got) != DosOk) return {};
  head.resize(got);
  const std::string_view bytes = head;
  if (bytes.substr(0, 2) == "\x1F\x8B") return "GZIP";
  if (bytes.substr(0, 2) == "\x1F\x9D") return "COMPRESS";
  if (bytes.substr(0, 3) == "BZh") return "BZIP2";
  if (bytes.substr(0, 6) == std::string_view("\xFD"
                                             "7zXZ\0",
                                             6))
    return "XZ";
  if (bytes.substr(0, 4) == "MSCF") return "CAB";
  if (bytes.size() > 262 && bytes.substr(257, 5) == "ustar") return "TAR";
  return {};
}

// Without libarchive: an archive it would read says why it is not read
// (why), bytes of no such format stay a file.
ArchiveFault WithoutLibraryFault(int handle, const std::string& why, std::string* format = nullptr) {
  const std::string known = LibarchiveFormatOf(handle);
  if (format != nullptr) *format = known;
  if (known.empty()) return {ArchiveStatus::NotAnArchive, DosOk, ""};
  return {ArchiveStatus::Damaged, DosOk, why};
}

// Without libarchive unar still reads the formats it covers; a format only
// libarchive reads, or one unar is not installed for, says why.
void ListWithoutLibrary(int handle, const std::string& why, ArchiveListing& listing, const ArchiveLimits& limits) {
  ArchiveListing tried;
  tried.Fault.Status = ArchiveStatus::NotAnArchive;
  if (ListedByUnar(handle, tried, listing, limits) &&
      !(listing.Fault.Status == ArchiveStatus::NeedsUnar && AlsoReadByUnar(listing.Format)))
    return;
  listing = ArchiveListing();
  listing.Fault = WithoutLibraryFault(handle, why, &listing.Format);
}

// As ListWithoutLibrary, for a member by its names.
void ExtractWithoutLibrary(int handle, const std::string& why, const std::vector<std::string>& names, std::size_t cap,
                           ExtractedMember& member, const ArchiveLimits& limits) {
  member.Fault = {ArchiveStatus::NotAnArchive, DosOk, ""};
  ExtractNamedThroughUnar(handle, names, cap, member, limits);
  const ArchiveFault& fault = member.Fault;
  if (fault.Status == ArchiveStatus::NotAnArchive ||
      (fault.Status == ArchiveStatus::NeedsUnar && AlsoReadByUnar(fault.Text)))
    member.Fault = WithoutLibraryFault(handle, why);
}

// The current member's bytes as the one of that rank; false on a fault,
// which is the member's when none was taken before. An encrypted one is
// passed over (the search goes on for a later name), and named when no
// other is found.
bool TakeRanked(ArchivePass& pass, archive_entry* entry, int rank, std::size_t cap, ExtractedMember& member) {
  const ArchiveCalls& api = pass.Api();
  if (api.archive_entry_is_encrypted(entry) != 0) {
    if (member.Which < 0) member.Fault = {ArchiveStatus::Encrypted, DosOk, "encrypted"};
    return true;
  }
  std::string bytes;
  bool cut = false;
  if (!pass.ReadData(bytes, cap, cut)) {
    if (member.Which < 0) member.Fault = pass.Fault();
    return false;
  }
  member.Which = rank;
  member.Bytes = std::move(bytes);
  member.Cut = cut;
  return true;
}

}  // namespace

namespace {

void ListArchiveReading(int handle, ArchiveListing& listing, const ArchiveLimits& limits) {
  listing = ArchiveListing();
  ArchivePass pass(handle, limits);
  if (!pass.Open()) {
    if (!pass.LibraryMissing().empty()) return ListWithoutLibrary(handle, pass.LibraryMissing(), listing, limits);
    listing.Fault = pass.Fault();
    ArchiveListing outside;
    if (ListedByUnar(handle, listing, outside, limits)) listing = std::move(outside);
    return;
  }
  for (;;) {
    archive_entry* entry = nullptr;
    const int result = pass.Next(entry);
    if (result == ARCHIVE_EOF) break;
    if (result != ARCHIVE_OK) {
      listing.Fault = pass.Fault();
      break;
    }
    if (listing.Members.size() == limits.MaxMembers) {
      listing.Fault = {ArchiveStatus::Stopped, DosOk, TooManyMembersText(limits)};
      break;
    }
    listing.Members.push_back(MemberOf(pass.Api(), entry));
    listing.Members.back().Index = static_cast<int>(listing.Members.size()) - 1;
  }
  listing.Format = pass.FormatName();
  if (pass.IsZip()) ReadZipComment(handle, listing.Comment);
  ArchiveListing outside;
  if (ListedByUnar(handle, listing, outside, limits)) listing = std::move(outside);
}

void ExtractMemberReading(int handle, const std::vector<std::string>& names, std::size_t cap, ExtractedMember& member,
                          const ArchiveLimits& limits) {
  member = ExtractedMember();
  ArchivePass pass(handle, limits);
  if (!pass.Open()) {
    if (!pass.LibraryMissing().empty())
      return ExtractWithoutLibrary(handle, pass.LibraryMissing(), names, cap, member, limits);
    member.Fault = pass.Fault();
    ExtractNamedThroughUnar(handle, names, cap, member, limits);
    return;
  }
  for (std::size_t seen = 0; member.Which != 0; ++seen) {
    archive_entry* entry = nullptr;
    const int result = pass.Next(entry);
    if (result == ARCHIVE_EOF) break;
    if (result != ARCHIVE_OK || seen == limits.MaxMembers) {
      if (seen == limits.MaxMembers) pass.Stop(TooManyMembersText(limits));
      // A member found before the fault is what was asked for, as far as
      // the archive can be read.
      if (member.Which < 0) member.Fault = pass.Fault();
      break;
    }
    const int rank = RankOf(pass.Api(), entry, names);
    if (rank < 0 || (member.Which >= 0 && rank >= member.Which)) continue;
    if (!TakeRanked(pass, entry, rank, cap, member)) {
      if (member.Which < 0) ExtractNamedThroughUnar(handle, names, cap, member, limits);
      break;
    }
  }
}

void ExtractMemberAtReading(int handle, const ArchiveListing& listing, const ArchiveMember& wanted, std::size_t cap,
                            ExtractedMember& member, const ArchiveLimits& limits) {
  member = ExtractedMember();
  if (listing.ThroughUnar || (listing.Fault.Status == ArchiveStatus::NeedsUnar && listing.Members.empty())) {
    ExtractThroughUnar(handle, listing, wanted, cap, member, limits);
    return;
  }
  ArchivePass pass(handle, limits);
  if (!pass.Open()) {
    member.Fault = pass.Fault();
    return;
  }
  for (int seen = 0;; ++seen) {
    archive_entry* entry = nullptr;
    const int result = pass.Next(entry);
    if (result == ARCHIVE_EOF) {
      member.Fault = {ArchiveStatus::Damaged, DosOk, "the member is gone"};
      return;
    }
    if (result != ARCHIVE_OK) {
      member.Fault = pass.Fault();
      return;
    }
    if (seen != wanted.Index) continue;
    if (pass.Api().archive_entry_is_encrypted(entry) != 0) {
      member.Fault = {ArchiveStatus::Encrypted, DosOk, "encrypted"};
      return;
    }
    bool cut = false;
    if (!pass.ReadData(member.Bytes, cap, cut)) {
      member.Bytes.clear();
      member.Fault = pass.Fault();
      // A compression libarchive lacks (LZH's older methods, PKZIP 1's)
      // may be unar's, which finds the member by its name in its own list.
      if (UnarMayRead(UnarFormatOfHandle(handle), member.Fault))
        ExtractNamedThroughUnar(handle, {wanted.Name}, cap, member, limits, wanted.Index);
      return;
    }
    member.Which = 0;
    member.Cut = cut;
    return;
  }
}

}  // namespace

void ListArchive(int handle, ArchiveListing& listing, const ArchiveLimits& limits) {
  ListArchiveReading(handle, listing, limits);
  NameUnsupported(listing.Fault);
}

void ExtractMember(int handle, const std::vector<std::string>& names, std::size_t cap, ExtractedMember& member,
                   const ArchiveLimits& limits) {
  ExtractMemberReading(handle, names, cap, member, limits);
  NameUnsupported(member.Fault);
}

void ExtractMemberAt(int handle, const ArchiveListing& listing, const ArchiveMember& wanted, std::size_t cap,
                     ExtractedMember& member, const ArchiveLimits& limits) {
  ExtractMemberAtReading(handle, listing, wanted, cap, member, limits);
  NameUnsupported(member.Fault);
}

void UseArchiveLibrary(const std::string& name) {
  ArchiveLibraryState& state = LibraryState();
  const std::lock_guard<std::mutex> hold(state.Lock);
  state.Name = name.empty() ? DefaultArchiveLibrary : name;
}

std::string TookTooLongText(const ArchiveLimits& limits) {
  const int ms = limits.MaxMilliseconds;
  return "took longer than " + (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
}

std::string TooManyMembersText(const ArchiveLimits& limits) {
  return "more than " + std::to_string(limits.MaxMembers) + " members";
}
