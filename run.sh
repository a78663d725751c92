#!/usr/bin/env bash
# Installs what is needed, builds, and starts Lumarel.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/web-deps.sh
bash scripts/build.sh build
# Settings file beside the programs (kept once it exists: the programs rewrite it).
[[ -f build/bin/ServerConfig.json ]] || cp install/ServerConfig.json build/bin/ServerConfig.json
# The project's PostgreSQL cluster; it keeps running after this script ends.
eval "$(bash scripts/local-pg.sh start)"
echo "PostgreSQL: $PGHOST:$PGPORT (data in var/pg; stop with: bash scripts/local-pg.sh stop)"
echo "Built programs:"
for p in build/bin/*; do
  [[ -x "$p" && -f "$p" ]] && echo "  $(basename "$p")"
done

# Data folders of the services (staging files, reports) stay inside the checkout unless set.
export LMR_COMMON_APPDATA=${LMR_COMMON_APPDATA:-$PWD/var/appdata}
mkdir -p "$LMR_COMMON_APPDATA"
# psql reads the same account as the programs (ServerConfig.json's defaults, as local-pg.sh).
PGUSER=postgres
PGPASSWORD=${LMR_PG_PASSWORD:-$(sed -n 's/.*"DBPString" *: *"\([^"]*\)".*/\1/p' install/ServerConfig.json)}
export PGUSER PGPASSWORD="${PGPASSWORD:-qelvinax}"

# Both services in the foreground; Ctrl-C (or SIGTERM) stops them all.
pids=()
stop_all() {
  trap - INT TERM
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait || true
}
trap 'stop_all; exit 0' INT TERM
build/bin/LmrDBService & pids+=($!)
if [[ -x build/bin/LmrWebService ]]; then
  build/bin/LmrWebService & pids+=($!)
else
  echo "LmrWebService is not built yet: only LmrDBService runs."
fi
if [[ -x build/bin/LmrWorkbenchApp ]]; then
  build/bin/LmrWorkbenchApp & pids+=($!)
  echo "Workbench: http://127.0.0.1:8096/"
fi
if [[ -x build/bin/LmrAdminApp ]]; then
  build/bin/LmrAdminApp & pids+=($!)
  echo "Admin App: http://127.0.0.1:8077/"
fi
# The upload address is the endpoint setting LmrWebServiceURL, readable once LmrDBService has
# created the configuration database.
(
  for _ in $(seq 1 60); do
    url=$(psql -d LmrConfigDatabase -tAc "SELECT configep_prop_value FROM config_endpoint
          WHERE lower(configep_prop_name) = 'lmrwebserviceurl'" 2>/dev/null || true)
    if [[ -n "$url" ]]; then
      echo "Upload address: $url   (Ctrl-C stops the services)"
      exit 0
    fi
    sleep 1
  done
  echo "Upload address not known yet: LmrDBService has not created the databases (see its output)."
) &
wait "${pids[@]}"
