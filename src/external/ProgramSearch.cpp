// Program names as DOS resolves them: drive, directory, an 8.3 name, the
// .COM, .EXE, .BAT order and the PATH search.
#include <string>

#include "external/ChildRunner.h"
#include "core/TextHelpers.h"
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

}  // namespace

std::int16_t AnalysePath(std::string_view path, PathMode mode, PathParts& parts) {
  parts = PathParts();
  std::uint16_t flags = 0;
  std::size_t i = 0;
  while (i < path.size() && IsBlank(path[i])) ++i;
  std::string_view rest = path.substr(i);

  char drive = DosCurrentDrive();
  if (rest.size() >= 2 && rest[1] == ':') {
    char letter = UpperCase(rest.substr(0, 1))[0];
    if (letter < 'A' || letter > 'Z') return Failed(parts, -4);
    drive = letter;
    flags |= PathDrive;
    rest = rest.substr(2);
  }
  parts.Drive = drive;
  std::string current = DosCurrentDirectory(drive);
  if (current.empty()) return Failed(parts, -1);

  std::size_t slash = rest.find_last_of("\\/");
  std::string dirText = slash == std::string_view::npos ? std::string() : std::string(rest.substr(0, slash + 1));
  std::string_view nameText = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (dirText.size() > 66) return Failed(parts, -5);

  if (!nameText.empty() && nameText[0] == '.') {
    if (nameText.find_first_not_of('.') != std::string_view::npos) return Failed(parts, -3);
    // "." stays, ".." goes up, and every further dot one level more.
    dirText += nameText.size() == 1 ? "." : "..";
    for (std::size_t extra = 2; extra < nameText.size(); ++extra) dirText += "\\..";
    dirText += "\\";
    nameText = {};
  }

  std::size_t dot = nameText.find('.');
  std::string name(nameText.substr(0, dot));
  std::string ext;
  if (dot != std::string_view::npos) {
    std::string_view after = nameText.substr(dot + 1);
    if (after.find('.') != std::string_view::npos) return Failed(parts, -3);
    ext = "." + std::string(after.substr(0, 3));
  }
  if (name.size() > 8) name.resize(8);
  name = UpperCase(name);
  ext = UpperCase(ext);
  for (char c : name + ext)
    if (IsWild(c)) flags |= PathWildcard;
  if (ext.size() > 1) flags |= PathExtension;
  if (!name.empty()) flags |= PathName;

  std::string directory = current;
  if (!dirText.empty()) {
    flags |= PathDirectory;
    std::string given = std::string(1, drive) + ":" + dirText;
    std::string full;
    DosResult r = DosFullPath(given, full);
    if (r == DosInvalidDrive) return Failed(parts, -4);
    if (r != DosOk) return Failed(parts, -2);
    if (full.empty() || full.back() != '\\') full += '\\';
    directory = full;
  }
  // Every directory named must exist; a root always does.
  std::uint8_t dirAttr = AttrDirectory;
  if (directory.size() > 3) {
    std::string bare = directory.substr(0, directory.size() - 1);
    if (DosGetAttributes(bare, dirAttr) != DosOk || !(dirAttr & AttrDirectory)) return Failed(parts, -2);
  }
  parts.Directory = directory;
  parts.Name = name;
  parts.Extension = ext;
  parts.FullPath = directory + name + ext;

  if (flags & PathWildcard) return static_cast<std::int16_t>(flags);
  if (name.empty() && ext.empty()) return static_cast<std::int16_t>(flags | AttrBits(dirAttr));

  DosFindData found;
  if (DosFindFirst(parts.FullPath, AttrHidden | AttrSystem | AttrDirectory, found) == DosOk) {
    if (!(found.Attr & AttrDirectory)) {
      flags |= PathExists | AttrBits(found.Attr);
    } else if (mode == PathMode::Directory) {
      parts.Directory += UpperCase(found.Name) + "\\";
      parts.Name.clear();
      parts.Extension.clear();
      parts.FullPath = parts.Directory;
      flags = static_cast<std::uint16_t>((flags & ~(PathName | PathExtension)) | PathDirectory | AttrBits(found.Attr));
    }
  }
  return static_cast<std::int16_t>(flags);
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
