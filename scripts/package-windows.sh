#!/usr/bin/env bash
# Makes the Windows package: cross-builds mudabase.exe (the window), mudabase.com (the same program for the
# command line) and mudabase-pxdump.exe with MinGW-w64 against a Qt for
# Windows (built once and cached by scripts/windows-qt.sh), and writes dist/mudabase-<version>-win64.zip with the
# programs, the Qt and MinGW DLLs and plugins they need, the Firebird client (built once and cached by
# scripts/windows-fbclient.sh) with its licences, a mudabase.ini for Windows and LEIA-ME.txt.
# The Windows build folder is build/win (its tests are built and run by scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

qt=$(bash scripts/windows-qt.sh | tail -n 1)
[ -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ] || { echo "No Qt for Windows at '$qt'" >&2; exit 1; }
fbclient=$(bash scripts/windows-fbclient.sh | tail -n 1)
[ -f "$fbclient/fbclient.dll" ] || { echo "No fbclient.dll at '$fbclient'" >&2; exit 1; }

build=$repo/build/win
version=$(sed -n 's/^project(Mudabase VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine "${launcher[@]}" >/dev/null
cmake --build "$build" --target mudabase mudabase-console mudabase-pxdump -- -j "${MUDABASE_JOBS:-2}"

name=mudabase-$version-win64
stage=$build/package/$name
rm -rf "$build/package"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"
cp "$build/app/mudabase.exe" "$build/app/mudabase.com" "$build/tools/pxdump/mudabase-pxdump.exe" "$stage/"
cp "$qt"/bin/Qt6Core.dll "$qt"/bin/Qt6Gui.dll "$qt"/bin/Qt6Widgets.dll "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
cp "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/"
# Qt's own texts (Yes/No, the file dialog) in Brazilian Portuguese, found through qt.conf.
cp /usr/share/qt6/translations/qtbase_pt_BR.qm "$stage/translations/"
# The Firebird 3 client, found beside mudabase.exe before any other, with its licences (Firebird's IPL and IDPL
# allow it to be passed on with them).
cp "$fbclient/fbclient.dll" "$stage/"
mkdir -p "$stage/licencas-firebird"
for f in IPLicense.txt IDPLicense.txt libtommath-LICENSE.txt; do
  sed 's/\r*$/\r/' "$fbclient/$f" >"$stage/licencas-firebird/$f"
done
printf '[Paths]\r\nPrefix=.\r\nPlugins=.\r\nTranslations=translations\r\n' > "$stage/qt.conf"
# Windows line ends for Notepad; a byte-order mark tells it the text is UTF-8.
sed 's/$/\r/' config/windows/mudabase.ini > "$stage/mudabase.ini"
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' config/windows/LEIA-ME.txt; } > "$stage/LEIA-ME.txt"
find "$stage" -name '*.exe' -o -name '*.com' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip --strip-unneeded

mkdir -p dist
rm -f "dist/$name.zip"
(cd "$build/package" && zip -q -r -X "$repo/dist/$name.zip" "$name")
echo "dist/$name.zip ($(du -k "dist/$name.zip" | cut -f1) KB)"
