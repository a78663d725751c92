#!/usr/bin/env bash
# The agent package installs the programs, their settings file and the service unit, names the
# libraries' packages it needs, and its programs run from where it puts them.
set -euo pipefail
DEB=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -f "$DEB" ]] || fail "$DEB was not built"
[[ $(dpkg-deb -f "$DEB" Package) == lumarel-agent ]] || fail "package name"
[[ $(dpkg-deb -f "$DEB" Architecture) == $(dpkg --print-architecture) ]] || fail "architecture"
depends=$(dpkg-deb -f "$DEB" Depends)
for lib in libc6 libcurl4 libx11-6 libgtk-3-0 libsystemd0; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
contents=$(dpkg-deb -c "$DEB")
for f in ./opt/lumarel/bin/Lmrhub ./opt/lumarel/bin/Lmrup ./opt/lumarel/bin/LmrSessionIDDisplay \
         ./opt/lumarel/bin/URLFieldMatch.ini ./lib/systemd/system/LmrhubSvc.service; do
  grep -q " $f\$" <<<"$contents" || fail "$f is not in the package"
done
grep -q "^-rwxr-xr-x root/root .* ./opt/lumarel/bin/Lmrhub\$" <<<"$contents" || fail "Lmrhub owner or mode"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$DEB" "$root"
grep -q "^ExecStart=/opt/lumarel/bin/Lmrhub\$" "$root/lib/systemd/system/LmrhubSvc.service" || fail "unit ExecStart"
# Every library the programs need is found (no build-tree paths).
for p in Lmrhub Lmrup LmrSessionIDDisplay; do
  ! ldd "$root/opt/lumarel/bin/$p" | grep -q "not found" || fail "$p: a library is not found"
done
echo "agent package: ok"
