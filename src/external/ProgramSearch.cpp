// Program names as DOS resolves them: drive, directory, an 8.3 name, the
// .COM, .EXE, .BAT order and the PATH search.
#include <algorithm>
#include <string>

#include "core/TextHelpers.h"
#include "external/ChildRunner.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Process.h"

namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }
bool IsWild(char c) { return c == '?' || c == '*'; }

std::int16_t Failed(PathParts& parts, std::int16_t code) {
  parts.FullPath.clear();
  return code;
}

// The attributes DOS reports in the high byte of the flags (bit 7 cleared).
std::uint16_t AttrBits(std::uint8_t attr) { return static_cast<std::uint16_t>((attr & 0x7F) << 8); }

// What AnalysePath learns, step by step; each step answers 0 or the negative
// result of the analysis.
struct Analysis {
  char Drive = 0;
  std::uint16_t Flags = 0;
  std::string_view Rest;  // what the drive step left of the path
  std::string DirText;    // the directory part as given, ending in a separator
  std::string_view NameText;
  std::string Name, Ext, Directory;
  std::uint8_t DirAttr = AttrDirectory;
};

// An optional drive letter and colon.
std::int16_t TakeDrive(std::string_view path, Analysis& a) {
  std::size_t i = 0;
  while (i < path.size() && IsBlank(path[i])) ++i;
  a.Rest = path.substr(i);
  a.Drive = DosCurrentDrive();
  if (a.Rest.size() >= 2 && a.Rest[1] == ':') {
    char letter = UpperAscii(a.Rest[0]);
    if (letter < 'A' || letter > 'Z') return -4;
    a.Drive = letter;
    a.Flags |= PathDrive;
    a.Rest = a.Rest.substr(2);
  }
  return 0;
}

// The directory part and the name part; a name of dots alone is a directory
// ("." stays, ".." goes up, and every further dot one level more).
std::int16_t SplitDirectory(Analysis& a) {
  std::size_t slash = a.Rest.find_last_of("\\/");
  a.DirText = slash == std::string_view::npos ? std::string() : std::string(a.Rest.substr(0, slash + 1));
  a.NameText = slash == std::string_view::npos ? a.Rest : a.Rest.substr(slash + 1);
  if (a.DirText.size() > 66) return -5;
  if (a.NameText.empty() || a.NameText[0] != '.') return 0;
  if (a.NameText.find_first_not_of('.') != std::string_view::npos) return -3;
  a.DirText += a.NameText.size() == 1 ? "." : "..";
  for (std::size_t extra = 2; extra < a.NameText.size(); ++extra) a.DirText += "\\..";
  a.DirText += "\\";
  a.NameText = {};
  return 0;
}

// The name cut to 8.3 in capitals, and the flags it gives.
std::int16_t SplitName(Analysis& a) {
  std::size_t dot = a.NameText.find('.');
  a.Name = UpperCase(a.NameText.substr(0, std::min<std::size_t>(dot, 8)));
  if (dot != std::string_view::npos) {
    std::string_view after = a.NameText.substr(dot + 1);
    if (after.find('.') != std::string_view::npos) return -3;
    a.Ext = "." + UpperCase(after.substr(0, 3));
  }
  for (char c : a.Name + a.Ext)
    if (IsWild(c)) a.Flags |= PathWildcard;
  if (a.Ext.size() > 1) a.Flags |= PathExtension;
  if (!a.Name.empty()) a.Flags |= PathName;
  return 0;
}

// The full directory, which must exist (a root always does).
std::int16_t ResolveDirectory(Analysis& a) {
  a.Directory = DosCurrentDirectory(a.Drive);
  if (!a.DirText.empty()) {
    a.Flags |= PathDirectory;
    std::string full;
    DosResult r = DosFullPath(std::string(1, a.Drive) + ":" + a.DirText, full);
    if (r == DosInvalidDrive) return -4;
    if (r != DosOk) return -2;
    if (full.empty() || full.back() != '\\') full += '\\';
    a.Directory = full;
  }
  if (a.Directory.size() <= 3) return 0;
  std::string bare = a.Directory.substr(0, a.Directory.size() - 1);
  if (DosGetAttributes(bare, a.DirAttr) != DosOk || !(a.DirAttr & AttrDirectory)) return -2;
  return 0;
}

