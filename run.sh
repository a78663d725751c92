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
echo "PostgreSQL: $PGHOST:$PGPORT (data in $LMR_PG_DATA; stop with: bash scripts/local-pg.sh stop)"
echo "Built programs:"
for p in build/bin/*; do
  [[ -x "$p" && -f "$p" ]] && echo "  $(basename "$p")"
done

# Data folders of the services (staging files, reports) stay inside the checkout unless set.
export LMR_COMMON_APPDATA=${LMR_COMMON_APPDATA:-$PWD/var/appdata}
mkdir -p "$LMR_COMMON_APPDATA"
# The agent distribution folders of a server installation, var/dist/lan and var/dist/wan, with the
# agent package, the installation guide and (LAN) the installation scripts; the administration
# application writes the remaining scripts and EndpointConfig.json into them. The machine registry
# file records them unless it names folders already.
if [[ -f build/dist/LmrAgentSetup.deb ]]; then
  REG=$LMR_COMMON_APPDATA/Lumarel/Registry.ini
  if ! grep -qi '^LmrAgentWANDistFolder=' "$REG" 2>/dev/null; then
    mkdir -p "$(dirname "$REG")"
    printf '[Software\\Lumarel]\nLmrAgentLANDistFolder=%s\nLmrAgentWANDistFolder=%s\n' \
      "$PWD/var/dist/lan" "$PWD/var/dist/wan" >>"$REG"
  fi
  for d in var/dist/lan var/dist/wan; do
    mkdir -p "$d"
    cp -f build/dist/LmrAgentSetup.deb "install/HOW TO - Install Lmr Agent Software.txt" "$d/"
  done
  install -m 0755 install/AgentInstallTemplate.sh var/dist/lan/AgentInstall.sh
  install -m 0755 install/AgentUnInstallTemplate.sh var/dist/lan/AgentUnInstall.sh
  echo "Agent distribution folders: var/dist/lan, var/dist/wan (package build/dist/LmrAgentSetup.deb)"
fi
# psql reads the same account as the programs (ServerConfig.json's defaults, as local-pg.sh).
PGUSER=postgres
PGPASSWORD=${LMR_PG_PASSWORD:-$(sed -n 's/.*"DBPString" *: *"\([^"]*\)".*/\1/p' install/ServerConfig.json)}
export PGUSER PGPASSWORD="${PGPASSWORD:-qelvinax}"

# Every program's output (its trace and error lines) goes to var/log/<program>.log.
LOG_DIR=$PWD/var/log
mkdir -p "$LOG_DIR"
pids=()
names=()
stop_all() {
  trap - INT TERM
  echo
  echo "Stopping..."
  # The agents first, then the services, each given time to finish.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
  echo "Stopped: ${names[*]}"
}
trap 'stop_all; exit 0' INT TERM
start() {  # name, then the command line
  local name=$1
  shift
  "$@" >>"$LOG_DIR/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
  echo "$name started (pid $!), log: var/log/$name.log"
}

start LmrDBService build/bin/LmrDBService
if [[ -x build/bin/LmrWebService ]]; then
  start LmrWebService build/bin/LmrWebService
else
  echo "LmrWebService is not built yet: only LmrDBService runs."
fi
if [[ -x build/bin/LmrWorkbenchApp ]]; then
  start LmrWorkbenchApp build/bin/LmrWorkbenchApp
  echo "Workbench: http://127.0.0.1:8096/"
fi
if [[ -x build/bin/LmrAdminApp ]]; then
  start LmrAdminApp build/bin/LmrAdminApp
  echo "Admin App: http://127.0.0.1:8077/"
fi

# The upload address is the endpoint setting LmrWebServiceURL, readable once LmrDBService has
# created the configuration database.
url=
for _ in $(seq 1 60); do
  url=$(psql -d LmrConfigDatabase -tAc "SELECT configep_prop_value FROM config_endpoint
        WHERE lower(configep_prop_name) = 'lmrwebserviceurl'" 2>/dev/null || true)
  [[ -n "$url" ]] && break
  sleep 1
done
if [[ -n "$url" ]]; then
  echo "LmrWebService upload address: $url"
else
  echo "Upload address not known yet: LmrDBService has not created the databases (see var/log/LmrDBService.log)."
fi

# The endpoint agents run from var/hub/bin (their settings file beside them) with their data in
# var/hub/data, sending to the local upload address.
HUB_PORT=${LMR_HUB_PORT:-61086}
if [[ -n "$url" && -x build/bin/Lmrhub ]]; then
  mkdir -p var/hub/bin var/hub/data
  for p in Lmrhub Lmrup; do
    [[ -x build/bin/$p ]] && cp -f "build/bin/$p" "var/hub/bin/$p.new" && mv -f "var/hub/bin/$p.new" "var/hub/bin/$p"
  done
  [[ -f build/bin/URLFieldMatch.ini ]] && cp -f build/bin/URLFieldMatch.ini var/hub/bin/
  cat >var/hub/bin/EndpointConfig.json.new <<JSON
{"LmrWebServiceURL":"$url","LmrHubDataPort":$HUB_PORT,"LmrHubDebugEnabled":true,"LmrHubDebugReportingLevel":1}
JSON
  mv -f var/hub/bin/EndpointConfig.json.new var/hub/bin/EndpointConfig.json
  LMR_COMMON_APPDATA=$PWD/var/hub/data start Lmrhub var/hub/bin/Lmrhub
  echo "Lmrhub listens on 127.0.0.1:$HUB_PORT (status page: http://127.0.0.1:$HUB_PORT/status), data in var/hub/data"
  if [[ -n "${DISPLAY:-}" && -x var/hub/bin/Lmrup ]]; then
    start Lmrup var/hub/bin/Lmrup
    echo "Lmrup watches display $DISPLAY and sends to Lmrhub"
  else
    echo "Lmrup not started: no display (\$DISPLAY is empty)."
  fi
fi
echo "Running: ${names[*]}. Press Ctrl-C to stop them all."
wait "${pids[@]}"
