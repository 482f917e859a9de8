#!/usr/bin/env bash
# Writes the demo data into DIR (default: demo/ in the repository):
#   DIR/paradox/     the old system's six Paradox tables (written by mudabase-fixtures)
#   DIR/target.fdb   an empty target database made from config/target-schema.sql
#   DIR/mudabase.ini settings pointing at both (alias, credentials, client library)
#   DIR/lock/        the embedded Firebird engine's lock folder
# Expects a built tree (scripts/build.sh). Extra arguments go to mudabase-fixtures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/demo}"
shift || true
build="${MUDABASE_BUILD_DIR:-$root/build/default}"

mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
rm -rf "$dir/paradox" "$dir/target.fdb"
mkdir -p "$dir/paradox" "$dir/lock"

"$build/tools/fixtures/mudabase-fixtures" "$@" "$dir/paradox"

export FIREBIRD_LOCK="$dir/lock"
{
  echo "SET NAMES WIN1252;"
  echo "CREATE DATABASE '${dir//\'/\'\'}/target.fdb' DEFAULT CHARACTER SET WIN1252;"
  cat "$root/config/target-schema.sql"
  echo "COMMIT;"
} | isql-fb -q -user SYSDBA -ch WIN1252

# The folder goes in as it is: no character of it (&, #, \, ') is taken for sed's or the shell's syntax.
while IFS= read -r line || [[ -n "$line" ]]; do
  if [[ "$line" == AliasPexa=* ]]; then
    printf 'AliasPexa=%s/paradox\n' "$dir"
  else
    printf '%s\n' "$line"
  fi
done < "$root/config/mudabase.ini" > "$dir/mudabase.ini"
echo "Demo data written to $dir"
