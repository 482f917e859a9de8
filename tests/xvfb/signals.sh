#!/usr/bin/env bash
# The real program and the ending signals, under a private X server.
#  - Idle (the window just shown): SIGTERM ends it at once, with status 143.
#  - During a billing copy of many rows: SIGTERM, SIGINT and SIGHUP each end it within 5 s, with status
#    128 + the signal's number and its record of where the run stopped, without a crash; the target then
#    holds an exact prefix of the billing rows in the order they are read (all of them before the row where
#    it stopped, none after).
#  - The same for the command line's copy (`mudabase copy`), with SIGTERM.
#
# usage: signals.sh PATH/TO/mudabase
# MUDABASE_BUILD_DIR names the build tree whose fixture writer makes the demo data. Exits 77 (skipped) when
# Xvfb or xdotool is missing. On a failure the screen is saved as signals-failure.png in the current folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
app="$1"

# shellcheck source-path=SCRIPTDIR source=session.sh
source "$here/session.sh"
session_begin signals isql-fb python3

rows=20000
demo="$work/demo"
bash "$root/scripts/make-demo.sh" "$demo" --billing-rows "$rows" >"$work/make-demo.log" 2>&1 ||
    fail "make-demo.sh: $(cat "$work/make-demo.log")"
cp "$demo/target.fdb" "$work/empty.fdb"

# The program as start_app starts it (extra arguments go to the program), but with the three signals at their
# default disposition: a shell without job control starts background commands with SIGINT ignored, and an
# ignored signal stays ignored.
start_app_default_signals() {
    mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
    env QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" \
        MUDABASE_CONFIG="$demo/mudabase.ini" FIREBIRD_LOCK="$demo/lock" \
        python3 -c 'import os, signal, sys
for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    signal.signal(s, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$app" "$@" >"$work/app.log" 2>&1 &
    app_pid=$!
}

# Sends signal $1 and expects the program to be gone within 5 s with status 128 + its number.
signal_and_expect_end() {
    local name="$1" number
    number=$(kill -l "$name")
    kill -s "$name" "$app_pid"
    local deadline=$((SECONDS + 5))
    while kill -0 "$app_pid" 2>/dev/null && ((SECONDS <= deadline)); do
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "$name: the program still runs 5 s after the signal"
    wait_app_exit 1
    ((app_status == 128 + number)) ||
        fail "$name: exit status $app_status, expected $((128 + number)); output: $(cat "$work/app.log")"
    grep -q 'Segmentation\|Aborted\|core dumped' "$work/app.log" && fail "$name: crashed: $(cat "$work/app.log")"
    return 0
}

# Waits until the copy has written billing rows: the target's file grows past the empty database's size. (The
# embedded engine holds the file for the program's whole run, so no query can count the rows meanwhile; the
# file's size can be read.) The copy writes rows only, so a larger file means a row is on its way to its
# commit, and a signal from then on leaves at least that row in the target. $1 names the case in messages.
wait_for_rows() {
    local empty deadline
    empty=$(stat -c %s "$work/empty.fdb")
    deadline=$((SECONDS + 60))
    while (($(stat -c %s "$demo/target.fdb") <= empty)); do
        kill -0 "$app_pid" 2>/dev/null || fail "$1: the program ended before writing a row: $(cat "$work/app.log")"
        ((SECONDS < deadline)) || fail "$1: no row written 60 s after the start"
        sleep 0.1
    done
}

query() {
    FIREBIRD_LOCK="$demo/lock" isql-fb -q -user SYSDBA -ch UTF8 "$demo/target.fdb" 2>&1
}

# The billing keys of the fixture writer's generated rows in the order the copy reads them (key order:
# client code, month name, year), those with an issue date only, as "COD|MES|ANO".
expected_order() {
    python3 - "$rows" <<'PY' | LC_ALL=C sort
import sys
months = ["JANEIRO", "FEVEREIRO", "MARÇO", "ABRIL", "MAIO", "JUNHO", "JULHO", "AGOSTO", "SETEMBRO",
          "OUTUBRO", "NOVEMBRO", "DEZEMBRO"]
for i in range(int(sys.argv[1])):
    if i % 17 == 3:
        continue
    m = i % 120
    print(f"{i // 120 + 1:03d}|{months[m % 12]}|{2001 + m // 12}")
PY
}
expected_order >"$work/expected.txt"

# Checks the program's record of where the run stopped and that the target holds exactly the first rows
# read, as many as the record says; sets copied. $1 names the case in messages.
expect_prefix() {
    grep -q "COBRANCA: execução interrompida pelo sinal SIG[A-Z]* depois da linha" "$work/app.log" ||
        fail "$1: no record of where the run stopped: $(cat "$work/app.log")"
    query <<'SQL' | sed 's/[[:space:]]*$//' | grep -v '^$' | LC_ALL=C sort >"$work/copied.txt"
SET HEADING OFF;
SELECT TRIM(COD_CLI) || '|' || TRIM(MES) || '|' || TRIM(ANO) FROM COBRANCA;
SQL
    copied=$(wc -l <"$work/copied.txt")
    ((copied > 0 && copied < $(wc -l <"$work/expected.txt"))) ||
        fail "$1: $copied billing rows in the target; expected part of them: $(head -3 "$work/copied.txt")"
    head -n "$copied" "$work/expected.txt" | cmp -s - "$work/copied.txt" ||
        fail "$1: the $copied rows in the target are not the first $copied read"
    grep -q "depois da linha $copied de" "$work/app.log" ||
        fail "$1: the record names another row than the $copied in the target: $(grep interrompida "$work/app.log")"
}

start_xvfb
echo "X server on $DISPLAY"

# ---- idle -------------------------------------------------------------------------------------------
start_app_default_signals
find_main_window
signal_and_expect_end TERM
echo "idle: SIGTERM ended the program with status $app_status"

# ---- during a billing copy --------------------------------------------------------------------------
for sig in TERM INT HUP; do
    cp "$work/empty.fdb" "$demo/target.fdb"
    start_app_default_signals
    find_main_window
    click "$list_box_x" "$(list_row_y 1)" # ticks and selects Cobrança
    type_inputs 01012001 31122010 "$demo/target.fdb"
    press_iniciar
    answer_yes
    wait_for_rows "SIG$sig"
    signal_and_expect_end "$sig"
    expect_prefix "SIG$sig"
    echo "SIG$sig during the copy: status $app_status, the first $copied billing rows in the target"
done

# ---- the command line -------------------------------------------------------------------------------
cp "$work/empty.fdb" "$demo/target.fdb"
start_app_default_signals copy --target "$demo/target.fdb" --from 01/01/2001 --to 31/12/2010 --tables cobranca \
    --quiet
wait_for_rows "mudabase copy, SIGTERM"
signal_and_expect_end TERM
expect_prefix "mudabase copy, SIGTERM"
echo "mudabase copy, SIGTERM: status $app_status, the first $copied billing rows in the target"
echo "PASSED"
