#!/bin/sh
# Removes the Lumarel endpoint agent from this Linux machine.
# Run as root: sudo sh AgentUnInstall.sh
set -eu

LMR_UNIT=LmrhubSvc
LMR_PACKAGE=lumarel-agent

if [ "$(id -u)" -ne 0 ]; then
  echo "AgentUnInstall: please run this script as root." >&2
  exit 1
fi

if systemctl list-unit-files "$LMR_UNIT.service" >/dev/null 2>&1; then
  systemctl stop "$LMR_UNIT" || true
  systemctl disable "$LMR_UNIT" || true
fi
rm -f "/etc/systemd/system/$LMR_UNIT.service"
systemctl daemon-reload

if dpkg-query -W -f='${Status}' "$LMR_PACKAGE" 2>/dev/null | grep -q "install ok installed"; then
  DEBIAN_FRONTEND=noninteractive apt-get remove -y "$LMR_PACKAGE"
fi
echo "AgentUnInstall: the Lumarel agent is removed."
