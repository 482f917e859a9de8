#!/usr/bin/env bash
# Builds the tool, writes the demo data (scripts/make-demo.sh) and starts the tool on it with the embedded
# Firebird engine. With no display, the window is served over VNC on localhost:5900 instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/make-demo.sh "$root/demo"

export MUDABASE_CONFIG="$root/demo/mudabase.ini"
export FIREBIRD_LOCK="$root/demo/lock"
cat <<MSG

Target database for the "Diretório e nome da base de dados Firebird destino" field:
    $root/demo/target.fdb
Look at the result afterwards with:
    FIREBIRD_LOCK=$root/demo/lock isql-fb -user SYSDBA -ch WIN1252 $root/demo/target.fdb

MSG
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: serving the window over VNC at localhost:5900 (connect with a VNC viewer)."
  export QT_QPA_PLATFORM="vnc:size=800x600"
fi
exec "$root/build/default/app/mudabase"
