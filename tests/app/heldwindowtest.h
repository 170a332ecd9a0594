// The fixture of the window tests: the window as the program makes it over a switchable
// link to the in-process controller, with its timers held so the test drives every tick.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/app/apptestsupport.h"
#include "app/gadgetwindow.h"
#include "core/roomconnection.h"

class HeldWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureApplication(); }

  void create() { window = heldWindow(switchableLink(link)); }
  RoomConnection& room() { return window->room(); }

  void createOnline() {
    settings.write(loopbackSettings(sim->port()));
    create();
    room().beginConnecting();
    tick(4000);
    ASSERT_EQ(room().probe().state, ConnectionState::Online) << room().lastFailure().toStdString();
  }

  // One working tick: the clock moves on, then the connection ticks.
  void tick(uint32_t ms = 1000) {
    clock.advance(ms);
    room().tick();
  }

  TestSettings settings;
  TestClock clock;
  LinkSwitch link;
  std::unique_ptr<vexelsim::Simulator> sim = startSimulator();
  std::unique_ptr<GadgetWindow> window;
};
