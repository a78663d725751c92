#!/bin/sh
# Installs the Lumarel endpoint agent on this Linux machine from the Lmr server's LAN share
# //LmrServerHostName/Lmr-Agent-LAN-Dist (the administration application writes the server's name here).
# Run as root: sudo sh RemoteInstall.sh
set -eu

LMR_SERVER=LmrServerHostName
LMR_SHARE=Lmr-Agent-LAN-Dist

if [ "$(id -u)" -ne 0 ]; then
  echo "RemoteInstall: please run this script as root." >&2
  exit 1
fi
if ! command -v smbclient >/dev/null 2>&1; then
  echo "RemoteInstall: smbclient is needed (apt-get install smbclient)." >&2
  exit 1
fi

KIT_DIR=$(mktemp -d)
trap 'rm -rf "$KIT_DIR"' EXIT
cd "$KIT_DIR"
smbclient "//$LMR_SERVER/$LMR_SHARE" -N -c "prompt OFF; mget AgentInstall.sh EndpointConfig.json LmrAgentSetup.deb"
sh "$KIT_DIR/AgentInstall.sh"
