#!/bin/sh
# Installs the Lumarel endpoint agent on this Linux machine from the files beside this script:
#   LmrAgentSetup.deb   the agent package (optional when the agent is already installed)
#   EndpointConfig.json the endpoint configuration written by the Lumarel server
# Run as root: sudo sh AgentInstall.sh
set -eu

LMR_PREFIX=/opt/lumarel/bin
LMR_UNIT=LmrhubSvc
KIT_DIR=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "AgentInstall: please run this script as root." >&2
  exit 1
fi

if [ -f "$KIT_DIR/LmrAgentSetup.deb" ]; then
  echo "AgentInstall: installing $KIT_DIR/LmrAgentSetup.deb"
  DEBIAN_FRONTEND=noninteractive apt-get install -y "$KIT_DIR/LmrAgentSetup.deb"
fi

if [ ! -x "$LMR_PREFIX/Lmrhub" ]; then
  echo "AgentInstall: $LMR_PREFIX/Lmrhub was not found; the agent package is not installed." >&2
  exit 1
fi

if [ ! -f "$KIT_DIR/EndpointConfig.json" ]; then
  echo "AgentInstall: $KIT_DIR/EndpointConfig.json is missing." >&2
  exit 1
fi

# Whole file: copy under a temporary name, then rename into place.
install -m 0644 "$KIT_DIR/EndpointConfig.json" "$LMR_PREFIX/.EndpointConfig.json.tmp"
mv -f "$LMR_PREFIX/.EndpointConfig.json.tmp" "$LMR_PREFIX/EndpointConfig.json"

# The package brings the service unit; write it when it is not there.
if [ ! -f "/etc/systemd/system/$LMR_UNIT.service" ] && [ ! -f "/lib/systemd/system/$LMR_UNIT.service" ]; then
  cat > "/etc/systemd/system/$LMR_UNIT.service" <<UNIT
[Unit]
Description=Lmr Forwarding Service
After=network.target systemd-logind.service

[Service]
Type=simple
ExecStart=$LMR_PREFIX/Lmrhub
WorkingDirectory=$LMR_PREFIX
User=root
Restart=on-failure
RestartSec=5
KillSignal=SIGTERM
TimeoutStopSec=30

[Install]
WantedBy=multi-user.target
UNIT
fi

systemctl daemon-reload
systemctl enable "$LMR_UNIT"
systemctl restart "$LMR_UNIT"
echo "AgentInstall: the Lumarel agent is installed and running."
