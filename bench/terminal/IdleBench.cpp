// CPU time of an idle program: the main loop asks for a key over and over
// while nobody types. Runs on a pseudo-terminal, so it needs no real one.
// Usage: bench_terminal_idle [seconds]   (default 10)
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/console/Console.h"
#include "platform/console/Keyboard.h"
#include "platform/console/TerminalConsole.h"
#include "platform/console/Video.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Drain(int fd) {
  char buffer[4096];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    return 1;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  if (write(master, "\x1b[?62c", 6) != 6) return 1;  // answer the device attributes query
  TerminalConsole console;
  if (!console.OpenTerminal(slave)) {
    std::fprintf(stderr, "no terminal\n");
    return 1;
  }
  SetConsole(&console);
  for (int i = 0; i < VideoBytes; i += 2) {
    Video().Bytes[i] = static_cast<std::uint8_t>('A' + (i / 2) % 26);
    Video().Bytes[i + 1] = 0x1E;
  }
  KeyPressed();
  Drain(master);

  long polls = 0, waiting = 0;
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  while (elapsed < seconds) {
    if (KeyPressed()) ++waiting;
    ++polls;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double cpu = CpuSeconds() - cpuBefore;
  Drain(master);
  SetConsole(nullptr);
  console.Close();
  std::printf("idle poll loop: %.1f s wall, %ld polls (%.1f per second), %ld with a key\n", elapsed, polls,
              static_cast<double>(polls) / elapsed, waiting);
  std::printf("CPU user+sys: %.3f s = %.2f%% of one core (aim: under 1%%)\n", cpu, 100.0 * cpu / elapsed);
  return 0;
}
