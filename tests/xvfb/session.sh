# shellcheck shell=bash
# Helpers for driving the real program on a private X server with xdotool. Sourced by the scripts of this
# folder; they call session_begin, or set `work` (a private temporary folder), before anything else here.
#
# Click positions are computed from the window's geometry and the layout that fConverte.cpp builds, so they
# hold wherever the window is placed:
#   Panel1 75 high, then GroupBox1 (126), GroupBox2 (85), GroupBox3 (55) stacked from the top;
#   ToolBar1 (40) at the bottom, its buttons 85 x 34 from 3,3.
#   sCheckListBox1 at 2,16 in GroupBox1 with a 1-pixel border and 16-pixel rows, the check box at the row's
#   left; EditPATH1 at 9,51 in GroupBox2; EditDATA_INI at 60,20 and EditDATA_FIN at 170,20 in GroupBox3, each
#   92 wide with its calendar button at the right end.

xvfb_pid=""
app_pid=""
app_status=""
display=""

# The start of a test script: skips it (exit 77) when Xvfb or xdotool is missing, fails when another tool it
# needs ($2...) is missing, makes the work folder, names the screen shot taken on a failure ($1-failure.png
# in the current folder) and cleans up at the end.
session_begin() {
    local name="$1" tool
    shift
    for tool in Xvfb xdotool; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
            exit 77
        fi
    done
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "FAILED: $tool is not installed" >&2; exit 1; }
    done
    work="$(mktemp -d "${TMPDIR:-/tmp}/mudabase-xvfb.XXXXXX")"
    failure_shot="$PWD/$name-failure.png"
    rm -f "$failure_shot"
    trap session_cleanup EXIT
    trap 'exit 130' INT TERM
}

