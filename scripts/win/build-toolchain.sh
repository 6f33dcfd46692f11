#!/usr/bin/env bash
# Builds what the Windows program links against, once per machine: Qt (Core, Gui, Widgets,
# Network, the Windows platform plugin, Schannel TLS), libsodium and libqrencode, cross-built with
# MinGW-w64 from Debian's own source packages. The result goes to a cache folder outside the
# checkout, named after the versions and options, and is reused while it is complete.
# Prints the folder on its last line. Env: KV_WIN_CACHE (cache root), KV_JOBS.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${KV_JOBS:-$(nproc)}
cache=${KV_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kivomi-win-toolchain}
triple=x86_64-w64-mingw32

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
. "$root/scripts/lib/apt.sh"
apt_install() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  kv_apt_get update -qq
  kv_apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
apt_install g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev dpkg-dev autoconf automake libtool make \
  cmake ninja-build qt6-base-dev qt6-base-private-dev xz-utils perl curl

version_of() { dpkg-query -W -f='${Version}' "$1"; }
qt_version=$(version_of qt6-base-dev)
sodium_version=$(version_of libsodium-dev 2>/dev/null || true)
qrencode_version=$(version_of libqrencode-dev 2>/dev/null || true)
gcc_version=$(version_of g++-mingw-w64-x86-64-posix)

# Qt's options; they are part of the cache key, so changing one builds afresh.
qt_options=(
  -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_GENERATE_SBOM=OFF
  -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_testlib=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_pkg_config=OFF -DFEATURE_icu=OFF
  -DFEATURE_zstd=OFF -DFEATURE_vulkan=OFF
  # Without the input set to "no", dynamic OpenGL stays on.
  -DFEATURE_opengl=OFF -DINPUT_opengl=no
  # Debian's repackaged source drops the Wintab headers the tablet support includes.
  -DFEATURE_tabletevent=OFF
  -DFEATURE_openssl=OFF -DFEATURE_schannel=ON
)
# Qt 6.4.2 does not build for MinGW with FreeType off (the Windows platform plugin then lacks the
# DirectWrite font database), with the tool bar, item views or input dialog off (Widgets' compat
# code, a private style header and the Vista style need them). The cut tried (those and Direct2D,
# Fusion, dialogs, date/calendar/MDI/dock widgets, ODF/Markdown/PDF, MIME types, disk cache off)
# came to 997 of today's 1210 build steps: most sources compile even with their feature off.
# Raise the recipe number when a change below makes earlier builds unfit.
recipe=1
recipe_sum=$( { echo "$recipe"; printf '%s\n' "${qt_options[@]}"; cat "$root/cmake/mingw-w64-shared.cmake"; } \
  | sha256sum | cut -c1-12)
key="qt-${qt_version}_sodium-${sodium_version}_qrencode-${qrencode_version}_gcc-${gcc_version}_${recipe_sum}"
key=$(printf '%s' "$key" | tr -c 'A-Za-z0-9._+-' '_')
prefix="$cache/$key"

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
# One builder at a time; a second run waits, then finds the finished folder.
exec 9>"$cache/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# A folder without its completion mark is what an interrupted run left: never use it.
rm -rf "$prefix" "$prefix.work"
work="$prefix.work"
mkdir -p "$work" "$prefix"
log="$work/build.log"
echo "Building the Windows tool chain into $prefix (log: $log)" >&2
trap 'echo "build-toolchain: failed; the end of $log:" >&2; tail -n 40 "$log" >&2' ERR

# Debian's source packages of the release this machine runs.
if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
  . /etc/os-release
  echo "Adding the deb-src entry for $VERSION_CODENAME" >&2
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$VERSION_CODENAME" "$VERSION_CODENAME" | $sudo_cmd tee /etc/apt/sources.list.d/kivomi-deb-src.sources >/dev/null
  kv_apt_get update -qq
fi
# Only the upstream tarballs: Debian's own patches are for its Linux build (and one of the
# packaging archives is not always served). Each is checked against the hash its .dsc names.
fetch_source() {
  local pkg=$1 name=${1%%=*} uri file size sum
  read -r uri file size sum < <(apt-get source --print-uris "$pkg" 2>>"$log" \
    | sed -nE "s/^'([^']+)' ([^ ]+\.orig\.tar\.[a-z0-9]+) ([0-9]+) SHA256:([0-9a-f]+)$/\1 \2 \3 \4/p" | head -n 1)
  [ -n "${uri:-}" ] || { echo "no source tarball for $pkg" >>"$log"; return 1; }
  curl -fsSL --retry 3 -o "$work/$file" "$uri" >>"$log" 2>&1
  echo "$sum  $work/$file" | sha256sum -c --quiet >>"$log" 2>&1
  mkdir -p "$work/$name-src"
  tar -xf "$work/$file" -C "$work/$name-src" --strip-components=1
}
fetch_source "qt6-base=$qt_version"
fetch_source libsodium
fetch_source qrencode
src_dir() { echo "$work/$1-src"; }

# libsodium: static, so that nothing extra ships beside the program.
sodium_src=$(src_dir libsodium)
echo "libsodium from $(basename "$sodium_src")" >&2
(cd "$sodium_src" && { [ -x configure ] || ./autogen.sh -s; } \
  && ./configure --host=$triple --prefix="$prefix" --disable-shared --enable-static --with-pic \
       --disable-dependency-tracking \
  && make -j"$jobs" && make install) >>"$log" 2>&1

# libqrencode: the library only, static.
qrencode_src=$(src_dir qrencode)
echo "libqrencode from $(basename "$qrencode_src")" >&2
cmake -S "$qrencode_src" -B "$work/qrencode-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-shared.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DWITH_TOOLS=NO -DWITH_TESTS=NO -DBUILD_SHARED_LIBS=OFF >>"$log" 2>&1
cmake --build "$work/qrencode-build" -j"$jobs" >>"$log" 2>&1
cmake --install "$work/qrencode-build" >>"$log" 2>&1

# Qt: the machine's own Qt of the same version provides moc, rcc and uic. The tool chain file
# is copied into the cache so that Qt's installed configuration never points into a checkout.
qt_src=$(src_dir qt6-base)
echo "Qt from $(basename "$qt_src") (about 40 minutes on two cores)" >&2
cp "$root/cmake/mingw-w64-shared.cmake" "$prefix/toolchain.cmake"
host_cmake_dir=$(dirname "$(dirname "$(find /usr/lib -path '*/cmake/Qt6/Qt6Config.cmake' | head -n 1)")")
cmake -S "$qt_src" -B "$work/qt-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix/qt" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
  "${qt_options[@]}" >>"$log" 2>&1
cmake --build "$work/qt-build" -j"$jobs" >>"$log" 2>&1
cmake --install "$work/qt-build" >>"$log" 2>&1

printf 'qt %s\nlibsodium %s\nlibqrencode %s\nmingw %s\n' "$qt_version" "$sodium_version" \
  "$qrencode_version" "$gcc_version" >"$prefix/versions.txt"
rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
