#pragma once
// For a forked child only: a mount namespace of its own (through a user
// namespace where needed) with a fresh file system mounted on dir. False
// where the host allows neither.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <string>

inline bool EnterPrivateMount(const std::string& dir, const char* type, const char* options) {
  uid_t uid = ::getuid();
  gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  return ::mount("zirk", dir.c_str(), type, 0, options) == 0;
}

// Exit code of a child that could not mount: the test is skipped.
constexpr int MountRefused = 77;
