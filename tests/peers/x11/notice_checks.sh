#!/usr/bin/env bash
# Desktop toasts on a private session bus (dbus-run-session) on a real X
# server (Xvfb) under a window manager (openbox): a stand-in notification
# server and dunst see the toasts of a minimised window, and without a bus
# the app shows its cards only. Runs itself under xvfb-run and
# dbus-run-session. A missing tool skips the check with the reason.
set -uo pipefail

tests="${1:?usage: notice_checks.sh path/to/tests_peers}"

if [[ -z "${TAVRIN_NOTICES_INNER:-}" ]]; then
  for tool in xvfb-run dbus-run-session openbox xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is missing (packages xvfb, dbus, openbox, xdotool; run scripts/setup)"
      exit 77
    fi
  done
  export TAVRIN_NOTICES_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$@"
fi

home="$(mktemp -d)"
wm=""
cleanup() {
  [[ -n "$wm" ]] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb TZ=UTC
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

status=0
TAVRIN_X11_NOTICES=1 "$tests" --gtest_filter='NoticesX11.*' || status=1
env -u DBUS_SESSION_BUS_ADDRESS TAVRIN_X11_NOBUS=1 "$tests" --gtest_filter='NoticesNoBus.*' || status=1
exit "$status"
