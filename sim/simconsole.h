// The simulator program's controls: command lines on stdin, and a request to end
// (Ctrl+C or SIGTERM; Ctrl+C, Ctrl+Break or closing the console on Windows).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vexelsim {

class ConsoleInput {
 public:
  ConsoleInput();  // installs the handlers that turn an end request into the end of next()
  ~ConsoleInput();
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;

  // The next command line without its line end; nothing once the program is asked to end.
  // End of input only ends the commands (scripts start us with stdin closed): then it
  // waits for the request to end.
  std::optional<std::string> next();

  struct Impl;  // public for the Windows control handler, which is a plain function

 private:
  std::unique_ptr<Impl> d;
};

}  // namespace vexelsim
