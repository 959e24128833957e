// The DOS sharing modes as markers: what an open holds, and what it may not
// find another open holding. A host keeps the markers where every process
// sees them (dos/posix/: locks far past the end of the file's data).
#include "platform/dos/DosHost.h"

namespace {

bool ShareOf(std::uint8_t mode, ShareMode& share) {
  switch ((mode >> 4) & 7) {
    case 0: share = ShareMode::Compatibility; return true;
    case 1: share = ShareMode::DenyAll; return true;
    case 2: share = ShareMode::DenyWrite; return true;
    case 3: share = ShareMode::DenyRead; return true;
    case 4: share = ShareMode::DenyNone; return true;
    default: return false;
  }
}

}  // namespace

bool RequestOf(std::uint8_t mode, ShareRequest& request) {
  const std::uint8_t access = mode & 7;
  if (access > AccessReadWrite || !ShareOf(mode, request.Share)) return false;
  request.Read = access != AccessWrite;
  request.Write = access != AccessRead;
  return true;
}

void ShareAsReadOnlyFile(ShareRequest& request) {
  if (request.Share == ShareMode::Compatibility && !request.Write) request.Share = ShareMode::DenyWrite;
}

// Each open holds "open", what it does (reads, writes) and what it denies;
// it conflicts with any open that does what it denies or denies what it
// does. Compatibility mode conflicts with every open of another mode, and
// every open with a compatibility-mode one, as DOS has it between processes.
ShareMarkers MarkersOf(const ShareRequest& request) {
  const bool deniesRead = request.Share == ShareMode::DenyAll || request.Share == ShareMode::DenyRead;
  const bool deniesWrite = request.Share == ShareMode::DenyAll || request.Share == ShareMode::DenyWrite;
  const bool compat = request.Share == ShareMode::Compatibility;
  ShareMarkers markers;
  const bool take[MarkerCount] = {true, request.Read, request.Write, deniesRead, deniesWrite, compat};
  const bool check[MarkerCount] = {compat, deniesRead, deniesWrite, request.Read, request.Write, true};
  for (int m = 0; m < MarkerCount; ++m) {
    markers.Take[m] = take[m];
    markers.Check[m] = check[m];
  }
  return markers;
}
