// The index of every area on a board of 100 areas with 2,000 records and
// files each (200,000 records, about 107 MB of databases): the first
// duplicate check (every database read into the index) against reading
// every database once, apart and in alternating pairs (FirstCheckBesideReading,
// whose counter Ratio is the first check's time over the reading's), and the
// second check and a search for a name pattern, which find the index
// current. The index's memory per record, beyond the names, is the counter
// BytesPerRecord. A case that did nothing fails, and the program's exit
// status with it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "Board.h"
#include "bbs/AreaIndex.h"
#include "config/Settings.h"
#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "core/SharedFile.h"
#include "fixtures/StartedCore.h"
#include "fixtures/TempDir.h"
#include "platform/console/Console.h"
#include "platform/console/ScriptedConsole.h"
#include "platform/dos/Dos.h"
#include "support/BenchmarkRun.h"

namespace {

struct World {
  TempDir root;
  BbsInstallation bbs{root.Path()};
  ScriptedConsole console;
  std::unique_ptr<ListerCore> core;

  World() {
    SetConsole(&console);
    PlanBoard(bbs, 100, 2000);
    bbs.Write();
    bbs.InstallAsProgram();
    core = std::make_unique<StartedCore>();
  }
};

World* world = nullptr;
void Fail(benchmark::State& state, const char* why) { state.SkipWithError(why); }

// The bytes of every database, each opened as the index opens it and read
// whole into bytes: what no first check can go below.
std::size_t ReadEveryDatabase(std::string& bytes) {
  std::size_t total = 0;
  world->core->Conferences.ForEach([&](const Conference& conference) {
    conference.Areas.ForEach([&](const FileArea& area) {
      if (ReadShared(Settings.AreaDataDir.Str() + area.Record.AreaDbName.Str(), bytes, std::size_t{1} << 30) == DosOk)
        total += bytes.size();
    });
  });
  return total;
}

std::size_t RecordsIn(const AreaIndex& index) {
  std::size_t records = 0;
  for (const IndexedArea& area : index.Areas()) records += area.Records.size();
  return records;
}

void BM_ReadEveryDatabase(benchmark::State& state) {
  std::string bytes;
  std::size_t total = 0;
  for (auto _ : state) {
    total = ReadEveryDatabase(bytes);
    benchmark::DoNotOptimize(total);
  }
  if (total == 0) Fail(state, "no database was read");
}

// One identity look-up per database: what a check on a current index costs.
void BM_IdentityOfEveryDatabase(benchmark::State& state) {
  int found = 0;
  for (auto _ : state) {
    found = 0;
    world->core->Conferences.ForEach([&](const Conference& conference) {
      conference.Areas.ForEach([&](const FileArea& area) {
        FileIdentity identity;
        found += DosFileIdentity(Settings.AreaDataDir.Str() + area.Record.AreaDbName.Str(), identity) == DosOk;
      });
    });
    benchmark::DoNotOptimize(found);
  }
  if (found != 100) Fail(state, "not every database was found");
}

void BM_FirstDuplicateCheck(benchmark::State& state) {
  std::size_t records = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    AreaIndex index;
    index.Renew(world->core->Conferences);
    hits = index.Lookup("F5001000.ZIP").size();
    benchmark::DoNotOptimize(hits);
    records = RecordsIn(index);
  }
  if (records != 200000 || hits != 1) Fail(state, "the index does not hold every record");
}

// The first check and the reading of every database in turns, each pair in
// the other order than the last, so that both meet the machine as it is at
// that moment; the time is the first check's (the index's release is left
// out), Ratio its total over the reading's.
void BM_FirstCheckBesideReading(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::string bytes;
  std::chrono::duration<double> reading{0};
  std::chrono::duration<double> checking{0};
  std::size_t records = 0;
  std::size_t total = 0;
  bool readFirst = true;
  for (auto _ : state) {
    AreaIndex index;
    auto read = [&] {
      const auto start = Clock::now();
      total = ReadEveryDatabase(bytes);
      benchmark::DoNotOptimize(total);
      reading += Clock::now() - start;
    };
    if (readFirst) read();
    const auto start = Clock::now();
    index.Renew(world->core->Conferences);
    benchmark::DoNotOptimize(index.Lookup("F5001000.ZIP").size());
    const std::chrono::duration<double> checked = Clock::now() - start;
    checking += checked;
    state.SetIterationTime(checked.count());
    if (!readFirst) read();
    readFirst = !readFirst;
    records = RecordsIn(index);
  }
  if (records != 200000 || total == 0) Fail(state, "the index does not hold every record");
  const auto pairs = static_cast<double>(state.iterations());
  state.counters["ReadMs"] = pairs == 0 ? 0 : 1000 * reading.count() / pairs;
  state.counters["FirstCheckMs"] = pairs == 0 ? 0 : 1000 * checking.count() / pairs;
  state.counters["Ratio"] = reading.count() == 0 ? 0 : checking.count() / reading.count();
}

// Every database changed since the last renewal (its modification time
// moved on): each is read again into the storage of the last reading, so
// that what the first check spends on fresh storage is the difference.
void BM_EveryDatabaseChanged(benchmark::State& state) {
  AreaIndex index;
  index.Renew(world->core->Conferences);
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++step;
    for (const TestConference& conference : world->bbs.Conferences)
      for (const TestArea& area : conference.Areas) {
        const std::filesystem::path path = world->bbs.AreaDbHostPath(area);
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(step));
      }
    state.ResumeTiming();
    index.Renew(world->core->Conferences);
    benchmark::DoNotOptimize(index.Lookup("F5001000.ZIP").size());
  }
  if (index.DatabasesRead() != 100) Fail(state, "not every database was read again");
}

double BytesPerRecord(const AreaIndex& index) {
  std::size_t bytes = 0, records = 0;
  for (const IndexedArea& area : index.Areas()) {
    records += area.Records.size();
    bytes += sizeof area + area.Records.capacity() * sizeof(IndexedRecord) +
             area.NameKeys.capacity() * sizeof(std::uint32_t) + area.DatabasePath.capacity();
    for (const auto& other : area.OtherPaths) bytes += sizeof other + other.second.capacity();
  }
  return records == 0 ? 0 : static_cast<double>(bytes) / static_cast<double>(records);
}

void BM_SecondDuplicateCheck(benchmark::State& state) {
  AreaIndex index;
  index.Renew(world->core->Conferences);
  for (auto _ : state) {
    index.Renew(world->core->Conferences);
    benchmark::DoNotOptimize(index.Lookup("F5001000.ZIP").size());
  }
  if (index.Lookup("f5001000.zip").size() != 1) Fail(state, "the name is not in the index");
  state.counters["BytesPerRecord"] = BytesPerRecord(index);
}

void BM_FindNamePattern(benchmark::State& state) {
  AreaIndex index;
  index.Renew(world->core->Conferences);
  std::size_t found = 0;
  for (auto _ : state) {
    index.Renew(world->core->Conferences);
    found = index.Matching("F50*.ZIP").size();
    benchmark::DoNotOptimize(found);
  }
  if (found == 0) Fail(state, "the pattern matched nothing");
  state.counters["Found"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK(BM_ReadEveryDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityOfEveryDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstDuplicateCheck)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstCheckBesideReading)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_EveryDatabaseChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondDuplicateCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNamePattern)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  World board;
  world = &board;
  const int status = RunBenchmarksOrFail();
  world = nullptr;
  benchmark::Shutdown();
  return status;
}
