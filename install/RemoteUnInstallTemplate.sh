#!/bin/sh
# Removes the Lumarel endpoint agent from this Linux machine with the uninstall script of the Lmr
# server's LAN share //LmrServerHostName/Lmr-Agent-LAN-Dist.
# Run as root: sudo sh RemoteUnInstall.sh
set -eu

LMR_SERVER=LmrServerHostName
LMR_SHARE=Lmr-Agent-LAN-Dist

if [ "$(id -u)" -ne 0 ]; then
  echo "RemoteUnInstall: please run this script as root." >&2
  exit 1
fi
if ! command -v smbclient >/dev/null 2>&1; then
  echo "RemoteUnInstall: smbclient is needed (apt-get install smbclient)." >&2
  exit 1
fi

KIT_DIR=$(mktemp -d)
trap 'rm -rf "$KIT_DIR"' EXIT
cd "$KIT_DIR"
smbclient "//$LMR_SERVER/$LMR_SHARE" -N -c "prompt OFF; mget AgentUnInstall.sh"
sh "$KIT_DIR/AgentUnInstall.sh"
