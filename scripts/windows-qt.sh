#!/usr/bin/env bash
# Installs the Windows cross toolchain and Wine, and builds Qt for 64-bit Windows once from Debian's own Qt source
# (the same version as the system's Qt, whose host tools the cross build uses). The build is cached outside the
# repository, keyed by Qt version and configure options; a later run only prints the cached prefix.
# Prints the Qt prefix as its last line of standard output; everything else goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 dpkg-dev
          cmake ninja-build qt6-base-dev qt6-base-dev-tools googletest zip unzip xvfb)
bash scripts/install-packages.sh "${packages[@]}"

qt_deb_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)   # e.g. 6.4.2+dfsg-10
qt_version=${qt_deb_version%%+*}
toolchain=$repo/cmake/mingw-w64-x86_64.cmake

configure_options=(
  -release -shared -xplatform win32-g++ -nomake examples -nomake tests
  -no-opengl -no-dbus -no-feature-vulkan -no-feature-sql -no-feature-network -no-feature-printsupport
  -no-feature-xml -no-feature-concurrent -no-feature-tabletevent
  -no-freetype -qt-harfbuzz -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-doubleconversion
  -no-icu
)
key=$(printf '%s\n' "$qt_deb_version" "${configure_options[@]}" | cat - "$toolchain" | sha256sum | cut -c1-10)
cache=${MUDABASE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mudabase}
prefix=$cache/qt-$qt_version-mingw64-$key

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache/qt-build-$key
# A build that was stopped midway (the machine stopped, a time limit) goes on where it was: ninja redoes every
# step whose output it had not logged as complete.
if [ -f "$work/.configured" ] && [ -f "$work/build/build.ninja" ]; then
  echo "Resuming the Qt for Windows build in $work" >&2
else
  rm -rf "$work" "$prefix"
  echo "Fetching the Qt $qt_deb_version source" >&2
  bash "$repo/scripts/deb-source.sh" "$work" "qt6-base=$qt_deb_version"

  echo "Configuring Qt for Windows" >&2
  mkdir -p "$work/build"
  (cd "$work/build" && "$work/src/qt6-base/configure" -prefix "$prefix" -qt-host-path /usr \
     "${configure_options[@]}" -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
     -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1) \
    || { tail -40 "$work/configure.log" >&2; exit 1; }
  touch "$work/.configured"
fi
echo "Building Qt for Windows (about 20 minutes on two cores)" >&2
(cd "$work/build" && cmake --build . --parallel "${MUDABASE_QT_JOBS:-$(nproc)}" >>"$work/build.log" 2>&1) \
  || { tail -40 "$work/build.log" >&2; exit 1; }
(cd "$work/build" && cmake --install . >"$work/install.log" 2>&1) \
  || { tail -40 "$work/install.log" >&2; exit 1; }
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
