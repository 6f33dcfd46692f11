#!/usr/bin/env bash
# Installs what the build (and with --test, the test suite) needs on Debian/Ubuntu.
# Only missing packages are installed; nothing happens when all are present.
set -euo pipefail
. "$(dirname "$0")/lib/apt.sh"

build_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-private-dev qtkeychain-qt6-dev
  libqrencode-dev libsodium-dev libx11-dev libxcb1-dev libxcb-screensaver0-dev libxcb-res0-dev libxcb-shape0-dev
  libgl-dev fonts-noto-cjk fonts-noto-color-emoji qt6-qpa-plugins tzdata)
run_pkgs=(xvfb openbox xcompmgr x11-utils imagemagick dbus-x11 gnome-keyring python3 xdotool)
test_pkgs=(qt6-svg-dev libgtest-dev libgmock-dev googletest libbenchmark-dev xdotool zbar-tools python3
  clang libclang-rt-14-dev g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 e2fsprogs
  trayer libglib2.0-bin minisign clang-format x11-xserver-utils xfwm4 fluxbox icewm i3-wm mutter
  marco mate-settings-daemon-common lintian desktop-file-utils appstream chromium chromium-driver)

want=("${build_pkgs[@]}" "${run_pkgs[@]}")
if [ "${1:-}" = "--test" ]; then want+=("${test_pkgs[@]}"); fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  kv_apt_get update -qq
  kv_apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
