// Time of one panel composition with every value bound, against one plain copy
// of a 403 x 297 ARGB image (medians of Google Benchmark repetitions).
// Goal: at most 10 copies' worth, and at 2x at most 2.5 times the 1x time.
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <memory>

#include "app/panel.h"
#include "bench/benchmedians.h"
#include "data/allocationtable.h"
#include "data/gadgetvariables.h"

namespace {

struct PanelRig {
  PanelImages images;
  PanelImages doubled;
  GadgetVariables vars;
  AllocationTable table;
};
PanelRig* gRig = nullptr;

void compose(benchmark::State& state) {
  QImage work;
  VexelVariable* clock = gRig->vars.items(VarDaymin)->variable;
  int i = 0;
  for (auto _ : state) {
    clock->value = int32_t{i++ % 1440};  // a different clock each run, as a real refresh
    composePanel(work, gRig->vars, gRig->images);
  }
}

// The same panel for a screen at 200 %: four times the pixels, drawn at that resolution.
void composeDoubled(benchmark::State& state) {
  QImage work;
  VexelVariable* clock = gRig->vars.items(VarDaymin)->variable;
  int i = 0;
  for (auto _ : state) {
    clock->value = int32_t{i++ % 1440};
    composePanel(work, gRig->vars, gRig->doubled);
  }
}

void copyImage(benchmark::State& state) {
  QImage source(403, 297, QImage::Format_ARGB32_Premultiplied);
  source.fill(Qt::blue);
  QImage copy;
  for (auto _ : state) {
    copy = source.copy();
    benchmark::DoNotOptimize(copy.constBits());
  }
}

BENCHMARK(compose)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(composeDoubled)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(copyImage)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication app(argc, argv);

  PanelRig rig;
  loadPanelImages(rig.images);
  loadPanelImages(rig.doubled, 2);
  const int32_t values[VarCount] = {615, 480, 1020, 452, -35, 64,  78, 1, 15, 1, 900, 300, 0,  1,
                                    2,   1,   2,    1,   600, 150, 1,  1, 0,  1, 0,   215, 220};
  createGadgetVariables(rig.vars, 0);
  for (int position = 0; position < VarCount; ++position) {
    auto var = std::make_unique<VexelVariable>(rig.vars.items(position)->name, 0x100 + position, 4, 1, 0, ScopeGlobal,
                                               TypeLong, "", values[position]);
    rig.vars.items(position)->bind(var.get());
    rig.table.add(std::move(var));
  }
  gRig = &rig;

  // Repetitions of the three interleave, so load from elsewhere on the machine hits all alike.
  MedianReporter reporter;
  runBenchmarks(argc, argv, {"--benchmark_enable_random_interleaving=true"}, reporter);
  const double composeUs = reporter.median("compose");
  const double copyUs = reporter.median("copyImage");
  const double composeDoubledUs = reporter.median("composeDoubled");
  if (composeUs <= 0 || copyUs <= 0 || composeDoubledUs <= 0) return 1;
  std::printf("composePanel, all values bound: %8.1f us\n", composeUs);
  std::printf("copy of a 403 x 297 ARGB image: %8.1f us\n", copyUs);
  std::printf("ratio: %.1f copies (goal: <= 10 copies)\n", composeUs / copyUs);
  std::printf("composePanel at 2x (806 x 594):  %8.1f us, %.2f x the 1x time (goal: <= 2.5)\n", composeDoubledUs,
              composeDoubledUs / composeUs);
  return 0;
}
