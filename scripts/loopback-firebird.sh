#!/usr/bin/env bash
# A private Firebird 3 server on the loopback interface, for tests of programs that reach their database over
# the network (the Windows package under Wine): Debian's server with its own configuration root, security
# database, lock and temporary folders under DIR, on a free port of 127.0.0.1. Nothing is shared with a
# system-wide server.
#
#   loopback-firebird.sh start DIR PASSWORD   makes DIR, sets SYSDBA's password, starts the server and prints
#                                             "127.0.0.1/PORT" once it listens; databases are PORT:DIR/data/...
#   loopback-firebird.sh stop DIR             ends the server (SIGTERM) and waits for it
#
# Needs firebird3.0-server (/usr/sbin/firebird) and firebird3.0-utils (isql-fb).
set -euo pipefail
cmd=$1
dir=$2
fbroot=$(ls -d /usr/lib/*/firebird/3.0 | head -n 1)

case "$cmd" in
start)
    password=$3
    mkdir -p "$dir"/{root/intl,lock,tmp,data}
    dir=$(cd "$dir" && pwd)
    for f in plugins UDF lib firebird.msg; do
        [[ -e "$fbroot/$f" ]] && ln -sfn "$fbroot/$f" "$dir/root/$f"
    done
    # The character-set library must be a copy: through a link the server does not find WIN1252.
    cp "$fbroot/intl/libfbintl.so" "$fbroot/intl/fbintl.conf" "$dir/root/intl/"
    cp "$fbroot/plugins.conf" "$dir/root/"
    # A free port of 127.0.0.1 in the configuration; the security database is made with it in place.
    configure() {
        port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        cat >"$dir/root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/data/security3.fdb
ServerMode = Super
AuthServer = Srp
UserManager = Srp
UdfAccess = None
CONF
    }
    configure
    export FIREBIRD=$dir/root FIREBIRD_LOCK=$dir/lock FIREBIRD_TMP=$dir/tmp
    unset ISC_USER ISC_PASSWORD
    rm -f "$dir/data/security3.fdb"
    echo "create database '$dir/data/security3.fdb';" | isql-fb -q
    isql-fb -q -user SYSDBA -i /usr/share/firebird/3.0/security.sql "$dir/data/security3.fdb"
    # In UTF8: a connection in charset NONE stores a password with accents so that no login matches it.
    printf "create or alter user SYSDBA password '%s' using plugin Srp; commit;\n" "${password//\'/\'\'}" |
        isql-fb -q -ch UTF8 -user SYSDBA "$dir/data/security3.fdb"
    # The port was free when chosen; another program may bind it before the server does (the server then
    # runs without listening, or ends). Such a start is tried again on another free port.
    for attempt in 1 2 3 4 5; do
        setsid /usr/sbin/firebird </dev/null >>"$dir/server.log" 2>&1 &
        pid=$!
        echo "$pid" >"$dir/pid"
        taken=0
        for _ in $(seq 1 100); do
            if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
                if ss -Hltnp "sport = :$port" | grep -q "pid=$pid,"; then
                    echo "127.0.0.1/$port"
                    exit 0
                fi
                taken=1
                break
            fi
            kill -0 "$pid" 2>/dev/null || { taken=1; break; }
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        rm -f "$dir/pid"
        ((taken)) || break
        echo "127.0.0.1:$port was taken before the server bound it (attempt $attempt); trying another port" >&2
        configure
    done
    echo "the Firebird server does not listen on 127.0.0.1:$port; see $dir/server.log" >&2
    exit 1
    ;;
stop)
    [[ -f "$dir/pid" ]] || exit 0
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/pid"
    ;;
*)
    echo "usage: loopback-firebird.sh start DIR PASSWORD | stop DIR" >&2
    exit 2
    ;;
esac
