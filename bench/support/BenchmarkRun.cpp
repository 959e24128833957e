/*
 * Runs the selected Google Benchmark cases through a reporter that hands everything on to the
 * library's default display and counts the runs marked as errors, so that the outcome can become
 * an exit status.
 */
#include "support/BenchmarkRun.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The reporter --benchmark_format asks for, counting the runs that ended
// with an error on the way.
class ErrorCounter : public benchmark::BenchmarkReporter {
 public:
  ErrorCounter() : display_(benchmark::CreateDefaultDisplayReporter()) {}
  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.error_occurred) ++errors_;
    display_->ReportRuns(runs);
  }
  void Finalize() override { display_->Finalize(); }
  int Errors() const { return errors_; }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> display_;
  int errors_ = 0;
};

}  // namespace

int RunBenchmarksOrFail() {
  ErrorCounter reporter;
  // The return value is the number of benchmarks that matched the filter, so a filter that matches
  // nothing ends in 1 instead of passing for success.
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  if (ran == 0) {
    std::fprintf(stderr, "no benchmark ran\n");
    return 1;
  }
  if (reporter.Errors() > 0) {
    std::fprintf(stderr, "%d benchmark run(s) did not do what they measure\n", reporter.Errors());
    return 1;
  }
  return 0;
}
