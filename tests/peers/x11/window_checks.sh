#!/usr/bin/env bash
# Checks the main window and the global hotkey on a real X server with the
# X11 tools: the title, size, position and minimum size of the window, its
# background, and Ctrl+Alt+N bringing a minimised window back under a window
# manager. Runs itself under xvfb-run. A missing tool fails the check (the
# setup script installs them all).
set -uo pipefail

tavrix="${1:?usage: window_checks.sh path/to/tavrix}"

if [[ -z "${TAVRIN_X11_INNER:-}" ]]; then
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "FAIL: xvfb-run is missing (package xvfb; run scripts/setup)"
    exit 1
  fi
  export TAVRIN_X11_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

for tool in xprop xwininfo xdotool import openbox sqlite3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL: $tool is missing (packages x11-utils, imagemagick, xdotool, openbox, sqlite3; run scripts/setup)"
    exit 1
  fi
done

failures=0
check() { # description, actual, expected
  if [[ "$2" == "$3" ]]; then
    echo "ok: $1"
  else
    echo "FAIL: $1: got '$2', expected '$3'"
    failures=$((failures + 1))
  fi
}

# A "#RRGGBB" pixel within `tolerance` of the expected one on every channel,
# or the pixel itself (so a failure prints it).
near() { # actual, expected, tolerance
  local a="${1#\#}" e="${2#\#}" i
  [[ ${#a} -eq 6 ]] || { echo "$1"; return; }
  for i in 0 2 4; do
    local d=$((16#${a:$i:2} - 16#${e:$i:2}))
    if ((d > $3 || d < -$3)); then echo "$1"; return; fi
  done
  echo "$2"
}

home="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb
# A test run: the product tour does not open over the checked pixels.
export TAVRIN_TEST_RUN=1
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

start_app() {
  "$tavrix" >"$home/out.txt" 2>&1 &
  pids+=($!)
  app_pid=$!
  wid="$(xdotool search --sync --onlyvisible --name '^Tavrin$' 2>/dev/null | head -1)"
  if [[ -z "$wid" ]]; then
    echo "FAIL: no window titled Tavrin appeared"
    cat "$home/out.txt"
    exit 1
  fi
}

stop_app() {
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
}

# ---- no window manager ----
start_app
sleep 1
check "title" "$(xprop -id "$wid" WM_NAME | sed -E 's/.*= "(.*)"/\1/')" "Tavrin"
check "minimum size" "$(xprop -id "$wid" WM_NORMAL_HINTS | grep -i 'minimum size' | sed -E 's/.*: ([0-9]+) by ([0-9]+).*/\1 by \2/')" "920 by 640"
info="$(xwininfo -id "$wid")"
size="$(awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}' <<<"$info")"
corner="$(awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print "+" x "+" y}' <<<"$info")"
check "size" "$size" "1360x860"
check "position" "$corner" "+280+110"
pixel="$(import -window "$wid" -crop 1x1+5+400 -depth 8 txt:- 2>/dev/null | grep -oE '#[0-9A-Fa-f]{6}' | head -1)"
# The faint marble of the backdrop wash lies over the background.
check "background at (5, 400)" "$(near "${pixel^^}" "#020202" 3)" "#020202"
if grep -q "global hotkey unavailable" "$home/out.txt"; then
  echo "FAIL: the hotkey was refused on X11:"
  cat "$home/out.txt"
  failures=$((failures + 1))
fi
stop_app

# ---- the theme pack stored in the settings row takes over the window ----
db="$(find "$XDG_DATA_HOME" -name tavrix.sqlite | head -1)"
changed="$(sqlite3 -batch "$db" "UPDATE app_stats SET theme_pack_id = 'skyline', ambient_glow_enabled = 0; SELECT changes();" 2>&1)"
check "settings row switched to skyline" "$changed" "1"
start_app
sleep 1
pixel="$(import -window "$wid" -crop 1x1+5+400 -depth 8 txt:- 2>/dev/null | grep -oE '#[0-9A-Fa-f]{6}' | head -1)"
check "skyline side gap at (5, 400)" "${pixel^^}" "#050609"
# The wordmark sits centred in the 30 px top bar, 158 by 24 px.
gold="$(import -window "$wid" -crop 160x26+600+2 -depth 8 txt:- 2>/dev/null | grep -ciE '#F5C518')"
check "wordmark drawn in skyline gold" "$((gold > 20 ? 1 : 0))" "1"
stop_app

# ---- a pack's live scene shows behind the dashboard, not the koi pond ----
# The top pane's mean colour: the noir city is red, the pond blue-green.
pane_tint() {
  import -window "$wid" -crop 1330x350+15+40 +repage -format '%[fx:mean.r*255] %[fx:mean.b*255]' info: 2>/dev/null |
    awk '{print ($1 > $2) ? "red" : "blue"}'
}
for pack in bat:red koi:blue; do
  sqlite3 -batch "$db" "UPDATE app_stats SET theme_pack_id = '${pack%%:*}', ambient_glow_enabled = 1;"
  start_app
  sleep 1
  check "top pane of ${pack%%:*} leans ${pack##*:}" "$(pane_tint)" "${pack##*:}"
  stop_app
done

# ---- under a window manager: the hotkey restores a minimised window ----
wm_state() { xprop -id "$wid" WM_STATE | awk '/window state:/ {print $3}'; }
# Polls for up to 10 s (the machine may be busy).
wait_for() { # expected, command...
  local expected="$1" got=""
  shift
  for _ in $(seq 1 100); do
    got="$("$@" 2>/dev/null)"
    [[ "$got" == "$expected" ]] && break
    sleep 0.1
  done
  printf '%s' "$got"
}
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && echo yes; }

openbox >/dev/null 2>&1 &
pids+=($!)
check "window manager up" "$(wait_for yes wm_ready)" "yes"
start_app
check "managed" "$(wait_for Normal wm_state)" "Normal"
xdotool windowminimize "$wid"
check "minimised" "$(wait_for Iconic wm_state)" "Iconic"
# The hotkey is taken after the app's first frame, which a slow (sanitized)
# build may not have drawn yet: press again, a second apart, until it answers.
press_until_normal() {
  local got=""
  for _ in $(seq 1 10); do
    xdotool key ctrl+alt+n
    for _ in $(seq 1 10); do
      got="$(wm_state 2>/dev/null)"
      [[ "$got" == Normal ]] && break 2
      sleep 0.1
    done
  done
  printf '%s' "$got"
}
check "state after Ctrl+Alt+N" "$(press_until_normal)" "Normal"
active_name() { xdotool getactivewindow getwindowname; }
check "active window after Ctrl+Alt+N" "$(wait_for Tavrin active_name)" "Tavrin"
stop_app

if ((failures)); then
  echo "$failures check(s) failed; the app said:"
  cat "$home/out.txt"
  exit 1
fi
echo "all window checks passed"
