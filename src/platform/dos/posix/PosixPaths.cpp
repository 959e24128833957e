// What the drive table asks of a POSIX host: the working directory, real
// directories, and the names a directory holds.
#include <dirent.h>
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
  std::free(real);
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  canonical = std::move(root);
  return true;
}

bool HostNameExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string HostFindFolded(const std::string& dir, const std::string& name, DosResult& scanFailure) {
  FileOps& ops = ActiveFileOps();
  DIR* d = ops.Opendir(dir.c_str());
  if (!d) {
    if (errno != ENOENT && errno != ENOTDIR) scanFailure = DosCodeForScan(errno);
    return "";
  }
  std::string best;
  for (;;) {
    errno = 0;
    dirent* e = ops.Readdir(d);
    if (!e) {
      if (errno != 0) scanFailure = DosCodeForScan(errno);
      break;
    }
    std::string_view candidate(e->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (SameFolded(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  ops.Closedir(d);
  return best;
}
