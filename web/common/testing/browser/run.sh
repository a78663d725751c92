#!/usr/bin/env bash
# Browser test of a web application: a program folder of its own, fresh databases, Chromium via Playwright.
# Arguments: program, build bin folder, web/node_modules, artifacts folder, test script (*.test.mjs;
# a *.seed.sql beside it is run in the log database first). Exit 77: skipped.
set -uo pipefail
EXE=$1; BIN=$2; NODE_MODULES=$3; ARTIFACTS=$4; SCRIPT=$5
SEED=${SCRIPT%.test.mjs}.seed.sql
CHROMIUM=${LMR_CHROMIUM:-/usr/bin/chromium}
[[ -x "$CHROMIUM" ]] || { echo "SKIP: $CHROMIUM missing"; exit 77; }
[[ -d "$NODE_MODULES/playwright-core" ]] || { echo "SKIP: $NODE_MODULES/playwright-core missing"; exit 77; }
[[ -n "${PGHOST:-}${PGPORT:-}" ]] || { echo "SKIP: needs the throwaway PostgreSQL (PGHOST/PGPORT)"; exit 77; }
command -v node >/dev/null || { echo "SKIP: node missing"; exit 77; }

WORK=$(mktemp -d /tmp/lmr-wb-browser.XXXXXX)
STEM="lmr_wbb_$$_$RANDOM"
SERVER_PID=
cleanup() {
  [[ -n "$SERVER_PID" ]] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
  for db in "${STEM}_c" "${STEM}_l"; do
    psql -q -d postgres -c "DROP DATABASE IF EXISTS \"$db\" WITH (FORCE)" >/dev/null 2>&1
  done
  psql -q -d postgres -c "DROP ROLE IF EXISTS \"${STEM}_r\"" >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

make_db() {
  psql -q -v ON_ERROR_STOP=1 -d postgres -c "CREATE DATABASE \"$1\"" >/dev/null &&
    psql -q -v ON_ERROR_STOP=1 -d "$1" -f "$BIN/$2" >/dev/null
}
make_db "${STEM}_c" Lmr_Database_Postgre_Config_DB_Definitions.sql || exit 1
make_db "${STEM}_l" Lmr_Database_Postgre_Log_DB_Definitions.sql || exit 1
if [[ -f "$SEED" ]]; then
  psql -q -v ON_ERROR_STOP=1 -d "${STEM}_l" -f "$SEED" >/dev/null || { echo "seed $SEED failed"; exit 1; }
fi
# The role that user SQL logs in as (LmrDBService sets it up in an installation): one of the test's own.
READER_PW=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
psql -q -v ON_ERROR_STOP=1 -d "${STEM}_l" >/dev/null <<SQL || { echo "reader role failed"; exit 1; }
CREATE ROLE "${STEM}_r" LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT PASSWORD '$READER_PW';
GRANT CONNECT ON DATABASE "${STEM}_l" TO "${STEM}_r";
GRANT USAGE ON SCHEMA public TO "${STEM}_r";
GRANT SELECT ON ALL TABLES IN SCHEMA public TO "${STEM}_r";
ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT ON TABLES TO "${STEM}_r";
SQL

# Data folders of the test's own: nothing is read from or written to the machine's.
export LMR_COMMON_APPDATA="$WORK/appdata" XDG_DATA_HOME="$WORK/userdata"
mkdir -p "$LMR_COMMON_APPDATA" "$XDG_DATA_HOME"
cp "$EXE" "$WORK/"
ln -s "$BIN/www" "$WORK/www"
cat > "$WORK/ServerConfig.json" <<JSON
{"ConfigDBName":"${STEM}_c","LogDBName":"${STEM}_l","DBUString":"${PGUSER:-postgres}","DBPString":"${PGPASSWORD:-}","DBReaderUString":"${STEM}_r","DBReaderPString":"$READER_PW"}
JSON
LMR_COMMON_APPDATA="$WORK/appdata" "$WORK/$(basename "$EXE")" --port 0 --bind 127.0.0.1 > "$WORK/server.out" 2> "$WORK/server.err" &
SERVER_PID=$!
PORT=
for _ in $(seq 1 200); do
  PORT=$(sed -n 's/^Listening on port \([0-9]*\).*/\1/p' "$WORK/server.out")
  [[ -n "$PORT" ]] && break
  kill -0 "$SERVER_PID" 2>/dev/null || break
  sleep 0.05
done
[[ -n "$PORT" ]] || { echo "server did not start"; cat "$WORK/server.out" "$WORK/server.err"; exit 1; }

mkdir -p "$ARTIFACTS"
LMR_NODE_MODULES="$NODE_MODULES" LMR_URL="http://127.0.0.1:$PORT/" LMR_CHROMIUM="$CHROMIUM" LMR_ARTIFACTS="$ARTIFACTS" \
  LMR_PROFILE="$WORK/profile" LMR_WORK="$WORK" LMR_CONFIG_DB="${STEM}_c" LMR_LOG_DB="${STEM}_l" node "$SCRIPT"
