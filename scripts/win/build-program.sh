#!/usr/bin/env bash
# Builds the Windows program and its installer: kivomi-desktop-pet.exe with exactly the DLLs and
# Qt plugins it loads (build/win/deploy), and KivomiDesktopPet-Setup-<version>.exe (build/win).
# The tool chain is built first when this machine has none (scripts/win/build-toolchain.sh).
# Env: KV_WIN_BUILD (build folder), KV_JOBS.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KV_WIN_BUILD:-$root/build/win}
jobs=${KV_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32

. "$root/scripts/lib/apt.sh"
if ! command -v makensis >/dev/null; then
  kv_apt_get update -qq
  kv_apt_get install -y -qq --no-install-recommends nsis >/dev/null
fi

prefix=$("$root/scripts/win/build-toolchain.sh" | tail -n 1)
export KV_WIN_PREFIX="$prefix"
# Only the cross-built libraries, never the machine's own.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
host_cmake_dir=$(dirname "$(dirname "$(find /usr/lib -path '*/cmake/Qt6/Qt6Config.cmake' | head -n 1)")")

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-shared.cmake" -DKV_WIN_PREFIX="$prefix" \
  -DCMAKE_PREFIX_PATH="$prefix/qt;$prefix" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
  -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) \
  ${KV_WIN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$jobs"

# The deploy folder: the program, the Qt plugins it needs, and every DLL those import that
# Windows itself does not provide, found by following the import tables.
deploy="$build/deploy"
rm -rf "$deploy"
mkdir -p "$deploy"
cp "$build/bin/kivomi-desktop-pet.exe" "$deploy/"
# platforms: the window system; tls: HTTPS through Schannel; styles: the native look of the
# bind and settings windows; imageformats: pictures the service may send besides PNG.
plugins=(platforms/qwindows tls/qschannelbackend styles/qwindowsvistastyle imageformats/qjpeg
  imageformats/qgif)
for p in "${plugins[@]}"; do
  [ -f "$prefix/qt/plugins/$p.dll" ] || { echo "build-program: missing Qt plugin $p" >&2; exit 1; }
  mkdir -p "$deploy/$(dirname "$p")"
  cp "$prefix/qt/plugins/$p.dll" "$deploy/$p.dll"
done

gcc_runtime=$(dirname "$($triple-g++-posix -print-libgcc-file-name)")
search=("$prefix/qt/bin" "$prefix/bin" "$gcc_runtime" "/usr/$triple/lib")
imports() { $triple-objdump -p "$1" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p'; }
find_dll() {
  local want=${1,,} d f
  for d in "${search[@]}"; do
    for f in "$d"/*.dll "$d"/*.DLL; do
      [ -f "$f" ] || continue
      if [ "$(basename "${f,,}")" = "$want" ]; then echo "$f"; return 0; fi
    done
  done
  return 1
}
queue=("$deploy/kivomi-desktop-pet.exe")
for p in "${plugins[@]}"; do queue+=("$deploy/$p.dll"); done
declare -A seen=()
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    if src=$(find_dll "$dll"); then
      cp "$src" "$deploy/"
      queue+=("$deploy/$(basename "$src")")
    fi  # else a system DLL of Windows
  done < <(imports "$file")
done
find "$deploy" -name '*.dll' -o -name '*.exe' | xargs $triple-strip --strip-unneeded

version=$(sed -nE 's/^CMAKE_PROJECT_VERSION:STATIC=(.*)$/\1/p' "$build/CMakeCache.txt")
app_id=$(sed -nE 's/^KV_APP_ID:STRING=(.*)$/\1/p' "$build/CMakeCache.txt")
setup="$build/KivomiDesktopPet-Setup-$version.exe"
makensis -V2 -DVERSION="$version" -DAPP_ID="$app_id" -DDEPLOY="$deploy" \
  -DICON="$root/assets/app-icon.ico" -DOUTFILE="$setup" "$root/app/win/installer.nsi"
echo "program: $deploy/kivomi-desktop-pet.exe ($(du -sh "$deploy" | cut -f1) with its libraries)"
echo "installer: $setup ($(du -h "$setup" | cut -f1))"
