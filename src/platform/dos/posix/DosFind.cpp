// DOS directory search: find first and find next with an attribute mask and
// DOS wildcards (DosNames.cpp has the name rules).
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/dos/Dos.h"
#include "platform/dos/posix/PosixHost.h"

namespace {

struct FoundEntry {
  std::uint8_t Attr = 0;
  PackedTime Time = 0;
  std::int32_t Size = 0;
  std::string Name;
  EntryType Type = EntryType::Unknown;  // what the directory says, before the entry is read
  bool Kept = false;                    // it exists and its attributes are in the mask
};

constexpr std::uint8_t Selective = AttrHidden | AttrSystem | AttrDirectory;
// A directory of up to this many matching names is read whole at find first.
constexpr std::size_t ReadAtFindFirst = 256;
// Entries are read by several threads from this many on: a thread costs
// more than it saves on fewer. The threads pay most where each read waits
// (a cold cache, a network file system).
constexpr std::size_t ParallelFrom = 512;
constexpr std::size_t MaxReaders = 8;
constexpr std::size_t ReaderChunk = 64;
constexpr std::size_t RelativeFrom = 8;
// Entries read ahead at a time past find first: about as many as a list
// holds, so a listing reads its directory in one spread-out pass, and one
// that stops at a full list leaves the rest of a larger one unread.
constexpr std::size_t ReadBatch = 16384;

// The rest of one search. The names are a snapshot of the directory in byte
// order, taken at find first (or, when "." answers find first, at the first
// find next). Each entry is read once: those of a small directory at find
// first, those of a large one up to its first match there and the rest when
// find next first needs them.
struct SearchState {
  SearchState() = default;
  SearchState(const SearchState&) = delete;
  SearchState& operator=(const SearchState&) = delete;
  ~SearchState() { CloseDirectory(); }
  void CloseDirectory() {
    if (DirFd >= 0) ::close(DirFd);
    DirFd = -1;
  }

  std::vector<FoundEntry> Entries;
  std::size_t Read = 0;  // entries [0, Read) are read
  std::size_t Next = 0;
  std::uint8_t Mask = 0;
  bool NamesRead = false;
  std::string NamePattern;
  int DirFd = -1;               // the directory, open while entries are left to read
  std::string Prefix;           // its host path with a trailing slash
  DosResult ScanError = DosOk;  // why the names could not all be read
};

void Fill(DosFindData& found, const FoundEntry& entry) {
  found.Attr = entry.Attr;
  found.Time = entry.Time;
  found.Size = entry.Size;
  found.Name = entry.Name;
}

void TakeStat(FoundEntry& entry, const FileStatus& st, std::string_view stored, std::uint8_t mask,
              HostTimePacker& times) {
  entry.Attr = AttributesOf(st, entry.Name, stored);
  entry.Time = times.Pack(static_cast<std::int64_t>(st.Modified.Seconds));
  entry.Size = S_ISDIR(st.Mode) ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(st.Size, INT32_MAX));
  entry.Kept = ((entry.Attr & Selective) & ~mask) == 0;
}

// "." and "..": by their host paths, as the drive table resolves them.
void AddDotEntry(SearchState& s, const std::string& hostPath, const char* name) {
  FileStatus st{};
  if (HostStat(hostPath.c_str(), st) != 0 && HostLstat(hostPath.c_str(), st) != 0) return;
  FoundEntry entry;
  entry.Name = name;
  char value[DosAttribMaxBytes];
  const ssize_t n = ::getxattr(hostPath.c_str(), DosAttribName, value, sizeof value);
  HostTimePacker times;
  TakeStat(entry, st, std::string_view(value, n > 0 ? static_cast<std::size_t>(n) : 0), s.Mask, times);
  if (entry.Kept) s.Entries.push_back(std::move(entry));
}

