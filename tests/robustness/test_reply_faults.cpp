// Late, doubled and forged replies: whatever reaches the gadget's socket, the
// panel only ever shows values the controller held for those variables.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "data/gadgetvariables.h"
#include "sim/simframe.h"
#include "tests/robustness/robusttestsupport.h"

namespace {

// Shown values that could only have come from a forged reply (its data is all 0xEE).
std::vector<std::string> forgedValuesShown(const GadgetWindow& form) {
  std::vector<std::string> names;
  for (int i = 0; i < form.room().gadgetVariables().count(); ++i)
    if (const VexelVariable* var = boundVariable(form.room().gadgetVariables(), i)) {
      VexelVariable forged;
      forged.assign(var);
      forged.setRawValue(0xEEEEEEEE);
      if (variantToDouble(forged.value) == variantToDouble(var->value)) names.push_back(var->name);
    }
  return names;
}

bool readSucceeded(const GadgetWindow& form) {
  const RoomProbe probe = form.room().probe();
  return probe.readFailures == 0 && probe.state != ConnectionState::ErrorWait;
}

TEST(LateReplies, RepliesLateByMoreThanAWaitAndSentTwiceNeverShowAnotherRequestsValues) {
  GadgetRig rig;
  vexelsim::Faults faults;
  faults.delayMs = 600;
  faults.duplicate = true;
  rig.sim->setFaults(faults);
  int round = 0;
  rig.setDistinctValues(round);
  rig.createForm();
  ASSERT_TRUE(rig.stepUntilOnline(60000)) << rig.form->room().lastFailure().toStdString();

  // Every answer comes during the second try's wait; its twin and the second try's own
  // answer come after the transaction ended. The values change before every refresh, so a
  // reply taken by a later read would show the previous round; one taken by a status
  // check would read as a stopped controller and restart the sequence.
  int reads = 0;
  for (int i = 0; i < 12; ++i) {
    rig.setDistinctValues(++round);
    rig.step();
    ASSERT_EQ(rig.form->room().probe().state, ConnectionState::Online)
        << "refresh " << i << ": " << rig.form->room().lastFailure().toStdString();
    ASSERT_TRUE(readSucceeded(*rig.form)) << "refresh " << i;
    const auto wrong = rig.mismatches();
    EXPECT_TRUE(wrong.empty()) << "refresh " << i << " shows a stale " << wrong.front();
    ++reads;
  }
  const auto stats = rig.sim->getStats();
  std::printf(
      "[ figures  ] 600 ms late, doubled: %d/%d refreshes right; %llu requests, %llu replies (each sent twice), "
      "%llu status checks\n",
      reads, 12, static_cast<unsigned long long>(stats.requests), static_cast<unsigned long long>(stats.replies),
      static_cast<unsigned long long>(stats.requestsByCommand[17]));
}

// Sends forged reply datagrams to whatever port the gadget currently sends from:
// well-formed replies from 127.0.0.2, and from the controller's own address replies
// of the wrong kind, control or destination, with a broken length or checksum.
class Forger {
 public:
  Forger(const std::atomic<uint16_t>& port, int count) : m_port(port), m_count(count) {
    m_fromController = openSocket("127.0.0.1");
    m_fromElsewhere = openSocket("127.0.0.2");
    buildForgeries();
    m_thread = std::thread([this] { run(); });
  }
  ~Forger() { join(); }

  void join() {
    if (m_thread.joinable()) m_thread.join();
    for (int fd : {m_fromController, m_fromElsewhere})
      if (fd >= 0) ::close(fd);
    m_fromController = m_fromElsewhere = -1;
  }
  bool finished() const { return m_sent >= m_count; }
  int sent() const { return m_sent; }
  size_t shapes() const { return m_forgeries.size(); }

 private:
  struct Forgery {
    bool fromElsewhere;
    std::vector<uint8_t> bytes;
  };

  static int openSocket(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &local.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
      throw std::runtime_error(std::string("cannot bind a forger socket to ") + address);
    return fd;
  }

