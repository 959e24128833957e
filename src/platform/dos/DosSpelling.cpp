// How a file's name is spelt where the program names it to the sysop: as
// the host spells it, so that a message names the file one finds there.
#include <string>
#include <string_view>

#include "platform/dos/Dos.h"
#include "platform/dos/DosHost.h"

std::string DosHostSpelling(std::string_view dosPath) {
  DosPathParts parts;
  std::string host;
  if (ResolveDosPath(dosPath, parts, host) != DosOk || parts.Components.empty() || parts.TrailingSeparator)
    return std::string(dosPath);
  // The resolver keeps the given spelling of a name that does not exist.
  const std::size_t cut = dosPath.find_last_of("\\/:");
  const std::string_view directory = cut == std::string_view::npos ? std::string_view() : dosPath.substr(0, cut + 1);
  return std::string(directory) + HostNameOf(host);
}
