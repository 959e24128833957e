// What the drive table asks of a POSIX host: the working directory, real
// directories, and the names a directory holds.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/AsciiCase.h"
#include "platform/dos/posix/PosixHost.h"

namespace {

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

}  // namespace

std::string HostWorkingDirectory() {
  std::string buffer(PATH_MAX, '\0');
  // A path longer than the buffer fails with ERANGE, so the buffer doubles until it fits; every
  // other failure falls back to the root.
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

bool HostDirectoryPath(const std::string& path, std::string& canonical) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return false;
  std::string root(real);
  // realpath allocated this string, so it is freed once copied.
  std::free(real);
  FileStatus st{};
  if (HostStat(root.c_str(), st) != 0 || !S_ISDIR(st.Mode)) return false;
  // Written only on success, so the caller's old value survives a failure.
  canonical = std::move(root);
  return true;
}

bool HostNameExists(const std::string& path) {
  FileStatus st{};
  return HostLstat(path.c_str(), st) == 0;
}

// scanFailure is set only when opening or reading fails; a missing directory just gives an empty
// name. The caller must set its starting value.
std::string HostFindFolded(const std::string& dir, const std::string& name, DosResult& scanFailure) {
  FileOps& ops = ActiveFileOps();
  FileDirectory* d = ops.Opendir(dir.c_str());
  if (!d) {
    if (errno != ENOENT && errno != ENOTDIR) scanFailure = DosCodeForScan(errno);
    return "";
  }
  std::string best;
  DirectoryEntry e;
  for (;;) {
    // Readdir returns false both at the end and on an error; only an errno cleared beforehand
    // tells them apart.
    errno = 0;
    if (!ops.Readdir(d, e)) {
      if (errno != 0) scanFailure = DosCodeForScan(errno);
      break;
    }
    const std::string& candidate = e.Name;
    if (candidate == "." || candidate == "..") continue;
    // The smallest match in byte order wins, so the result does not depend on directory order: of
    // "Readme" and "README", "README" is taken.
    if (SameFolded(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  ops.Closedir(d);
  return best;
}