// One stat relative to the open directory, and the stored attributes by the
// bare name when the working directory is the searched one (relative), else
// by the full path. Links are followed; a broken link is listed with its own
// data and has nothing stored. An entry gone since find first is not kept.
void ReadEntry(const SearchState& s, bool relative, FoundEntry& entry, HostTimePacker& times) {
  FileStatus st{};
  const char* name = entry.Name.c_str();
  // Relative to the working directory where it is the searched one: the
  // threads reading a large directory then share no open file, whose count
  // of users each call would change.
  const int dirFd = relative ? AT_FDCWD : s.DirFd;
  if (HostStatAt(dirFd, name, true, st) != 0) {
    // Only a link (or what the directory does not type) can still have data
    // of its own: anything else is gone.
    const bool mayBeLink = entry.Type == EntryType::SymbolicLink || entry.Type == EntryType::Unknown;
    if (mayBeLink && HostStatAt(dirFd, name, false, st) == 0) TakeStat(entry, st, {}, s.Mask, times);
    return;
  }
  char value[DosAttribMaxBytes];
  const ssize_t n = relative ? ::getxattr(name, DosAttribName, value, sizeof value)
                             : ::getxattr((s.Prefix + entry.Name).c_str(), DosAttribName, value, sizeof value);
  TakeStat(entry, st, std::string_view(value, n > 0 ? static_cast<std::size_t>(n) : 0), s.Mask, times);
}

// The working directory is the searched one while entries are read, so that
// their attributes are found without walking the whole path for each, and
// the one before comes back afterwards. Nothing else runs meanwhile; when
// the way back cannot be proven first, full paths are used.
class InDirectory {
 public:
  explicit InDirectory(int dirFd) : saved_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    entered_ = saved_ >= 0 && ::fchdir(saved_) == 0 && ::fchdir(dirFd) == 0;
  }
  ~InDirectory() {
    if (entered_) (void)::fchdir(saved_);
    if (saved_ >= 0) ::close(saved_);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
  bool Entered() const { return entered_; }

 private:
  int saved_;
  bool entered_ = false;
};

// Reads entries [from, to), spread over threads for a large range; each
// thread takes chunks in turn, and every entry keeps its place.
void ReadEntries(SearchState& s, std::size_t from, std::size_t to) {
  if (from >= to) return;
  // Entering costs a few calls: worth it from a handful of entries on.
  std::optional<InDirectory> in;
  if (to - from >= RelativeFrom) in.emplace(s.DirFd);
  const bool relative = in && in->Entered();
  std::atomic<std::size_t> next{from};
  auto reader = [&] {
    HostTimePacker times;
    for (std::size_t start; (start = next.fetch_add(ReaderChunk)) < to;)
      for (std::size_t i = start; i < std::min(start + ReaderChunk, to); ++i)
        ReadEntry(s, relative, s.Entries[i], times);
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = to - from >= ParallelFrom ? std::min(MaxReaders, (to - from) / (ParallelFrom / 2)) : 1;
  try {
    while (helpers.size() + 1 < wanted) helpers.emplace_back(reader);
  } catch (const std::system_error&) {
    // No thread to be had: the ones started and this one read it all.
  }
  reader();
  for (std::thread& t : helpers) t.join();
}

// Reads the next entries of the search in one spread-out pass instead of one
// by one: a large batch, so the threads pay, but not the whole rest, so a
// caller that stops early (a full list) leaves the rest unread.
void ReadRest(SearchState& s) {
  const std::size_t to = std::min(s.Entries.size(), s.Read + ReadBatch);
  ReadEntries(s, s.Read, to);
  s.Read = to;
  if (s.Read == s.Entries.size()) s.CloseDirectory();
}

// The first 8 bytes of a name as one number, so that most comparisons of
// the sort are one of numbers; names that share them compare whole.
std::uint64_t NamePrefix(const std::string& name) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i)
    prefix = (prefix << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0U);
  return prefix;
}

// Sorts entries [first, end) into the byte order of their names.
void SortByName(std::vector<FoundEntry>& entries, std::size_t first) {
  struct Key {
    std::uint64_t Prefix;
    std::size_t At;
  };
  std::vector<Key> keys;
  keys.reserve(entries.size() - first);
  for (std::size_t i = first; i < entries.size(); ++i) keys.push_back({NamePrefix(entries[i].Name), i});
  std::sort(keys.begin(), keys.end(), [&entries](const Key& a, const Key& b) {
    return a.Prefix != b.Prefix ? a.Prefix < b.Prefix : entries[a.At].Name < entries[b.At].Name;
  });
  std::vector<FoundEntry> sorted;
  sorted.reserve(keys.size());
  for (const Key& k : keys) sorted.push_back(std::move(entries[k.At]));
  std::move(sorted.begin(), sorted.end(), entries.begin() + static_cast<std::ptrdiff_t>(first));
}

