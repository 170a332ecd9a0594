// Presence from the system's idle time, the cursor rule where it has none, and
// no presence while the session is locked.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

#include "core/presence.h"

namespace {

// Reads the fixture's m_idle through a reference on every call, so a test can change the idle time
// between ticks. An empty optional is the case where the system gives no idle time.
class FakeIdleTime final : public InputIdleTime {
 public:
  explicit FakeIdleTime(std::optional<uint32_t>& idle) : m_idle(idle) {}
  std::optional<uint32_t> idleMilliseconds() override { return m_idle; }

 private:
  std::optional<uint32_t>& m_idle;
};

// Reads the fixture's m_locked through a reference, so a test can lock and unlock the session
// between ticks.
class FakeLock final : public SessionLock {
 public:
  explicit FakeLock(bool& locked) : m_locked(locked) {}
  bool isLocked() const override { return m_locked; }

 private:
  bool& m_locked;
};

class PresenceTest : public testing::Test {
 protected:
  void create(bool withIdleTime, bool withLock) {
    // A null idle source or lock is the case where the platform offers none. The cursor and clock
    // lambdas read the fixture members on every call, so later assignments in a test take effect.
    m_detector = std::make_unique<PresenceDetector>(
        withIdleTime ? std::make_unique<FakeIdleTime>(m_idle) : nullptr,
        withLock ? std::make_unique<FakeLock>(m_locked) : nullptr, [this] { return m_cursor; },
        [this] { return m_now; });
  }
  // A presence tick after ms milliseconds.
  bool tickAfter(uint32_t ms) {
    // The clock moves before check(), so the detector measures the idle time against the new
    // moment.
    m_now += ms;
    return m_detector->check();
  }

  std::optional<uint32_t> m_idle;
  bool m_locked = false;
  QPoint m_cursor{0, 0};
  uint32_t m_now = 50000;
  std::unique_ptr<PresenceDetector> m_detector;
};

struct IdleCase {
  const char* what;
  uint32_t idleMs;
  bool present;
};

// gtest prints a parameter through this, so a failing case is shown by its description.
void PrintTo(const IdleCase& idleCase, std::ostream* out) { *out << idleCase.what; }

class IdleTimeTest : public PresenceTest, public testing::WithParamInterface<IdleCase> {};

// Input typed without touching the mouse counts; the cursor does not matter.
TEST_P(IdleTimeTest, InputSinceThePreviousTickIsPresence) {
  create(true, false);
  m_idle = 60000;
  EXPECT_FALSE(tickAfter(0)) << "no input for a minute before the first tick";
  m_idle = GetParam().idleMs;
  EXPECT_EQ(tickAfter(10000), GetParam().present) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Idle, IdleTimeTest,
                         testing::Values(IdleCase{"a key just now", 0, true},
                                         IdleCase{"input right after the previous tick", 9999, true},
                                         IdleCase{"input only before the previous tick", 10000, false},
                                         IdleCase{"no input for long", 3600000, false}));

// With no earlier tick, idle 9000 is still under the 10000 ms look-back, so it counts.
TEST_F(PresenceTest, TheFirstTickLooksBackOneInterval) {
  create(true, false);
  m_idle = 9000;
  EXPECT_TRUE(tickAfter(0));
}

// The system reports no input for a minute, and that outweighs the cursor having moved.
TEST_F(PresenceTest, ACursorMovedWithoutInputSeenByTheSystemIsNotPresence) {
  create(true, false);
  m_idle = 60000;
  m_cursor = QPoint(10, 10);
  EXPECT_FALSE(tickAfter(10000));
}

// With no idle source the cursor is compared to its position at the previous tick, starting from
// (0, 0). Moving to (3, 4) counts once. The next tick at the same spot does not.
TEST_F(PresenceTest, WithoutTheSystemsIdleTimeAMovedCursorIsPresence) {
  create(false, false);
  EXPECT_FALSE(tickAfter(0)) << "a cursor at (0, 0) has not moved";
  m_cursor = QPoint(3, 4);
  EXPECT_TRUE(tickAfter(10000));
  EXPECT_FALSE(tickAfter(10000));
}

// The first tick used the idle time, but it still recorded the cursor at (5, 5). That lets the
// fallback compare against it when the idle time is gone.
TEST_F(PresenceTest, WhenTheIdleTimeFailsTheCursorRuleDecidesAgainstTheTickBefore) {
  create(true, false);
  m_idle = 0;
  m_cursor = QPoint(5, 5);
  EXPECT_TRUE(tickAfter(0));
  m_idle.reset();
  EXPECT_FALSE(tickAfter(10000)) << "the cursor has stayed where the previous tick saw it";
  m_cursor = QPoint(6, 5);
  EXPECT_TRUE(tickAfter(10000));
}

// Trace: a locked tick gives false. After unlocking, idle 8000 puts the input 2000 ms after that
// tick, so true. A locked tick gives false again. Then idle 10100 puts the input 100 ms before
// that locked tick, so it does not count after unlocking.
TEST_F(PresenceTest, NothingCountsWhileLockedAndInputWhileLockedIsNotCountedAfterUnlocking) {
  create(true, true);
  m_locked = true;
  m_idle = 0;
  EXPECT_FALSE(tickAfter(10000));
  m_idle = 8000;
  m_locked = false;
  EXPECT_TRUE(tickAfter(10000)) << "input after the previous tick";
  m_locked = true;
  m_idle = 100;
  EXPECT_FALSE(tickAfter(10000));
  m_idle = 10100;
  m_locked = false;
  EXPECT_FALSE(tickAfter(10000)) << "the last input was made while locked";
}

// The cursor position is still recorded on locked ticks. So after unlocking, (100, 100) matches
// the position from the locked tick, and only the move to (101, 100) counts.
TEST_F(PresenceTest, ALockedSessionAlsoStopsTheCursorRule) {
  create(false, true);
  m_locked = true;
  m_cursor = QPoint(100, 100);
  EXPECT_FALSE(tickAfter(10000));
  m_locked = false;
  EXPECT_FALSE(tickAfter(10000)) << "the move was made while locked";
  m_cursor = QPoint(101, 100);
  EXPECT_TRUE(tickAfter(10000));
}

}  // namespace
