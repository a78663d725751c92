#!/usr/bin/env bash
# Throwaway PostgreSQL cluster for tests.
#   pg-throwaway.sh start DIR   -> initdb into DIR, start on a free 127.0.0.1 port, print env lines
#   pg-throwaway.sh stop DIR    -> stop and remove DIR
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?folder}
PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x "$PGBIN/initdb" ]] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }
PGUSER_NAME=lmrtest
PGPASS=lmrtest-pw

as_pg() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

case "$cmd" in
  start)
    mkdir -p "$dir"
    [[ $(id -u) -eq 0 ]] && chown postgres:postgres "$dir"
    pwfile=$(mktemp)
    echo "$PGPASS" >"$pwfile"
    chmod 644 "$pwfile"
    as_pg "$PGBIN/initdb" -D "$dir/data" -U "$PGUSER_NAME" --pwfile="$pwfile" -A scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; rm -f "$pwfile"; exit 1; }
    rm -f "$pwfile"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    as_pg "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-p $port -c listen_addresses=127.0.0.1 -k $dir -c max_connections=400 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" start >/dev/null \
      || { cat "$dir/server.log" >&2; exit 1; }
    echo "export PGHOST=127.0.0.1 PGPORT=$port PGUSER=$PGUSER_NAME PGPASSWORD=$PGPASS PGDATABASE=postgres"
    ;;
  stop)
    if [[ -d "$dir/data" ]]; then
      as_pg "$PGBIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
