// Time of one panel composition with every value bound, against one plain copy
// of a 403 x 297 ARGB image. Goal: at most 2 ms and at most 40 copies' worth.
#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <memory>

#include "gadgetvariables.h"
#include "panel.h"
#include "allocationtable.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double microsecondsPerRun(int runs, F&& body) {
  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i) {
    body(i);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication app(argc, argv);

  PanelImages images;
  loadPanelImages(images);

  const int32_t values[gvCount] = {615, 480, 1020, 452, -35, 64, 78, 1, 15, 1, 900, 300, 0, 1,
                                   2,   1,   2,    1,   600, 150, 1, 1, 0, 1, 0, 215, 220};
  GadgetVariables vars;
  AllocationTable table;
  createGadgetVariables(vars, 0);
  for (int position = 0; position < gvCount; ++position) {
    auto var = std::make_unique<VexelVariable>(vars.items(position)->m_name, 0x100 + position, 4, 1, 0,
                                           ScopeGlobal, TypeLong, "", values[position]);
    vars.items(position)->bind(var.get());
    table.add(std::move(var));
  }

  QImage work;
  VexelVariable* clock = vars.items(gvDaymin)->m_variable;
  const auto compose = [&](int i) {
    clock->m_value = int32_t{i % 1440};  // a different clock each run, as a real refresh
    composePanel(work, vars, images);
  };
  microsecondsPerRun(50, compose);
  const double composeUs = microsecondsPerRun(1000, compose);

  // The same panel for a screen at 200 %: four times the pixels, drawn at that resolution.
  PanelImages doubled;
  loadPanelImages(doubled, 2);
  const auto composeDoubled = [&](int i) {
    clock->m_value = int32_t{i % 1440};
    composePanel(work, vars, doubled);
  };
  microsecondsPerRun(20, composeDoubled);
  const double composeDoubledUs = microsecondsPerRun(300, composeDoubled);

  QImage source(403, 297, QImage::Format_ARGB32_Premultiplied);
  source.fill(Qt::blue);
  QImage copy;
  const auto plainCopy = [&](int) { copy = source.copy(); };
  microsecondsPerRun(200, plainCopy);
  const double copyUs = microsecondsPerRun(20000, plainCopy);

  std::printf("ComposePanel, all values bound: %8.1f us\n", composeUs);
  std::printf("copy of a 403 x 297 ARGB image: %8.1f us\n", copyUs);
  std::printf("ratio: %.1f copies (goal: <= 2000 us and <= 40 copies)\n", composeUs / copyUs);
  std::printf("ComposePanel at 2x (806 x 594):  %8.1f us\n", composeDoubledUs);
  return 0;
}