# Ends the program and the X server if they still run, and removes the work folder.
session_cleanup() {
    if [[ -n "$app_pid" ]] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null || true
        sleep 1
        kill -9 "$app_pid" 2>/dev/null || true
    fi
    if [[ -n "$xvfb_pid" ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
    wait 2>/dev/null || true
    [[ -n "${work:-}" && -d "$work" ]] && rm -rf "$work"
    return 0
}

fail() {
    echo "FAILED: $*" >&2
    if [[ -n "$display" && -n "${failure_shot:-}" ]]; then
        DISPLAY="$display" import -window root "$failure_shot" 2>/dev/null &&
            echo "screen at the failure: $failure_shot" >&2
    fi
    exit 1
}

# Starts Xvfb on a display number it picks itself (-displayfd), 1024 x 768 in true colour.
start_xvfb() {
    local fdfile="$work/display"
    : >"$fdfile"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fdfile" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local _
    for _ in $(seq 1 100); do
        [[ -s "$fdfile" ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
        sleep 0.1
    done
    [[ -s "$fdfile" ]] || fail "Xvfb gave no display number"
    display=":$(tr -d '[:space:]' <"$fdfile")"
    export DISPLAY="$display"
}

# Starts the program ($1) on the demo folder ($2) with the Brazilian date order and the X11 platform. The run
# reports go under $work/data (the user's data location of this session); instead of the desktop's default
# program, report.txt is handed to a stand-in that writes its path into $work/opened.
start_app() {
    local binary="$1" demo="$2"
    mkdir -p "$work/runtime" "$work/data" && chmod 700 "$work/runtime"
    printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$work" >"$work/opener.sh"
    chmod +x "$work/opener.sh"
    env QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" \
        MUDABASE_REPORT_OPENER="$work/opener.sh" \
        MUDABASE_CONFIG="$demo/mudabase.ini" FIREBIRD_LOCK="$demo/lock" \
        "$binary" >"$work/app.log" 2>&1 &
    app_pid=$!
}

# Waits up to $2 seconds for a visible window whose title matches the pattern $1 and sets found_window to
# its id; returns 1 when none shows up in time.
wait_window() {
    local pattern="$1" seconds="$2"
    local deadline=$((SECONDS + seconds))
    found_window=""
    while ((SECONDS < deadline)); do
        found_window=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1 || true)
        [[ -n "$found_window" ]] && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended early: $(cat "$work/app.log")"
        sleep 0.2
    done
    return 1
}

# Finds the main window and sets WX, WY (its origin on the screen) and WW, WH (its size).
find_main_window() {
    wait_window '^Mudabase$' 60 || fail "no window titled Mudabase within 60 s"
    # shellcheck disable=SC2034 # SCREEN and WINDOW come with the geometry and are not needed
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$found_window")"
    WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
    echo "main window $found_window at $WX,$WY, $WW x $WH"
    sleep 0.5 # let it finish its first paint before the clicks
}

# Clicks at x,y relative to the main window.
click() {
    xdotool mousemove --sync $((WX + $1)) $((WY + $2)) click 1
    sleep 0.2
}

# Places of the controls, relative to the main window.
list_row_y() { echo $((75 + 16 + 1 + 16 * $1 + 8)); }
list_box_x=13
list_text_x=60
path_y=$((75 + 126 + 51 + 10))
emptying_x=$((9 + 7))
emptying_y=$((75 + 126 + 16 + 8))
dates_y=$((75 + 126 + 85 + 20 + 10))
date_ini_x=$((60 + 30))
date_fin_x=$((170 + 30))
iniciar_x=$((3 + 42))
iniciar_y() { echo $((WH - 40 + 3 + 17)); }

# Ticks every row of the table list by clicking its check box, then selects the first row by its text.
tick_all_tables() {
    local i
    for i in 0 1 2 3 4 5; do
        click "$list_box_x" "$(list_row_y "$i")"
    done
    click "$list_text_x" "$(list_row_y 0)"
}

# Clicks the emptying check box (ticked when the window opens).
toggle_emptying() { click "$emptying_x" "$emptying_y"; }

# Types the period ($1, $2 as ddmmyyyy digits) and the target path ($3).
type_inputs() {
    click "$date_ini_x" "$dates_y"
    xdotool key Home type --delay 30 "$1"
    click "$date_fin_x" "$dates_y"
    xdotool key Home type --delay 30 "$2"
    click 200 "$path_y"
    xdotool key ctrl+a type --delay 10 "$3"
    sleep 0.3
}

press_iniciar() { click "$iniciar_x" "$(iniciar_y)"; }

# Waits up to $2 seconds for the visible windows whose title matches $1 to go; returns 1 if one stays.
wait_window_gone() {
    local deadline=$((SECONDS + $2))
    while xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
    return 0
}

# Answers Yes to the question box. Its default button is No, so the answer is given with the Yes button's
# accelerator: Alt+S ("&Sim") with Qt's Brazilian Portuguese texts, Alt+Y ("&Yes") without them.
answer_yes() {
    wait_window '^Aten' 60 || fail "no question box within 60 s"
    echo "question box $found_window"
    sleep 0.3
    xdotool key alt+s
    wait_window_gone '^Aten' 10 && return 0
    echo "the box has no Sim button (Qt's pt_BR translation missing?): answering Alt+Y"
    xdotool key alt+y
    wait_window_gone '^Aten' 10 || fail "the question box did not close"
}

# Waits up to $1 seconds for the program to end and sets app_status to its exit code.
wait_app_exit() {
    local deadline=$((SECONDS + $1))
    while kill -0 "$app_pid" 2>/dev/null && ((SECONDS < deadline)); do
        sleep 0.5
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the program still runs after $1 s"
    local status=0
    wait "$app_pid" || status=$?
    # shellcheck disable=SC2034 # read by the scripts that source this file
    app_status=$status
    app_pid=""
}

# Saves the main window alone as PNG $1.
shoot_window() {
    import -window root -crop "${WW}x${WH}+${WX}+${WY}" +repage "$1"
}
