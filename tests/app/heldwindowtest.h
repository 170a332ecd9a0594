// The fixture of the window tests: the window as the program makes it over a switchable
// link to the in-process controller, with its timers held so the test drives every tick.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/gadgetwindow.h"
#include "core/roomconnection.h"
#include "tests/app/apptestsupport.h"

class HeldWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureApplication(); }

  void create() { m_window = heldWindow(switchableLink(m_link)); }
  RoomConnection& room() { return m_window->room(); }

  void createOnline() {
    m_settings.write(loopbackSettings(m_sim->port()));
    create();
    room().beginConnecting();
    tick(4000);
    ASSERT_EQ(room().probe().state, ConnectionState::Online) << room().lastFailure().toStdString();
  }

  // One working tick: the clock moves on, then the connection ticks.
  void tick(uint32_t ms = 1000) {
    m_clock.advance(ms);
    room().tick();
  }

  TestSettings m_settings;
  TestClock m_clock;
  LinkSwitch m_link;
  std::unique_ptr<vexelsim::Simulator> m_sim = startSimulator();
  std::unique_ptr<GadgetWindow> m_window;
};
