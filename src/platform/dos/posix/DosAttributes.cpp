// DOS file attributes on the host: the stat's bits and user.DOSATTRIB.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/dos/Dos.h"
#include "platform/dos/posix/PosixHost.h"

// Combines two sources into one DOS attribute byte: the host mode, whose owner write bit decides
// read-only, and a stored extended attribute. Reading takes a stat and the stored text and hands
// both to the AttributesOf overloads. Setting splits the byte again, and its order matters: write
// permission first, then the stored value, then the final mode.
std::uint8_t AttributesOf(const FileStatus& st, std::string_view name, std::string_view stored) {
  return AttributesOf(S_ISDIR(st.Mode), (st.Mode & S_IWUSR) != 0, name, stored);
}

std::uint8_t HostAttributes(const std::string& hostPath, const FileStatus& st, std::string_view name) {
  char value[DosAttribMaxBytes];
  const ssize_t n = ::getxattr(hostPath.c_str(), DosAttribName, value, sizeof value);
  // A missing, unreadable or overlong value makes n negative and counts as nothing stored.
  return AttributesOf(st, name, std::string_view(value, n > 0 ? static_cast<std::size_t>(n) : 0));
}

DosResult DosGetAttributes(std::string_view path, std::uint8_t& attr) {
  DosPathParts parts;
  std::string host;
  if (DosResult r = ResolveDosPath(path, parts, host)) return r;
  FileStatus st{};
  if (HostStat(host.c_str(), st) != 0) return DosCodeForOpen(errno, host);
  attr = HostAttributes(host, st, parts.Components.empty() ? "" : parts.Components.back());
  return DosOk;
}

DosResult DosSetAttributes(std::string_view path, std::uint8_t attr) {
  DosPathParts parts;
  std::string host;
  if (DosResult r = ResolveDosPath(path, parts, host)) return r;
  FileStatus st{};
  if (HostStat(host.c_str(), st) != 0) return DosCodeForOpen(errno, host);
  // A directory may be given its own directory bit; on a file that bit is refused before anything
  // changes.
  if (S_ISDIR(st.Mode)) attr &= static_cast<std::uint8_t>(~AttrDirectory);
  if (attr & (AttrVolume | AttrDirectory)) return Refuse(DosAccessDenied, DosCause::None);

  // Read-only clears all three write bits, but lifting it returns only the owner's: 0664 becomes
  // 0444, then 0644.
  mode_t finalMode = (attr & AttrReadOnly) ? (st.Mode & ~mode_t{0222}) : (st.Mode | S_IWUSR);
  finalMode &= 07777;
  // Writing a user attribute needs write permission: lift read-only first.
  if (!(st.Mode & S_IWUSR) && ::chmod(host.c_str(), (st.Mode & 07777) | S_IWUSR) != 0)
    return Refuse(DosAccessDenied, CauseOfHostError(errno));
  std::uint8_t stored = attr & StoredAttrMask;
  int rc;
  if (stored) {
    std::string text = FormatDosAttrib(stored);
    rc = ::setxattr(host.c_str(), DosAttribName, text.data(), text.size(), 0);
  } else {
    rc = ::removexattr(host.c_str(), DosAttribName);
    if (rc != 0 && (errno == ENODATA || errno == ENOTSUP)) rc = 0;
  }
  // Saved now, since the chmod below may overwrite errno.
  int xattrError = rc == 0 ? 0 : errno;
  if (::chmod(host.c_str(), finalMode) != 0) return Refuse(DosAccessDenied, CauseOfHostError(errno));
  if (xattrError) {
    // Hidden and system cannot be kept where the file system has no
    // extended attributes (a dot-file is hidden without them); archive is
    // no loss.
    bool hiddenByName =
        !parts.Components.empty() && !parts.Components.back().empty() && parts.Components.back()[0] == '.';
    // With hidden and archive asked, ".profile" needs nothing stored and succeeds, while "notes"
    // needs hidden and is refused.
    std::uint8_t needed = stored & (AttrSystem | (hiddenByName ? 0 : AttrHidden));
    if (needed) return Refuse(DosAccessDenied, CauseOfHostError(xattrError));
  }
  return DosOk;
}
