// The check over the fake operating system on the worst layouts it can meet,
// each beside a floor measured in the same run: one memchr pass over the same
// bytes for line feeds. Prints the times and the ratio; nothing passes or fails.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "check/cd_release_check.h"
#include "check/engine_path.h"
#include "tests/fake_os_services.h"

namespace {

using kestrum::testing::FakeOsServices;

constexpr char kLayout[] = "C:\\Product\\insttype.lyt";

struct Layout {
  const char* name;
  std::string bytes;
};

std::vector<Layout> WorstLayouts() {
  std::string oneCharLines;
  while (oneCharLines.size() < 4096) oneCharLines += "x\n";
  std::string nearMisses;  // "wzzivnl<TAB>C" is in no entry, though close to all
  for (int i = 0; i < 400; ++i) nearMisses += "wzzivnl\tC\n";
  nearMisses += "walivnl\tCD\n";
  return {{"2048 one-character lines, none listed", oneCharLines},
          {"one line of 4096 bytes", std::string(4096, 'x')},
          {"400 unlisted lines, listed one last", nearMisses}};
}

void CheckLayout(benchmark::State& state, const std::string& bytes) {
  FakeOsServices os;
  os.SetRegistryValue(kestrum::kEngineKeyPath, "Path", win::REG_SZ,
                      std::string("C:\\Product\\Engine\\\0", 19));
  os.AddFile(kLayout, bytes);
  const kestrum::ScopedOsServices installed(os);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kestrum::RunCdReleaseCheck());
    os.ClearRecord();
  }
}

void ScanFloor(benchmark::State& state, const std::string& bytes) {
  const std::size_t examined = std::min<std::size_t>(bytes.size(), kestrum::kLayoutReadLimit);
  for (auto _ : state) {
    const char* data = bytes.data();
    const char* end = data + examined;
    int lines = 0;
    while (const void* found = std::memchr(data, '\n', static_cast<std::size_t>(end - data))) {
      data = static_cast<const char*>(found) + 1;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
}

// Prints the usual lines, then each check's time beside its floor's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      nanoseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %12s %12s %8s\n", "layout", "check (ns)", "floor (ns)", "ratio");
    for (const Layout& layout : WorstLayouts()) {
      const double check = nanoseconds_[std::string("check/") + layout.name];
      const double floor = nanoseconds_[std::string("floor/") + layout.name];
      std::printf("%-40s %12.0f %12.1f %8.0f\n", layout.name, check, floor,
                  floor > 0 ? check / floor : 0.0);
    }
  }

 private:
  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Layout& layout : WorstLayouts()) {
    benchmark::RegisterBenchmark((std::string("check/") + layout.name).c_str(), CheckLayout,
                                 layout.bytes);
    benchmark::RegisterBenchmark((std::string("floor/") + layout.name).c_str(), ScanFloor,
                                 layout.bytes);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
