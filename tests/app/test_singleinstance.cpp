// Single instance: the shared record, the "show yourself" request and a record
// left behind by a copy that died.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSharedMemory>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "app/singleinstance.h"
#include "tests/app/apptestsupport.h"

namespace {

class SingleInstanceTest : public ::testing::Test {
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

#ifndef Q_OS_WIN
  // What a killed copy's server leaves on Unix: a socket file that nobody listens on.
  static void leaveDeadSocket(const QString& serverName) {
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + serverName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
  }
#endif
};

TEST(SectionNameTest, EveryPathSeparatorIsRemoved) {
  EXPECT_EQ(sectionName("C:\\Program Files\\Quillbox\\quillbox.exe"), "C:Program FilesQuillboxquillbox.exe");
  EXPECT_EQ(sectionName("/usr/local/bin/quillbox"), "usrlocalbinquillbox");
  EXPECT_NE(sectionName("/opt/a/quillbox"), sectionName("/opt/b/quillbox"));
}

TEST_F(SingleInstanceTest, TheFirstCopyRunsAndASecondIsToldToStopWhileTheFirstShowsItself) {
  const QString name = testSectionName("second");
  SingleInstance first(name);
  int shown = 0;
  first.showRequestHandler = [&] { ++shown; };
  EXPECT_FALSE(first.check(kWindowClassName, kWindowCaption, 101, 1));
  EXPECT_EQ(count(name), 1);

  // The second copy returns only once the first has taken the request.
  SingleInstance second(name);
  EXPECT_TRUE(second.check(kWindowClassName, kWindowCaption, 202, 1));
  EXPECT_EQ(shown, 1);

  // The second copy handed over and gives nothing back.
  second.finalize();
  EXPECT_EQ(count(name), 1);
}

TEST_F(SingleInstanceTest, OnlyARequestWithTheProtocolsWindowNamesShowsTheRunningCopy) {
  EXPECT_STREQ(kWindowClassName, "TfmMainWhite");
  EXPECT_STREQ(kWindowCaption, "Quillbox Gadget White");
  const QString name = testSectionName("names");
  SingleInstance first(name);
  int shown = 0;
  first.showRequestHandler = [&] { ++shown; };
  ASSERT_FALSE(first.check(kWindowClassName, kWindowCaption, 1, 1));
  for (const auto& [className, caption] :
       {std::pair{"GadgetWindow", kWindowCaption}, std::pair{kWindowClassName, "Quill Box"}}) {
    SingleInstance other(name);
    EXPECT_TRUE(other.check(className, caption, 2, 1)) << className;
  }
  EXPECT_EQ(shown, 0);
}

TEST_F(SingleInstanceTest, ACopyInADeepFolderIsStillShownBySecondStart) {
  // Longer than a Unix socket path may be.
  const QString name =
      testSectionName("deep") + sectionName(QStringLiteral("/opt/") + QString(200, QLatin1Char('d')) + "/quillbox");
  SingleInstance first(name);
  bool shown = false;
  first.showRequestHandler = [&] { shown = true; };
  EXPECT_FALSE(first.check(kWindowClassName, kWindowCaption, 101, 1));
  SingleInstance second(name);
  EXPECT_TRUE(second.check(kWindowClassName, kWindowCaption, 202, 1));
  EXPECT_TRUE(shown);
}

TEST_F(SingleInstanceTest, ACopyInAnotherFolderRunsAlongside) {
  SingleInstance first(testSectionName("folderA"));
  SingleInstance other(testSectionName("folderB"));
  EXPECT_FALSE(first.check(kWindowClassName, kWindowCaption, 1, 1));
  EXPECT_FALSE(other.check(kWindowClassName, kWindowCaption, 2, 1));
}

TEST_F(SingleInstanceTest, AfterTheRunningCopyEndedTheNextStartIsAFirstStart) {
  const QString name = testSectionName("ended");
  {
    SingleInstance first(name);
    ASSERT_FALSE(first.check(kWindowClassName, kWindowCaption, 1, 1));
  }
  SingleInstance next(name);
  EXPECT_FALSE(next.check(kWindowClassName, kWindowCaption, 2, 1));
  EXPECT_EQ(count(name), 1);
}

TEST_F(SingleInstanceTest, ARecordLeftByACopyThatDiedDoesNotBlockTheNextStart) {
  const QString name = testSectionName("stale");
  // What a killed copy leaves: the record with its count, and its socket file.
  QSharedMemory leftover(platformKey(name));
  ASSERT_TRUE(leftover.create(8));
  const int32_t record[2] = {4242, 1};
  std::memcpy(leftover.data(), record, sizeof record);
#ifndef Q_OS_WIN
  leaveDeadSocket(platformKey(name));
  // The file sits where the server's name leads: a connection is refused, not unknown.
  QLocalSocket probe;
  probe.connectToServer(platformKey(name));
  EXPECT_FALSE(probe.waitForConnected(1000));
  EXPECT_EQ(probe.error(), QLocalSocket::ConnectionRefusedError);
#endif

  SingleInstance next(name);
  bool shown = false;
  next.showRequestHandler = [&] { shown = true; };
  EXPECT_FALSE(next.check(kWindowClassName, kWindowCaption, 7, 1));
  EXPECT_EQ(count(name), 1);

  // And it answers the copies after it.
  SingleInstance later(name);
  EXPECT_TRUE(later.check(kWindowClassName, kWindowCaption, 8, 1));
  EXPECT_TRUE(shown);
}

TEST_F(SingleInstanceTest, AServerNameThatCannotBeTakenStopsTheStartAndCountsNothing) {
  const QString name = testSectionName("squatted");
  // Something else already listens under the name, so this copy could not be asked.
  QLocalServer squatter;
  ASSERT_TRUE(squatter.listen(platformKey(name)));
  {
    SingleInstance copy(name);
    EXPECT_THROW(copy.check(kWindowClassName, kWindowCaption, 1, 1), std::runtime_error);
    EXPECT_EQ(count(name), 0);
    // Keeps the record while the copy lets go of it.
    QSharedMemory holder(platformKey(name));
    ASSERT_TRUE(holder.attach());
    copy.finalize();
    EXPECT_EQ(count(name), 0);
  }
  // The other listener was left alone.
  QLocalSocket probe;
  probe.connectToServer(platformKey(name));
  EXPECT_TRUE(probe.waitForConnected(1000));
}

TEST_F(SingleInstanceTest, OfTwoCopiesCheckingAtTheSameMomentExactlyOneRuns) {
  // Two threads on two cores meet inside the check far more often than processes do. Each
  // runs its own events, as a copy's main thread would, so the one that runs can answer.
  constexpr int kTries = 100;
  int bothRan = 0;
  int noneRan = 0;
  int failed = 0;
  for (int i = 0; i < kTries; ++i) {
    const QString name = testSectionName("twins") + QString::number(i);
    std::atomic<int> ready{0};
    std::atomic<int> checked{0};
    int stops[2] = {-1, -1};
    auto copy = [&](int k) {
      SingleInstance instance(name);
      ++ready;
      while (ready.load() < 2) {
      }
      try {
        stops[k] = instance.check(kWindowClassName, kWindowCaption, k + 1, 1) ? 1 : 0;
      } catch (const std::exception&) {
      }
      // The one that runs keeps answering until both have checked.
      ++checked;
      while (checked.load() < 2) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    std::unique_ptr<QThread> first(QThread::create(copy, 0));
    std::unique_ptr<QThread> second(QThread::create(copy, 1));
    first->start();
    second->start();
    first->wait();
    second->wait();
    if (stops[0] < 0 || stops[1] < 0)
      ++failed;
    else if (stops[0] + stops[1] == 0)
      ++bothRan;
    else if (stops[0] + stops[1] == 2)
      ++noneRan;
  }
  EXPECT_EQ(bothRan, 0);
  EXPECT_EQ(noneRan, 0);
  EXPECT_EQ(failed, 0);
}

// Copies of the program in processes of their own, let loose at the same moment.
class RacingCopies {
 public:
  explicit RacingCopies(const QString& name) : m_name(name) {}
  // The copies that stop end by themselves; killing them could leave their lock file.
  ~RacingCopies() {
    if (m_running) m_running->kill();
    for (auto& copy : m_copies) copy->waitForFinished();
  }

  // Starts n copies, lets them check together and gives each one's answer.
  std::vector<std::string> race(int n) {
    std::vector<QProcess*> started;
    for (int i = 0; i < n; ++i) {
      auto& copy = m_copies.emplace_back(std::make_unique<QProcess>());
      copy->start(QStringLiteral(SINGLE_INSTANCE_COPY), {m_name});
      if (copy->waitForStarted()) started.push_back(copy.get());
    }
    for (QProcess* copy : started) copy->write("go\n");
    std::vector<std::string> answers;
    for (QProcess* copy : started) {
      while (!copy->canReadLine() && copy->waitForReadyRead(10000)) {
      }
      answers.push_back(copy->readLine().trimmed().toStdString());
      if (answers.back() == "run") m_running = copy;
    }
    return answers;
  }

  // Kills the copy that runs, leaving its record and socket behind as a crash does.
  void killRunning() {
    ASSERT_NE(m_running, nullptr);
    m_running->kill();
    m_running->waitForFinished();
    m_running = nullptr;
  }

 private:
  QString m_name;
  std::vector<std::unique_ptr<QProcess>> m_copies;
  QProcess* m_running = nullptr;
};

TEST_F(SingleInstanceTest, OfCopiesStartedTogetherExactlyOneRunsAndAKilledOnesLeftoversDoNotBlock) {
  const QString name = testSectionName("race");
  constexpr int kCopies = 8;
  constexpr int kRounds = 4;
  {
    RacingCopies copies(name);
    // From the second round on the copies find the record of the one killed before.
    for (int round = 0; round < kRounds; ++round) {
      const std::vector<std::string> answers = copies.race(kCopies);
      ASSERT_EQ(answers.size(), static_cast<size_t>(kCopies));
      EXPECT_EQ(std::count(answers.begin(), answers.end(), "run"), 1) << "round " << round;
      EXPECT_EQ(std::count(answers.begin(), answers.end(), "stop"), kCopies - 1) << "round " << round;
      copies.killRunning();
    }
    const std::vector<std::string> alone = copies.race(1);
    EXPECT_EQ(alone, std::vector<std::string>{"run"});
    copies.killRunning();
  }
  // Nothing of the killed copies stays behind on this machine.
  QLocalServer::removeServer(platformKey(name));
  QSharedMemory record(platformKey(name));
  if (record.attach()) record.detach();
}

#ifndef Q_OS_WIN
// Two people signed in on one PC, or one person in two sessions: each runs a copy of their
// own, and a second start in the same user and session still asks the copy that runs there.
TEST_F(SingleInstanceTest, EachUserAndSessionRunsACopyOfItsOwn) {
  const QString name = testSectionName("people");
  SingleInstance mine(name);
  int shown = 0;
  mine.showRequestHandler = [&] { ++shown; };
  ASSERT_FALSE(mine.check(kWindowClassName, kWindowCaption, 1, 1));

  // Starts a copy as said, lets it check, and gives its answer while this copy answers requests.
  auto answerOf = [&](const std::function<void(QProcess&)>& prepare) {
    QProcess copy;
    prepare(copy);
    copy.start(QStringLiteral(SINGLE_INSTANCE_COPY), {name});
    if (!copy.waitForStarted()) return std::string("not started");
    copy.write("go\n");
    processEventsUntil([&] { return copy.canReadLine(); });
    const std::string answer = copy.readLine().trimmed().toStdString();
    copy.kill();
    copy.waitForFinished();
    return answer;
  };
  EXPECT_EQ(answerOf([](QProcess&) {}), "stop");
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(answerOf([](QProcess& copy) {
              QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
              environment.insert(QStringLiteral("XDG_SESSION_ID"), userSessionScope() + QStringLiteral("-other"));
              copy.setProcessEnvironment(environment);
            }),
            "run");
  if (geteuid() == 0) {
    EXPECT_EQ(answerOf([](QProcess& copy) {
                copy.setChildProcessModifier([] {
                  if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
                });
              }),
              "run")
        << "a copy of another user";
  }
  EXPECT_EQ(shown, 1);
}
#endif

TEST_F(SingleInstanceTest, AnOversizedRequestIsIgnored) {
  const QString name = testSectionName("noise");
  SingleInstance first(name);
  int requests = 0;
  first.showRequestHandler = [&] { ++requests; };
  ASSERT_FALSE(first.check(kWindowClassName, kWindowCaption, 1, 1));
  SingleInstance second(name);
  EXPECT_TRUE(second.check(QString(5000, 'x'), "Quillbox Gadget White", 2, 1));
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(requests, 0);
}

}  // namespace
