// The archive reader on what a sysop meets: the listing of a zip of 10000
// members (the viewer), the description of a small upload (F3, F5) as zip
// and as ARC (through unar), one
// whose FILE_ID.DIZ unpacks to 256 MiB (read to the cap only), and a tar.gz
// whose description lies behind 256 MiB to unpack (stopped by the limit).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "archives/ArchiveDescription.h"
#include "archives/ArchiveReader.h"
#include "fixtures/ArchiveMaker.h"
#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"
#include "support/BenchmarkRun.h"

namespace {

struct Files {
  TempDir dir;
  std::string manyZip, smallZip, hugeDiz, slowTarGz, smallArc;

  std::string Write(const std::string& name, const std::string& bytes) {
    WriteHostFile(dir / name, bytes);
    std::string dos;
    DosPathOf(dir / name, dos);
    return dos;
  }
  Files() {
    std::vector<TestMember> many;
    for (int i = 0; i < 10000; ++i) many.push_back({.Name = "DIR/FILE" + std::to_string(i) + ".TXT", .Bytes = "x"});
    manyZip = Write("MANY.ZIP", MakeArchive(ArchiveKind::Zip, many));
    const std::string diz = "A SMALL UPLOAD v1.0\r\nwith a description\r\n";
    smallZip = Write("SMALL.ZIP", MakeArchive(ArchiveKind::Zip, {{.Name = "PROG.EXE", .Bytes = "MZ", .Size = 100000},
                                                                 {.Name = "FILE_ID.DIZ", .Bytes = diz}}));
    smallArc = Write("SMALL.ARC", MakeArchive(ArchiveKind::Arc, {{.Name = "PROG.EXE", .Bytes = "MZ", .Size = 100000},
                                                                 {.Name = "FILE_ID.DIZ", .Bytes = diz}}));
    hugeDiz =
        Write("HUGE.ZIP", MakeArchive(ArchiveKind::Zip, {{.Name = "FILE_ID.DIZ", .Bytes = diz, .Size = 256 << 20}}));
    slowTarGz = Write("SLOW.TGZ", MakeArchive(ArchiveKind::TarGz,
                                              {{.Name = "ZEROS", .Bytes = std::string(1, '\0'), .Size = 256LL << 20},
                                               {.Name = "FILE_ID.DIZ", .Bytes = diz}}));
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

void ListTenThousandMembers(benchmark::State& state) {
  Files& files = TheFiles();
  for (auto _ : state) {
    int handle = -1;
    DosOpen(files.manyZip, AccessRead | ShareDenyNone, handle);
    ArchiveListing listing;
    ListArchive(handle, listing);
    DosClose(handle);
    if (listing.Members.size() != 10000) state.SkipWithError("not every member listed");
  }
  state.counters["members/s"] =
      benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ListTenThousandMembers)->Unit(benchmark::kMillisecond);

void DescriptionOf(benchmark::State& state, const std::string& path, DescriptionOutcome expected) {
  for (auto _ : state)
    if (ReadArchiveDescription(path).Outcome != expected) state.SkipWithError("unexpected outcome");
}

void SmallUploadDescription(benchmark::State& state) {
  DescriptionOf(state, TheFiles().smallZip, DescriptionOutcome::Taken);
}
BENCHMARK(SmallUploadDescription)->Unit(benchmark::kMicrosecond);

// The same upload as ARC: lsar lists it, unar unpacks the description
// (two helper runs, where unar is installed).
void SmallArcDescriptionThroughUnar(benchmark::State& state) {
  DescriptionOf(state, TheFiles().smallArc, DescriptionOutcome::Taken);
}
BENCHMARK(SmallArcDescriptionThroughUnar)->Unit(benchmark::kMillisecond);

void DescriptionOf256MiBReadToTheCap(benchmark::State& state) {
  DescriptionOf(state, TheFiles().hugeDiz, DescriptionOutcome::Taken);
}
BENCHMARK(DescriptionOf256MiBReadToTheCap)->Unit(benchmark::kMicrosecond);

// The default limit of 5 s would dominate; how long unpacking 256 MiB takes
// shows whether the limit is ever reached on such a file.
void DescriptionBehind256MiBOfTarGz(benchmark::State& state) {
  DescriptionOf(state, TheFiles().slowTarGz, DescriptionOutcome::Taken);
}
BENCHMARK(DescriptionBehind256MiBOfTarGz)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  return RunBenchmarksOrFail();
}
