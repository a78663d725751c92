#!/usr/bin/env bash
# The whole server road measured in one run: LmrWebService (intake) -> staging files -> LmrDBService
# loader -> log_dex_events -> rolling and periodic summaries, for a fixed number of events.
#   bench/road_bench.sh [build-dir]
# Settings: LMR_BENCH_EVENTS (50000), LMR_BENCH_CONNECTIONS (16), LMR_BENCH_DELAY_RATE (events/s in
# the delay phase, 200), LMR_BENCH_DELAY_SECONDS (60). Uses the PostgreSQL of PGHOST/PGPORT/PGUSER/
# PGPASSWORD when set, else a throwaway cluster of its own.
#
# Phases:
#  1 intake   the load generator posts all events over N keep-alive connections (loader stopped)
#  2 loader   LmrDBService starts and loads the staging files; beside it a plain COPY of the same rows
#  3 summary  a rolling and a periodic definition are rebuilt over all rows (each rebuild timed from
#             its start to its end in the service's log); beside it a plain scan
#  4 delay    default intervals, events at a steady rate: upload-to-summary delay per event
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(cd "${1:-build}" && pwd)
EVENTS=${LMR_BENCH_EVENTS:-50000}
CONNS=${LMR_BENCH_CONNECTIONS:-16}
DELAY_RATE=${LMR_BENCH_DELAY_RATE:-200}
DELAY_SECONDS=${LMR_BENCH_DELAY_SECONDS:-60}
cmake -S "$ROOT" -B "$BUILD" -DLMR_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target LmrWebService LmrDBService road_load_bench lmr_sql_scripts >/dev/null

