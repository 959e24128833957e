// A helper run with bounds: its file size limit holds from the first
// instruction of its program, not from a moment after it started.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "fixtures/TempDir.h"
#include "platform/dos/BoundedChild.h"

namespace {

void Put(std::string& bytes, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A static x86-64 Linux program of a few instructions and nothing before
// them (no loader, no C library): it creates the file at path and writes 64
// bytes to it twice, then exits with status 0. Its first write is its
// fourth instruction.
std::string WriterProgram(const std::string& path) {
  constexpr std::uint64_t Base = 0x400000, CodeAt = 64 + 56;
  const std::string code =
      std::string(
          "\xb8\x02\x00\x00\x00"          // mov eax, 2 (open)
          "\x48\x8d\x3d\x40\x00\x00\x00"  // lea rdi, [rip + 64]: the path after the code
          "\xbe\x41\x02\x00\x00"          // mov esi, O_WRONLY | O_CREAT | O_TRUNC
          "\xba\x80\x01\x00\x00"          // mov edx, 0600
          "\x0f\x05"                      // syscall
          "\x49\x89\xc4",                 // mov r12, rax
          27) +
      std::string(
          "\xb8\x01\x00\x00\x00"  // mov eax, 1 (write)
          "\x4c\x89\xe7"          // mov rdi, r12
          "\xbe\x00\x00\x40\x00"  // mov esi, Base: the program's own bytes
          "\xba\x40\x00\x00\x00"  // mov edx, 64
          "\x0f\x05",             // syscall
          20) +
      std::string("\xb8\x01\x00\x00\x00\x4c\x89\xe7\xbe\x00\x00\x40\x00\xba\x40\x00\x00\x00\x0f\x05", 20) +
      std::string(
          "\xb8\x3c\x00\x00\x00"  // mov eax, 60 (exit)
          "\x31\xff"              // xor edi, edi
          "\x0f\x05",             // syscall
          9) +
      path + std::string(1, '\0');
  const std::uint64_t size = CodeAt + code.size();
  std::string elf(
      "\x7f"
      "ELF\x02\x01\x01",
      7);
  elf.append(9, '\0');
  Put(elf, 2, 2);              // an executable
  Put(elf, 0x3e, 2);           // x86-64
  Put(elf, 1, 4);              // version
  Put(elf, Base + CodeAt, 8);  // entry
  Put(elf, 64, 8);             // program headers
  Put(elf, 0, 8);              // no section headers
  Put(elf, 0, 4);
  Put(elf, 64, 2);
  Put(elf, 56, 2);
  Put(elf, 1, 2);
  Put(elf, 0, 2);
  Put(elf, 0, 2);
  Put(elf, 0, 2);
  Put(elf, 1, 4);  // one loaded segment: the whole file, read and execute
  Put(elf, 5, 4);
  Put(elf, 0, 8);
  Put(elf, Base, 8);
  Put(elf, Base, 8);
  Put(elf, size, 8);
  Put(elf, size, 8);
  Put(elf, 0x1000, 8);
  return elf + code;
}

// RunBounded on a thread of its own that runs at idle priority, on one CPU
// with the helper it starts (which is reset to the normal priority): the
// helper's program runs before its parent can do anything more, so a limit
// set from outside once the helper has started always comes too late.
BoundedResult RunBoundedWhileParentIdles(const BoundedRequest& request) {
  BoundedResult result;
  std::thread parent([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const sched_param idle{};
    ASSERT_EQ(sched_setscheduler(0, SCHED_IDLE | SCHED_RESET_ON_FORK, &idle), 0);
    result = RunBounded(request);
  });
  parent.join();
  return result;
}

TEST(BoundedChild, TheSizeLimitHoldsFromTheProgramsFirstInstruction) {
#if !defined(__x86_64__) || !defined(__linux__)
  GTEST_SKIP() << "the writer is an x86-64 Linux program";
#endif
  TempDir dir;
  const std::string program = dir / "writer", written = dir / "written";
  WriteHostFile(program, WriterProgram(written));
  ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    std::filesystem::remove(written);
    BoundedRequest writer;
    writer.Program = program;
    writer.MaxFileBytes = 64;
    const BoundedResult result = RunBoundedWhileParentIdles(writer);
    EXPECT_EQ(result.End, BoundedEnd::Signalled) << "the second write is past the limit";
    ASSERT_TRUE(std::filesystem::exists(written));
    ASSERT_EQ(std::filesystem::file_size(written), 64u) << "the file grew past the limit";
  }
  // Without a limit the same program writes both.
  std::filesystem::remove(written);
  BoundedRequest unbounded;
  unbounded.Program = program;
  const BoundedResult result = RunBoundedWhileParentIdles(unbounded);
  EXPECT_EQ(result.End, BoundedEnd::Exited);
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(std::filesystem::file_size(written), 128u);
}

}  // namespace

namespace {

// A start whose standard handle cannot be set up is a failed start: the
// helper never runs on the parent's own handles instead (it would read
// zirk's terminal as its input).
TEST(BoundedChild, AHandleThatCannotBeGivenFailsTheStart) {
  BoundedRequest reader;
  reader.Program = "cat";
  reader.InputHandle = 999;  // not open
  EXPECT_EQ(RunBounded(reader).End, BoundedEnd::NotStarted);
}

}  // namespace
