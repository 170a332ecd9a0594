// One copy of the program as far as the single-instance check goes: waits for "go" on
// its input so that many copies can be let loose together, checks under the section
// name given as its argument, prints "run" or "stop" (or "error" and the reason), and
// when it runs keeps answering later copies until it is killed.
#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "app/singleinstance.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (application.arguments().size() != 2) return 2;
  SingleInstance instance(application.arguments().at(1));
  std::string go;
  std::getline(std::cin, go);
  bool stop = false;
  try {
    stop =
        instance.check(kWindowClassName, kWindowCaption, static_cast<int32_t>(QCoreApplication::applicationPid()), 1);
  } catch (const std::exception& error) {
    std::printf("error %s\n", error.what());
    return 1;
  }
  std::printf(stop ? "stop\n" : "run\n");
  std::fflush(stdout);
  return stop ? 0 : QCoreApplication::exec();
}
