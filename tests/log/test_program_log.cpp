// The real program against the simulator program: what it leaves in its log file in the
// XDG state folder, and that a log folder it cannot write does not stop it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace {

// An empty string for a file that does not exist yet, so polls made before the program writes its
// log simply find nothing.
QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Waits up to ms for the condition, looking every 100 ms.
bool waitFor(int ms, const std::function<bool()>& condition) {
  // The condition is checked before each sleep and once more after the last one: for 10000 ms that
  // is at most 101 checks, returning true at the first one that holds.
  for (int waited = 0; !condition(); waited += 100) {
    if (waited >= ms) return false;
    QThread::msleep(100);
  }
  return true;
}

class ProgramLogTest : public testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the simulator take any free port; the port it got is read from its own output
    // below.
    m_simulator.start(QStringLiteral(VEXELSIM), {QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                                                 QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(m_simulator.waitForStarted());
    const QRegularExpression listening(QStringLiteral(R"(vexelsim listening on 127\.0\.0\.1:(\d+))"));
    // waitForReadyRead both paces the loop and collects output; the text is kept and added to
    // because the listening line can arrive in pieces.
    ASSERT_TRUE(waitFor(10000, [&] {
      m_simulator.waitForReadyRead(100);
      m_simulatorOutput += QString::fromUtf8(m_simulator.readAllStandardOutput());
      return listening.match(m_simulatorOutput).hasMatch();
    })) << m_simulatorOutput.toStdString();
    // The port is written into the settings and matched in the expected log lines.
    m_port = listening.match(m_simulatorOutput).captured(1);

    // The system values an administrator provisions: the loopback adapter and a fixed address.
    const QString settings = m_work.filePath(QStringLiteral("config/Molvarine/Meridyn Gadgets/Quillbox.conf"));
    // The settings file sits under what startGadget gives the program as XDG_CONFIG_HOME.
    QDir().mkpath(QFileInfo(settings).path());
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The static address carries the simulator's port, and the adapter is the loopback "lo".
    file.write(QStringLiteral("[General]\nUserName=Log Room\nRoomIndex=0\nVexelNad=10000\nPassword=\nLightCount=4\n"
                              "VexelStaticIP=127.0.0.1:%1\nEthernetAdapterID=lo\n")
                   .arg(m_port)
                   .toUtf8());
    file.close();
    // The single-instance record is named after the executable: a copy of our own.
    QDir().mkpath(m_work.filePath(QStringLiteral("bin")));
    m_program = m_work.filePath(QStringLiteral("bin/quillbox"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLBOX), m_program));
  }

  void TearDown() override {
    // The program may still be running when a test stopped early on a failed ASSERT.
    if (m_gadget.state() != QProcess::NotRunning) {
      m_gadget.kill();
      m_gadget.waitForFinished();
    }
    // The simulator is asked to quit and is killed if it has not ended within five seconds.
    m_simulator.write("quit\n");
    if (!m_simulator.waitForFinished(5000)) m_simulator.kill();
  }

  void command(const char* line) {
    m_simulator.write(line);
    // Waits until the command has been sent, so the simulator has it before the test polls the log
    // for its effect.
    m_simulator.waitForBytesWritten();
  }

  void startGadget(const QString& stateFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the program at the settings file written in SetUp.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work.filePath(QStringLiteral("config")));
    // The log folder is formed below this folder.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), stateFolder);
    // Lets the program create its windows without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Without the caller's rules the default level applies, which the no-debug check in the first
    // test relies on.
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    m_gadget.setProcessEnvironment(environment);
    // Standard output is thrown away; standard error goes to a file that standardError reads, also
    // while the program runs.
    m_gadget.setStandardOutputFile(QProcess::nullDevice());
    m_gadget.setStandardErrorFile(m_work.filePath(QStringLiteral("stderr.txt")));
    m_gadget.start(m_program, {});
    ASSERT_TRUE(m_gadget.waitForStarted());
  }

  // Ends the gadget as the session's end does, so it writes its last lines.
  void endGadget() {
    // On Unix this sends SIGTERM, which the program must handle as a normal end to write its last
    // lines.
    m_gadget.terminate();
    ASSERT_TRUE(m_gadget.waitForFinished(20000));
    EXPECT_EQ(m_gadget.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_gadget.exitCode(), 0);
  }

  QString standardError() const { return readText(m_work.filePath(QStringLiteral("stderr.txt"))); }

  QTemporaryDir m_work;
  QProcess m_simulator;
  QProcess m_gadget;
  QString m_simulatorOutput;
  QString m_port;
  QString m_program;
};

