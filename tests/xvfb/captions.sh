#!/usr/bin/env bash
# The titles the window system shows for the real program's windows, read back from the X server: the main
# window and the three kinds of box a user meets before a run (a failed check, a bad date, the question).
# The platform layer may add to what the program sets, so the names are read with xdotool, not from Qt.
#
# usage: captions.sh PATH/TO/mudabase
# MUDABASE_BUILD_DIR names the build tree whose fixture writer makes the demo data. Exits 77 (skipped) when
# Xvfb or xdotool is missing. On a failure the screen is saved as captions-failure.png in the current folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
app="$1"

# shellcheck source-path=SCRIPTDIR source=session.sh
source "$here/session.sh"
session_begin captions

demo="$work/demo"
bash "$root/scripts/make-demo.sh" "$demo" >"$work/make-demo.log" 2>&1 ||
    fail "make-demo.sh: $(cat "$work/make-demo.log")"

# Waits for a box whose title starts with $1 and checks that the title is exactly $2.
expect_box_title() {
    wait_window "^$1" 30 || fail "no window titled \"$2\" within 30 s"
    local name
    name=$(xdotool getwindowname "$found_window")
    [[ "$name" == "$2" ]] || fail "window title: expected \"$2\", got \"$name\""
    echo "box titled \"$name\""
}

# Closes the box on top (it takes the focus when it shows) with its OK button and waits for it to go.
close_box() {
    sleep 0.3
    xdotool key Return
    wait_window_gone "^$1" 10 || fail "the box \"$1\" did not close"
}

start_xvfb
start_app "$app" "$demo"
find_main_window
main_name=$(xdotool getwindowname "$found_window")
[[ "$main_name" == "Mudabase" ]] || fail "main window title: expected \"Mudabase\", got \"$main_name\""
echo "main window titled \"$main_name\""

# No table selected: an information box.
press_iniciar
expect_box_title 'Informa' 'Informação '
close_box 'Informa'

# A table selected, an impossible start date: an error box.
click "$list_text_x" "$(list_row_y 0)"
type_inputs 31022010 31122011 "$demo/target.fdb"
press_iniciar
expect_box_title 'Erro' 'Erro '
close_box 'Erro'

# Valid inputs: the question, answered No (Esc); the program then ends.
click "$date_ini_x" "$dates_y"
xdotool key Home type --delay 30 01012009
press_iniciar
expect_box_title 'Aten' 'Atenção '
xdotool key Escape
wait_app_exit 60
((app_status == 0)) || fail "exit code $app_status; output: $(cat "$work/app.log")"
echo "PASSED"
