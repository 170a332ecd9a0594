// The yardstick of bench_idle: the smallest Qt Widgets program with a window of
// the gadget's size, shown and idle. Runs for the given number of seconds.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: bench_minimal_window SECONDS (bench_idle runs it)\n");
    return 2;
  }
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(643, 471);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Minimal window")));
  window.show();
  QTimer::singleShot(std::atoi(argv[1]) * 1000, &app, &QCoreApplication::quit);
  return QApplication::exec();
}
