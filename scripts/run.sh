#!/usr/bin/env bash
# Builds (Release) and starts the whole product on this machine: the local stand-in of the
# desktop pet service (tools/standin), the pet program pointed at it, and the phone page the
# stand-in serves, which plays the companion phone app for this computer. The product's own
# service origin is a placeholder, so the stand-in is the default it can show everything on.
#
# On a desktop it prints the phone page's address (and opens it where a browser is set up).
# Without a display it runs on a virtual desktop (Xvfb + openbox + xcompmgr), binds through
# the page's own interface, queues a notice, opens the card and the menu and saves four
# screenshots under build/.
#
# KV_SERVICE_ORIGIN=https://... builds the shipped program for that service and runs it
# instead (no stand-in, no phone page).
# KV_RUN_SECONDS=N stops after N seconds (default: run until interrupted).
# KV_STANDIN_PORT=N: the stand-in's port (default 8765; another free one when it is taken).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
# The stand-in and the virtual desktop's driver: Python and xdotool.
need=()
for p in python3 xdotool; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "Installing: ${need[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

origin_wanted=${KV_SERVICE_ORIGIN:-}
if [ -n "$origin_wanted" ] && ! [[ "$origin_wanted" =~ ^https://[A-Za-z0-9.-]+(:[0-9]{1,5})?$ ]]; then
  echo "KV_SERVICE_ORIGIN must be an HTTPS origin without a path, e.g. https://pet-api.example.com" >&2
  exit 2
fi
seconds=${KV_RUN_SECONDS:-}
if [ -n "$seconds" ] && ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "KV_RUN_SECONDS must be a whole number of seconds" >&2
  exit 2
fi

# One run at a time: a small state file (the user's runtime folder, else build/) names the
# running one's process ids and phone page; a second run points at it and ends.
state_dir=${XDG_RUNTIME_DIR:-}
if [ -z "$state_dir" ] || [ ! -d "$state_dir" ] || [ ! -w "$state_dir" ]; then state_dir="$root/build"; fi
mkdir -p "$state_dir" "$root/build"
state="$state_dir/kivomi-run.state"
field() { sed -n "s/^$1=//p" "$state" 2>/dev/null | head -n 1; }
alive() {  # alive PID WORD: the process runs and its command line has WORD (not a reused id)
  [[ "$1" =~ ^[0-9]+$ ]] && [ -r "/proc/$1/cmdline" ] && tr '\0' ' ' <"/proc/$1/cmdline" | grep -qF -- "$2"
}
exec 8>"$state.lock"
flock -w 10 8 || true
if [ -f "$state" ]; then
  runner=$(field runner)
  if alive "$runner" run.sh; then
    page=$(field page)
    if [ -n "$page" ]; then
      echo "Kivomi is already running (scripts/run.sh, process $runner). Its phone page: $page"
    elif [ "$(field mode)" = product ]; then
      echo "Kivomi is already running (scripts/run.sh, process $runner), against $(field origin)."
    else
      echo "Another scripts/run.sh (process $runner) is still building or starting; it prints the phone page's address when ready."
    fi
    exit 0
  fi
  # A run that was killed outright can leave its stand-in behind, holding the port, and its
  # program, which a new one would hand its start over to.
  old=$(field standin)
  if alive "$old" standin.py; then kill "$old" 2>/dev/null || true; fi
  old=$(field program)
  if alive "$old" kivomi-desktop-pet-standin; then kill "$old" 2>/dev/null || true; fi
  rm -f "$state"
fi
printf 'runner=%s\nmode=%s\n' "$$" "$([ -n "$origin_wanted" ] && echo product || echo standin)" >"$state"
flock -u 8
exec 8>&-

standin_pid="" program_pid=""
cleanup() {
  for p in $program_pid $standin_pid; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "$(field runner)" = "$$" ]; then rm -f "$state"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -n "$origin_wanted" ]; then
  build="$root/build/release" target=kivomi-desktop-pet
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF \
    -DKV_SERVICE_ORIGIN="$origin_wanted" >/dev/null
else
  # Its own application identifier: the demo's token, data folders and single-instance guard
  # never meet those of a shipped program on the same desktop.
  build="$root/build/standin" target=kivomi-desktop-pet-standin
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF \
    -DKV_APP_ID=example.kivomi.desktoppet.standin >/dev/null
fi
cmake --build "$build" --target "$target" -j"$(nproc)"
bin="$build/bin/$target"
echo "Program: $bin"

display=0
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then display=1; fi

# Started in the background, so that Ctrl+C and kill reach this script, which ends it.
start_program() {
  if [ -n "$seconds" ]; then timeout "$seconds" "$@" & else "$@" & fi
  program_pid=$!
}

# The shipped program against a real service.
if [ -n "$origin_wanted" ]; then
  printf 'origin=%s\n' "$origin_wanted" >>"$state"
  if [ "$display" = 1 ]; then
    start_program "$bin"
    wait "$program_pid" || true
    exit 0
  fi
  export KV_SHOT="$root/build/screenshot.png" KV_RUN_SECONDS="$seconds"
  "$root/scripts/with-test-env.sh" bash -c '
    "$0" & pet=$!
    trap "kill $pet 2>/dev/null; wait $pet 2>/dev/null" EXIT
    for _ in $(seq 1 300); do
      xwininfo -root -tree 2>/dev/null | grep -q "Kivomi 桌面宠物" && break; sleep 0.1
    done
    sleep 4  # the first frames and the bind window, drawn
    import -window root "$KV_SHOT" && echo "No display here: the pet runs on virtual display $DISPLAY; screenshot saved to $KV_SHOT"
    if [ -n "$KV_RUN_SECONDS" ]; then sleep "$KV_RUN_SECONDS"; exit 0; fi
    wait $pet' "$bin" || true
  exit 0
fi

# The stand-in, on the usual port or, when that is taken, on any free one.
port=${KV_STANDIN_PORT:-8765}
log="$root/build/standin.log"
start_standin() {
  python3 "$root/tools/standin/standin.py" --port "$1" --pictures-here >"$log" 2>&1 &
  standin_pid=$!
  for _ in $(seq 1 150); do
    if grep -q '^listening ' "$log"; then return 0; fi
    if ! kill -0 "$standin_pid" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  return 1
}
if ! start_standin "$port"; then
  if grep -q "Address already in use" "$log"; then
    kill "$standin_pid" 2>/dev/null || true
    echo "Port $port is taken; the stand-in takes another free one."
    start_standin 0 || { cat "$log" >&2; exit 1; }
  else
    echo "The stand-in service did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
fi
origin=$(sed -n 's/^listening //p' "$log" | head -n 1)
page="$origin/phone"
printf 'standin=%s\norigin=%s\npage=%s\n' "$standin_pid" "$origin" "$page" >>"$state"

if [ "$display" = 1 ]; then
  export KV_STANDIN_ORIGIN="$origin"
  start_program "$bin"
  printf 'program=%s\n' "$program_pid" >>"$state"
  echo "Stand-in service: $origin (log: $log)"
  echo "Phone page: $page"
  echo "  It plays the phone app for this computer: bind the pet (扫码, 确认), send notices and"
  echo "  chat messages, change the pet's look, send visitors, rotate the token, unbind."
  # Opened only where a browser is set up; its output and our lock stay out of it.
  if command -v xdg-open >/dev/null &&
     { [ -n "${BROWSER:-}" ] || [ -n "$(xdg-settings get default-web-browser 2>/dev/null || true)" ]; }; then
    (xdg-open "$page" >/dev/null 2>&1 &)
  fi
  started=$SECONDS
  status=0
  wait "$program_pid" || status=$?
  program_pid=""
  if [ "$status" = 0 ] && [ $((SECONDS - started)) -lt 5 ] && [ -z "$seconds" ]; then
    echo "The program ended at once: a Kivomi stand-in program already runs on this desktop (it was asked to show its window)."
  fi
  exit 0
fi

echo "Stand-in service: $origin (log: $log); phone page: $page"
# In the foreground: Ctrl+C reaches the virtual desktop and everything on it.
"$root/scripts/with-test-env.sh" python3 "$root/scripts/demo-shots.py" "$origin" "$bin" "$root/build" "$seconds"
