#!/usr/bin/env bash
# Builds the tool, writes the demo data (scripts/make-demo.sh) and starts the tool on it with the embedded
# Firebird engine. With no display, the window is shown on a private X server and served over VNC on
# 127.0.0.1:5900 only (reach it from elsewhere through an SSH tunnel).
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
    FIREBIRD_LOCK=$root/demo/lock isql-fb -q -user SYSDBA -ch UTF8 $root/demo/target.fdb

MSG
# The dates are typed day/month/year: keep a Brazilian short date format if the desktop has one, else use
# C.UTF-8, whose dates the tool reads the Brazilian way.
case "${LC_ALL:-${LC_TIME:-${LANG:-}}}" in
  pt_BR*|C|C.*|POSIX|"") ;;
  *) echo "Dates: your locale writes them another way; the demo uses dd/mm/yyyy (LC_ALL=C.UTF-8)."
     export LC_ALL=C.UTF-8 ;;
esac

app="$root/build/default/app/mudabase"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$app"
fi

# No display: a private X server, and a VNC server on it that listens on the loopback interface only.
fdfile=$(mktemp)
vnc=""
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $vnc $xvfb 2>/dev/null || true; rm -f "$fdfile"' EXIT
for _ in $(seq 50); do [ -s "$fdfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$fdfile")"
x11vnc -display "$DISPLAY" -localhost -rfbport 5900 -forever -shared -nopw -quiet >/dev/null 2>&1 &
vnc=$!
echo "No display found: the window is served over VNC at 127.0.0.1:5900 (a VNC viewer on this machine,"
echo "or an SSH tunnel: ssh -L 5900:127.0.0.1:5900 this-machine). The VNC server stops when the tool ends."
"$app"
