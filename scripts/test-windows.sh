#!/usr/bin/env bash
# The Windows package under Wine. Builds the package (scripts/package-windows.sh), then runs, on a private Wine
# prefix and a private X server:
#   - the packaged mudabase-pxdump.exe on every golden corpus table, its output compared with the Linux tool's;
#   - the Windows test programs: the Paradox reader, the corpus dump tests run on the packaged tool, a client
#     library that cannot be loaded, the run report, the settings, the window's controls;
#   - the packaged mudabase.exe, unpacked under a folder with accents, with its own fbclient.dll and the shipped
#     mudabase.ini, against a Linux Firebird server on loopback (scripts/loopback-firebird.sh) whose SYSDBA
#     password has accents: the command line copies demo-like data (tools/fixtures) into destino-cobrança.fdb,
#     verify (the Windows and the Linux program) finds it equal; a refused row and a bill with a blank EMISSAO
#     give status 3 and their CSV rows; one run through the window, driven with xdotool (tick, type, Iniciar,
#     Sim), fills another target. The window is saved before and after that run as build/win/windows-window.png
#     and build/win/windows-window-after-run.png.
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
server_dir=""
cleanup() {
    [[ -n "$server_dir" ]] && bash "$repo/scripts/loopback-firebird.sh" stop "$server_dir" || true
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
# The office's regional settings: Brazilian Portuguese, dates as dd/MM/yyyy (what the window's date fields
# follow).
wine_regional() {
    timeout 60 wine reg add 'HKCU\Control Panel\International' /v "$1" /d "$2" /f >/dev/null 2>&1 ||
        fail "could not set the Wine prefix's $1"
}
wine_regional Locale 00000416
wine_regional LocaleName pt-BR
wine_regional sShortDate dd/MM/yyyy
# One persistent wineserver for the whole run, so that each program starts quickly. Its output is discarded:
# it must not hold a caller's pipe open.
timeout 30 wineserver -p >/dev/null 2>&1 </dev/null || true
wineserver_started=1

# Unpacked where a Brazilian office user keeps it.
mkdir -p "$work/João/Área de Trabalho"
unzip -q "$zip" -d "$work/João/Área de Trabalho"
package=$(ls -d "$work/João/Área de Trabalho"/mudabase-*-win64)
[[ -f "$package/fbclient.dll" ]] || fail "the package has no fbclient.dll"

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
# The Windows programs are the tests labelled "wine"; each says in its CMakeLists which cases it leaves to
# Linux (WINE_FILTER). Without the corpus its tests (label "corpus") are left out.
corpus_filter=()
[[ -d "$corpus" ]] || corpus_filter=(--label-exclude corpus)
echo "Test programs under Wine"
ctest --test-dir "$build" --output-on-failure -j 2 --label-regex wine "${corpus_filter[@]}" ||
    fail "a test program failed under Wine"
unset WINEPATH

echo "The packaged program under Wine against a Firebird server on loopback"
e2e_start=$SECONDS
bash scripts/build.sh --target mudabase mudabase-fixtures >/dev/null
linux_build=$repo/build/default
password='Senha-ção9'
server_dir=$work/servidor
server=$(bash scripts/loopback-firebird.sh start "$server_dir" "$password")
"$linux_build/tools/fixtures/mudabase-fixtures" "$work/dados/paradox" >/dev/null
# A target database made from the shipped schema, through the server.
create_target() {
    {
        echo "SET NAMES WIN1252;"
        echo "CREATE DATABASE '$1' USER 'SYSDBA' PASSWORD '$password' DEFAULT CHARACTER SET WIN1252;"
        cat config/target-schema.sql
        echo "COMMIT;"
    } | isql-fb -q -ch WIN1252 >"$work/isql.log" 2>&1 || fail "creating $1: $(cat "$work/isql.log")"
}
query() {
    isql-fb -q -user SYSDBA -password "$password" -ch UTF8 "$1" 2>&1
}
row_counts() {
    query "$1" <<'SQL' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
SET HEADING OFF;
SELECT (SELECT COUNT(*) FROM CLIENTES), (SELECT COUNT(*) FROM COBRANCA), (SELECT COUNT(*) FROM HISTORIC),
       (SELECT COUNT(*) FROM PARA_SIS), (SELECT COUNT(*) FROM PSWPEXA), (SELECT COUNT(*) FROM VALORES)
FROM RDB$DATABASE;
SQL
}
target="$server:$server_dir/data/destino-cobrança.fdb"
create_target "$target"
# The shipped settings as a user edits them (the tables' folder, the password), with the shipped client.
# (Backslashes doubled for sed's replacement text.)
tables_folder=$(winepath -w "$work/dados/paradox")
reports_folder=$(winepath -w "$work/relatorios")
sed -e "s|^AliasPexa=.*|AliasPexa=${tables_folder//\\/\\\\}|" -e "s|^Password=.*|Password=$password|" \
    -e "s|^;Open=1|Open=0|" -e "s|^;Folder=|Folder=${reports_folder//\\/\\\\}|" \
    "$package/mudabase.ini" >"$work/mudabase.ini"
grep -qxF "AliasPexa=$tables_folder" <(tr -d '\r' <"$work/mudabase.ini") || fail "the settings' AliasPexa: $(grep AliasPexa "$work/mudabase.ini")"
grep -q '^ClientLibrary=fbclient.dll' "$work/mudabase.ini" || fail "the shipped mudabase.ini names another client"
cp "$work/mudabase.ini" "$package/mudabase.ini"
period=(--from 01/01/2009 --to 31/12/2011)
windows_cli() { # the status in cli_status, the output in cli.out and cli.err
    cli_status=0
    (cd "$package" && timeout 300 wine mudabase.com "$@") >"$work/cli.out" 2>"$work/cli.err" || cli_status=$?
}
newest_report() { ls -d "$work/relatorios"/*/ | sort | tail -n 1; }

# mudabase.exe opens no console window; mudabase.com, which cmd finds first, is the command line. Its output
# in a file or a pipe is UTF-8.
# (The headers read whole first: grep -q would stop reading early and, under pipefail, fail the pipe.)
subsystem() { x86_64-w64-mingw32-objdump -p "$1" | grep 'Subsystem' || true; }
[[ "$(subsystem "$package/mudabase.exe")" == *"Windows GUI"* ]] || fail "mudabase.exe is not a window program"
[[ "$(subsystem "$package/mudabase.com")" == *"Windows CUI"* ]] || fail "mudabase.com is not a console program"
windows_cli --help
((cli_status == 0)) && grep -q 'opções' "$work/cli.out" || fail "mudabase.com --help: $(head -c 300 "$work/cli.out")"

# Every table, emptied first: the bill with a blank EMISSAO stays out (status 3) and is listed.
windows_cli copy --target "$target" "${period[@]}" --empty
((cli_status == 3)) || fail "copy: status $cli_status: $(cat "$work/cli.out" "$work/cli.err")"
[[ "$(row_counts "$target")" == "7 11 6 1 3 5" ]] || fail "rows after the copy: $(row_counts "$target")"
[[ -f "$server_dir/data/destino-cobrança.fdb" ]] || fail "the target's name arrived altered: $(ls "$server_dir/data")"
report=$(newest_report)
grep -q '^COBRANCA;COD_CLI=002 / MES=JANEIRO / ANO=2010;EMISSAO em branco' "$report/left-out.csv" ||
    fail "left-out.csv: $(cat "$report/left-out.csv")"
accented=$(query "$target" <<'SQL' | sed 's/[[:space:]]*$//' | grep -v '^$'
SET HEADING OFF;
SELECT TRIM(OBS2) FROM COBRANCA WHERE COD_CLI = '003' AND MES = 'FEVEREIRO';
SQL
)
[[ "$accented" == "Recebido por Conceição Ávila" ]] || fail "accented text: $accented"
echo "copy: status 3, every table filled, the blank-EMISSAO bill in left-out.csv"
windows_cli verify --target "$target" "${period[@]}"
((cli_status == 0)) || fail "verify under Wine: status $cli_status: $(cat "$work/cli.out" "$work/cli.err")"
sed -e "s|^AliasPexa=.*|AliasPexa=$work/dados/paradox|" -e "s|^ClientLibrary=.*|ClientLibrary=libfbclient.so.2|" \
    -e "s|^Folder=.*|Folder=$work/relatorios-linux|" "$work/mudabase.ini" | tr -d '\r' >"$work/linux.ini"
linux_status=0
"$linux_build/app/mudabase" verify --config "$work/linux.ini" --target "$target" "${period[@]}" \
    >"$work/linux-verify.out" 2>&1 || linux_status=$?
((linux_status == 0)) || fail "verify on Linux: status $linux_status: $(cat "$work/linux-verify.out")"
echo "verify: the Windows and the Linux program find every table equal"

# A row the target refuses.
query "$target" <<'SQL' >/dev/null
ALTER TABLE CLIENTES ADD CONSTRAINT CK_SEM_004 CHECK (CODIGO <> '004');
COMMIT;
SQL
windows_cli copy --target "$target" --tables clientes --empty
((cli_status == 3)) || fail "copy with a refused row: status $cli_status: $(cat "$work/cli.out" "$work/cli.err")"
report=$(newest_report)
grep -q '^CLIENTES;CODIGO=004;.*23000' "$report/refused.csv" || fail "refused.csv: $(cat "$report/refused.csv")"
echo "a refused row: status 3 and its line in refused.csv"
echo "command-line part: $((SECONDS - e2e_start)) s"

# One run through the window into a second target.
window_start=$SECONDS
window_target="$server:$server_dir/data/destino-janela.fdb"
create_target "$window_target"
(cd "$package" && exec timeout 300 wine mudabase.exe) >"$work/app.log" 2>&1 &
app_pid=$!
find_main_window
sleep 2 # the first paint under Wine
shoot_window "$build/windows-window.png"
echo "window saved as $build/windows-window.png"
tick_all_tables
type_inputs 01012009 31122011 "$window_target"
press_iniciar
answer_yes
# The window after the run: shot while it is up (it closes itself two seconds after the end); of the last two
# shots the earlier is kept, the later may be of a window already closing.
shots=0
while kill -0 "$app_pid" 2>/dev/null && ((shots < 600)); do
    if xdotool search --onlyvisible --name '^Mudabase$' >/dev/null 2>&1 &&
        import -window root -crop "${WW}x${WH}+${WX}+${WY}" +repage "$work/shot-new.png" 2>/dev/null; then
        [[ -f "$work/shot-last.png" ]] && mv -f "$work/shot-last.png" "$work/shot-before.png"
        mv -f "$work/shot-new.png" "$work/shot-last.png"
    fi
    shots=$((shots + 1))
    sleep 0.3
done
wait_app_exit 180
((app_status == 0)) || fail "the window's run ended with status $app_status: $(cat "$work/app.log")"
[[ "$(row_counts "$window_target")" == "7 11 6 1 3 5" ]] ||
    fail "rows after the window's run: $(row_counts "$window_target")"
after_run=$work/shot-before.png
[[ -f "$after_run" ]] || after_run=$work/shot-last.png
[[ -f "$after_run" ]] || fail "no picture of the window after the run"
cp "$after_run" "$build/windows-window-after-run.png"
echo "the window's run filled the target; window after the run saved as $build/windows-window-after-run.png"
echo "window part: $((SECONDS - window_start)) s"
echo "Windows tests passed"