WORK=$(mktemp -d /tmp/lmr_road_bench.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  if [[ -n "${OWN_PG:-}" ]]; then bash "$ROOT/scripts/pg-throwaway.sh" stop "$WORK/pg" >/dev/null 2>&1 || true; fi
  [[ -n "${LMR_BENCH_KEEP:-}" ]] && echo "work folder kept: $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT
if [[ -z "${PGPORT:-}" ]]; then
  eval "$(bash scripts/pg-throwaway.sh start "$WORK/pg")"
  OWN_PG=1
fi
export PGHOST PGPORT PGUSER PGPASSWORD

CFG=lmrcfg_bench_$$
LOG=lmrlog_bench_$$
mkdir -p "$WORK/bin" "$WORK/appdata"
cp "$BUILD/bin/LmrDBService" "$BUILD/bin/LmrWebService" "$BUILD"/bin/*.sql "$WORK/bin/"
printf '{"ConfigDBName":"%s","LogDBName":"%s","DBUString":"%s","DBPString":"%s"}\n' \
  "$CFG" "$LOG" "$PGUSER" "$PGPASSWORD" >"$WORK/bin/ServerConfig.json"
export LMR_COMMON_APPDATA=$WORK/appdata
trap 'cleanup; psql -d postgres -qc "DROP DATABASE IF EXISTS $CFG WITH (FORCE)" -c "DROP DATABASE IF EXISTS $LOG WITH (FORCE)" >/dev/null 2>&1 || true' EXIT

now_ms() { date +%s%3N; }
q() { psql -d "$1" -tAqc "$2"; }
start() {  # program -> pid in $!
  "$WORK/bin/$1" >>"$WORK/$1.log" 2>&1 &
  PIDS+=($!)
}
stop() {  # pid
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
hwm_kb() { awk '/VmHWM/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
wait_for() {  # seconds, command...
  local end=$(($(date +%s) + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    (($(date +%s) < end)) || return 1
    sleep 0.1
  done
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
count_rows() { q "$LOG" "SELECT count(*) FROM log_dex_events"; }
max_rss() { local a=$1 b=$2; ((a > b)) && echo "$a" || echo "$b"; }

# Databases, made by the database service at its first start.
start LmrDBService
DB=$!
wait_for 120 bash -c "[[ \$(psql -d $LOG -tAqc 'SELECT count(*) FROM log_dex_events') == 0 ]]"
wait_for 60 bash -c "[[ -n \$(psql -d $CFG -tAqc 'SELECT 1 FROM config_endpoint LIMIT 1') ]]"
stop "$DB"
PORT=$(free_port)
q "$CFG" "UPDATE config_endpoint SET configep_prop_value = 'http://127.0.0.1:$PORT' WHERE configep_prop_name = 'LmrWebServiceURL'"
q "$CFG" "INSERT INTO config_dex_summary_definitions (confsum_enabled, confsum_summary_name, confsum_summary_type,
  confsum_summary_entity_type, confsum_summary_entity_name_match, confsum_summary_description,
  confsum_summary_frequency_unit, confsum_summary_period_end, confsum_summary_last_summary_time) VALUES
  (false, 'R', 'Rolling', 'ComputerName', '*', 'R', '', '2100-01-01', '2000-01-01'),
  (false, 'D', 'Periodic', 'ComputerName', '*', 'D', 'day', '2100-01-01', '2000-01-01')"
setsvr() { q "$CFG" "UPDATE config_server SET configsvr_enabled = true, configsvr_prop_value = '$2' WHERE configsvr_prop_name = '$1'"; }
setsvr WebServiceStagingFileInterval 1

# 1 intake ----------------------------------------------------------------------------------------
start LmrWebService
WEB=$!
wait_for 60 bash -c "exec 3<>/dev/tcp/127.0.0.1/$PORT"
LMR_INTAKE_URL=http://127.0.0.1:$PORT LMR_LOAD_ENDPOINTS=$CONNS LMR_LOAD_EVENTS=$EVENTS \
  /usr/bin/time -f '%M' -o "$WORK/gen.rss" "$BUILD/bench/road_load_bench" --benchmark_format=json \
  >"$WORK/intake.json" 2>"$WORK/intake.err"
INTAKE_EPS=$(python3 -c "import json,sys; b=json.load(open('$WORK/intake.json'))['benchmarks'][0]; print(round(b['items_per_second'])); sys.stderr.write('failures %d p50 %.0f us p99 %.0f us\n' % (b['failures'], b['p50_us'], b['p99_us']))" 2>"$WORK/intake.lat")
GEN_RSS=$(cat "$WORK/gen.rss")
sleep 2  # the last staging file is handed over after its interval
WEB_RSS=$(hwm_kb "$WEB")

# 2 loader ----------------------------------------------------------------------------------------
# The service logs each staging file's rows and load time when its debug output is on: rows per
# second of load work (the service's start-up and the staging interval are not the loader's work).
setsvr DBServiceDebugEnabled True
: >"$WORK/LmrDBService.log"
start LmrDBService
DB=$!
wait_for 600 bash -c "[[ \$(psql -d $LOG -tAqc 'SELECT count(*) FROM log_dex_events') -ge $EVENTS ]]" || { echo "loaded only $(count_rows) of $EVENTS rows" >&2; exit 1; }
LOADED=$(count_rows)
DB_RSS=$(hwm_kb "$DB")
stop "$DB"
LOADER_RPS=$(python3 - "$WORK/LmrDBService.log" <<'EOF'
import re, sys
rows = ms = 0
for m in re.finditer(r'Bulk UX Event Insert: EventCount: (\d+) in (\d+)ms', open(sys.argv[1], errors='replace').read()):
    rows += int(m.group(1))
    ms += int(m.group(2))
print(rows * 1000 // ms if ms else '-')
EOF
)
psql -d "$LOG" -qc "\\copy (SELECT * FROM log_dex_events ORDER BY lfue_id) TO '$WORK/rows.copy'"
psql -d "$LOG" -qc "CREATE TABLE plain_copy (LIKE log_dex_events INCLUDING ALL)"
t0=$(now_ms)
psql -d "$LOG" -qc "\\copy plain_copy FROM '$WORK/rows.copy'"
t1=$(now_ms)
COPY_RPS=$((LOADED * 1000 / (t1 - t0)))
psql -d "$LOG" -qc "DROP TABLE plain_copy"

# 3 summaries -------------------------------------------------------------------------------------
q "$CFG" "UPDATE config_dex_summary_definitions SET confsum_enabled = true"
setsvr DBServiceRollingSummariesLoopDelay 1
setsvr DBServicePeriodicSummariesLoopDelay 1
setsvr DBServiceRecalcRollingSummaries True
setsvr DBServiceRecalcPeriodicSummaries True
setsvr DBServiceRecalcRollingSummariesStartDate '2000-01-01T00:00:00'
setsvr DBServiceRecalcPeriodicSummariesStartDate '2000-01-01T00:00:00'
# The service logs when each rebuild starts and ends; the two threads start a few seconds apart.
MAXID=$(q "$LOG" "SELECT max(lfue_id) FROM log_dex_events")
marks_done() {
  [[ $(psql -d "$LOG" -tAqc "SELECT count(*) FROM log_dex_summary_marks WHERE summark_last_lfue_id >= $1") -ge 2 ]]
}
: >"$WORK/LmrDBService.log"
start LmrDBService
DB=$!
wait_for 600 marks_done "$MAXID" || { echo "summaries did not finish" >&2; exit 1; }
DB_RSS=$(max_rss "$DB_RSS" "$(hwm_kb "$DB")")
stop "$DB"
setsvr DBServiceDebugEnabled False
# Each rebuild timed from its start to its end in the service's log, the two spans added: rows of
# both definitions per second of summary work.
SPAN_MS=$(python3 - "$WORK/LmrDBService.log" <<'EOF'
import re, sys, datetime
stamp = re.compile(r' - (\d{4})-(\d\d)-(\d\d)-(\d\d)-(\d\d)-(\d\d)-(\d{3}) - ')
marks = {}
for line in open(sys.argv[1], errors='replace'):
    m = stamp.search(line)
    if not m:
        continue
    y, mo, d, h, mi, s, ms = map(int, m.groups())
    t = datetime.datetime(y, mo, d, h, mi, s, ms * 1000).timestamp() * 1000
    for kind in ('Rolling', 'Periodic'):
        if 'Starting recalculating and replacing UX ' + kind in line:
            marks.setdefault(kind, [t, None])
        elif 'Completed recalculating and replacing' in line and kind in line and kind in marks:
            marks[kind][1] = t
spans = [e - b for b, e in marks.values() if e is not None]
print(int(sum(spans)) if len(spans) == 2 else 0)
EOF
)
((SPAN_MS > 0)) || { echo "the rebuilds were not found in the service's log" >&2; exit 1; }
ACTIVE=$(q "$LOG" "SELECT count(*) FROM log_dex_events WHERE lfue_active_time > 0")
SUMMARY_EPS=$((2 * ACTIVE * 1000 / SPAN_MS))
t0=$(now_ms)
psql -d "$LOG" -qc "\\copy (SELECT * FROM view_dex_events ORDER BY lfue_id) TO '/dev/null'"
t1=$(now_ms)
SCAN_EPS=$((LOADED * 1000 / (t1 - t0)))
COUNTED=$(q "$LOG" "SELECT sum(sument_uat_count) FROM summary_dex_metrics WHERE sument_summary_type = 'Rolling'")

# 4 delay with the default intervals --------------------------------------------------------------
for p in WebServiceStagingFileInterval DBServiceRollingSummariesLoopDelay DBServicePeriodicSummariesLoopDelay; do
  q "$CFG" "UPDATE config_server SET configsvr_prop_value = (SELECT CASE WHEN '$p' LIKE 'WebService%' THEN '5' ELSE '10' END)
            WHERE configsvr_prop_name = '$p'"
done
stop "$WEB"
start LmrWebService
WEB=$!
start LmrDBService
DB=$!
wait_for 60 bash -c "exec 3<>/dev/tcp/127.0.0.1/$PORT"
FIRST=$(($(q "$LOG" "SELECT max(lfue_id) FROM log_dex_events") + 0))
DELAY_EVENTS=$((DELAY_RATE * DELAY_SECONDS))
: >"$WORK/marks.txt"
(
  while :; do
    echo "$(now_ms) $(psql -d "$LOG" -tAqc "SELECT coalesce(min(summark_last_lfue_id), 0) FROM log_dex_summary_marks")"
    sleep 0.25
  done
) >>"$WORK/marks.txt" 2>/dev/null &
POLL=$!
PIDS+=("$POLL")
LMR_INTAKE_URL=http://127.0.0.1:$PORT LMR_LOAD_ENDPOINTS=$CONNS LMR_LOAD_EVENTS=$DELAY_EVENTS LMR_LOAD_RATE=$DELAY_RATE \
  "$BUILD/bench/road_load_bench" --benchmark_format=json >"$WORK/delay.json" 2>"$WORK/delay.err"
LAST=$((FIRST + DELAY_EVENTS))
wait_for 300 bash -c "[[ \$(tail -1 $WORK/marks.txt | cut -d' ' -f2) -ge $LAST ]]" || echo "summaries did not catch up"
kill "$POLL" 2>/dev/null || true
psql -d "$LOG" -tAqc "SELECT lfue_id, lfue_epoch_timestamp FROM log_dex_events WHERE lfue_id > $FIRST" >"$WORK/sent.txt"
read -r DELAY_P50 DELAY_P99 < <(python3 - "$WORK/marks.txt" "$WORK/sent.txt" <<'EOF'
import bisect, sys
marks = [tuple(map(int, l.split())) for l in open(sys.argv[1]) if len(l.split()) == 2]
ids = [m[1] for m in marks]  # non-decreasing
delays = []
for line in open(sys.argv[2]):
    i, stamp = map(int, line.strip().split('|'))
    k = bisect.bisect_left(ids, i)
    if k < len(marks):
        delays.append((marks[k][0] - stamp) / 1000.0)
delays.sort()
pct = lambda p: delays[int(p * (len(delays) - 1))] if delays else float('nan')
print('%.1f %.1f' % (pct(0.5), pct(0.99)))
EOF
)
WEB_RSS=$(max_rss "$WEB_RSS" "$(hwm_kb "$WEB")")
DB_RSS=$(max_rss "$DB_RSS" "$(hwm_kb "$DB")")
stop "$WEB"
stop "$DB"

ok() { python3 -c "print('yes' if $1 else 'NO')"; }
echo
echo "Lumarel server road: $LOADED events, $CONNS connections ($(nproc) CPUs, $(free -g | awk '/Mem:/ {print $2}') GB RAM, load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-34s %14s %14s %8s\n' "measure" "value" "reference" "target"
printf '%-34s %14s %14s %8s\n' "intake events/s ($CONNS conn.)" "$INTAKE_EPS" ">= 10000" "$(ok "$INTAKE_EPS >= 10000")"
printf '%-34s %14s %14s %8s\n' "loader rows/s (plain COPY)" "$LOADER_RPS" "$COPY_RPS" "$([[ $LOADER_RPS == - ]] && echo "-" || ok "$LOADER_RPS * 2 >= $COPY_RPS")"
printf '%-34s %14s %14s %8s\n' "summary events/s (plain scan)" "$SUMMARY_EPS" "$SCAN_EPS" "$(ok "$SUMMARY_EPS * 3 >= $SCAN_EPS")"
printf '%-34s %14s %14s %8s\n' "upload-to-summary delay p50 (s)" "$DELAY_P50" "" ""
printf '%-34s %14s %14s %8s\n' "upload-to-summary delay p99 (s)" "$DELAY_P99" "< 30" "$(ok "$DELAY_P99 < 30")"
printf '%-34s %14s\n' "peak RSS LmrWebService (MB)" "$((WEB_RSS / 1024))"
printf '%-34s %14s\n' "peak RSS LmrDBService (MB)" "$((DB_RSS / 1024))"
printf '%-34s %14s\n' "peak RSS load generator (MB)" "$((GEN_RSS / 1024))"
echo "intake requests: $(cat "$WORK/intake.lat"); rolling summary counted $COUNTED events; delay phase: $DELAY_EVENTS events at $DELAY_RATE/s"
