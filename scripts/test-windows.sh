#!/usr/bin/env bash
# The Windows package under Wine. Builds the package (scripts/package-windows.sh), then runs, on a private Wine
# prefix and a private X server:
#   - the packaged mudabase-pxdump.exe on every golden corpus table, its output compared with the Linux tool's;
#   - the Windows test programs: the Paradox reader, the corpus dump tests run on the packaged tool, a client
#     library that cannot be loaded, the run report, the settings, the window's controls;
#   - the packaged mudabase.exe: its window titled "Mudabase", saved as build/win/windows-window.png.
# Fails when the Windows toolchain or Wine cannot be had. When the corpus folder (../shared beside the
# repository) is absent, the corpus part is skipped with a message naming it.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

bash scripts/package-windows.sh
build=$repo/build/win
zip=$(ls -t dist/mudabase-*-win64.zip | head -n 1)

work=$(mktemp -d "${TMPDIR:-/tmp}/mudabase-wine.XXXXXX")
# shellcheck source=../tests/xvfb/session.sh
source "$repo/tests/xvfb/session.sh"
wineserver_started=0
cleanup() {
    [[ "$wineserver_started" = 1 ]] && timeout 30 wineserver -k >/dev/null 2>&1 || true
    session_cleanup
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export WINEPREFIX=$build/wineprefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer boxes while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
start_xvfb
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "Making the Wine prefix $WINEPREFIX"
    timeout 300 wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot: $(tail -5 "$work/wineboot.log")"
fi
# One persistent wineserver for the whole run, so that each program starts quickly. Its output is discarded:
# it must not hold a caller's pipe open.
timeout 30 wineserver -p >/dev/null 2>&1 </dev/null || true
wineserver_started=1

unzip -q "$zip" -d "$work/package"
package=$(ls -d "$work"/package/mudabase-*-win64)

# Every golden corpus table dumped by the packaged mudabase-pxdump.exe exactly as the Linux tool dumps it (the
# Linux tool's dumps are checked against the goldens by the test suite).
corpus=${MUDABASE_SHARED_DIR:-$(cd "$repo/.." && pwd)/shared}/fixtures/paradox-corpus
if [[ ! -d "$corpus" ]]; then
    echo "SKIP: the Paradox corpus folder $corpus is absent; the corpus dumps under Wine are not compared"
else
    bash scripts/build.sh --target mudabase-pxdump >/dev/null
    linux_dump=$repo/build/default/tools/pxdump/mudabase-pxdump
    compared=0
    while IFS=$'\t' read -r table _ _ _; do
        [[ "$table" == table || -z "$table" ]] && continue
        "$linux_dump" "$corpus/$table" >"$work/linux.jsonl" 2>"$work/linux.err" || true
        (cd "$package" && timeout 120 wine mudabase-pxdump.exe "$(winepath -w "$corpus/$table")") \
            >"$work/windows.jsonl" 2>"$work/windows.err" || true
        tr -d '\r' <"$work/windows.jsonl" >"$work/windows.lf"
        cmp -s "$work/linux.jsonl" "$work/windows.lf" ||
            fail "the Windows dump of $table differs from the Linux one: $(diff "$work/linux.jsonl" "$work/windows.lf" | head -5) $(cat "$work/windows.err")"
        compared=$((compared + 1))
    done <"$corpus/golden/MANIFEST.tsv"
    ((compared > 0)) || fail "no golden table in $corpus/golden/MANIFEST.tsv"
    echo "$compared golden corpus tables dumped alike by mudabase-pxdump.exe under Wine"
fi

# The Windows test programs (build/win). Wine passes no QT_* variable to a program: the programs run on the
# Windows platform plugin on the private X server.
cmake --build "$build" -- -j "${MUDABASE_JOBS:-2}" >/dev/null
qt=$(bash scripts/windows-qt.sh | tail -n 1)
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
WINEPATH="$(winepath -w "$qt/bin");$(winepath -w "$gcc_dir");$(winepath -w /usr/x86_64-w64-mingw32/lib)"
export WINEPATH
# The dump tests run the packaged tool.
MUDABASE_PXDUMP=$(winepath -w "$package/mudabase-pxdump.exe")
export MUDABASE_PXDUMP
exclude='^(test_common|test_app)$'
[[ -d "$corpus" ]] || exclude='^(test_common|test_app|test_paradox_.*)$'
echo "Test programs under Wine"
ctest --test-dir "$build" --output-on-failure -j 2 -E "$exclude" || fail "a test program failed under Wine"
# Of the helpers' tests, the settings (the file beside the .exe, backslashes, the order); the waits of fFunc
# are timed by Wine's clock and are left to the Linux suite. Of the window's tests, all but the file dialog's
# (Wine's dialog returns the path in its own form).
timeout 300 wine "$build/tests/common/test_common.exe" --gtest_filter='Settings*' >"$work/common.log" 2>&1 ||
    fail "settings tests under Wine: $(tail -20 "$work/common.log")"
grep -E '^\[  PASSED  \]' "$work/common.log"
timeout 600 wine "$build/tests/app/test_app.exe" --gtest_filter='-*Browse*' \
    >"$work/app-tests.log" 2>&1 || fail "window tests under Wine: $(grep -A5 Failure "$work/app-tests.log" | head -30)"
grep -E '^\[  PASSED  \]' "$work/app-tests.log"
unset WINEPATH

echo "The packaged program under Wine"
(cd "$package" &&
    exec timeout 300 wine mudabase.exe) >"$work/app.log" 2>&1 &
app_pid=$!
find_main_window
sleep 2 # the first paint under Wine
shoot_window "$build/windows-window.png"
echo "window saved as $build/windows-window.png"
kill "$app_pid" 2>/dev/null || true
echo "Windows tests passed"
