// The load of a full area: 16380 records and a directory of as many files,
// against the floor (reading the database and searching the directory, no
// merge) and against a merge that compares every directory entry with every
// entry; and the sort of 16380 entries by each order.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/ListerApp.h"
#include "core/SettingsRecord.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "filelist/Listing.h"
#include "filelist/Sorting.h"
#include "fixtures/BbsInstallation.h"
#include "fixtures/StartedCore.h"
#include "fixtures/TempDir.h"
#include "platform/console/Console.h"
#include "platform/console/ScriptedConsole.h"
#include "platform/dos/Dos.h"
#include "support/BenchmarkRun.h"

namespace {

constexpr const char* AreaDir = "C:\\FILES\\BIG\\";
constexpr const char* DbPath = "C:\\BBS\\AREAS\\BIG.DAT";
// 16000 records of which 200 repeat the name before them (15800 names), and
// 15800 + 378 files: with "." and ".." the listing holds exactly 16380.
constexpr int Records = 16000;
constexpr int DiskOnly = 378;

std::string FileName(int i) { return "f" + std::to_string(100000 + i).substr(1) + ".zip"; }

struct World {
  TempDir root;
  BbsInstallation bbs{root.Path()};
  ScriptedConsole console;
  std::unique_ptr<ListerCore> core;

  World() {
    SetConsole(&console);
    TestArea& area = bbs.Conference("Main", 1).Area("Big", AreaDir, "BIG.DAT");
    int name = 0;
    for (int i = 0; i < Records; ++i) {
      bool repeat = i % 80 == 79;  // 200 of them
      if (!repeat) ++name;
      TestFile f;
      f.Name = FileName(name);
      f.Size = i;
      if (repeat) area.RecordOnly(f);
      else area.Online(f);
    }
    for (int i = 0; i < DiskOnly; ++i) area.DiskOnly({.Name = "d" + FileName(i), .Size = i});
    bbs.Write();
    bbs.InstallAsProgram();
    core = std::make_unique<StartedCore>();
    SetPath(*core, AreaDir);
    FindCurrentArea(*core);
    Settings.AutoSnap = 0;  // the load alone: no descriptions to derive
  }
};

World* world = nullptr;

void BM_LoadListing(benchmark::State& state) {
  for (auto _ : state) {
    LoadListing(*world->core);
    benchmark::DoNotOptimize(world->core->Entries.Count());
  }
  if (world->core->Entries.Count() != EntryListLimit || world->core->ListingIncomplete)
    state.SkipWithError("the listing is not the full 16380 entries");
}

// Reading the database and searching the directory, with nothing merged: what
// no load can go below.
void BM_Floor(benchmark::State& state) {
  for (auto _ : state) {
    EntryList<ListEntry> entries(20, 20);
    std::int16_t total = 0;
    ReadAreaDatabase(DbPath, entries, total);
    DosFindData found;
    int count = 0;
    for (DosResult rc = DosFindFirst(std::string(AreaDir) + "*.*", ListingSearchAttr, found); rc == DosOk;
         rc = DosFindNext(found))
      ++count;
    benchmark::DoNotOptimize(count);
    if (total != Records || count < Records - 200 + DiskOnly) state.SkipWithError("the area was not read whole");
  }
}

// The merge as a full pass over the list for every directory entry.
void BM_NaiveMerge(benchmark::State& state) {
  for (auto _ : state) {
    EntryList<ListEntry> entries(20, 20);
    std::int16_t total = 0;
    ReadAreaDatabase(DbPath, entries, total);
    DosFindData found;
    for (DosResult rc = DosFindFirst(std::string(AreaDir) + "*.*", ListingSearchAttr, found); rc == DosOk;
         rc = DosFindNext(found)) {
      std::string name = (found.Attr & AttrDirectory) ? UpperCase(found.Name) : LowerCase(found.Name);
      bool matched = false;
      entries.ForEach([&](ListEntry& e) {
        if (e.Name.View() == name) {
          MergeDirEntry(e, found);
          matched = true;
        }
      });
      if (!matched && !entries.Full()) {
        auto e = NewEntry(total++);
        MergeDirEntry(*e, found);
        entries.Append(std::move(e));
      }
    }
    benchmark::DoNotOptimize(entries.Count());
    if (entries.Count() != EntryListLimit) state.SkipWithError("the merge is not the full 16380 entries");
  }
}

void BM_Sort(benchmark::State& state, EntryLess less) {
  LoadListing(*world->core);
  EntryList<ListEntry>& entries = world->core->Entries;
  if (entries.Count() != EntryListLimit) state.SkipWithError("the listing is not the full 16380 entries");
  for (auto _ : state) {
    state.PauseTiming();
    SortList(entries, LessByOrder);
    state.ResumeTiming();
    SortList(entries, less);
  }
}

}  // namespace

BENCHMARK(BM_LoadListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveMerge)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort, Name, LessByName)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort, Ext, LessByExt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort, Time, LessByTime)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort, Size, LessBySize)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort, Order, LessByOrder)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::fprintf(stderr, "building an area of %d records and %d files ...\n", Records, Records - 200 + DiskOnly);
  world = new World;
  const int status = RunBenchmarksOrFail();
  benchmark::Shutdown();
  world->core.reset();
  delete world;
  SetConsole(nullptr);
  return status;
}