  void buildForgeries() {
    std::vector<uint8_t> data = kForgeryMark;
    data.resize(160, 0xEE);
    const auto reply = [&](uint8_t kind, uint8_t control, uint32_t destination) {
      vexelsim::ReplyHeader header;
      header.sourceNad = 10000;
      header.destinationNad = destination;
      header.kind = kind;
      header.control = control;
      return vexelsim::buildReply(header, data);
    };
    const auto withLength = [&](uint16_t length) {
      std::vector<uint8_t> frame = reply(1, 0, 1);
      frame[2] = static_cast<uint8_t>(length);
      frame[3] = static_cast<uint8_t>(length >> 8);
      return frame;
    };
    std::vector<uint8_t> badChecksum = reply(1, 0, 1);
    badChecksum.back() ^= 0x01;
    // A length that falls short of the data puts the checksum among the 0xEE bytes, which
    // the hash of what comes before them never is: the frame can never complete.
    const uint16_t full = static_cast<uint16_t>(data.size() + 2);
    m_forgeries = {
        {true, reply(1, 0, 1)},  {false, reply(0, 0, 1)},     {false, reply(2, 0, 1)},
        {false, reply(1, 1, 1)}, {false, reply(1, 0, 2)},     {false, withLength(full - 3)},
        {false, withLength(1)},  {false, withLength(0xFFFF)}, {false, badChecksum},
    };
  }

  void run() {
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> shape(0, static_cast<int>(m_forgeries.size()) - 1);
    std::uniform_int_distribution<int> pause(0, 800);
    while (m_sent < m_count) {
      const uint16_t port = m_port;
      if (port == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      const Forgery& f = m_forgeries[static_cast<size_t>(shape(random))];
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(port);
      ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
      ::sendto(f.fromElsewhere ? m_fromElsewhere : m_fromController, f.bytes.data(), f.bytes.size(), 0,
               reinterpret_cast<sockaddr*>(&to), sizeof to);
      ++m_sent;
      std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    }
  }

  const std::atomic<uint16_t>& m_port;
  const int m_count;
  std::atomic<int> m_sent{0};
  int m_fromController = -1;
  int m_fromElsewhere = -1;
  std::vector<Forgery> m_forgeries;
  std::thread m_thread;
};

TEST(ForgedReplies, TenThousandForgedDatagramsAmongRealRepliesAreNeverTaken) {
  GadgetRig rig;
  int round = 0;
  rig.setDistinctValues(round);
  rig.createForm();
  ASSERT_TRUE(rig.stepUntilOnline(10000)) << rig.form->room().lastFailure().toStdString();
  ASSERT_TRUE(rig.mismatches().empty());
  rig.socket->markedInWait = 0;

  QElapsedTimer real;
  real.start();
  int ticks = 0, reads = 0, goodReads = 0;
  {
    Forger forger(rig.socket->port, 10000);
    while (!forger.finished()) {
      rig.setDistinctValues(++round);
      const bool wasOnline = rig.form->room().probe().state == ConnectionState::Online;
      rig.step();
      ++ticks;
      const auto forged = forgedValuesShown(*rig.form);
      ASSERT_TRUE(forged.empty()) << "a forged reply was taken: " << forged.front();
      if (!wasOnline) continue;
      ++reads;
      if (!readSucceeded(*rig.form)) continue;
      ++goodReads;
      const auto wrong = rig.mismatches();
      ASSERT_TRUE(wrong.empty()) << "tick " << ticks << " shows a wrong " << wrong.front();
    }
    forger.join();
    std::printf(
        "[ figures  ] %d forged datagrams (%zu shapes) in %.1f s, %llu of them reached the link during a "
        "wait; %d ticks, %d/%d refreshes succeeded meanwhile\n",
        forger.sent(), forger.shapes(), real.elapsed() / 1000.0,
        static_cast<unsigned long long>(rig.socket->markedInWait), ticks, goodReads, reads);
  }
  EXPECT_GT(rig.socket->markedInWait, 100u) << "the forgeries must meet open waits to prove anything";
  EXPECT_GT(goodReads, 0);

  ASSERT_TRUE(rig.stepUntilOnline(30000)) << rig.form->room().lastFailure().toStdString();
  rig.setDistinctValues(++round);
  rig.step();
  EXPECT_TRUE(readSucceeded(*rig.form));
  EXPECT_TRUE(rig.mismatches().empty());
}

}  // namespace
