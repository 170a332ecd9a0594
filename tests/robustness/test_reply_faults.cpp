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

#include "RobustTestSupport.h"
#include "SimFrame.h"
#include "uGadgetVars.h"

namespace {

// Shown values that could only have come from a forged reply (its data is all 0xEE).
std::vector<std::string> ForgedValuesShown(const TfmMainWhite& form) {
  std::vector<std::string> names;
  for (int i = 0; i < form.FGadgetVars->Count(); ++i)
    if (const TVexelVar* var = BoundVar(*form.FGadgetVars, i)) {
      TVexelVar forged;
      forged.Assign(var);
      forged.SetRawValue(0xEEEEEEEE);
      if (VariantToDouble(forged.Value) == VariantToDouble(var->Value)) names.push_back(var->Name);
    }
  return names;
}

bool ReadSucceeded(const TfmMainWhite& form) { return form.FReadFailures == 0 && form.FState != csErrorWait; }

TEST(LateReplies, RepliesLateByMoreThanAWaitAndSentTwiceNeverShowAnotherRequestsValues) {
  TGadgetRig rig;
  vexelsim::Faults faults;
  faults.delayMs = 600;
  faults.duplicate = true;
  rig.Sim->SetFaults(faults);
  int round = 0;
  rig.SetDistinctValues(round);
  rig.CreateForm();
  ASSERT_TRUE(rig.StepUntilOnline(60000)) << rig.Form->FLastFailure.toStdString();

  // Every answer comes during the second try's wait; its twin and the second try's own
  // answer come after the transaction ended. The values change before every refresh, so a
  // reply taken by a later read would show the previous round; one taken by a status
  // check would read as a stopped controller and restart the sequence.
  int reads = 0;
  for (int i = 0; i < 12; ++i) {
    rig.SetDistinctValues(++round);
    rig.Step();
    ASSERT_EQ(rig.Form->FState, csOnline) << "refresh " << i << ": " << rig.Form->FLastFailure.toStdString();
    ASSERT_TRUE(ReadSucceeded(*rig.Form)) << "refresh " << i;
    const auto wrong = rig.Mismatches();
    EXPECT_TRUE(wrong.empty()) << "refresh " << i << " shows a stale " << wrong.front();
    ++reads;
  }
  const auto stats = rig.Sim->GetStats();
  std::printf("[ figures  ] 600 ms late, doubled: %d/%d refreshes right; %llu requests, %llu replies (each sent twice), "
              "%llu status checks\n",
              reads, 12, static_cast<unsigned long long>(stats.requests),
              static_cast<unsigned long long>(stats.replies), static_cast<unsigned long long>(stats.requestsByCommand[17]));
}

// Sends forged reply datagrams to whatever port the gadget currently sends from:
// well-formed replies from 127.0.0.2, and from the controller's own address replies
// of the wrong kind, control or destination, with a broken length or checksum.
class TForger {
 public:
  TForger(const std::atomic<uint16_t>& port, int count) : FPort(port), FCount(count) {
    FFromController = OpenSocket("127.0.0.1");
    FFromElsewhere = OpenSocket("127.0.0.2");
    BuildForgeries();
    FThread = std::thread([this] { Run(); });
  }
  ~TForger() { Join(); }

  void Join() {
    if (FThread.joinable()) FThread.join();
    for (int fd : {FFromController, FFromElsewhere})
      if (fd >= 0) ::close(fd);
    FFromController = FFromElsewhere = -1;
  }
  bool Finished() const { return FSent >= FCount; }
  int Sent() const { return FSent; }
  size_t Shapes() const { return FForgeries.size(); }

 private:
  struct TForgery {
    bool FromElsewhere;
    std::vector<uint8_t> Bytes;
  };

  static int OpenSocket(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &local.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
      throw std::runtime_error(std::string("cannot bind a forger socket to ") + address);
    return fd;
  }

  void BuildForgeries() {
    std::vector<uint8_t> data = kForgeryMark;
    data.resize(160, 0xEE);
    const auto reply = [&](uint8_t kind, uint8_t control, uint32_t destination) {
      vexelsim::ReplyHeader header;
      header.sourceNad = 10000;
      header.destinationNad = destination;
      header.kind = kind;
      header.control = control;
      return vexelsim::BuildReply(header, data);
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
    FForgeries = {
        {true, reply(1, 0, 1)},  {false, reply(0, 0, 1)},  {false, reply(2, 0, 1)},
        {false, reply(1, 1, 1)}, {false, reply(1, 0, 2)},  {false, withLength(full - 3)},
        {false, withLength(1)},  {false, withLength(0xFFFF)}, {false, badChecksum},
    };
  }

  void Run() {
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> shape(0, static_cast<int>(FForgeries.size()) - 1);
    std::uniform_int_distribution<int> pause(0, 800);
    while (FSent < FCount) {
      const uint16_t port = FPort;
      if (port == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      const TForgery& f = FForgeries[static_cast<size_t>(shape(random))];
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(port);
      ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
      ::sendto(f.FromElsewhere ? FFromElsewhere : FFromController, f.Bytes.data(), f.Bytes.size(), 0,
               reinterpret_cast<sockaddr*>(&to), sizeof to);
      ++FSent;
      std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    }
  }

  const std::atomic<uint16_t>& FPort;
  const int FCount;
  std::atomic<int> FSent{0};
  int FFromController = -1;
  int FFromElsewhere = -1;
  std::vector<TForgery> FForgeries;
  std::thread FThread;
};

TEST(ForgedReplies, TenThousandForgedDatagramsAmongRealRepliesAreNeverTaken) {
  TGadgetRig rig;
  int round = 0;
  rig.SetDistinctValues(round);
  rig.CreateForm();
  ASSERT_TRUE(rig.StepUntilOnline(10000)) << rig.Form->FLastFailure.toStdString();
  ASSERT_TRUE(rig.Mismatches().empty());
  rig.Socket->MarkedInWait = 0;

  QElapsedTimer real;
  real.start();
  int ticks = 0, reads = 0, goodReads = 0;
  {
    TForger forger(rig.Socket->Port, 10000);
    while (!forger.Finished()) {
      rig.SetDistinctValues(++round);
      const bool wasOnline = rig.Form->FState == csOnline;
      rig.Step();
      ++ticks;
      const auto forged = ForgedValuesShown(*rig.Form);
      ASSERT_TRUE(forged.empty()) << "a forged reply was taken: " << forged.front();
      if (!wasOnline) continue;
      ++reads;
      if (!ReadSucceeded(*rig.Form)) continue;
      ++goodReads;
      const auto wrong = rig.Mismatches();
      ASSERT_TRUE(wrong.empty()) << "tick " << ticks << " shows a wrong " << wrong.front();
    }
    forger.Join();
    std::printf("[ figures  ] %d forged datagrams (%zu shapes) in %.1f s, %llu of them reached the link during a "
                "wait; %d ticks, %d/%d refreshes succeeded meanwhile\n",
                forger.Sent(), forger.Shapes(), real.elapsed() / 1000.0,
                static_cast<unsigned long long>(rig.Socket->MarkedInWait), ticks, goodReads, reads);
  }
  EXPECT_GT(rig.Socket->MarkedInWait, 100u) << "the forgeries must meet open waits to prove anything";
  EXPECT_GT(goodReads, 0);

  ASSERT_TRUE(rig.StepUntilOnline(30000)) << rig.Form->FLastFailure.toStdString();
  rig.SetDistinctValues(++round);
  rig.Step();
  EXPECT_TRUE(ReadSucceeded(*rig.Form));
  EXPECT_TRUE(rig.Mismatches().empty());
}

}  // namespace
