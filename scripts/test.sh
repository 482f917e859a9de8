#!/usr/bin/env bash
# Installs what the project needs, builds, and runs every test: the plain build (the program and the tools its
# X-server tests use) with those tests (label "xvfb"), then the whole suite but them under ASan/UBSan with
# leaks checked, and bounded fuzzing of the Paradox reader, the settings reader and the option parser
# (scripts/sanitize.sh). The sanitizer run takes the place of a plain run of the same tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh --target mudabase mudabase-fixtures mudabase-pxdump
corpus="${MUDABASE_SHARED_DIR:-$(pwd)/../shared}/fixtures/paradox-corpus"
[[ -d "$corpus" ]] || echo "note: the Paradox corpus folder $corpus is absent: the tests that read it are skipped"
ctest --preset default -j "$(nproc)" --label-regex xvfb
bash scripts/sanitize.sh
