// A small physical model of the rooms behind the controller program: clock,
// temperatures, fan coil, presence and fan-maximum timers, outdoor weather.
// It works on the variables by name and leaves out whatever the program lacks.
#pragma once

#include <vector>

#include "sim/simvariables.h"

namespace vexelsim {

// Starting values that make the panel look like an occupied office.
void setStartingValues(VariableMemory& vars);

class RoomModel {
 public:
  // speedUp scales model time against wall time; the clock starts at secondsOfDay.
  RoomModel(double speedUp, double secondsOfDay);

  // Runs the model for `realSeconds` of wall time.
  void advance(VariableMemory& vars, double realSeconds);
  // Takes up what was just written: a presence report, fan maximum switched on.
  void react(VariableMemory& vars);

 private:
  struct Room {
    double temperature = 0;  // tenths, kept finer than the stored integer
    double presenceElapsed = 0;
    double fcMaxElapsed = 0;
    bool fcMaxRunning = false;
  };
  void sync(const VariableMemory& vars);
  void advanceWeather(VariableMemory& vars, double dt);
  void advanceRoom(VariableMemory& vars, int r, double dt);

  double m_speedUp;
  double m_clock;  // model seconds since midnight of the first day
  double m_outdoor = 0;
  double m_water = 0;
  std::vector<Room> m_rooms;
};

}  // namespace vexelsim
