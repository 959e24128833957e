// The drive table and the translation between DOS paths and host paths:
// DOS's rules, with the host asked only whether names exist and what a
// directory holds.
#include <algorithm>
#include <array>
#include <functional>

#include "platform/AsciiCase.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DosHost.h"

namespace {

// Host roots by drive letter, "" where unmapped. Roots are canonical absolute
// paths without a trailing slash, except "/" itself.
struct DriveTable {
  std::array<std::string, 26> Roots;
  DriveTable() { Roots['C' - 'A'] = "/"; }
};

DriveTable& Table() {
  static DriveTable table;
  return table;
}

std::vector<std::string> SplitHost(std::string_view rest) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    if (end > start) parts.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Lexically normalised absolute host path ("." and ".." resolved, no
// repeated or trailing slashes).
std::string NormaliseHost(const std::string& path) {
  std::string absolute = path.empty() || path[0] != '/' ? HostWorkingDirectory() + "/" + path : path;
  std::vector<std::string> kept;
  for (std::string& part : SplitHost(absolute)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(part));
  }
  std::string out;
  for (const std::string& part : kept) out += "/" + part;
  return out.empty() ? "/" : out;
}

}  // namespace

std::string JoinHost(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string HostDirOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string HostNameOf(const std::string& hostPath) { return hostPath.substr(hostPath.rfind('/') + 1); }

void ResetDriveTable() { Table() = DriveTable(); }

bool MapDrive(char letter, const std::string& hostDir) {
  letter = UpperAscii(letter);
  if (letter < 'A' || letter > 'Z' || hostDir.empty()) return false;
  std::string root;
  if (!HostDirectoryPath(hostDir, root)) return false;
  Table().Roots[letter - 'A'] = root;
  return true;
}

void FinishDriveTable() {
  auto& roots = Table().Roots;
  if (std::find(roots.begin(), roots.end(), "/") != roots.end()) return;
  for (int i = 25; i >= 0; --i)
    if (roots[i].empty()) {
      roots[i] = "/";
      return;
    }
}

std::string DriveHostRoot(char letter) {
  letter = UpperAscii(letter);
  if (letter < 'A' || letter > 'Z') return "";
  return Table().Roots[letter - 'A'];
}

char DriveOfHostPath(const std::string& hostPath, std::string& rest) {
  const auto& roots = Table().Roots;
  char best = 0;
  std::size_t bestLength = 0;
  for (int i = 0; i < 26; ++i) {
    const std::string& root = roots[i];
    if (root.empty()) continue;
    bool inside =
        root == "/" || hostPath == root ||
        (hostPath.compare(0, root.size(), root) == 0 && hostPath.size() > root.size() && hostPath[root.size()] == '/');
    if (inside && (best == 0 || root.size() > bestLength)) {
      best = static_cast<char>('A' + i);
      bestLength = root.size();
    }
  }
  if (best) rest = hostPath.size() > bestLength ? hostPath.substr(bestLength == 1 ? 1 : bestLength + 1) : "";
  return best;
}

char DosCurrentDrive() {
  std::string rest;
  if (char drive = DriveOfHostPath(HostWorkingDirectory(), rest)) return drive;
  for (int i = 0; i < 26; ++i)
    if (!Table().Roots[i].empty()) return static_cast<char>('A' + i);
  return 'C';
}

namespace {
// Components of the current directory of drive, in their host spelling.
std::vector<std::string> CurrentComponents(char drive) {
  std::string rest;
  if (DriveOfHostPath(HostWorkingDirectory(), rest) != drive) return {};
  return SplitHost(rest);
}

std::string FormatParts(const DosPathParts& parts) {
  std::string out{parts.Drive, ':', '\\'};
  for (std::size_t i = 0; i < parts.Components.size(); ++i) {
    if (i) out += '\\';
    out += parts.Components[i];
  }
  if (parts.TrailingSeparator && !parts.Components.empty()) out += '\\';
  return out;
}
}  // namespace

std::string DosCurrentDirectory(char drive) {
  drive = UpperAscii(drive);
  if (DriveHostRoot(drive).empty()) return "";
  DosPathParts parts;
  parts.Drive = drive;
  for (const std::string& c : CurrentComponents(drive)) parts.Components.push_back(UpperCase(c));
  parts.TrailingSeparator = true;
  return FormatParts(parts);
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The drive a path names ("D:..."), or the current one; rest is what follows.
DosResult PathDrive(std::string_view path, char& drive, std::string_view& rest) {
  rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    drive = UpperAscii(path[0]);
    if (drive < 'A' || drive > 'Z') return DosInvalidDrive;
    rest = path.substr(2);
  } else {
    // Only a path without a drive asks which one is current (the host's
    // working directory).
    drive = DosCurrentDrive();
  }
  return DriveHostRoot(drive).empty() ? DosInvalidDrive : DosOk;
}

// Adds the pieces of rest to the components: "." stays, ".." goes up (never
// above the root), empty pieces are dropped.
void AddPieces(std::string_view rest, bool keepCase, std::vector<std::string>& components) {
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view piece = rest.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(keepCase ? std::string(piece) : UpperCase(piece));
  }
}

}  // namespace

