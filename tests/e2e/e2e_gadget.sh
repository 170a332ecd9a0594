#!/usr/bin/env bash
# The gadget end to end on a virtual display: the simulator on 127.0.0.1, the
# gadget with a settings folder of its own, a key press that reaches the
# controller, the single-instance rules and the settings written at the end.
# Usage (inside an X display, e.g. under xvfb-run): e2e_gadget.sh QUILLBOX VEXELSIM
set -euo pipefail
quillbox=$1
vexelsim=$2

work=$(mktemp -d /tmp/quillbox-e2e.XXXXXX)
export XDG_CONFIG_HOME="$work/config"
export XDG_STATE_HOME="$work/state"
log="$XDG_STATE_HOME/Molvarine/Quillbox/quillbox.log"
# The single-instance record is named after the executable's path: a copy of
# our own keeps this run apart from any other gadget on the machine.
mkdir -p "$work/bin"
cp "$quillbox" "$work/bin/quillbox"
quillbox="$work/bin/quillbox"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- vexelsim log"; cat "$work/sim.log" || true
  echo "--- settings"; cat "$conf" 2>/dev/null || true
  echo "--- log"; cat "$log" 2>/dev/null || true
  exit 1
}

# Waits up to $1 tenths of a second for the command in the remaining arguments.
wait_for() {
  local tries=$1; shift
  for _ in $(seq "$tries"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

"$vexelsim" --host 127.0.0.1 --port 0 --verbose >"$work/sim.log" 2>&1 &
pids+=($!)
disown
port_known() { grep -q '^vexelsim listening on 127\.0\.0\.1:' "$work/sim.log"; }
wait_for 100 port_known || fail "vexelsim did not start"
port=$(sed -n 's/^vexelsim listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sim.log")

# The system values an administrator provisions; loopback adapter and a fixed
# controller address, so nothing is ever broadcast.
conf="$XDG_CONFIG_HOME/Molvarine/Meridyn Gadgets/Quillbox.conf"
mkdir -p "$(dirname "$conf")"
cat >"$conf" <<CONF
[General]
UserName=E2E Room
RoomIndex=0
VexelNad=10000
Password=
LightCount=4
VexelStaticIP=127.0.0.1:$port
EthernetAdapterID=lo
CONF

# A tray host, so that hiding to the tray is tested; a run without one fails.
command -v trayer >/dev/null || fail "trayer, the tray host, is not installed"
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
  >"$work/trayer.log" 2>&1 &
pids+=($!)
disown
tray_shown() { xdotool search --onlyvisible --class trayer >/dev/null 2>&1; }
wait_for 100 tray_shown || { cat "$work/trayer.log"; fail "the tray host did not start"; }

"$quillbox" >"$work/first.log" 2>&1 &
first=$!
pids+=("$first")
disown
window=""
find_window() { window=$(xdotool search --name "Quillbox Gadget White" 2>/dev/null | head -1); [ -n "$window" ]; }
wait_for 100 find_window || fail "the gadget window did not appear"

# Online: the stage list has been held for two seconds and the panel shows.
# A press before that is dropped by design, so press until the write arrives.
setpoint_written() { grep -q '^write room_setpoint\[0\]=220' "$work/sim.log"; }
for _ in $(seq 10); do
  sleep 1.5
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --window "$window" Up
  if wait_for 15 setpoint_written; then break; fi
done
setpoint_written || fail "Up did not write the set-point 220"

# The X button hides the gadget to the tray; the program goes on.
visible() { xdotool search --onlyvisible --name "Quillbox Gadget White" >/dev/null 2>&1; }
xdotool mousemove --window "$window" 578 48 click 1
wait_for 50 bash -c '! xdotool search --onlyvisible --name "Quillbox Gadget White" >/dev/null 2>&1' ||
  fail "the X button did not hide the gadget to the tray"
kill -0 "$first" 2>/dev/null || fail "hiding to the tray ended the program"

# A second copy of the same executable ends at once with exit code 0.
set +e
timeout 10 "$quillbox" >"$work/second.log" 2>&1
second=$?
set -e
[ "$second" -eq 0 ] || fail "the second copy ended with $second"
kill -0 "$first" 2>/dev/null || fail "the first copy ended when the second started"
wait_for 50 visible || fail "the running copy did not show itself when a second copy started"
grep -q 'info quillbox.instance: A second start asked this copy to show itself' "$log" ||
  fail "the log does not tell of the second start"

# A copy killed outright leaves its record behind; the next start still runs.
kill -9 "$first"
wait_for 50 bash -c "! kill -0 $first 2>/dev/null" || fail "the first copy did not die"
"$quillbox" >"$work/third.log" 2>&1 &
third=$!
pids+=("$third")
disown
sleep 3
kill -0 "$third" 2>/dev/null || fail "after a killed copy the gadget did not start"
grep -q 'info quillbox.instance: The record left by process [0-9]*, which no longer runs, is taken over' "$log" ||
  fail "the log does not tell of the record taken over"

# Ending the session closes the form, which writes the user values.
kill -TERM "$third"
wait_for 100 bash -c "! kill -0 $third 2>/dev/null" || fail "the gadget did not end on SIGTERM"
for key in EthernetAdapterID AlwaysOnTop LCDColor Left Top; do
  grep -q "^$key=" "$conf" || fail "user value $key was not written"
done
grep -q '^UserName=E2E Room$' "$conf" || fail "a system value was changed"
echo "PASS"