TEST_F(ProgramLogTest, AStoppedControllerLeavesTheStartTheRedStageAndTheReconnection) {
  // The controller is stopped before the program starts, so its first connection fails at the
  // stage that checks the controller's program.
  command("stop\n");
  const QString stateFolder = m_work.filePath(QStringLiteral("state"));
  const QString logFile = stateFolder + QStringLiteral("/Molvarine/Quillbox/quillbox.log");
  startGadget(stateFolder);
  // The exact line written each time that stage fails; it is expected once now and once more after
  // the stop while online.
  const QString red = QStringLiteral(
      "info quillbox.connection: Stage 6 \"Vexel running\" failed, showing \"PLC not running!\": the controller "
      "reports its program not running (status 1, run state 0)");
  ASSERT_TRUE(waitFor(30000, [&] { return readText(logFile).contains(red); })) << readText(logFile).toStdString();
  command("run\n");
  ASSERT_TRUE(waitFor(30000, [&] { return readText(logFile).contains(QStringLiteral("Online after")); }))
      << readText(logFile).toStdString();
  // Stopped while online: the status check notices within ten seconds, and the link comes back.
  command("stop\n");
  // A count of 2 rather than contains, because the first red line is already in the file.
  ASSERT_TRUE(waitFor(30000, [&] { return readText(logFile).count(red) == 2; })) << readText(logFile).toStdString();
  command("run\n");
  ASSERT_TRUE(waitFor(30000, [&] { return readText(logFile).contains(QStringLiteral("Online again after")); }))
      << readText(logFile).toStdString();
  endGadget();

  const QString text = readText(logFile);
  // The time prefix from the line format; only the first and last expected lines carry it.
  const QString time = QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) )");
  const QString settings =
      QRegularExpression::escape(m_work.filePath(QStringLiteral("config/Molvarine/Meridyn Gadgets/Quillbox.conf")));
  // Each entry is a regular expression; the last ends in $ so the end line must be the file's
  // final line.
  const QStringList expected = {
      time +
          QStringLiteral(
              R"(info quillbox\.program: Quillbox \d+\.\d+\.\d+\.\d+ started: process \d+, Qt 6[^;]*; settings in )") +
          settings + QStringLiteral("; log in ") + QRegularExpression::escape(stateFolder) +
          QStringLiteral("/Molvarine/Quillbox\n"),
      QStringLiteral(
          R"(info quillbox\.settings: System settings: user "Log Room", room index 0, controller NAD 10000, 4 lights, no link password, static address "127\.0\.0\.1:)") +
          m_port + QStringLiteral("\"\n"),
      QStringLiteral(
          R"(info quillbox\.connection: Adapter "lo" \([^)]*, address 127\.0\.0\.1, mask 255\.0\.0\.0\), chosen by the EthernetAdapterID setting)"),
      QStringLiteral(R"(info quillbox\.connection: Controller at 127\.0\.0\.1:)") + m_port +
          QStringLiteral(R"( \(NAD 10000\), static, from the VexelStaticIP setting)"),
      QStringLiteral(
          R"(info quillbox\.allocation: Allocation table of program \d+ read: \d+ variables; all 27 gadget names bound)"),
      QStringLiteral(R"(info quillbox\.connection: Online after \d+\.\d s \(1 attempt failed\))"),
      QStringLiteral(
          R"(info quillbox\.connection: Connecting again: the status check found the controller reports its program not running)"),
      QStringLiteral(R"(info quillbox\.connection: Online again after \d+\.\d s down \(1 attempt failed\))"),
      QStringLiteral(
          R"(info quillbox\.link: Link counters since start \(at the end\): \d+ requests, \d+ answered on the first try, \d+ retries, \d+ timeouts, \d+ late or stray datagrams discarded, 0 refused writes)"),
      time + QStringLiteral(R"(info quillbox\.program: Quillbox ended with exit code 0\n$)"),
  };
  // Each pattern may match anywhere in the text, so these checks fix no order between lines.
  for (const QString& line : expected)
    EXPECT_TRUE(QRegularExpression(line).match(text).hasMatch()) << line.toStdString() << "\nin\n"
                                                                 << text.toStdString();
  EXPECT_EQ(text.count(red), 2);
  // With QT_LOGGING_RULES removed, no debug line may appear.
  EXPECT_FALSE(text.contains(QStringLiteral(" debug "))) << "debug lines at the default level";
  // Standard error took the same lines.
  EXPECT_TRUE(standardError().contains(red));
}

TEST_F(ProgramLogTest, ALogFolderThatCannotBeWrittenDoesNotStopTheGadget) {
  // A state folder that is a plain file: nothing can be made below it.
  const QString blocker = m_work.filePath(QStringLiteral("state"));
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  startGadget(blocker);
  // With no log file, reaching Online is seen only on standard error.
  ASSERT_TRUE(waitFor(30000, [&] {
    return standardError().contains(QStringLiteral("info quillbox.connection: Online"));
  })) << standardError().toStdString();
  EXPECT_EQ(m_gadget.state(), QProcess::Running);
  endGadget();
  const QString text = standardError();
  // A single warning for the whole run, and the program still ends with code 0.
  EXPECT_EQ(text.count(QStringLiteral("cannot write the log file")), 1) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Quillbox ended with exit code 0")));
}

}  // namespace
