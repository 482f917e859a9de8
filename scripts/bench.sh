#!/usr/bin/env bash
# Installs what the project needs, builds the default preset (build/default) and runs the four
# benchmarks with their default sizes, printing what each reports:
#   bench_paradox  the Paradox reader on a 50 000-row billing table (rows/s, MB/s)
#   bench_target   the target tables' apply path beside a bare insert loop (5 000 rows)
#   bench_run      the whole tool through its main window on 50 000 billing rows beside the bare loop
#   bench_cli      mudabase copy (a commit per row, and --commit-every 1000) and the window with
#                  CommitEvery=1000, each beside a bare loop with as many rows per transaction; mudabase
#                  verify's rate and peak memory (50 000 billing rows)
# Each works in a temporary folder that follows TMPDIR, so TMPDIR chooses the disk the databases are on.
# Not part of the test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh --target bench_paradox bench_target bench_run bench_cli mudabase

failed=()
for bench in paradox/bench_paradox target/bench_target run/bench_run cli/bench_cli; do
  name="${bench##*/}"
  echo "== $name"
  "$root/build/default/bench/$bench" || failed+=("$name")
  echo
done
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
