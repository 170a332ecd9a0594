/*
 * Simulates rooms, weather and heating water on the controller's variable memory so its values
 * change over time. setStartingValues fills plausible values once; a RoomModel then runs advance
 * each tick, which syncs its own fractional state with the memory, reacts to one-shot commands,
 * moves a day clock scaled by the speed-up and updates weather and every room. Temperatures are in
 * tenths of a degree and timers in seconds; the model keeps fractional values and writes rounded
 * ones, taking a stored value over its own only when the two differ beyond rounding.
 */
#include "sim/roommodel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexelsim {
namespace {

// Room count: the longest of the per-room arrays the program defines.
int roomCount(const VariableMemory& vars) {
  // Starts at 1 so a program with none of these arrays still gets one room; room_setpoint of 8 and
  // fc_speed of 12 give 12.
  int n = 1;
  for (const char* name : {"room_temperature", "room_setpoint", "room_enable", "room_presence", "fc_speed"})
    if (const AllocEntry* e = vars.find(name)) n = std::max(n, e->count);
  return n;
}

double get(const VariableMemory& vars, const char* name, int index, double fallback) {
  return vars.get(name, index).value_or(fallback);
}

// Hour of the simulated day as a fraction: clock 95400 leaves 9000 s after the day wraps, 2.5 h.
double hours(double clock) { return std::fmod(clock, 86400.0) / 3600.0; }

// Weather of a mild winter day: coldest before dawn, warmest mid-afternoon.
double outdoorTarget(double clock) { return 60 + 50 * std::sin(2 * std::numbers::pi * (hours(clock) - 9) / 24); }
// Runs opposite to the outdoor curve: 50 at 15 h, when the outdoor target peaks at 110, and 74 at
// 3 h, when it is 10.
double humidityAt(double clock) { return 62 - 12 * std::sin(2 * std::numbers::pi * (hours(clock) - 9) / 24); }
double lightnessAt(double clock) {
  const double h = hours(clock);
  // Dark before 6 h and after 20 h; between them a half sine peaking at 85 at 13 h.
  return h < 6 || h > 20 ? 0 : 85 * std::sin(std::numbers::pi * (h - 6) / 14);
}

double toward(double value, double target, double step) {
  // Moves at most step toward target without overshooting: toward(200, 215, 4) is 204, toward(213,
  // 215, 4) is 215.
  return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

}  // namespace

void setStartingValues(VariableMemory& vars) {
  // Working hours are minutes of the day: 420 and 1020 are 7:00 and 17:00.
  vars.set("work_beg", -1, 7 * 60);
  vars.set("work_end", -1, 17 * 60);
  vars.set("hvac_water_temperature", -1, 452);
  vars.set("outdoor_temperature", -1, 84);
  vars.set("outdoor_humidity", -1, 63.5);
  vars.set("outdoor_lightness", -1, 41);
  vars.set("hvac_mode", -1, 1);
  vars.set("bio_offset", -1, 5);
  vars.set("pump_runtime", -1, 18234);
  vars.set("energy_kwh", -1, 48213.25);
  const int rooms = roomCount(vars);
  for (int r = 0; r < rooms; ++r) {
    vars.set("room_enable", r, 1);
    vars.set("room_setpoint", r, 215);
    // Rooms start between 201 and 212 so they differ: room 0 at 201, room 1 at 208, room 2 at 203.
    vars.set("room_temperature", r, 201 + (r * 7) % 12);
    vars.set("room_light_0", r, 1);
    vars.set("room_light_1", r, r % 2);
    vars.set("room_light_2", r, 0);
    vars.set("room_light_3", r, 1);
    vars.set("bio_enable", r, r % 3 == 0 ? 1 : 0);
    vars.set("room_presence", r, 1);
    vars.set("room_presence_timer.pt", r, 900);
    vars.set("room_presence_timer.et", r, 120);
    vars.set("fc_max_timer.pt", r, 900);
    vars.set("fc_max_timer.et", r, 900);
    vars.set("fc_limit", r, 3);
    vars.set("fc_speed", r, 1);
    vars.set("fc_valve", r, 1);
    vars.set("co2_ppm", r, 640);
  }
}

RoomModel::RoomModel(double speedUp, double secondsOfDay) : m_speedUp(speedUp), m_clock(secondsOfDay) {}

void RoomModel::sync(const VariableMemory& vars) {
  const int n = roomCount(vars);
  // The model state is rebuilt only when the room count changes, as on the first call, taking
  // stored values or fallbacks where a variable is missing.
  if (static_cast<int>(m_rooms.size()) != n) {
    m_rooms.assign(n, Room{});
    for (int r = 0; r < n; ++r) {
      m_rooms[r].temperature = get(vars, "room_temperature", r, 200);
      m_rooms[r].presenceElapsed = get(vars, "room_presence_timer.et", r, 0);
      m_rooms[r].fcMaxElapsed = get(vars, "fc_max_timer.et", r, 0);
    }
    m_outdoor = get(vars, "outdoor_temperature", -1, 80);
    m_water = get(vars, "hvac_water_temperature", -1, 300);
  }
  // Values changed from outside (a write, a test) win over the finer model state.
  auto follow = [&](double& mine, const char* name, int index) {
    const auto stored = vars.get(name, index);
    // A stored value counts as changed from outside only when it matches neither the floor nor the
    // rounding of the model's value: at 201.6 a stored 201 or 202 is its own, a stored 190
    // replaces it.
    if (stored && std::floor(mine) != *stored && std::lround(mine) != *stored) mine = *stored;
  };
  for (int r = 0; r < n; ++r) {
    follow(m_rooms[r].temperature, "room_temperature", r);
    follow(m_rooms[r].presenceElapsed, "room_presence_timer.et", r);
    follow(m_rooms[r].fcMaxElapsed, "fc_max_timer.et", r);
  }
  follow(m_outdoor, "outdoor_temperature", -1);
  follow(m_water, "hvac_water_temperature", -1);
}

void RoomModel::react(VariableMemory& vars) {
  sync(vars);
  for (int r = 0; r < static_cast<int>(m_rooms.size()); ++r) {
    Room& room = m_rooms[r];
    // A preset request is one-shot: cleared at once, it sets presence and restarts the presence
    // timer from zero.
    if (get(vars, "room_presence_preset", r, 0) > 0) {
      vars.set("room_presence_preset", r, 0);
      vars.set("room_presence", r, 1);
      room.presenceElapsed = 0;
      vars.set("room_presence_timer.et", r, 0);
    }
    const bool fcMax = get(vars, "fc_max", r, 0) > 0;
    // Only a rising fc_max restarts its timer; while it stays set, the timer keeps running.
    if (fcMax && !room.fcMaxRunning) {
      room.fcMaxRunning = true;
      room.fcMaxElapsed = 0;
      vars.set("fc_max_timer.et", r, 0);
    } else if (!fcMax) {
      room.fcMaxRunning = false;
    }
  }
}

void RoomModel::advance(VariableMemory& vars, double realSeconds) {
  react(vars);
  // Simulated seconds: 0.5 real seconds at a speed-up of 60 move the clock 30.
  const double dt = realSeconds * m_speedUp;
  m_clock += dt;
  // Minute of the simulated day, 0 to 1439.
  vars.set("daymin", -1, std::floor(std::fmod(m_clock, 86400.0) / 60.0));
  advanceWeather(vars, dt);
  for (int r = 0; r < static_cast<int>(m_rooms.size()); ++r) advanceRoom(vars, r, dt);
}

void RoomModel::advanceWeather(VariableMemory& vars, double dt) {
  // The outdoor value trails its daily curve by at most one tenth of a degree per simulated
  // minute.
  m_outdoor = toward(m_outdoor, outdoorTarget(m_clock), dt / 60.0);
  vars.set("outdoor_temperature", -1, std::lround(m_outdoor));
  vars.set("outdoor_humidity", -1, std::round(humidityAt(m_clock) * 10) / 10);
  vars.set("outdoor_lightness", -1, std::lround(lightnessAt(m_clock)));
  // Heating below 15 degrees outside, cooling above 22, unchanged in between.
  double mode = get(vars, "hvac_mode", -1, 0);
  if (m_outdoor < 150) mode = 1;
  if (m_outdoor > 220) mode = 2;
  vars.set("hvac_mode", -1, mode);
  // Water heads for 450 when heating, 150 when cooling and 300 otherwise, one tenth of a degree
  // per 10 simulated seconds.
  const double waterTarget = mode == 1 ? 450 : mode == 2 ? 150 : 300;
  m_water = toward(m_water, waterTarget, dt / 10.0);
  vars.set("hvac_water_temperature", -1, std::lround(m_water));
}

void RoomModel::advanceRoom(VariableMemory& vars, int r, double dt) {
  Room& room = m_rooms[r];
  const bool on = get(vars, "room_enable", r, 1) > 0;
  const double bio = get(vars, "bio_enable", r, 0) > 0 ? get(vars, "bio_offset", -1, 0) : 0;
  const double target = get(vars, "room_setpoint", r, 215) + bio;
  const double gap = std::abs(target - room.temperature);

  int speed = 0;
  if (on) {
    // Fan speed from the gap in tenths: 20 gives 3, 10 gives 2, 5 gives 1, 3 or less gives 0;
    // fc_limit then caps it and fc_max forces 3.
    speed = gap > 15 ? 3 : gap > 8 ? 2 : gap > 3 ? 1 : 0;
    speed = std::min(speed, static_cast<int>(std::clamp(get(vars, "fc_limit", r, 3), 0.0, 3.0)));
    if (get(vars, "fc_max", r, 0) > 0) speed = 3;
  }
  const bool conditioning = on && speed > 0 && gap > 0.5;
  if (conditioning) {
    // 0.02 tenths per simulated second per fan step: at speed 3 a room moves 0.36 degrees a
    // minute.
    room.temperature = toward(room.temperature, target, 0.02 * speed * dt);
  } else {
    // Left alone the room slowly settles between the outdoor and a building's warmth.
    room.temperature = toward(room.temperature, 170 + (m_outdoor - 100) / 5, 0.002 * dt);
  }
  vars.set("room_temperature", r, std::lround(room.temperature));
  vars.set("fc_speed", r, speed);
  vars.set("fc_valve", r, conditioning ? 1 : 0);

  if (get(vars, "room_presence", r, 0) > 0) {
    const double preset = get(vars, "room_presence_timer.pt", r, 0);
    // Elapsed time is capped at the preset, a negative preset counting as 0; reaching it clears
    // presence, which stops this timer on later ticks.
    room.presenceElapsed = std::min(room.presenceElapsed + dt, std::max(preset, 0.0));
    vars.set("room_presence_timer.et", r, std::floor(room.presenceElapsed));
    if (room.presenceElapsed >= preset) vars.set("room_presence", r, 0);
  }
  if (room.fcMaxRunning) {
    const double preset = get(vars, "fc_max_timer.pt", r, 0);
    room.fcMaxElapsed = std::min(room.fcMaxElapsed + dt, std::max(preset, 0.0));
    vars.set("fc_max_timer.et", r, std::floor(room.fcMaxElapsed));
    // The model clears fc_max itself on timeout, so the next react sees it off and a fresh set
    // restarts the timer.
    if (room.fcMaxElapsed >= preset) {
      vars.set("fc_max", r, 0);
      room.fcMaxRunning = false;
    }
  }
}

}  // namespace vexelsim
