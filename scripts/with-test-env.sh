#!/usr/bin/env bash
# Runs a command inside a throw-away desktop: Xvfb with openbox and xcompmgr (transparency),
# a private D-Bus session with an unlocked gnome-keyring (Secret Service), and HOME/XDG
# folders in a temporary directory. Usage: scripts/with-test-env.sh <command> [args...]
# KV_WM chooses the window manager: openbox (default, with xcompmgr), xfwm4 (its own
# compositor), fluxbox, icewm, i3, mutter (compositing, in the session bus), marco, kwin, none.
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
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# -noreset: by default the server starts afresh whenever its last client leaves, and a client
# connecting meanwhile (the window manager right after the readiness check) is turned away.
Xvfb ":$disp" -screen 0 "${KV_SCREEN:-1920x1080x24}" -nolisten tcp -noreset +extension RANDR +extension MIT-SCREEN-SAVER >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$disp"
ready_by=$((SECONDS + 20))
until xdpyinfo >/dev/null 2>&1; do
  if [ "$SECONDS" -ge "$ready_by" ]; then
    echo "the X server :$disp did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 3
  fi
  sleep 0.05
done
wm=${KV_WM:-openbox}
export KV_WM="$wm"
# The session bus comes first: mutter and marco need it, and the command shares it.
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
start_wm() {
  case "$wm" in
    openbox) openbox --sm-disable & pids+=($!); xcompmgr & pids+=($!) ;;
    xfwm4) xfwm4 --compositor=on --sm-client-disable & pids+=($!) ;;
    fluxbox)
      # No wallpaper: fluxbox's setter fails here and leaves a message window in front.
      mkdir -p "$HOME/.fluxbox" && echo 'background: none' >"$HOME/.fluxbox/overlay"
      fluxbox & pids+=($!) ;;
    icewm) icewm & pids+=($!) ;;
    i3)
      mkdir -p "$XDG_CONFIG_HOME/i3"
      # New windows float, as dialogs do on a tiling manager; the pet asks for nothing else.
      printf '# i3 config file (v4)\nfont pango:monospace 8\nbar {\n  status_command true\n}\n' >"$XDG_CONFIG_HOME/i3/config"
      export KV_I3_CONFIG="$XDG_CONFIG_HOME/i3/config"  # for an i3 started again
      i3 -c "$KV_I3_CONFIG" & pids+=($!) ;;
    mutter) mutter --x11 --replace --sm-disable & pids+=($!) ;;
    marco) marco --replace --composite --sm-disable & pids+=($!) ;;
    kwin)
      # Its OpenGL compositor never finishes starting on Xvfb's software renderer: xcompmgr
      # draws the transparency instead (the setting also reaches a kwin started again).
      export KWIN_COMPOSE=N
      kwin_x11 --replace & pids+=($!); xcompmgr & pids+=($!) ;;
    none) ;;
    *) echo "unknown KV_WM: $wm" >&2; exit 2 ;;
  esac
}
start_wm >"$tmp/wm.log" 2>&1
# Ready once the manager announces itself on the root window. One that never does fails the
# run here: the command would otherwise run without any manager and fail in puzzling ways.
if [ "$wm" != none ]; then
  ready_by=$((SECONDS + 30))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if [ "$SECONDS" -ge "$ready_by" ]; then
      echo "the window manager $wm did not start" >&2; cat "$tmp/wm.log" >&2; exit 3
    fi
    sleep 0.05
  done
fi
sleep 0.5

export KV_IN_TEST_ENV=1
# Secret Service for the credential store, in a private session bus.
exec_in_bus() {
  sh -c 'echo -n kvtest | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' sh "$@"
}
status=0
exec_in_bus "$@" || status=$?
exit $status
