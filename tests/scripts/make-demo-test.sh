#!/usr/bin/env bash
# scripts/make-demo.sh into a folder whose name holds the characters that sed, the shell and SQL treat
# specially: the settings file must name that folder exactly, and the target database must be made in it.
#
# usage: make-demo-test.sh   (MUDABASE_BUILD_DIR names the build tree with the fixture writer)
# Exits 77 (skipped) when isql-fb is missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
command -v isql-fb >/dev/null || { echo "isql-fb not found: skipped"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
demo="$work/Cobrança & Cia #1 'antiga'\\dados"

bash "$root/scripts/make-demo.sh" "$demo" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }

alias_line="$(grep '^AliasPexa=' "$demo/mudabase.ini")"
if [[ "$alias_line" != "AliasPexa=$demo/paradox" ]]; then
    echo "mudabase.ini: expected AliasPexa=$demo/paradox"
    echo "          got $alias_line"
    exit 1
fi
# The rest of the shipped settings is kept line for line.
if ! diff <(grep -v '^AliasPexa=' "$root/config/mudabase.ini") <(grep -v '^AliasPexa=' "$demo/mudabase.ini"); then
    echo "mudabase.ini: the other settings changed"
    exit 1
fi
[[ -s "$demo/target.fdb" ]] || { echo "no target.fdb in $demo"; exit 1; }
[[ -s "$demo/paradox/Clientes.DB" ]] || { echo "no Clientes.DB in $demo/paradox"; exit 1; }
echo "ok"
