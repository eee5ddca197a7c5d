#!/usr/bin/env bash
# Program start to a visible window titled "Tavrin" on Xvfb, for the tavrix
# program and for a bare Qt window with the same options; the median of N
# runs each, in milliseconds. Usage: start_to_window.sh BUILD_DIR [N]
set -euo pipefail
build="${1:?usage: start_to_window.sh BUILD_DIR [N]}"
runs="${2:-15}"
if [[ -z "${TAVRIN_BENCH_INNER:-}" ]]; then
  export TAVRIN_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

measure() { # program
  local times=()
  for _ in $(seq 1 "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$1" >/dev/null 2>&1 &
    local pid=$!
    # Polled every 5 ms (xdotool's own --sync waits in half seconds).
    until xdotool search --onlyvisible --name '^Tavrin$' >/dev/null 2>&1; do sleep 0.005; done
    t1=$(date +%s%N)
    kill "$pid"; wait "$pid" 2>/dev/null || true
    times+=($(((t1 - t0) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "median %d ms, min %d, max %d (%d runs)\n", a[int((NR+1)/2)], a[1], a[NR], NR}'
}

echo "bare window: $(measure "$build/bin/bench_bare_window")"
echo "tavrix:      $(measure "$build/bin/tavrix")"
