// DOS directory search: find first and find next with an attribute mask and
// DOS wildcards, and the 8.3 name rules.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/dos/Dos.h"
#include "platform/dos/DosHost.h"

namespace {

struct FoundEntry {
  std::uint8_t Attr = 0;
  PackedTime Time = 0;
  std::int32_t Size = 0;
  std::string Name;
};

// The rest of one search: a snapshot of the matching entries taken at find
// first, so that the order is stable however the directory changes.
struct SearchState {
  std::vector<FoundEntry> Entries;
  std::size_t Next = 0;
};

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// One part (name or extension) as DOS matches it against a blank-padded
// field: '*' matches the rest of the part, '?' one character or the padding
// past the end, anything after a '*' in the same part is ignored.
bool MatchPart(std::string_view pattern, std::string_view name) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p == '*') return true;
    if (p == '?') continue;
    if (i >= name.size() || Fold(p) != Fold(name[i])) return false;
  }
  return name.size() <= pattern.size();
}

// A name splits at its last dot; "." and ".." are names without extension.
void SplitName(std::string_view name, std::string_view& base, std::string_view& ext, bool& dotted) {
  std::size_t dot = name.rfind('.');
  dotted = dot != std::string_view::npos && name != "." && name != "..";
  if (!dotted) {
    base = name;
    ext = {};
    return;
  }
  base = name.substr(0, dot);
  ext = name.substr(dot + 1);
}

void Fill(DosFindData& found, const FoundEntry& entry) {
  found.Attr = entry.Attr;
  found.Time = entry.Time;
  found.Size = entry.Size;
  found.Name = entry.Name;
}

bool AddEntry(std::vector<FoundEntry>& out, const std::string& hostPath, const std::string& name,
              std::uint8_t attrMask) {
  struct stat st{};
  if (::stat(hostPath.c_str(), &st) != 0 && ::lstat(hostPath.c_str(), &st) != 0) return false;
  FoundEntry entry;
  entry.Attr = HostAttributes(hostPath, st, name);
  constexpr std::uint8_t Selective = AttrHidden | AttrSystem | AttrDirectory;
  if ((entry.Attr & Selective) & ~attrMask) return false;
  entry.Time = PackHostTime(static_cast<std::int64_t>(st.st_mtime));
  entry.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
  entry.Name = name;
  out.push_back(std::move(entry));
  return true;
}

// The names in hostDir that match namePattern, "." and ".." left out; 2 for
// an empty pattern. A directory that cannot be read to its end is no empty
// one: callers would take the names it holds for gone.
DosResult MatchingNames(const std::string& hostDir, const std::string& namePattern, std::vector<std::string>& names) {
  FileOps& ops = ActiveFileOps();
  DIR* dir = ops.Opendir(hostDir.c_str());
  if (!dir) return errno == ENOENT || errno == ENOTDIR ? DosPathNotFound : DosCodeForScan(errno);
  int readError = 0;
  while (!namePattern.empty()) {
    errno = 0;
    dirent* e = ops.Readdir(dir);
    if (!e) {
      readError = errno;
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (DosWildcardMatch(namePattern, e->d_name)) names.emplace_back(e->d_name);
  }
  ops.Closedir(dir);
  if (readError) return DosCodeForScan(readError);
  return namePattern.empty() ? DosFileNotFound : DosOk;
}

}  // namespace

bool DosWildcardMatch(std::string_view pattern, std::string_view name) {
  std::string_view patternBase, patternExt, nameBase, nameExt;
  bool patternDotted, nameDotted;
  SplitName(pattern, patternBase, patternExt, patternDotted);
  SplitName(name, nameBase, nameExt, nameDotted);
  // Without a dot, a pattern with a star reaches over the extension as a
  // long-name DOS does ("*" matches everything); a plain name means no
  // extension.
  if (!patternDotted && pattern.find('*') != std::string_view::npos) patternExt = "*";
  return MatchPart(patternBase, nameBase) && MatchPart(patternExt, nameExt);
}

bool IsDosName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  static constexpr std::string_view Forbidden = "\"*+,./:;<=>?[\\]|";
  for (std::string_view part : {base, ext})
    for (char c : part) {
      auto u = static_cast<unsigned char>(c);
      if (u <= 0x20 || u >= 0x7F || Forbidden.find(c) != std::string_view::npos) return false;
    }
  return true;
}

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
  std::vector<std::string> names;
  if (DosResult r = MatchingNames(hostDir, namePattern, names)) return r;
  std::sort(names.begin(), names.end());

  auto state = std::make_shared<SearchState>();
  if (!parts.Components.empty()) {
    DosPathParts parentParts = parts;
    parentParts.Components.pop_back();
    if (DosWildcardMatch(namePattern, ".")) AddEntry(state->Entries, hostDir, ".", attrMask);
    if (DosWildcardMatch(namePattern, ".."))
      AddEntry(state->Entries, HostPathOfParts(parentParts), "..", attrMask);
  }
  std::string prefix = hostDir == "/" ? "/" : hostDir + "/";
  for (const std::string& name : names) AddEntry(state->Entries, prefix + name, name, attrMask);
  if (state->Entries.empty()) return DosFileNotFound;
  Fill(found, state->Entries[0]);
  state->Next = 1;
  found.Search = state;
  return DosOk;
}

DosResult DosFindNext(DosFindData& found) {
  auto state = std::static_pointer_cast<SearchState>(found.Search);
  if (!state || state->Next >= state->Entries.size()) return DosNoMoreFiles;
  Fill(found, state->Entries[state->Next++]);
  return DosOk;
}
