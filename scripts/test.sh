#!/usr/bin/env bash
# Installs what the project needs, builds, and runs every test: the whole suite (default preset), then the
# Paradox reader under ASan/UBSan with a bounded fuzzing run (scripts/sanitize.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
corpus="${MUDABASE_SHARED_DIR:-$(pwd)/../shared}/fixtures/paradox-corpus"
[[ -d "$corpus" ]] || echo "note: the Paradox corpus folder $corpus is absent: the tests that read it are skipped"
ctest --preset default -j "$(nproc)"
bash scripts/sanitize.sh
