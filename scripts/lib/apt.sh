# apt-get that waits for the package manager's locks instead of failing at once: a fresh
# Ubuntu's unattended upgrades hold them for minutes after boot. Sourced by the set-up scripts.
# KV_APT_LOCK_WAIT: the longest wait in seconds (default 900).

# kv_apt_get ARGS...: apt-get ARGS as root (through sudo when needed), non-interactive.
kv_apt_get() {
  local sudo_cmd="" limit=${KV_APT_LOCK_WAIT:-900} started=$SECONDS told=-1 err rc holder
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  err=$(mktemp /tmp/kv-apt.XXXXXX)
  while :; do
    rc=0
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get "$@" 2>"$err" || rc=$?
    if [ "$rc" -eq 0 ] || ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$err"; then
      cat "$err" >&2
      rm -f "$err"
      return "$rc"
    fi
    if [ $((SECONDS - started)) -ge "$limit" ]; then
      cat "$err" >&2
      echo "apt-get: gave up after waiting $((SECONDS - started)) s for another package manager to finish" >&2
      rm -f "$err"
      return "$rc"
    fi
    # Once a minute, so that a long wait shows it is alive.
    if [ "$told" -lt 0 ] || [ $((SECONDS - told)) -ge 60 ]; then
      holder=$(grep -oE 'held by process [0-9]+( \([^)]*\))?' "$err" | head -n 1)
      echo "apt-get: waiting for another package manager to finish${holder:+ (the lock is $holder)}, $((SECONDS - started)) s of at most ${limit} s" >&2
      told=$SECONDS
    fi
    sleep 5
  done
}
