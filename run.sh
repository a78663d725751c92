#!/usr/bin/env bash
# Installs what is needed, builds, and starts Lumarel.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/web-deps.sh
bash scripts/build.sh build
echo "Built programs:"
for p in build/bin/*; do
  [[ -x "$p" ]] && echo "  $(basename "$p")"
done
