#pragma once
// The benchmarks' main: Google Benchmark's own, except that the machine context it writes before
// the table goes to standard output with the figures. Standard error then carries only what the
// game logs as an error, so a quiet stderr is the rigs' check that nothing went wrong.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <memory>

namespace bench {

// Runs after the last benchmark, before static objects go: for rigs that own the game's services.
inline void (*atEnd)() = nullptr;

inline int Main(int argc, char** argv) {
  // The output format is read before Initialize takes the flags out of argv.
  const char* format = "console";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0) format = argv[i] + 19;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::unique_ptr<benchmark::BenchmarkReporter> reporter;
  if (std::strcmp(format, "json") == 0) {
    reporter = std::make_unique<benchmark::JSONReporter>();
  } else if (std::strcmp(format, "console") == 0) {
    reporter = std::make_unique<benchmark::ConsoleReporter>(
        ::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None);
  }
  if (reporter) {
    reporter->SetErrorStream(&std::cout);
    benchmark::RunSpecifiedBenchmarks(reporter.get());
  } else {
    benchmark::RunSpecifiedBenchmarks();  // the library's own reporter for any other format
  }
  if (atEnd != nullptr) atEnd();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench

#define DH_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return bench::Main(argc, argv); }
