#!/usr/bin/env bash
# Browser front-end packages (npm, pinned by web/package-lock.json) and Chromium for browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
if ! command -v chromium >/dev/null; then
  apt-get install -y -qq --no-install-recommends chromium fonts-dejavu-core >/dev/null || {
    apt-get update -qq && apt-get install -y -qq --no-install-recommends chromium fonts-dejavu-core; }
fi
if ! command -v npm >/dev/null; then
  apt-get install -y -qq --no-install-recommends nodejs npm
fi
if [[ ! -d web/node_modules/tabulator-tables || web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
  (cd web && npm ci --no-audit --no-fund)
fi
