// Single instance: the shared record, the "show yourself" request and a record
// left behind by a copy that died.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSharedMemory>

#include <cstring>

#include "AppTestSupport.h"
#include "CheckPrevious.h"

namespace {

// Each test gets a section name of its own and two probes: one pumps the event loop until a
// condition holds, the other reads the running-copy count straight from shared memory.
class CheckPreviousTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }

  // Names of their own, so parallel runs and earlier runs never meet.
  QString Name(const char* what) const {
    // The process id comes first, then the tag. For example, pid 4321 with "stale" gives
    // quillboxtest4321stale. The tags keep the tests of one run apart, and the pid keeps
    // concurrent runs apart.
    return QStringLiteral("quillboxtest%1%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(what));
  }

  // Polls for about 3000 ms at most, letting events run up to 20 ms per pass. It returns either
  // way, and the caller's expectation reports a timeout.
  static void ProcessEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  // Reads the record's second 32-bit field in host byte order, the field the stale test writes as
  // the count. A result of -1 means no section could be attached.
  static int32_t Count(const QString& name) {
    QSharedMemory section(PlatformKey(name));
    if (!section.attach(QSharedMemory::ReadOnly)) return -1;
    int32_t count = 0;
    std::memcpy(&count, static_cast<const char*>(section.constData()) + 4, 4);
    return count;
  }
};

// Both slash and backslash are removed, while every other character stays, spaces and the drive
// colon included. Paths that differ only in one folder still give distinct names.
TEST(SectionNameTest, EveryPathSeparatorIsRemoved) {
  EXPECT_EQ(SectionName("C:\\Program Files\\Quillbox\\quillbox.exe"), "C:Program FilesQuillboxquillbox.exe");
  EXPECT_EQ(SectionName("/usr/local/bin/quillbox"), "usrlocalbinquillbox");
  EXPECT_NE(SectionName("/opt/a/quillbox"), SectionName("/opt/b/quillbox"));
}

// Check returns false for the copy that should run and true for one that should stop. The show
// request reaches the first copy through the event loop, hence the wait.
TEST_F(CheckPreviousTest, TheFirstCopyRunsAndASecondIsToldToStopWhileTheFirstShowsItself) {
  const QString name = Name("second");
  TPreviousInstance first(name);
  QString shownClass, shownWindow;
  first.OnShowRequest = [&](const QString& c, const QString& w) {
    shownClass = c;
    shownWindow = w;
  };
  EXPECT_FALSE(first.Check("TfmMainWhite", "Quillbox Gadget White", 101, 1));
  EXPECT_EQ(Count(name), 1);

  TPreviousInstance second(name);
  EXPECT_TRUE(second.Check("TfmMainWhite", "Quillbox Gadget White", 202, 1));
  ProcessEventsUntil([&] { return !shownClass.isEmpty(); });
  EXPECT_EQ(shownClass, "TfmMainWhite");
  EXPECT_EQ(shownWindow, "Quillbox Gadget White");

  // The second copy handed over and gives nothing back.
  second.Finalize();
  EXPECT_EQ(Count(name), 1);
}

TEST_F(CheckPreviousTest, ACopyInADeepFolderIsStillShownBySecondStart) {
  // Longer than a Unix socket path may be.
  const QString name = Name("deep") + SectionName(QStringLiteral("/opt/") + QString(200, QLatin1Char('d')) + "/quillbox");
  TPreviousInstance first(name);
  bool shown = false;
  first.OnShowRequest = [&](const QString&, const QString&) { shown = true; };
  EXPECT_FALSE(first.Check("TfmMainWhite", "Quillbox Gadget White", 101, 1));
  TPreviousInstance second(name);
  EXPECT_TRUE(second.Check("TfmMainWhite", "Quillbox Gadget White", 202, 1));
  ProcessEventsUntil([&] { return shown; });
  EXPECT_TRUE(shown);
}

// Differently named sections are independent, so both copies are told to run.
TEST_F(CheckPreviousTest, ACopyInAnotherFolderRunsAlongside) {
  TPreviousInstance first(Name("folderA"));
  TPreviousInstance other(Name("folderB"));
  EXPECT_FALSE(first.Check("TfmMainWhite", "Quillbox Gadget White", 1, 1));
  EXPECT_FALSE(other.Check("TfmMainWhite", "Quillbox Gadget White", 2, 1));
}

TEST_F(CheckPreviousTest, AfterTheRunningCopyEndedTheNextStartIsAFirstStart) {
  const QString name = Name("ended");
  {
    TPreviousInstance first(name);
    ASSERT_FALSE(first.Check("TfmMainWhite", "Quillbox Gadget White", 1, 1));
  }
  // Leaving the block destroyed the first copy. The next copy is then a first start with a count
  // of 1, so destruction released the record.
  TPreviousInstance next(name);
  EXPECT_FALSE(next.Check("TfmMainWhite", "Quillbox Gadget White", 2, 1));
  EXPECT_EQ(Count(name), 1);
}

TEST_F(CheckPreviousTest, ARecordLeftByACopyThatDiedDoesNotBlockTheNextStart) {
  const QString name = Name("stale");
  // What a killed copy leaves: the record with its count, and its socket file.
  QSharedMemory leftover(PlatformKey(name));
  // Eight bytes hold the two 32-bit fields. The leftover stays attached for the whole test, so the
  // stale section still exists when next checks.
  ASSERT_TRUE(leftover.create(8));
  const int32_t record[2] = {4242, 1};
  std::memcpy(leftover.data(), record, sizeof record);
  // An empty file in the temporary folder, named after the section, stands for the dead copy's
  // socket.
  QFile socketFile(QDir::tempPath() + "/" + name);
  ASSERT_TRUE(socketFile.open(QIODevice::WriteOnly));
  socketFile.close();

  TPreviousInstance next(name);
  bool shown = false;
  next.OnShowRequest = [&](const QString&, const QString&) { shown = true; };
  // Even though the record already holds a count of 1, this copy runs, and the count afterwards is
  // 1, not 2.
  EXPECT_FALSE(next.Check("TfmMainWhite", "Quillbox Gadget White", 7, 1));
  EXPECT_EQ(Count(name), 1);

  // And it answers the copies after it.
  TPreviousInstance later(name);
  // later is told to stop, and next, now the running copy, receives its show request.
  EXPECT_TRUE(later.Check("TfmMainWhite", "Quillbox Gadget White", 8, 1));
  ProcessEventsUntil([&] { return shown; });
  EXPECT_TRUE(shown);
}

TEST_F(CheckPreviousTest, AnOversizedRequestIsIgnored) {
  const QString name = Name("noise");
  TPreviousInstance first(name);
  int requests = 0;
  first.OnShowRequest = [&](const QString&, const QString&) { ++requests; };
  ASSERT_FALSE(first.Check("TfmMainWhite", "Quillbox Gadget White", 1, 1));
  TPreviousInstance second(name);
  // A 5000-character class name makes the request oversized. The second copy is still told to
  // stop, but the first reports no request during a 300 ms event pump.
  EXPECT_TRUE(second.Check(QString(5000, 'x'), "Quillbox Gadget White", 2, 1));
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(requests, 0);
}

}  // namespace