// Whether the named file exists; in directory mode a directory of that name
// becomes the directory of the result.
std::uint16_t FindNamed(PathMode mode, PathParts& parts, std::uint16_t flags) {
  DosFindData found;
  if (DosFindFirst(parts.FullPath, AttrHidden | AttrSystem | AttrDirectory, found) != DosOk) return flags;
  if (!(found.Attr & AttrDirectory)) return flags | PathExists | AttrBits(found.Attr);
  if (mode != PathMode::Directory) return flags;
  parts.Directory += UpperCase(found.Name) + "\\";
  parts.Name.clear();
  parts.Extension.clear();
  parts.FullPath = parts.Directory;
  return static_cast<std::uint16_t>((flags & ~(PathName | PathExtension)) | PathDirectory | AttrBits(found.Attr));
}

}  // namespace

std::int16_t AnalysePath(std::string_view path, PathMode mode, PathParts& parts) {
  parts = PathParts();
  Analysis a;
  std::int16_t rc = TakeDrive(path, a);
  if (rc == 0) parts.Drive = a.Drive;
  // The drive's current directory must be known.
  if (rc == 0 && DosCurrentDirectory(a.Drive).empty()) rc = -1;
  if (rc == 0) rc = SplitDirectory(a);
  if (rc == 0) rc = SplitName(a);
  if (rc == 0) rc = ResolveDirectory(a);
  if (rc != 0) return Failed(parts, rc);

  parts.Directory = a.Directory;
  parts.Name = a.Name;
  parts.Extension = a.Ext;
  parts.FullPath = a.Directory + a.Name + a.Ext;
  if (a.Flags & PathWildcard) return static_cast<std::int16_t>(a.Flags);
  if (a.Name.empty() && a.Ext.empty()) return static_cast<std::int16_t>(a.Flags | AttrBits(a.DirAttr));
  return static_cast<std::int16_t>(FindNamed(mode, parts, a.Flags));
}

namespace {

// The kind of an existing program file, by its extension.
std::int16_t KindOf(const std::string& ext) { return ext == ".BAT" ? BatchProgram : DirectProgram; }

// Looks for base (a directory and name, no extension) with ext, or with
// each of the program extensions in turn; the hit goes to hit.
std::int16_t FindIn(const std::string& base, const std::string& ext, std::string& hit) {
  static constexpr const char* Tried[] = {".COM", ".EXE", ".BAT"};
  if (!ext.empty()) {
    PathParts parts;
    std::int16_t flags = AnalysePath(base + ext, PathMode::Program, parts);
    if (flags < 0 || !(flags & PathExists)) return 0;
    hit = parts.FullPath;
    return KindOf(parts.Extension);
  }
  for (const char* tried : Tried) {
    PathParts parts;
    std::int16_t flags = AnalysePath(base + tried, PathMode::Program, parts);
    if (flags >= 0 && (flags & PathExists)) {
      hit = parts.FullPath;
      return KindOf(tried);
    }
  }
  return 0;
}

}  // namespace

std::int16_t ResolveProgram(CountedString<255>& name) {
  if (name.Empty()) return InterpreterPath().Empty() ? -7 : InterpreterOnly;
  PathParts parts;
  std::int16_t flags = AnalysePath(name.View(), PathMode::Program, parts);
  if (flags < 0) return flags;
  if ((flags & PathWildcard) || !(flags & PathName)) return -3;

  std::string ext = (flags & PathExtension) ? parts.Extension : std::string();
  std::string hit;
  std::int16_t kind = FindIn(parts.Directory + parts.Name, ext, hit);
  if (kind == 0 && !(flags & (PathDrive | PathDirectory))) {
    std::string list = DosGetEnv("PATH");
    std::size_t start = 0;
    while (kind == 0 && start <= list.size()) {
      std::size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      std::string element = list.substr(start, end - start);
      start = end + 1;
      if (element.empty()) continue;
      if (!IsSlash(element.back())) element += '\\';
      kind = FindIn(element + parts.Name, ext, hit);
    }
  }
  if (kind > 0) name = hit;
  return kind;
}
