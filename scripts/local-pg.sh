#!/usr/bin/env bash
# The project's own PostgreSQL cluster for ./run.sh: data in var/pg (in /var/lib/lumarel-pg/<checkout
# name> when the checkout is where the postgres account cannot go, as under /root), 127.0.0.1 port 5433
# (LMR_PG_PORT), account of ServerConfig.json's defaults (LMR_PG_PASSWORD overrides the password).
#   local-pg.sh start   -> create on first use, start when not running, print the env lines
#   local-pg.sh stop    -> stop it (the data stays)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
DIR=$ROOT/var/pg
PORT=${LMR_PG_PORT:-5433}
PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x "$PGBIN/initdb" ]] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }
USER_NAME=postgres
PASSWORD=${LMR_PG_PASSWORD:-$(sed -n 's/.*"DBPString" *: *"\([^"]*\)".*/\1/p' install/ServerConfig.json 2>/dev/null)}
PASSWORD=${PASSWORD:-qelvinax}  # default of DBPString

as_pg() {
  # From /: the checkout may be a folder postgres cannot enter.
  if [[ $(id -u) -eq 0 ]]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi
}

# The server runs as postgres: as root, the data goes where that account can reach it.
if [[ $(id -u) -eq 0 ]] && ! (cd / && runuser -u postgres -- test -x "$ROOT"); then
  DIR=/var/lib/lumarel-pg/$(basename "$ROOT")-$(printf '%s' "$ROOT" | md5sum | cut -c1-8)
fi

case "${1:-start}" in
  start)
    mkdir -p "$DIR"
    [[ $(id -u) -eq 0 ]] && chown postgres:postgres "$DIR"
    if [[ ! -f "$DIR/data/PG_VERSION" ]]; then
      pwfile=$(mktemp)
      printf '%s\n' "$PASSWORD" >"$pwfile"
      chmod 644 "$pwfile"
      as_pg "$PGBIN/initdb" -D "$DIR/data" -U "$USER_NAME" --pwfile="$pwfile" -A scram-sha-256 -E UTF8 \
        --locale=C.UTF-8 >"$DIR/initdb.log" 2>&1 || { cat "$DIR/initdb.log" >&2; rm -f "$pwfile"; exit 1; }
      rm -f "$pwfile"
    fi
    if ! as_pg "$PGBIN/pg_ctl" -D "$DIR/data" status >/dev/null 2>&1; then
      as_pg "$PGBIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w -t 60 \
        -o "-p $PORT -c listen_addresses=127.0.0.1 -k $DIR" start >/dev/null \
        || { tail -20 "$DIR/server.log" >&2; exit 1; }
    fi
    echo "export PGHOST=127.0.0.1 PGPORT=$PORT LMR_PG_DATA=$DIR"
    ;;
  stop)
    [[ -d "$DIR/data" ]] && as_pg "$PGBIN/pg_ctl" -D "$DIR/data" -w stop >/dev/null 2>&1 || true
    ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
