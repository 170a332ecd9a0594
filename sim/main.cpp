// vexelsim: the Vexel controller simulator as a program, for the demo and the
// end-to-end tests. Prints its port, answers on loopback, takes commands on stdin.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "sim/simcli.h"
#include "sim/simconsole.h"
#include "sim/vexelsim.h"

namespace {

// Keeps each printed line whole when printLine runs on more than one thread.
std::mutex printMutex;

void printLine(const std::string& line) {
  std::lock_guard lock(printMutex);
  std::fputs((line + "\n").c_str(), stdout);
  // Flushed per line so a process reading the pipe sees each answer at once.
  std::fflush(stdout);
}

bool readFile(const std::string& path, std::string& text) {
  // Binary mode keeps the file's bytes unchanged; false only when it cannot be opened.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// Runs one stdin command; returns false for `quit`.
bool runCommand(vexelsim::Simulator& sim, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  // Blank lines are ignored and keep the loop running.
  if (verb.empty()) return true;
  if (verb == "quit") return false;
  if (verb == "stop" || verb == "run") {
    sim.setRunning(verb == "run");
    printLine("ok");
  } else if (verb == "load") {
    std::string id, path, text;
    in >> id >> path;
    const auto programId = vexelsim::parseUnsigned(id);
    // Both a numeric program id and a readable file are needed; otherwise the usage line is
    // printed and nothing is loaded.
    if (!programId || !readFile(path, text)) {
      printLine("error: load <programId> <allocfile>");
    } else {
      sim.loadProgram(*programId, text);
      printLine("ok");
    }
  } else if (verb == "set" || verb == "get") {
    std::string ref, value;
    in >> ref >> value;
    const auto target = vexelsim::parseVariableRef(ref);
    if (!target) {
      printLine("error: bad variable " + ref);
    } else if (verb == "get") {
      const auto v = sim.value(target->name, target->index);
      printLine(v ? ref + "=" + vexelsim::formatValue(*v) : "error: no variable " + ref);
    } else {
      char* end = nullptr;
      // strtod must use up the whole word: 21.5 is taken, while 21.5x or an empty value is refused
      // before setValue is called.
      const double v = std::strtod(value.c_str(), &end);
      const bool ok = !value.empty() && *end == '\0' && sim.setValue(target->name, target->index, v);
      printLine(ok ? "ok" : "error: cannot set " + ref);
    }
  } else {
    printLine("error: unknown command " + verb);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  vexelsim::CliSettings settings;
  std::string error;
  // Bad options exit with status 2, as does an unreadable allocation or values file; failing to
  // listen exits with 1.
  if (!vexelsim::parseCommandLine(argc, argv, settings, error)) {
    std::fprintf(stderr, "vexelsim: %s\n", error.c_str());
    return 2;
  }
  if (settings.help) {
    std::fputs(vexelsim::helpText().c_str(), stdout);
    return 0;
  }
  if (!settings.allocFile.empty() && !readFile(settings.allocFile, settings.options.allocText)) {
    std::fprintf(stderr, "vexelsim: cannot read %s\n", settings.allocFile.c_str());
    return 2;
  }
  vexelsim::Simulator sim(settings.options);
  // Values are applied after the simulator is built from the options and before it starts
  // listening.
  if (!settings.valuesFile.empty()) {
    std::string text;
    if (!readFile(settings.valuesFile, text) || !vexelsim::applyValues(sim, text, error)) {
      std::fprintf(stderr, "vexelsim: %s: %s\n", settings.valuesFile.c_str(),
                   error.empty() ? "cannot read" : error.c_str());
      return 2;
    }
  }
  sim.setFaults(settings.faults);
  if (settings.verbose)
    sim.setWriteObserver([](const vexelsim::VariableWrite& w) { printLine("write " + vexelsim::describeWrite(w)); });

  vexelsim::ConsoleInput input;
  if (!sim.start()) {
    std::fprintf(stderr, "vexelsim: cannot listen on %s:%u\n", settings.options.host.c_str(),
                 static_cast<unsigned>(settings.options.port));
    return 1;
  }
  // Printed only once start succeeds, with the port the simulator reports, so a caller can wait
  // for this line before sending.
  printLine("vexelsim listening on " + settings.options.host + ":" + std::to_string(sim.port()));

  // Runs until input ends or quit is read; either way the simulator is stopped and the exit status
  // is 0.
  while (const auto line = input.next())
    if (!runCommand(sim, *line)) break;
  sim.stop();
  return 0;
}
