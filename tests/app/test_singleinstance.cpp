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
#include "singleinstance.h"

namespace {

class CheckPreviousTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureApplication(); }

  // Names of their own, so parallel runs and earlier runs never meet.
  QString testSectionName(const char* what) const {
    return QStringLiteral("quillboxtest%1%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(what));
  }

  static void processEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  static int32_t count(const QString& name) {
    QSharedMemory section(platformKey(name));
    if (!section.attach(QSharedMemory::ReadOnly)) return -1;
    int32_t count = 0;
    std::memcpy(&count, static_cast<const char*>(section.constData()) + 4, 4);
    return count;
  }
};

TEST(SectionNameTest, EveryPathSeparatorIsRemoved) {
  EXPECT_EQ(sectionName("C:\\Program Files\\Quillbox\\quillbox.exe"), "C:Program FilesQuillboxquillbox.exe");
  EXPECT_EQ(sectionName("/usr/local/bin/quillbox"), "usrlocalbinquillbox");
  EXPECT_NE(sectionName("/opt/a/quillbox"), sectionName("/opt/b/quillbox"));
}

TEST_F(CheckPreviousTest, TheFirstCopyRunsAndASecondIsToldToStopWhileTheFirstShowsItself) {
  const QString name = testSectionName("second");
  SingleInstance first(name);
  QString shownClass, shownWindow;
  first.showRequestHandler = [&](const QString& c, const QString& w) {
    shownClass = c;
    shownWindow = w;
  };
  EXPECT_FALSE(first.check("GadgetWindow", "Quillbox Gadget White", 101, 1));
  EXPECT_EQ(count(name), 1);

  SingleInstance second(name);
  EXPECT_TRUE(second.check("GadgetWindow", "Quillbox Gadget White", 202, 1));
  processEventsUntil([&] { return !shownClass.isEmpty(); });
  EXPECT_EQ(shownClass, "GadgetWindow");
  EXPECT_EQ(shownWindow, "Quillbox Gadget White");

  // The second copy handed over and gives nothing back.
  second.finalize();
  EXPECT_EQ(count(name), 1);
}

TEST_F(CheckPreviousTest, ACopyInADeepFolderIsStillShownBySecondStart) {
  // Longer than a Unix socket path may be.
  const QString name = testSectionName("deep") + sectionName(QStringLiteral("/opt/") + QString(200, QLatin1Char('d')) + "/quillbox");
  SingleInstance first(name);
  bool shown = false;
  first.showRequestHandler = [&](const QString&, const QString&) { shown = true; };
  EXPECT_FALSE(first.check("GadgetWindow", "Quillbox Gadget White", 101, 1));
  SingleInstance second(name);
  EXPECT_TRUE(second.check("GadgetWindow", "Quillbox Gadget White", 202, 1));
  processEventsUntil([&] { return shown; });
  EXPECT_TRUE(shown);
}

TEST_F(CheckPreviousTest, ACopyInAnotherFolderRunsAlongside) {
  SingleInstance first(testSectionName("folderA"));
  SingleInstance other(testSectionName("folderB"));
  EXPECT_FALSE(first.check("GadgetWindow", "Quillbox Gadget White", 1, 1));
  EXPECT_FALSE(other.check("GadgetWindow", "Quillbox Gadget White", 2, 1));
}

TEST_F(CheckPreviousTest, AfterTheRunningCopyEndedTheNextStartIsAFirstStart) {
  const QString name = testSectionName("ended");
  {
    SingleInstance first(name);
    ASSERT_FALSE(first.check("GadgetWindow", "Quillbox Gadget White", 1, 1));
  }
  SingleInstance next(name);
  EXPECT_FALSE(next.check("GadgetWindow", "Quillbox Gadget White", 2, 1));
  EXPECT_EQ(count(name), 1);
}

TEST_F(CheckPreviousTest, ARecordLeftByACopyThatDiedDoesNotBlockTheNextStart) {
  const QString name = testSectionName("stale");
  // What a killed copy leaves: the record with its count, and its socket file.
  QSharedMemory leftover(platformKey(name));
  ASSERT_TRUE(leftover.create(8));
  const int32_t record[2] = {4242, 1};
  std::memcpy(leftover.data(), record, sizeof record);
  QFile socketFile(QDir::tempPath() + "/" + name);
  ASSERT_TRUE(socketFile.open(QIODevice::WriteOnly));
  socketFile.close();

  SingleInstance next(name);
  bool shown = false;
  next.showRequestHandler = [&](const QString&, const QString&) { shown = true; };
  EXPECT_FALSE(next.check("GadgetWindow", "Quillbox Gadget White", 7, 1));
  EXPECT_EQ(count(name), 1);

  // And it answers the copies after it.
  SingleInstance later(name);
  EXPECT_TRUE(later.check("GadgetWindow", "Quillbox Gadget White", 8, 1));
  processEventsUntil([&] { return shown; });
  EXPECT_TRUE(shown);
}

TEST_F(CheckPreviousTest, AnOversizedRequestIsIgnored) {
  const QString name = testSectionName("noise");
  SingleInstance first(name);
  int requests = 0;
  first.showRequestHandler = [&](const QString&, const QString&) { ++requests; };
  ASSERT_FALSE(first.check("GadgetWindow", "Quillbox Gadget White", 1, 1));
  SingleInstance second(name);
  EXPECT_TRUE(second.check(QString(5000, 'x'), "Quillbox Gadget White", 2, 1));
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(requests, 0);
}

}  // namespace
