// DOS sharing modes between processes, kept as open-file-description locks
// on bytes far past the end of any data.
//
// Every open takes shared markers: "open", "reads", "writes", "denies read",
// "denies write", "compatibility". Each marker is a range of slots: slot 0
// holds the read locks of descriptors that can read, slots 1-63 one write
// lock each for descriptors that can only write (the host allows only write
// locks on those). An open conflicts when another descriptor holds a marker
// its request rules out; a lock query over the whole range of a marker sees
// every holder but ourselves.
//
// The markers are taken first and checked afterwards, so two conflicting
// opens can never both succeed: whichever checks last sees the other. A
// descriptor that can write also holds the gate byte while it takes and
// checks, so writers do not refuse each other by mistake; a reader that
// meets a half-done open of another process answers 5 and is retried.
//
// No lock is ever waited for in the host: a gate held past a few
// milliseconds (another program's lock over the whole file, a stopped
// process) answers 5 like any other conflict, and the caller's retry shows
// that it waits and can be cancelled.
#include <time.h>

#include <cerrno>
#include <initializer_list>

#include "platform/dos/posix/PosixHost.h"

namespace {

constexpr std::int64_t ShareBase = 0x7FFFFFFF00000000;
constexpr std::int64_t SlotsPerMarker = 64;
// Another zirk holds the gate for a few microseconds while it opens; these
// short tries outlast that without the caller's 300 ms pause.
constexpr int GateTries = 20;
constexpr long GatePauseNs = 500000;

std::int64_t MarkerStart(int marker) { return ShareBase + SlotsPerMarker * (marker + 1); }

bool Unsupported(int err) { return err == EINVAL || err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS; }

LockRange Range(LockKind kind, std::int64_t start, std::int64_t length) { return LockRange{kind, start, length}; }

int LockRetrying(FileOps& ops, int fd, LockCommand command, LockRange& lock) {
  int rc;
  do rc = ops.Lock(fd, command, lock);
  while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

// 0, EAGAIN when every write slot is taken, or the host's error.
int TakeMarker(FileOps& ops, int fd, int marker, bool readable) {
  if (readable) {
    LockRange lock = Range(LockKind::Read, MarkerStart(marker), 1);
    return LockRetrying(ops, fd, LockCommand::Set, lock);
  }
  for (std::int64_t slot = 1; slot < SlotsPerMarker; ++slot) {
    LockRange lock = Range(LockKind::Write, MarkerStart(marker) + slot, 1);
    int err = LockRetrying(ops, fd, LockCommand::Set, lock);
    if (err != EAGAIN && err != EACCES) return err;
  }
  return EAGAIN;
}

// 1 held by another descriptor, 0 free, -1 the host cannot tell.
int MarkerHeld(FileOps& ops, int fd, int marker) {
  LockRange lock = Range(LockKind::Write, MarkerStart(marker), SlotsPerMarker);
  if (LockRetrying(ops, fd, LockCommand::Query, lock) != 0) return -1;
  return lock.Kind == LockKind::Unlocked ? 0 : 1;
}

void Unlock(FileOps& ops, int fd, std::int64_t start, std::int64_t length) {
  LockRange lock = Range(LockKind::Unlocked, start, length);
  LockRetrying(ops, fd, LockCommand::Set, lock);
}

bool Busy(int err) { return err == EAGAIN || err == EACCES; }

// 0 with the gate taken, EAGAIN while another holds it, or the host's error.
int TakeGate(FileOps& ops, int fd) {
  int err = 0;
  for (int attempt = 0; attempt < GateTries; ++attempt) {
    if (attempt > 0) {
      struct timespec pause {
        0, GatePauseNs
      };
      ::nanosleep(&pause, nullptr);
    }
    LockRange gate = Range(LockKind::Write, ShareBase, 1);
    err = LockRetrying(ops, fd, LockCommand::Set, gate);
    if (!Busy(err)) return err;
  }
  return EAGAIN;
}

DosResult Conflict() { return Refuse(DosAccessDenied, DosCause::SharingConflict); }

// Takes the markers marked in take. False when that settles the open: result
// is then the refusal, or 0 where the host keeps no such locks.
bool TakeMarkers(FileOps& ops, int fd, bool fdReadable, const bool (&take)[MarkerCount], DosResult& result) {
  for (int m = 0; m < MarkerCount; ++m) {
    if (!take[m]) continue;
    int err = TakeMarker(ops, fd, m, fdReadable);
    if (err == 0) continue;
    if (Busy(err)) result = Conflict();
    else result = Unsupported(err) ? DosOk : Refuse(DosAccessDenied, DosCause::None);
    return false;
  }
  return true;
}

// Whether another descriptor holds one of the markers marked in check.
// Every open takes "open" first, so where that is checked, its one query
// answers for all the others.
bool AnyHeld(FileOps& ops, int fd, const bool (&check)[MarkerCount]) {
  if (check[MarkOpen]) return MarkerHeld(ops, fd, MarkOpen) == 1;
  for (int m = 0; m < MarkerCount; ++m)
    if (check[m] && MarkerHeld(ops, fd, m) == 1) return true;
  return false;
}

}  // namespace

namespace {

DosResult Acquire(FileOps& ops, int fd, bool fdReadable, bool fdWritable, const ShareRequest& request,
                  bool gateUntilClose) {
  if (!fdReadable && !fdWritable) return DosOk;
  const ShareMarkers markers = MarkersOf(request);

  bool gated = false;
  if (fdWritable) {
    int err = TakeGate(ops, fd);
    if (err != 0 && Unsupported(err)) return DosOk;  // no locks here: sharing is not emulated
    if (err == EAGAIN) return Conflict();
    gated = err == 0;
  }
  auto finish = [&](DosResult result) {
    if (result != DosOk) Unlock(ops, fd, MarkerStart(0), SlotsPerMarker * MarkerCount);
    if (gated && (result != DosOk || !gateUntilClose)) Unlock(ops, fd, ShareBase, 1);
    return result;
  };

  DosResult taken = DosOk;
  if (!TakeMarkers(ops, fd, fdReadable, markers.Take, taken)) return finish(taken);
  return finish(AnyHeld(ops, fd, markers.Check) ? Conflict() : DosOk);
}

}  // namespace

DosResult AcquireShare(FileOps& ops, int fd, bool fdReadable, bool fdWritable, const ShareRequest& request) {
  return Acquire(ops, fd, fdReadable, fdWritable, request, false);
}

DosResult AcquireShareUntilClose(FileOps& ops, int fd, bool fdReadable, bool fdWritable, const ShareRequest& request) {
  return Acquire(ops, fd, fdReadable, fdWritable, request, true);
}
