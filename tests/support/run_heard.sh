#!/usr/bin/env bash
# Runs a test program as a screen reader's presence makes it run: under a private X server,
# a session bus and an accessibility bus, with the toolkit's accessibility layer on.
# Usage: run_heard.sh PROGRAM ARGS... Every process it starts is stopped by its PID.
set -uo pipefail
for tool in Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup" >&2; exit 1; }
done
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "missing $launcher (at-spi2-core): run scripts/setup" >&2; exit 1; }

work=$(mktemp -d /tmp/vaultrix-heard.XXXXXX)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export VX_HEARD_LAUNCHER="$launcher"
dbus-run-session -- bash -c '
  "$VX_HEARD_LAUNCHER" --launch-immediately >/dev/null 2>&1 &
  bus=$!
  trap "kill $bus 2>/dev/null" EXIT
  "$@"
' run-heard "$@" 2> >(grep -v -E "dbus-daemon|fd limit|XDG_RUNTIME|SpiRegistry" >&2)
