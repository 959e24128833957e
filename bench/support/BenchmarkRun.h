#pragma once
// The run of a program's Google Benchmark cases that can fail: a benchmark
// that found what it measured did not happen says so with SkipWithError.

// After benchmark::Initialize: runs the benchmarks the flags select and
// answers the program's exit status, 1 when none ran or one ended with an
// error, else 0.
int RunBenchmarksOrFail();