DosResult SplitDosPath(std::string_view path, bool keepCase, DosPathParts& parts) {
  parts = DosPathParts();
  if (path.find('\0') != std::string_view::npos) return DosPathNotFound;
  std::string_view rest;
  char drive = 0;
  if (DosResult r = PathDrive(path, drive, rest)) return r;
  parts.Drive = drive;
  // A relative path starts from the drive's current directory.
  if (rest.empty() || !IsSeparator(rest[0])) {
    for (const std::string& c : CurrentComponents(drive)) parts.Components.push_back(keepCase ? c : UpperCase(c));
  }
  parts.TrailingSeparator = rest.empty() || IsSeparator(rest.back());
  AddPieces(rest, keepCase, parts.Components);
  return DosOk;
}

bool HasDosForm(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
  }
  // That is the whole round trip: the split changes a piece only at a
  // separator or a "." or ".." piece, and the DOS spelling only the case of
  // ASCII letters, which the resolver folds back. So such a name, appended
  // to a directory, comes back as one component of exactly its bytes (the
  // tests hold this against the split for every byte).
  return true;
}

DosResult DosJoinName(std::string_view directory, std::string_view name, std::string& path) {
  path.clear();
  if (!HasDosForm(name)) return Refuse(DosAccessDenied, DosCause::NoDosForm);
  path.assign(directory);
  if (!path.empty() && !IsSeparator(path.back()) && path.back() != ':') path += '\\';
  path += name;
  return DosOk;
}

DosResult DosFullPath(std::string_view path, std::string& full) {
  DosPathParts parts;
  if (DosResult r = SplitDosPath(path, false, parts)) return r;
  full = FormatParts(parts);
  return DosOk;
}

std::string HostSpelling(const std::string& dir, const std::string& component,
                         const std::function<bool(const std::string&)>& exists, DosResult& scanFailure) {
  if (exists(component)) return component;
  // Of all spellings of a name the upper-case one comes first in byte
  // order, so where it exists it is what the scan would find; a DOS name
  // often is spelt so on the host, and a large directory is then not read.
  const std::string upper = UpperCase(component);
  if (upper != component && exists(upper)) return upper;
  return HostFindFolded(dir, component, scanFailure);
}

std::string HostPathOfParts(const DosPathParts& parts, DosResult* scanFailure) {
  DosResult ignored = DosOk;
  DosResult& failure = scanFailure ? *scanFailure : ignored;
  failure = DosOk;
  std::string dir = DriveHostRoot(parts.Drive);
  bool existing = true;
  for (const std::string& component : parts.Components) {
    std::string spelt;
    if (existing) {
      spelt = HostSpelling(
          dir, component, [&dir](const std::string& name) { return HostNameExists(JoinHost(dir, name)); }, failure);
      existing = !spelt.empty();
    }
    dir = JoinHost(dir, existing ? spelt : component);
  }
  return dir;
}

DosResult ResolveHostPath(const DosPathParts& parts, std::string& host) {
  DosResult scanFailure = DosOk;
  host = HostPathOfParts(parts, &scanFailure);
  return scanFailure;
}

DosResult ResolveDosPath(std::string_view path, DosPathParts& parts, std::string& host) {
  if (DosResult r = SplitDosPath(path, true, parts)) return r;
  return ResolveHostPath(parts, host);
}

bool HostPathOf(std::string_view dosPath, std::string& hostPath) {
  DosPathParts parts;
  return ResolveDosPath(dosPath, parts, hostPath) == DosOk;
}

bool DosPathOf(const std::string& hostPath, std::string& dosPath) {
  std::string rest;
  char drive = DriveOfHostPath(NormaliseHost(hostPath), rest);
  if (!drive) return false;
  dosPath = std::string{drive, ':', '\\'};
  for (char c : rest) dosPath += c == '/' ? '\\' : UpperAscii(c);
  return true;
}
