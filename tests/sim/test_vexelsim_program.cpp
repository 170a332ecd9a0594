/*
 * Tests the vexelsim simulator at two levels: in-process checks of its parsing helpers (variable
 * references, command-line options, help text, values text and write descriptions), and end-to-end
 * runs of the built program. The end-to-end runs use Program to start the process with QProcess,
 * read its stdout line by line and send console commands on stdin, while SimClient talks to the
 * port the program opened. Each program test reads the start line first, because with "--port 0"
 * that line is the only way to learn the port. Program's destructor kills a process that is still
 * running, so a failed assertion leaves nothing behind.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <fstream>

#include "sim/simcli.h"
#include "sim/simframe.h"
#include "sim/simvariables.h"
#include "tests/sim/simclient.h"

using namespace vexelsim;
using simtest::SimClient;

namespace {

// Packs each value as two bytes, low byte first, and keeps only the low 16 bits; e.g. {0x1A4, 7}
// gives A4 01 07 00.
std::vector<uint8_t> u16s(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  return out;
}

// Puts a program name in front so the list has the argv layout parseCommandLine expects. The error
// text is dropped, so callers see only success or failure.
bool parseArgs(std::vector<const char*> args, CliSettings& settings) {
  args.insert(args.begin(), "vexelsim");
  std::string error;
  return parseCommandLine(static_cast<int>(args.size()), args.data(), settings, error);
}

// A vexelsim process with its stdout read line by line.
class Program {
 public:
  // start does not wait for the launch, so a program that fails to start shows up only as nextLine
  // returning an empty string.
  explicit Program(const QStringList& args) {
    simtest::ensureCoreApplication();
    m_process.start(VEXELSIM_PATH, args);
  }
  // Kills only a process that is still running, then waits up to five seconds so it does not
  // outlive the test.
  ~Program() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  // Waits up to five seconds for each new chunk until a whole line is buffered. It returns an
  // empty string on timeout or exit, so a check fails instead of hanging. trimmed drops the
  // newline and any carriage return.
  std::string nextLine() {
    while (!m_process.canReadLine())
      if (!m_process.waitForReadyRead(5000)) return {};
    return m_process.readLine().trimmed().toStdString();
  }
  // Reads the start line and returns the port it names, 0 on failure.
  uint16_t port() {
    const std::string line = nextLine();
    const std::string prefix = "vexelsim listening on 127.0.0.1:";
    // rfind with position 0 is a starts-with test; any other first line yields port 0.
    if (line.rfind(prefix, 0) != 0) return 0;
    return static_cast<uint16_t>(std::stoi(line.substr(prefix.size())));
  }
  // The program reads its commands by line, so each command is sent with its own newline.
  void say(const std::string& command) { m_process.write((command + "\n").c_str()); }
  QProcess& process() { return m_process; }

 private:
  QProcess m_process;
};

}  // namespace

TEST(SimCliTest, VariableReferencesWithAndWithoutIndex) {
  const auto plain = parseVariableRef("daymin");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->name, "daymin");
  // An index of -1 marks a reference without brackets.
  EXPECT_EQ(plain->index, -1);
  const auto element = parseVariableRef("room_presence_timer.pt[3]");
  ASSERT_TRUE(element);
  EXPECT_EQ(element->name, "room_presence_timer.pt");
  EXPECT_EQ(element->index, 3);
  // Each form must be refused: an empty name, a missing name, unclosed or empty brackets, a
  // negative index, a non-digit index, or a stray closing bracket.
  for (const char* bad : {"", "[1]", "x[", "x[]", "x[-1]", "x[1", "x[a]", "x]"})
    EXPECT_FALSE(parseVariableRef(bad)) << bad;
}

TEST(SimCliTest, CommandLineFillsOptionsAndFaults) {
  CliSettings s;
  ASSERT_TRUE(parseArgs({"--port",
                         "0",
                         "--nad",
                         "77",
                         "--password",
                         "pw",
                         "--rooms",
                         "3",
                         "--speed",
                         "60",
                         "--no-model",
                         "--listen-broadcast",
                         "--drop-rate",
                         "0.5",
                         "--delay-ms",
                         "20",
                         "--duplicate",
                         "--split",
                         "--garbage",
                         "4",
                         "--kind0",
                         "--control1",
                         "--reply-nad",
                         "2",
                         "--corrupt-checksum",
                         "--from",
                         "127.0.0.2",
                         "--program-id",
                         "0x1234",
                         "--verbose"},
                        s));
  EXPECT_EQ(s.options.port, 0);
  EXPECT_EQ(s.options.nad, 77);
  EXPECT_EQ(s.options.password, "pw");
  EXPECT_EQ(s.options.rooms, 3);
  EXPECT_EQ(s.options.speedUp, 60);
  EXPECT_FALSE(s.options.roomModel);
  EXPECT_TRUE(s.options.listenBroadcast);
  EXPECT_EQ(s.options.programId, 0x1234u);
  EXPECT_EQ(s.faults.dropRequestRate, 0.5);
  EXPECT_EQ(s.faults.delayMs, 20);
  EXPECT_TRUE(s.faults.duplicate && s.faults.split && s.faults.kind0 && s.faults.control1 && s.faults.corruptChecksum);
  EXPECT_EQ(s.faults.garbagePrefix, 4);
  EXPECT_EQ(s.faults.destinationNad, 2u);
  EXPECT_EQ(s.faults.fromAddress, "127.0.0.2");
  EXPECT_TRUE(s.verbose);

  CliSettings late;
  // Giving only a duplicate delay also turns duplication on.
  ASSERT_TRUE(parseArgs({"--duplicate-after-ms", "30"}, late));
  EXPECT_TRUE(late.faults.duplicate);
  EXPECT_EQ(late.faults.duplicateAfterMs, 30);
}

TEST(SimCliTest, CommandLineRejectsBadValues) {
  // Covers a port above 65535, an option without its value, a room count outside 1 to 256, a
  // negative speed, a non-numeric nad and an unknown option.
  for (const std::vector<const char*>& args : std::vector<std::vector<const char*>>{{"--port", "70000"},
                                                                                    {"--port"},
                                                                                    {"--rooms", "0"},
                                                                                    {"--rooms", "257"},
                                                                                    {"--speed", "-1"},
                                                                                    {"--nad", "ten"},
                                                                                    {"--bogus"}}) {
    CliSettings s;
    EXPECT_FALSE(parseArgs(args, s)) << args[0];
  }
}

TEST(SimCliTest, HelpExplainsEveryOption) {
  const std::string help = helpText();
  // Besides every option, the help must mention the console commands stop, load and quit.
  for (const char* option : {"--host",         "--port",
                             "--nad",          "--password",
                             "--alloc",        "--values",
                             "--rooms",        "--speed",
                             "--no-model",     "--listen-broadcast",
                             "--drop-rate",    "--delay-ms",
                             "--duplicate",    "--duplicate-after-ms",
                             "--split",        "--verbose",
                             "--allow-remote", "stop",
                             "load",           "quit"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(SimCliTest, ValuesTextSetsPlainAndIndexedVariables) {
  Options o;
  o.roomModel = false;
  o.rooms = 2;
  Simulator sim(o);
  std::string error;
  // Comment lines, blank lines and spaces around '=' are all accepted.
  ASSERT_TRUE(applyValues(sim, "# start of a late shift\n\ndaymin=900\nroom_setpoint[1] = 230\n", error)) << error;
  EXPECT_EQ(sim.value("daymin", -1), 900);
  EXPECT_EQ(sim.value("room_setpoint", 1), 230);
  // With two rooms the indices are 0 and 1, and the error must name the line where it failed.
  EXPECT_FALSE(applyValues(sim, "room_setpoint[2]=1\n", error)) << "only two rooms";
  EXPECT_NE(error.find("line 1"), std::string::npos);
  EXPECT_FALSE(applyValues(sim, "daymin\n", error));
  EXPECT_FALSE(applyValues(sim, "nosuch=1\n", error));
}

TEST(SimCliTest, WritesAreDescribedByNameAndIndex) {
  VariableWrite w;
  w.name = "room_setpoint";
  w.index = 0;
  w.value = 220;
  EXPECT_EQ(describeWrite(w), "room_setpoint[0]=220");
  w.name = "outdoor_humidity";
  w.index = -1;
  w.value = 21.5;
  EXPECT_EQ(describeWrite(w), "outdoor_humidity=21.5");
  VariableWrite unnamed;
  unnamed.address = 0x1A4;
  unnamed.raw = 7;
  // A write without a name is shown as its address in four uppercase hex digits, followed by the
  // raw value.
  EXPECT_EQ(describeWrite(unnamed), "0x01A4=7");
}

TEST(VexelSimProgramTest, AnswersTakesCommandsAndReportsWrites) {
  Program program({"--port", "0", "--no-model", "--verbose", "--rooms", "2"});
  const uint16_t port = program.port();
  ASSERT_NE(port, 0);
  SimClient client(port);
  // A first exchange confirms that the server answers before any console commands are tried.
  ASSERT_TRUE(client.transact(16));

  program.say("get room_setpoint[0]");
  EXPECT_EQ(program.nextLine(), "room_setpoint[0]=215");
  program.say("set room_setpoint[1] 190");
  EXPECT_EQ(program.nextLine(), "ok");
  program.say("get room_setpoint[1]");
  EXPECT_EQ(program.nextLine(), "room_setpoint[1]=190");
  program.say("get nosuch");
  EXPECT_EQ(program.nextLine().rfind("error", 0), 0u);

  const VariableMemory vars(parseAllocText(Simulator::defaultAllocText(2)));
  // The address comes from the same default allocation for two rooms, so the test follows the
  // layout. The write sent over the network must then be reported on stdout.
  ASSERT_TRUE(client.transact(52, u16s({0, 1, 0, vars.find("room_setpoint")->elementAddress(0), 220})));
  EXPECT_EQ(program.nextLine(), "write room_setpoint[0]=220");

  program.say("stop");
  EXPECT_EQ(program.nextLine(), "ok");
  const auto status = client.transact(17);
  ASSERT_TRUE(status);
  // After stop, the status request must return exactly these two bytes.
  EXPECT_EQ(status->data, (std::vector<uint8_t>{1, 0}));

  program.say("quit");
  // quit must end the program by itself, with exit code 0.
  ASSERT_TRUE(program.process().waitForFinished(5000));
  EXPECT_EQ(program.process().exitCode(), 0);
}

TEST(VexelSimProgramTest, KeepsRunningWithStdinClosedAndEndsOnSigterm) {
  Program program({"--port", "0"});
  // Closing stdin must not end the program; it keeps answering until it is terminated.
  program.process().closeWriteChannel();
  const uint16_t port = program.port();
  ASSERT_NE(port, 0);
  SimClient client(port);
  EXPECT_TRUE(client.transact(16)) << "still answering after end of input";
#ifdef _WIN32
  GTEST_SKIP() << "a console program ends on Ctrl+C or Ctrl+Break there, which QProcess cannot send";
#endif
  program.process().terminate();
  ASSERT_TRUE(program.process().waitForFinished(5000));
  EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.process().exitCode(), 0);
}

TEST(VexelSimProgramTest, AllocAndValuesFilesAndLoadCommand) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string alloc = (dir.path() + "/a.alc").toStdString();
  const std::string values = (dir.path() + "/v.txt").toStdString();
  const std::string next = (dir.path() + "/b.alc").toStdString();
  // The allocation file uses CRLF line ends and declares room_setpoint as an int at 0x0020. The
  // values file sets it to -12.
  std::ofstream(alloc, std::ios::binary) << ";CPU Vexel-2 t\r\n0020 M 1 0 2 global int room_setpoint\r\n";
  std::ofstream(values, std::ios::binary) << "room_setpoint=-12\n";
  std::ofstream(next, std::ios::binary) << ";CPU Vexel-2 t\r\n0030 M 1 0 2 global word daymin\r\n";

  Program program({"--port", "0", "--no-model", "--alloc", QString::fromStdString(alloc), "--values",
                   QString::fromStdString(values)});
  const uint16_t port = program.port();
  ASSERT_NE(port, 0);
  SimClient client(port);
  const auto reply = client.transact(51, u16s({0, 1, 0, 0x20}));
  ASSERT_TRUE(reply);
  // -12 in 16-bit two's complement is 0xFFF4, which is sent low byte first.
  EXPECT_EQ(reply->data, (std::vector<uint8_t>{0xF4, 0xFF}));

  // After load, the old name is gone, and the number passed to load reads back as the 32-bit
  // little-endian value at byte 12 of the header reply.
  program.say("load 0x2A " + next);
  EXPECT_EQ(program.nextLine(), "ok");
  program.say("get room_setpoint");
  EXPECT_EQ(program.nextLine().rfind("error", 0), 0u);
  const auto header = client.transact(33, u16s({512, 16}));
  ASSERT_TRUE(header);
  EXPECT_EQ(simtest::le32(header->data, 12), 0x2Au);
}

TEST(VexelSimProgramTest, RefusesARemoteHostAndUnknownOptions) {
  Program remote({"--port", "0", "--host", "192.0.2.10"});
  ASSERT_TRUE(remote.process().waitForFinished(5000));
  EXPECT_NE(remote.process().exitCode(), 0);
  Program unknown({"--frobnicate"});
  ASSERT_TRUE(unknown.process().waitForFinished(5000));
  // An unknown option ends the program with exit code 2, kept apart from other failures.
  EXPECT_EQ(unknown.process().exitCode(), 2);
}
