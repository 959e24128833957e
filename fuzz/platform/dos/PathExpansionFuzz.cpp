// Path expansion on any text: it never fails but with a DOS code, and what it
// gives is a full DOS path that expands to itself and whose host path stays
// below the drive's root.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos/Dos.h"

namespace {

bool HasComponent(std::string_view path, char separator, std::string_view name) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(separator, start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == name) return true;
    start = end + 1;
  }
  return false;
}

void CheckFull(std::string_view in) {
  std::string full;
  DosResult r = DosFullPath(in, full);
  if (r != DosOk) {
    if (r != DosInvalidDrive && r != DosPathNotFound) std::abort();
    return;
  }
  if (full.size() < 3 || full[1] != ':' || full[2] != '\\') std::abort();
  if (DriveHostRoot(full[0]).empty()) std::abort();
  for (char c : full)
    if ((c >= 'a' && c <= 'z') || c == '/') std::abort();
  std::string_view rest = std::string_view(full).substr(3);
  if (HasComponent(rest, '\\', ".") || HasComponent(rest, '\\', "..")) std::abort();
  if (full.find("\\\\") != std::string::npos) std::abort();
  std::string again;
  if (DosFullPath(full, again) != DosOk || again != full) std::abort();

  std::string host;
  if (!HostPathOf(in, host)) std::abort();
  std::string root = DriveHostRoot(full[0]);
  if (host.compare(0, root.size(), root) != 0) std::abort();
  if (HasComponent(host, '/', "..") || HasComponent(host, '/', ".")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    ResetDriveTable();
    MapDrive('U', "/usr");
    FinishDriveTable();
    return true;
  }();
  (void)ready;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckFull(text);

  // The same bytes as a pattern and a name, split at the first newline.
  std::size_t cut = text.find('\n');
  std::string_view pattern = text.substr(0, cut);
  std::string_view name = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  bool matched = DosWildcardMatch(pattern, name);
  if (pattern == "*" && !matched) std::abort();
  if (IsDosName(name) && name.size() > 12) std::abort();
  return 0;
}
