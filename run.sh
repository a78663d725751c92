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
  [[ -x "$p" ]] && echo "  $(basename "$p")"
done
