#!/usr/bin/env bash
# Runs a command inside a throw-away desktop: Xvfb with openbox and xcompmgr (transparency),
# a private D-Bus session with an unlocked gnome-keyring (Secret Service), and HOME/XDG
# folders in a temporary directory. Usage: scripts/with-test-env.sh <command> [args...]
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

Xvfb ":$disp" -screen 0 "${KV_SCREEN:-1920x1080x24}" -nolisten tcp +extension RANDR +extension MIT-SCREEN-SAVER >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$disp"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
pids+=($!)
xcompmgr >"$tmp/xcompmgr.log" 2>&1 &
pids+=($!)
sleep 0.5

export KV_IN_TEST_ENV=1
# Secret Service for the credential store, in a private session bus.
exec_in_bus() {
  dbus-run-session -- sh -c 'echo -n kvtest | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' sh "$@"
}
status=0
exec_in_bus "$@" || status=$?
exit $status
