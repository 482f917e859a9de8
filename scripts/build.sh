#!/usr/bin/env bash
# Configures and builds the default preset (and the given extra targets, if any).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default "$@"
