// What the Google Benchmark programs share: the usual console table, plus the median of
// every benchmark's repetitions, kept for the ratios each program prints after it.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class MedianReporter final : public benchmark::ConsoleReporter {
 public:
  // Plain text: the figures end up in logs and documents.
  MedianReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
        m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  // Median real time of a benchmark's repetitions, in its time unit; 0 if it did not run.
  double median(const std::string& name) const {
    const auto found = m_medians.find(name);
    return found == m_medians.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::string, double> m_medians;
};

// Runs the registered benchmarks; defaults come first so the command line overrides them.
inline void runBenchmarks(int argc, char** argv, std::vector<std::string> defaults, MedianReporter& reporter) {
  std::vector<char*> args = {argv[0]};
  for (std::string& d : defaults) args.push_back(d.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
