#!/usr/bin/env bash
# Runs a command inside a throw-away desktop: Xvfb with openbox and xcompmgr (transparency),
# a private D-Bus session with an unlocked gnome-keyring (Secret Service), and HOME/XDG
# folders in a temporary directory. Usage: scripts/with-test-env.sh <command> [args...]
# KV_WM chooses the window manager: openbox (default, with xcompmgr), xfwm4 (its own
# compositor), fluxbox, icewm, i3, mutter (compositing, in the session bus), marco, kwin, none,
# or the path of a program to run as the manager.
# Nothing here waits without a limit: the command gets KV_ENV_LIMIT seconds (default 3600),
# and at the end every process of this desktop (those started here and whatever they left
# behind, found by a mark in their environment) gets SIGTERM and, 5 s later, SIGKILL. A process
# that had to be killed, or a command that ran out of time, fails the run with a message.
set -euo pipefail

if [ "${KV_IN_TEST_ENV:-}" = 1 ]; then exec "$@"; fi

tmp=$(mktemp -d /tmp/kv-env.XXXXXX)
export TMPDIR="$tmp" HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config" \
       XDG_CACHE_HOME="$tmp/home/.cache" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# An unusual display number, the first free one from 91 up.
disp=${KV_DISPLAY:-}
if [ -z "$disp" ]; then
  for n in $(seq 91 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then disp=$n; break; fi
  done
fi
pids=()   # started here, with their names for the messages
names=()
started() { pids+=("$1"); names+=("$2"); }
# Every process started from here on carries this mark, so that clean-up finds what the command
# started and left running as well, wherever it moved to in the process tree.
export KV_TEST_ENV_MARK="$tmp"
killed=0

# A process that has ended is gone or a zombie. Builtins only: this runs in tight loops.
running() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}
now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }
name_of() {
  local i
  for i in "${!pids[@]}"; do [ "${pids[$i]}" = "$1" ] && { echo "${names[$i]}"; return; }; done
  tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | cut -c1-80
}
marked() {
  # Forked copies of this shell show its own starting environment, which has no mark.
  grep -lzxF "KV_TEST_ENV_MARK=$tmp" /proc/[0-9]*/environ 2>/dev/null \
    | sed -E 's#^/proc/([0-9]+)/environ$#\1#' | grep -vx "$$" || true
}
# Waits up to $1 milliseconds until none of the other arguments runs; prints those left.
wait_gone() {
  local until=$(( $(now_ms) + $1 )) p left
  shift
  while :; do
    left=()
    for p in "$@"; do running "$p" && left+=("$p"); done
    [ ${#left[@]} -eq 0 ] && return 0
    set -- "${left[@]}"
    [ "$(now_ms)" -ge "$until" ] && break
    sleep 0.1
  done
  printf '%s\n' "$@"
}
# SIGTERM, then SIGKILL for whatever still runs 5 s later; each kill is reported.
end_processes() {
  local p left
  [ $# -eq 0 ] && return 0
  for p in "$@"; do kill -TERM "$p" 2>/dev/null || true; done
  left=$(wait_gone 5000 "$@")
  for p in $left; do
    echo "with-test-env: $(name_of "$p") (process $p) did not end within 5 s of SIGTERM; killed" >&2
    kill -KILL "$p" 2>/dev/null || true
    killed=1
  done
  # SIGKILL cannot be refused, but a process stuck in the kernel ends only when it leaves it.
  [ -z "$left" ] && return 0
  for p in $(wait_gone 5000 $left); do
    echo "with-test-env: $(name_of "$p") (process $p) still there 5 s after SIGKILL; left behind" >&2
  done
}
cleanup() {
  local p others=()
  trap '' TERM INT HUP
  # The X server first: its clients, the window manager among them, then leave by themselves,
  # without going through their signal handlers (fluxbox once deadlocked in its SIGTERM one).
  if [ -n "${xvfb:-}" ]; then
    end_processes "$xvfb"
    wait_gone 3000 $(marked) >/dev/null
  fi
  for p in "${pids[@]}" $(marked); do
    [ "$p" = "${xvfb:-}" ] || others+=("$p")
  done
  end_processes $(printf '%s\n' "${others[@]}" | sort -u)
  if [ -n "${disp:-}" ] && [ "$killed" = 1 ]; then rm -f "/tmp/.X$disp-lock" "/tmp/.X11-unix/X$disp"; fi
  rm -rf "$tmp"
  if [ "$killed" = 1 ] && [ "${status:-1}" = 0 ]; then
    echo "with-test-env: the command passed, but processes of its desktop had to be killed" >&2
    exit 3
  fi
}
trap cleanup EXIT
# Ended from outside (a time limit, Ctrl+C): the clean-up still runs.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# -noreset: by default the server starts afresh whenever its last client leaves, and a client
# connecting meanwhile (the window manager right after the readiness check) is turned away.
Xvfb ":$disp" -screen 0 "${KV_SCREEN:-1920x1080x24}" -nolisten tcp -noreset +extension RANDR +extension MIT-SCREEN-SAVER >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
started "$xvfb" "the X server :$disp"
export DISPLAY=":$disp"
ready_by=$((SECONDS + 20))
until timeout 5 xdpyinfo >/dev/null 2>&1; do
  if [ "$SECONDS" -ge "$ready_by" ]; then
    echo "the X server :$disp did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 3
  fi
  sleep 0.05
done
wm=${KV_WM:-openbox}
export KV_WM="$wm"
# The session bus comes first: mutter and marco need it, and the command shares it.
bus=$(timeout 20 dbus-launch --sh-syntax) || { echo "with-test-env: dbus-launch failed or hung" >&2; exit 3; }
eval "$bus"
started "$DBUS_SESSION_BUS_PID" "the session bus"
start_wm() {
  case "$wm" in
    openbox) openbox --sm-disable & started $! openbox; xcompmgr & started $! xcompmgr ;;
    xfwm4) xfwm4 --compositor=on --sm-client-disable & started $! xfwm4 ;;
    fluxbox)
      # No wallpaper: fluxbox's setter fails here and leaves a message window in front.
      mkdir -p "$HOME/.fluxbox" && echo 'background: none' >"$HOME/.fluxbox/overlay"
      fluxbox & started $! fluxbox ;;
    icewm) icewm & started $! icewm ;;
    i3)
      mkdir -p "$XDG_CONFIG_HOME/i3"
      # New windows float, as dialogs do on a tiling manager; the pet asks for nothing else.
      printf '# i3 config file (v4)\nfont pango:monospace 8\nbar {\n  status_command true\n}\n' >"$XDG_CONFIG_HOME/i3/config"
      export KV_I3_CONFIG="$XDG_CONFIG_HOME/i3/config"  # for an i3 started again
      i3 -c "$KV_I3_CONFIG" & started $! i3 ;;
    mutter) mutter --x11 --replace --sm-disable & started $! mutter ;;
    marco) marco --replace --composite --sm-disable & started $! marco ;;
    kwin)
      # Its OpenGL compositor never finishes starting on Xvfb's software renderer: xcompmgr
      # draws the transparency instead (the setting also reaches a kwin started again).
      export KWIN_COMPOSE=N
      kwin_x11 --replace & started $! kwin; xcompmgr & started $! xcompmgr ;;
    none) ;;
    /*) "$wm" & started $! "the window manager $wm" ;;
    *) echo "unknown KV_WM: $wm" >&2; exit 2 ;;
  esac
}
# Not in a subshell: the processes it starts are recorded here.
start_wm >"$tmp/wm.log" 2>&1
# Ready once the manager announces itself on the root window. One that never does fails the
# run here: the command would otherwise run without any manager and fail in puzzling ways.
if [ "$wm" != none ]; then
  ready_by=$((SECONDS + 30))
  until timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if [ "$SECONDS" -ge "$ready_by" ]; then
      echo "the window manager $wm did not start" >&2; cat "$tmp/wm.log" >&2; exit 3
    fi
    sleep 0.05
  done
fi
sleep 0.5

export KV_IN_TEST_ENV=1
# Secret Service for the credential store, in a private session bus. The command runs in the
# background so that a signal to this script is handled at once, not after the command.
limit=${KV_ENV_LIMIT:-3600}
if { true <&0; } 2>/dev/null; then exec 3<&0; else exec 3</dev/null; fi
status=0
timeout -k 5 "$limit" sh -c 'echo -n kvtest | timeout 20 gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' sh "$@" <&3 &
command_pid=$!
wait "$command_pid" || status=$?
if [ "$status" = 124 ] || [ "$status" = 137 ]; then
  echo "with-test-env: '$*' did not end within its limit of $limit s (KV_ENV_LIMIT); ended" >&2
fi
exit $status
