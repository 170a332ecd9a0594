// The gadget's own lines in the log: a stopped controller, its failure and the return,
// a refused password, and never the password or its hash in any line.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/connectionlog.h"
#include "link/ovibus.h"
#include "log/messagelog.h"
#include "tests/log/stderrcapture.h"
#include "tests/robustness/robusttestsupport.h"

namespace {

// The password shared by the simulator and the form; the last test searches the log for it and for
// its hash.
const QString kPassword = QStringLiteral("Kestrel-Pw-729");

// An unreadable file gives an empty string, so the text checks simply fail.
QString readLog(const QTemporaryDir& dir) {
  QFile file(dir.filePath(QStringLiteral("quillbox.log")));
  // Text mode: Windows ends the lines with CR LF.
  return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

class GadgetLogTest : public testing::Test {
 protected:
  // Verbose logging is switched on before the message log is installed and the file opened, so
  // debug lines are recorded from the first request. Each test starts only once the form is online
  // within 10000 virtual ms.
  void SetUp() override {
    enableVerboseLog();
    installMessageLog();
    ASSERT_TRUE(openLogFile(m_dir.path()));
    m_rig.sim->setPassword(kPassword.toStdString());
    m_rig.createForm(kPassword);
    ASSERT_TRUE(m_rig.stepUntilOnline(10000)) << m_rig.form->room().lastFailure().toStdString();
  }
  // Resetting the category filter rules leaves the next test at the default level.
  void TearDown() override {
    removeMessageLog();
    QLoggingCategory::setFilterRules(QString());
  }

  // Steps until the state is reached; false when virtualMs pass first.
  bool stepUntilState(ConnectionState state, uint32_t virtualMs) {
    // The state is checked before each step, so a form already in it returns true without
    // stepping; elapsed time is an unsigned difference of clock readings.
    const uint32_t start = m_rig.clock.now();
    while (m_rig.form->room().probe().state != state) {
      if (m_rig.clock.now() - start > virtualMs) return false;
      m_rig.step();
    }
    return true;
  }

  QString log() const { return readLog(m_dir); }

  // Declared first, so standard error is redirected before the rig starts and restored only after
  // the rig and log directory are destroyed.
  StderrCapture m_quiet;
  QTemporaryDir m_dir;
  GadgetRig m_rig;
};

// The counters line marked "(at the end)" is expected only after destroyForm, which is why the log
// is read after it.
TEST_F(GadgetLogTest, AStoppedControllerLeavesItsStageTheCauseAndTheReturn) {
  m_rig.sim->setRunning(false);
  ASSERT_TRUE(stepUntilState(ConnectionState::ErrorWait, 30000));
  m_rig.step();  // the same failure again is no new line at the default level
  m_rig.sim->setRunning(true);
  ASSERT_TRUE(m_rig.stepUntilOnline(30000));
  m_rig.destroyForm();

  const QString text = log();
  EXPECT_TRUE(
      text.contains(QStringLiteral("info quillbox.connection: Connecting again: the status check found the "
                                   "controller reports its program not running (status 1, run state 0)")))
      << text.toStdString();
  const QString failed = QStringLiteral(
      "info quillbox.connection: Stage 6 \"Vexel running\" failed, showing \"PLC not running!\": the controller "
      "reports its program not running (status 1, run state 0)");
  // Exactly one failure line is expected, even though the extra step met the same failure.
  EXPECT_EQ(text.count(failed), 1) << text.toStdString();
  // Down time and attempt count depend on the virtual clock, so only their form is matched.
  EXPECT_TRUE(
      QRegularExpression(
          QStringLiteral(R"(info quillbox\.connection: Online again after \d+\.\d s down \(2 attempts failed\))"))
          .match(text)
          .hasMatch())
      << text.toStdString();
  EXPECT_TRUE(
      QRegularExpression(
          QStringLiteral(
              R"(info quillbox\.link: Link counters since start \(at the end\): \d+ requests, \d+ answered on the first try, 0 retries, 0 timeouts, \d+ late or stray datagrams discarded, 0 refused writes)"))
          .match(text)
          .hasMatch())
      << text.toStdString();
}

// Twenty steps must not reach the interval; advancing the virtual clock by one full interval and
// stepping once must write exactly one hourly line.
TEST_F(GadgetLogTest, TheLinkCountersComeOnceAnHour) {
  const QString hourly = QStringLiteral("info quillbox.link: Link counters since start (hourly): ");
  for (int i = 0; i < 20; ++i) m_rig.step();
  EXPECT_FALSE(log().contains(hourly));
  m_rig.clock.advance(ConnectionLog::kCountersIntervalMs);
  m_rig.step();
  const QString text = log();
  EXPECT_EQ(text.count(hourly), 1) << text.toStdString();
  EXPECT_TRUE(
      QRegularExpression(QRegularExpression::escape(hourly) +
                         QStringLiteral(R"(\d+ requests, \d+ answered on the first try, 0 retries, 0 timeouts)"))
          .match(text)
          .hasMatch())
      << text.toStdString();
}

TEST_F(GadgetLogTest, NoLineHoldsThePasswordOrItsHash) {
  // A controller with another password refuses the write test; back with the right one.
  m_rig.sim->setRunning(false);
  // Stopping the controller forces a reconnect, during which the changed password makes the write
  // test fail.
  ASSERT_TRUE(stepUntilState(ConnectionState::ErrorWait, 30000));
  m_rig.sim->setPassword("another");
  m_rig.sim->setRunning(true);
  m_rig.step();
  ASSERT_TRUE(stepUntilState(ConnectionState::ErrorWait, 30000));
  EXPECT_EQ(m_rig.form->room().lastFailure(), QStringLiteral("Unable to write to PLC!"));
  m_rig.sim->setPassword(kPassword.toStdString());
  ASSERT_TRUE(m_rig.stepUntilOnline(30000));
  // An options change is applied so its line is also in the log and covered by the password checks
  // below.
  GadgetOptions options = m_rig.form->options();
  options.lcdColor = 3;
  m_rig.form->applyOptions(options);
  m_rig.destroyForm();

  const QString text = log();
  // Every request was logged, the refused write test among them.
  EXPECT_GE(text.count(QStringLiteral("debug quillbox.link: ")), 20);
  EXPECT_TRUE(
      text.contains(QStringLiteral("Stage 7 \"Ovibus password\" failed, showing \"Unable to write to PLC!\": "
                                   "no answer to a write from 127.0.0.1:")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Options changed: LCD colour 0 -> 3"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("a link password")));

  EXPECT_FALSE(text.contains(kPassword, Qt::CaseInsensitive));
  // The hash is 16 bits and its bytes may appear in either order, so both orders are searched.
  const uint16_t hash = passwordHash(kPassword.toStdString());
  const uint16_t swapped = static_cast<uint16_t>(hash << 8 | hash >> 8);
  // In hex either way round; in decimal as a number (the hash of this password, 10453, lies
  // below the system's port range, so no port in a line can match it by chance).
  for (const uint16_t value : {hash, swapped}) {
    // Four hex digits with leading zeros, matched in any letter case.
    const QString hex = QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
    EXPECT_FALSE(text.contains(hex, Qt::CaseInsensitive)) << hex.toStdString();
  }
  // Word boundaries keep the decimal value from matching inside a longer number.
  EXPECT_FALSE(QRegularExpression(QStringLiteral("\\b%1\\b").arg(hash)).match(text).hasMatch()) << hash;
}

// The log of a gadget that does not come online at once.
class GadgetStartLogTest : public testing::Test {
 protected:
  // No enableVerboseLog here, so these tests see the default level.
  void SetUp() override {
    installMessageLog();
    ASSERT_TRUE(openLogFile(m_dir.path()));
  }
  void TearDown() override { removeMessageLog(); }

  QString log() const { return readLog(m_dir); }

  StderrCapture m_quiet;
  QTemporaryDir m_dir;
};

// Two keys are removed after the loopback settings are written, so the first step fails at stage
// 1, and the line must name both in that order.
TEST_F(GadgetStartLogTest, MissingSettingsAreNamed) {
  GadgetRig rig;
  rig.settings.write(loopbackSettings(rig.sim->port()));
  rig.settings.remove(QStringLiteral("Password"));
  rig.settings.remove(QStringLiteral("LightCount"));
  rig.makeForm();
  rig.step();
  ASSERT_EQ(rig.form->room().probe().state, ConnectionState::ErrorWait);
  const QString text = log();
  EXPECT_TRUE(
      text.contains(QStringLiteral("info quillbox.connection: Stage 1 \"Registry settings\" failed, showing "
                                   "\"Cannot read registry!\": missing settings: Password, LightCount")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("info quillbox.settings: System settings: user \"Room 1.07 Jane Doe\"")));
  EXPECT_TRUE(text.contains(QStringLiteral("; missing: Password, LightCount\n")));
}

TEST_F(GadgetStartLogTest, TheGadgetNamesTheTableLacksAreListed) {
  vexelsim::Options options = quietController();
  std::string text = vexelsim::Simulator::defaultAllocText(options.rooms);
  // The spaces around each name make find match the whole name, so room_light_3 cannot hit a
  // longer name that begins with it.
  for (const std::string name : {" fc_limit ", " room_light_3 "}) {
    const size_t at = text.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    // The line runs from just after the previous newline through the next newline. That newline is
    // erased too, so the whole line goes and no blank line is left.
    const size_t begin = text.rfind('\n', at) + 1;
    text.erase(begin, text.find('\n', at) + 1 - begin);
  }
  options.allocText = text;
  GadgetRig rig(options);
  rig.createForm();
  ASSERT_TRUE(rig.stepUntilOnline(10000)) << rig.form->room().lastFailure().toStdString();
  // Both removed names are reported with the index [0], as 2 missing out of the 27 names the
  // gadget looks for.
  EXPECT_TRUE(
      QRegularExpression(
          QStringLiteral(
              R"(info quillbox\.allocation: Allocation table of program \d+ read: \d+ variables; 2 of 27 gadget names missing \(their features stay off\): fc_limit\[0\], room_light_3\[0\]\n)"))
          .match(log())
          .hasMatch())
      << log().toStdString();
}

}  // namespace
