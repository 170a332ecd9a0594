#!/usr/bin/env bash
# The Windows gadget end to end under Wine: the simulator (a program of the build machine) on
# 127.0.0.1, the room provisioned into the registry with quillbox-config.exe, quillbox.exe
# online, the Up key written to the controller, a picture of the window, and a second start
# that brings the hidden gadget back to the foreground.
# Usage: e2e_windows.sh WINE_RUN QUILLBOX_EXE QUILLBOX_CONFIG_EXE VEXELSIM SCREENSHOT FOREGROUND_TITLE_EXE
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
run=$1
quillbox=$2
config=$3
vexelsim=$4
screenshot=$5
foreground=$6

work=$(mktemp -d /tmp/quillbox-e2e-windows.XXXXXX)
pids=()
cleanup() {
  # TERM: the Wine runner ends its program on it.
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  "$run" reg delete 'HKCU\Software\Molvarine\Meridyn Gadgets\Quillbox' /f >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- vexelsim log"; cat "$work/sim.log" || true
  echo "--- gadget log"; cat "$work/gadget.log" || true
  exit 1
}
wait_for() {
  local tries=$1; shift
  for _ in $(seq "$tries"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

"$vexelsim" --host 127.0.0.1 --port 0 --password e2e-secret --verbose >"$work/sim.log" 2>&1 &
pids+=($!)
port_known() { grep -q '^vexelsim listening on 127\.0\.0\.1:' "$work/sim.log"; }
wait_for 100 port_known || fail "vexelsim did not start"
port=$(sed -n 's/^vexelsim listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sim.log")

# As an administrator provisions the room. The adapter id is the system's adapter name: Wine
# names adapters by interface index, {0000000N-0000-0000-0000-4E6574446576}, the loopback being 1.
echo e2e-secret | "$run" "$config" --user-name "Windows Room" --room-index 0 --nad 10000 --password-stdin \
  --light-count 4 --static-ip "127.0.0.1:$port" --adapter "{00000001-0000-0000-0000-4E6574446576}" >"$work/config.log" 2>&1 ||
  fail "quillbox-config.exe failed: $(cat "$work/config.log")"

"$run" "$quillbox" >"$work/gadget.log" 2>&1 &
pids+=($!)
window=""
find_window() { window=$(xdotool search --name "Quillbox Gadget White" 2>/dev/null | head -1); [ -n "$window" ]; }
wait_for 600 find_window || fail "the gadget window did not appear"

# A press before the panel is online is dropped by design: press until the write arrives.
setpoint_written() { grep -q '^write room_setpoint\[0\]=220' "$work/sim.log"; }
for _ in $(seq 20); do
  sleep 1.5
  xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key Up
  if wait_for 15 setpoint_written; then break; fi
done
setpoint_written || fail "Up did not write the set-point 220"

sleep 1.5
import -window "$window" "$work/shot.png" || fail "no screenshot"

# The X button hides the gadget; a second start ends with exit code 0 once the running copy
# has taken its request, and the running copy shows itself in the foreground.
visible() { xdotool search --onlyvisible --name "Quillbox Gadget White" >/dev/null 2>&1; }
in_foreground() { "$run" "$foreground" 2>/dev/null | grep -q '^Quillbox Gadget White'; }
xdotool mousemove --window "$window" 578 48 click 1
wait_for 50 bash -c '! xdotool search --onlyvisible --name "Quillbox Gadget White" >/dev/null 2>&1' ||
  fail "the X button did not hide the gadget"
in_foreground && fail "the hidden gadget still has the foreground"
set +e
timeout 60 "$run" "$quillbox" >"$work/second.log" 2>&1
second=$?
set -e
[ "$second" -eq 0 ] || fail "the second copy ended with $second: $(cat "$work/second.log")"
wait_for 50 visible || fail "the running copy did not show itself when a second copy started"
wait_for 50 in_foreground || fail "the running copy did not come to the foreground"

mkdir -p "$(dirname "$screenshot")"
cp "$work/shot.png" "$screenshot"
echo "PASS"