// Appends the names of the directory that match, sorted, with their types.
DosResult ReadNames(const std::string& hostDir, std::string_view namePattern, std::vector<FoundEntry>& out) {
  const std::size_t first = out.size();
  // Through FileOps, so that tests fail the scan: a directory that cannot be
  // read to its end is no empty one, or callers would take its names for gone.
  FileOps& ops = ActiveFileOps();
  FileDirectory* dir = ops.Opendir(hostDir.c_str());
  if (!dir) return errno == ENOENT || errno == ENOTDIR ? DosPathNotFound : DosCodeForScan(errno);
  int readError = 0;
  DirectoryEntry e;
  std::vector<std::string> temporary;
  for (;;) {
    errno = 0;
    if (!ops.Readdir(dir, e)) {
      readError = errno;
      break;
    }
    if (e.Name == "." || e.Name == "..") continue;
    // A rewrite of a file here may then clear those of them left behind
    // without reading the directory again.
    if (IsTempFileName(e.Name)) temporary.push_back(e.Name);
    if (!DosWildcardMatch(namePattern, e.Name)) continue;
    FoundEntry entry;
    entry.Name = std::move(e.Name);
    entry.Type = e.Type;
    out.push_back(std::move(entry));
  }
  ops.Closedir(dir);
  if (readError) return DosCodeForScan(readError);
  NoteTempFiles(hostDir, std::move(temporary));
  SortByName(out, first);
  return DosOk;
}

// Appends the matching names of the directory to the dot entries. A small
// directory is read whole at once; a large one only as far as its first entry
// when nothing has answered yet (so find first can answer).
bool TakeNames(SearchState& s) {
  s.NamesRead = true;
  const std::size_t dots = s.Entries.size();
  if (DosResult r = ReadNames(s.Prefix, s.NamePattern, s.Entries)) {
    s.ScanError = r;
    return false;
  }
  const std::size_t names = s.Entries.size() - dots;
  if (names <= ReadAtFindFirst) {
    ReadRest(s);
  } else if (dots == 0 && s.Next == 0) {
    ReadEntries(s, 0, 1);
    s.Read = 1;
  }
  return true;
}

// Moves Next onto the next kept entry, reading on where needed; false at the end.
bool SeekKept(SearchState& s) {
  for (;; ++s.Next) {
    if (s.Next >= s.Entries.size() && (s.NamesRead || !TakeNames(s) || s.Next >= s.Entries.size())) return false;
    if (s.Next >= s.Read) ReadRest(s);
    if (s.Entries[s.Next].Kept) return true;
  }
}

}  // namespace

DosResult DosFindFirst(std::string_view pattern, std::uint8_t attrMask, DosFindData& found) {
  found = DosFindData();
  DosPathParts parts;
  if (DosResult r = SplitDosPath(pattern, true, parts)) return r;
  std::string namePattern;
  if (!parts.TrailingSeparator && !parts.Components.empty()) {
    namePattern = parts.Components.back();
    parts.Components.pop_back();
  }
  std::string hostDir;
  if (DosResult r = ResolveHostPath(parts, hostDir)) return r;
  auto state = std::make_shared<SearchState>();
  SearchState& s = *state;
  s.DirFd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s.DirFd < 0) return DosPathNotFound;
  if (namePattern.empty()) return DosFileNotFound;
  s.Mask = attrMask;
  s.Prefix = hostDir == "/" ? "/" : hostDir + "/";
  if (!parts.Components.empty()) {
    DosPathParts parentParts = parts;
    parentParts.Components.pop_back();
    if (DosWildcardMatch(namePattern, ".")) AddDotEntry(s, hostDir, ".");
    if (DosWildcardMatch(namePattern, "..")) AddDotEntry(s, HostPathOfParts(parentParts), "..");
  }
  s.Read = s.Entries.size();
  s.NamePattern = std::move(namePattern);
  // "." answers by itself: the names wait for find next.
  if (s.Entries.empty() && !TakeNames(s)) return s.ScanError ? s.ScanError : DosPathNotFound;
  if (!SeekKept(s)) return s.ScanError ? s.ScanError : DosFileNotFound;
  Fill(found, s.Entries[s.Next++]);
  found.Search = state;
  return DosOk;
}

bool DosOwnWorkingDirectory() { return ::unshare(CLONE_FS) == 0; }

DosResult DosFindNext(DosFindData& found) {
  auto state = std::static_pointer_cast<SearchState>(found.Search);
  if (!state) return DosNoMoreFiles;
  if (!SeekKept(*state)) return state->ScanError ? state->ScanError : DosNoMoreFiles;
  Fill(found, state->Entries[state->Next++]);
  return DosOk;
}
