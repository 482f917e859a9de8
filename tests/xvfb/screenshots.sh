#!/usr/bin/env bash
# Takes the README's pictures of the real program under a private X server:
#   OUT/screenshot.png      the window before a run, with the tables ticked and the inputs typed
#   OUT/screenshot-run.png  the window during a run, on a 20 000-row billing table, both gauges moving
#
# usage: screenshots.sh PATH/TO/mudabase [OUT]   (OUT defaults to docs/ in the repository)
# MUDABASE_BUILD_DIR names the build tree whose fixture writer makes the demo data. SHOTS_DATA names the
# folder for the demo data, whose target path shows in the pictures (default: a temporary folder, removed at
# the end; a folder given here is left in place). RUN_SHOT_DELAY: seconds between the answer and the second
# picture (default 10).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
app="$1"
out="${2:-$root/docs}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/mudabase-shots.XXXXXX")"
# shellcheck source-path=SCRIPTDIR source=session.sh
source "$here/session.sh"
trap session_cleanup EXIT
trap 'exit 130' INT TERM
start_xvfb

# Before a run.
demo="${SHOTS_DATA:-$work/demo}"
bash "$root/scripts/make-demo.sh" "$demo" >"$work/make-demo.log" 2>&1 ||
    fail "make-demo.sh: $(cat "$work/make-demo.log")"
start_app "$app" "$demo"
find_main_window
tick_all_tables
type_inputs 01012009 31122011 "$demo/target.fdb"
# Leave the focus on the table list, as when the window opens.
click "$list_text_x" "$(list_row_y 0)"
xdotool mousemove $((WX + WW - 5)) $((WY + WH - 5))
sleep 0.5
shoot_window "$out/screenshot.png"
echo "wrote $out/screenshot.png"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

# During a run: the billing table is large enough to be caught half-way.
big="$demo"
bash "$root/scripts/make-demo.sh" "$big" --billing-rows 20000 >"$work/make-demo.log" 2>&1 ||
    fail "make-demo.sh: $(cat "$work/make-demo.log")"
start_app "$app" "$big"
find_main_window
tick_all_tables
# The large billing table spans January 2001 to December 2010.
type_inputs 01012001 31122010 "$big/target.fdb"
press_iniciar
xdotool mousemove $((WX + WW - 5)) $((WY + WH - 5))
answer_yes
sleep "${RUN_SHOT_DELAY:-10}"
shoot_window "$out/screenshot-run.png"
echo "wrote $out/screenshot-run.png"
wait_app_exit 600
echo "the run ended with exit code $app_status"
