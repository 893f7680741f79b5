#!/usr/bin/env bash
# Runs the end-to-end scenario against a built vaultrix under a private X server, window manager,
# session bus and accessibility bus. Usage: run_e2e.sh PATH/TO/vaultrix
# Every process it starts is stopped by its PID on the way out.
set -uo pipefail
vaultrix=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup" >&2; exit 1; }
done
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "missing $launcher (at-spi2-core): run scripts/setup" >&2; exit 1; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "missing python3-pyatspi: run scripts/setup" >&2; exit 1; }

work=$(mktemp -d /tmp/vaultrix-e2e.XXXXXX)
pids=()
cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null; wait "${pids[i]}" 2>/dev/null; done
}
trap cleanup EXIT

# A free display: the server picks it and writes its number; VX_E2E_DISPLAY (":25") names
# one instead, for a machine whose displays are shared out.
if [ -n "${VX_E2E_DISPLAY:-}" ]; then
  Xvfb "$VX_E2E_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do xdpyinfo -display "$VX_E2E_DISPLAY" >/dev/null 2>&1 && break; sleep 0.1; done
  echo "${VX_E2E_DISPLAY#:}" >"$work/display"
else
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
fi
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

if command -v openbox >/dev/null; then
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  pids+=($!)
fi

export VX_E2E_HERE="$here" VX_E2E_LAUNCHER="$launcher"
dbus-run-session -- bash -c '
  "$VX_E2E_LAUNCHER" --launch-immediately >/dev/null 2>&1 &
  bus=$!
  trap "kill $bus 2>/dev/null" EXIT
  cd "$VX_E2E_HERE" && /usr/bin/python3 scenario.py "$0" "$1"
' "$vaultrix" "$work" 2> >(grep -v -E "dbus-daemon|fd limit|XDG_RUNTIME|SpiRegistry" >&2)
status=$?
if [ $status -eq 0 ]; then
  rm -rf "$work"
else
  echo "end-to-end work folder kept: $work (vaultrix.log, failure.png)" >&2
fi
exit $status
