#!/usr/bin/env bash
# Builds the endpoint agent package LmrAgentSetup.deb: Lmrhub, Lmrup and LmrSessionIDDisplay under
# /opt/lumarel/bin with URLFieldMatch.ini, and the LmrhubSvc systemd unit. The package's
# dependencies are the Debian packages of the shared libraries the programs link.
#   make-agent-deb.sh <folder of the built programs> <source tree> <version> <output .deb>
set -euo pipefail
BIN=$1 SRC=$2 VERSION=$3 OUT=$4
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
PROGRAMS=(Lmrhub Lmrup LmrSessionIDDisplay)

install -d "$STAGE/pkg/opt/lumarel/bin" "$STAGE/pkg/lib/systemd/system" "$STAGE/pkg/DEBIAN"
for p in "${PROGRAMS[@]}"; do
  [[ -x "$BIN/$p" ]] || { echo "make-agent-deb: $BIN/$p is missing" >&2; exit 1; }
  install -m 0755 "$BIN/$p" "$STAGE/pkg/opt/lumarel/bin/$p"
  strip --strip-debug "$STAGE/pkg/opt/lumarel/bin/$p"
done
install -m 0644 "$SRC/install/URLFieldMatch.ini" "$STAGE/pkg/opt/lumarel/bin/URLFieldMatch.ini"
install -m 0644 "$SRC/install/systemd/LmrhubSvc.service" "$STAGE/pkg/lib/systemd/system/LmrhubSvc.service"

# dpkg-shlibdeps reads the package name from a control file beside it.
mkdir -p "$STAGE/debian"
printf 'Source: lumarel-agent\n\nPackage: lumarel-agent\nArchitecture: any\n' >"$STAGE/debian/control"
DEPENDS=$(cd "$STAGE" && dpkg-shlibdeps -O "${PROGRAMS[@]/#/pkg/opt/lumarel/bin/}" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[[ -n "$DEPENDS" ]] || { echo "make-agent-deb: the library dependencies could not be found" >&2; exit 1; }

cat >"$STAGE/pkg/DEBIAN/control" <<CONTROL
Package: lumarel-agent
Version: $VERSION
Architecture: $(dpkg --print-architecture)
Maintainer: Lumarel <support@lumarel.com>
Depends: $DEPENDS
Section: admin
Priority: optional
Description: Lumarel endpoint agents
 The endpoint agent service (Lmrhub) and the per-user desktop agent (Lmrup) that measure
 the experience of the people working on this machine and upload it to the Lumarel server.
CONTROL
cat >"$STAGE/pkg/DEBIAN/postinst" <<'POSTINST'
#!/bin/sh
set -e
if [ -d /run/systemd/system ]; then systemctl daemon-reload || true; fi
POSTINST
cat >"$STAGE/pkg/DEBIAN/prerm" <<'PRERM'
#!/bin/sh
set -e
if [ -d /run/systemd/system ]; then systemctl stop LmrhubSvc || true; fi
PRERM
chmod 0755 "$STAGE/pkg/DEBIAN/postinst" "$STAGE/pkg/DEBIAN/prerm"

mkdir -p "$(dirname "$OUT")"
dpkg-deb --root-owner-group -Zxz --build "$STAGE/pkg" "$OUT.tmp" >/dev/null
mv -f "$OUT.tmp" "$OUT"
echo "make-agent-deb: $OUT"
